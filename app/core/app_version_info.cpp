#include "core/app_version_info.h"

#include "system/platform_services.h"
#include "utils/compile_time_env.h"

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

QString orDefault(const QString& value, const QString& fallback) {
    return value.trimmed().isEmpty() ? fallback : value;
}
} // namespace

QCoro::Task<> AppVersionInfo::initialize() { return initialize(platformServices()); }

QCoro::Task<> AppVersionInfo::initialize(const PlatformServices& platform) {
    if (state().initialized)
        co_return;
    ApplicationVersion reported;
    if (platform.applicationVersion)
        reported = platform.applicationVersion();
    else
        reported = {CompileTimeEnv::compiledVersion(), CompileTimeEnv::compiledBuildNumber()};
    state().version = orDefault(reported.version, QStringLiteral("0.0.0"));
    state().buildNumber = orDefault(reported.buildNumber, QStringLiteral("0"));
    state().initialized = true;
}

QString AppVersionInfo::version() { return state().version; }

QString AppVersionInfo::buildNumber() { return state().buildNumber; }

QString AppVersionInfo::versionLabel() {
    if (state().buildNumber == QLatin1String("0"))
        return state().version;
    return state().version + QLatin1Char('-') + state().buildNumber;
}

bool AppVersionInfo::isInitialized() { return state().initialized; }

void AppVersionInfo::setForTesting(const QString& version, const QString& buildNumber) {
    state().version = orDefault(version, QStringLiteral("0.0.0"));
    state().buildNumber = orDefault(buildNumber, QStringLiteral("0"));
    state().initialized = true;
}

void AppVersionInfo::resetForTesting() { state() = VersionState{}; }
