#pragma once

#include <QCoroTask>
#include <QString>

struct PlatformServices;

// The installed version and build number, filled once per process at start-up and read by
// everything that shows or sends the app's version.
class AppVersionInfo {
public:
    // Reads the host's application information on the first call; later calls do nothing.
    // Without a host value the version and build compiled into the library are used.
    static QCoro::Task<> initialize();
    static QCoro::Task<> initialize(const PlatformServices& platform);

    // "0.0.0" until initialised or when the source was blank; otherwise as reported, untrimmed.
    static QString version();
    // "0" until initialised or when the source was blank.
    static QString buildNumber();
    // version when the build number is exactly "0", else "<version>-<buildNumber>".
    static QString versionLabel();
    static bool isInitialized();

    // Tests: set the values directly (marks the info initialised), or forget them.
    static void setForTesting(const QString& version, const QString& buildNumber);
    static void resetForTesting();
};
