#pragma once

#include "system/platform_services.h"

#include <QCoroTask>
#include <QString>

// One reading of the installed version and build number.
class AppVersion {
public:
    // "0.0.0" and "0", not initialised.
    AppVersion() = default;
    // As reported, marked initialised; a blank value falls back to its default.
    explicit AppVersion(const ApplicationVersion& reported);

    // Reads the host's application information on the first call; later calls do nothing.
    // Without a host value the version and build compiled into the library are used.
    QCoro::Task<> initialize(const PlatformServices& platform);

    // "0.0.0" until initialised or when the source was blank; otherwise as reported, untrimmed.
    QString version() const { return m_version; }
    // "0" until initialised or when the source was blank.
    QString buildNumber() const { return m_buildNumber; }
    // version when the build number is exactly "0", else "<version>-<buildNumber>".
    QString versionLabel() const;
    bool isInitialized() const { return m_initialized; }

private:
    QString m_version = QStringLiteral("0.0.0");
    QString m_buildNumber = QStringLiteral("0");
    bool m_initialized = false;
};

// The app's version, read by everything that shows or sends it: start-up reads it from the host
// and makes it current once the process knows it.
class AppVersionInfo {
public:
    static void setCurrent(AppVersion version);

    static QString version();
    static QString buildNumber();
    static QString versionLabel();
    static bool isInitialized();
};
