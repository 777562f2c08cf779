#include "services/install/mobile_setup_scripts.h"

#include "services/install/startup_file_script.h"
#include "utils/compile_time_env.h"
#include "utils/resource_text.h"
#include "utils/shell_quote.h"

AndroidCommandLineToolsDownload AndroidCommandLineToolsDownload::fromBuildSettings() {
    const auto setting = [](const char* name) {
        return CompileTimeEnv::buildSetting(QString::fromLatin1(name));
    };
    return {setting("ANDROID_SDK_DOWNLOAD_BASE_URL"), setting("ANDROID_CMDLINE_TOOLS_MAC_ARCHIVE"),
            setting("ANDROID_CMDLINE_TOOLS_MAC_SHA256"), setting("ANDROID_CMDLINE_TOOLS_LINUX_ARCHIVE"),
            setting("ANDROID_CMDLINE_TOOLS_LINUX_SHA256")};
}

QStringList DeveloperMobileSetupScripts::androidSdkPackages() {
    return {QStringLiteral("platform-tools"),
            QStringLiteral("tools"),
            QStringLiteral("build-tools;33.0.2"),
            QStringLiteral("build-tools;34.0.0"),
            QStringLiteral("build-tools;35.0.0"),
            QStringLiteral("build-tools;36.0.0"),
            QStringLiteral("platforms;android-33"),
            QStringLiteral("platforms;android-34"),
            QStringLiteral("platforms;android-35"),
            QStringLiteral("platforms;android-36"),
            QStringLiteral("ndk;27.0.12077973"),
            QStringLiteral("cmake;3.22.1"),
            QStringLiteral("emulator")};
}

QStringList DeveloperMobileSetupScripts::simulatorRuntimes() {
    return {QStringLiteral("iOS 26.5"), QStringLiteral("iOS 18.5")};
}

QString DeveloperMobileSetupScripts::androidSdkPackagesScript() {
    QStringList lines;
    for (const auto& package : androidSdkPackages())
        lines.append(QStringLiteral("  \"") + package + QStringLiteral("\" \\"));
    return lines.join(QLatin1Char('\n'));
}

QString
DeveloperMobileSetupScripts::androidSdkBootstrapScript(const AndroidCommandLineToolsDownload& download) {
    QString base = download.baseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString script = QStringLiteral("set -euo pipefail\n\n");
    script += QStringLiteral("ANDROID_TOOLS_BASE_URL=") + shellQuote(base) + QLatin1Char('\n');
    script +=
        QStringLiteral("ANDROID_TOOLS_MAC_ARCHIVE=") + shellQuote(download.macArchive) + QLatin1Char('\n');
    script +=
        QStringLiteral("ANDROID_TOOLS_MAC_SHA256=") + shellQuote(download.macSha256) + QLatin1Char('\n');
    script += QStringLiteral("ANDROID_TOOLS_LINUX_ARCHIVE=") + shellQuote(download.linuxArchive) +
              QLatin1Char('\n');
    script +=
        QStringLiteral("ANDROID_TOOLS_LINUX_SHA256=") + shellQuote(download.linuxSha256) + QLatin1Char('\n');
    script += QStringLiteral("AVD_NAME=") + shellQuote(kAvdName) + QStringLiteral("\n\n");
    script += startupFileHelpersScript();
    // The placeholder line stands for the packages to install, the last argument lines of one command.
    QString body = serviceScript(QStringLiteral("install/android_sdk_setup.sh"));
    body.replace(QStringLiteral("__ANDROID_SDK_PACKAGES__\n"),
                 androidSdkPackagesScript() +
                     QStringLiteral("\n  \"system-images;android-35;google_apis;${ANDROID_ABI}\"\n"));
    script += body;
    return script;
}

QString DeveloperMobileSetupScripts::xcodeSetupScript() {
    QString script = QStringLiteral("set -euo pipefail\n");
    script +=
        QStringLiteral("eval \"$(/opt/homebrew/bin/brew shellenv 2>/dev/null || /usr/local/bin/brew shellenv "
                       "2>/dev/null)\"\n");
    script += QStringLiteral("XCODE_VERSION=") + shellQuote(kXcodeVersion) + QLatin1Char('\n');
    script += QStringLiteral("DEVELOPER_DIR=") +
              shellQuote(QStringLiteral("/Applications/Xcode.app/Contents/Developer")) + QLatin1Char('\n');
    script += QStringLiteral("RUNTIMES=") + shellQuote(simulatorRuntimes().join(QLatin1Char('\n'))) +
              QLatin1Char('\n');
    script += serviceScript(QStringLiteral("install/xcode_setup.sh"));
    return script;
}
