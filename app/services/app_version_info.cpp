/*
 * Keeps one process-wide version state that initialize() fills from the platform's report; until
 * then the getters answer the defaults, the same as for a blank report.
 */
#include "services/app_version_info.h"

#include "system/platform_services.h"

namespace {
struct VersionState {
    QString version = QStringLiteral("0.0.0");
    QString buildNumber = QStringLiteral("0");
    bool initialized = false;
};

VersionState& state() {
    static VersionState s;
    return s;
}

// Blank means empty or only spaces; any other value is passed on untrimmed.
QString orDefault(const QString& value, const QString& fallback) {
    return value.trimmed().isEmpty() ? fallback : value;
}
} // namespace

QCoro::Task<> AppVersionInfo::initialize() {
    if (state().initialized)
        co_return;
    // Set before the read, so a repeated call returns at once.
    state().initialized = true;
    ApplicationVersion reported;
    if (platformServices().applicationVersion)
        reported = platformServices().applicationVersion();
    state().version = orDefault(reported.version, QStringLiteral("0.0.0"));
    state().buildNumber = orDefault(reported.buildNumber, QStringLiteral("0"));
}

QString AppVersionInfo::version() { return state().version; }
QString AppVersionInfo::buildNumber() { return state().buildNumber; }

// Version "1.2.0" with build "7" gives "1.2.0-7"; with build "0" it gives "1.2.0".
QString AppVersionInfo::versionLabel() {
    if (buildNumber() == QLatin1String("0"))
        return version();
    return version() + QLatin1Char('-') + buildNumber();
}
