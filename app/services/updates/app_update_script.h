#pragma once

#include <QString>

// The shell script that replaces the installed app once it has quit.
class AppUpdateScript {
public:
    struct MacOsValues {
        QString diskImagePath;
        // "/Applications" in production.
        QString applicationsDir;
        // The run's private folder: the script's own log and temporary files go there.
        QString workDir;
        // Where a failure is reported for the next start.
        QString resultLogPath;
        qint64 appProcessId = 0;
    };

    // Mounts the image, waits for the app to end, copies the new bundle beside the installed
    // one and swaps them by renaming; on any failure the installed app stays (or is put
    // back) and the reason goes to the result log. Every value is single-quoted.
    static QString macOs(const MacOsValues& values);

    // 'text' for bash, with every ' written as '\''.
    static QString shellQuote(const QString& text);
};
