/*
 * Keeps one process-wide version reading behind static accessors. A reading is built from the
 * host's report or, failing that, from the compiled-in values. Filling one with initialize does
 * not publish it: the accessors return the defaults until setCurrent moves it in.
 */
#include "core/app_version_info.h"

#include "system/platform_services.h"
#include "utils/compile_time_env.h"

namespace {

AppVersion& current() {
    static AppVersion version;
    return version;
}

QString orDefault(const QString& value, const QString& fallback) {
    return value.trimmed().isEmpty() ? fallback : value;
}

} // namespace

AppVersion::AppVersion(const ApplicationVersion& reported)
    : m_version(orDefault(reported.version, QStringLiteral("0.0.0"))),
      m_buildNumber(orDefault(reported.buildNumber, QStringLiteral("0"))), m_initialized(true) {}

QCoro::Task<> AppVersion::initialize(const PlatformServices& platform) {
    if (m_initialized)
        co_return;
    // Either assignment replaces the whole object, and the constructor sets m_initialized, so a
    // second call returns early.
    if (platform.applicationVersion)
        *this = AppVersion(platform.applicationVersion());
    else
        *this = AppVersion({CompileTimeEnv::compiledVersion(), CompileTimeEnv::compiledBuildNumber()});
}

QString AppVersion::versionLabel() const {
    // Version "1.4.0" with build "27" gives "1.4.0-27". The comparison is textual, so build "00"
    // is still appended.
    if (m_buildNumber == QLatin1String("0"))
        return m_version;
    return m_version + QLatin1Char('-') + m_buildNumber;
}

void AppVersionInfo::setCurrent(AppVersion version) { current() = std::move(version); }

QString AppVersionInfo::version() { return current().version(); }

QString AppVersionInfo::buildNumber() { return current().buildNumber(); }

QString AppVersionInfo::versionLabel() { return current().versionLabel(); }

bool AppVersionInfo::isInitialized() { return current().isInitialized(); }
