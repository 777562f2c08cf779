#pragma once

#include <QCoroTask>
#include <QString>

// The installed version and build number, read once per process from what the host reports.
class AppVersionInfo {
public:
    // Reads the application information once; later calls do nothing.
    static QCoro::Task<> initialize();
    // "0.0.0" when the host reports nothing usable.
    static QString version();
    // "0" when the host reports nothing usable.
    static QString buildNumber();
    // The version alone for build "0", else version-build.
    static QString versionLabel();
};
