#pragma once

#include <QString>
#include <QStringList>

// Where the Android command line tools come from: HTTPS at a pinned version, each archive with
// the SHA-256 it must have before it is unpacked.
struct AndroidCommandLineToolsDownload {
    QString baseUrl;
    QString macArchive;
    QString macSha256;
    QString linuxArchive;
    QString linuxSha256;

    // The build settings (ANDROID_SDK_DOWNLOAD_BASE_URL, ANDROID_CMDLINE_TOOLS_*).
    static AndroidCommandLineToolsDownload fromBuildSettings();
};

// The scripts of the mobile toolchain steps: "Android SDK und Emulator einrichten" and
// "Xcode und iOS-Tools installieren".
class DeveloperMobileSetupScripts {
public:
    static inline const QString kXcodeVersion = QStringLiteral("26.5");
    static inline const QString kAvdName = QStringLiteral("platform_api_35_pixel");
    static inline const QString kProfileBegin = QStringLiteral("# BEGIN corvana android-sdk");
    static inline const QString kProfileEnd = QStringLiteral("# END corvana android-sdk");

    static QStringList androidSdkPackages();
    static QStringList simulatorRuntimes();

    static QString androidSdkBootstrapScript(const AndroidCommandLineToolsDownload& download);
    static QString androidSdkBootstrapScript() {
        return androidSdkBootstrapScript(AndroidCommandLineToolsDownload::fromBuildSettings());
    }
    // The package list as continuation lines of the sdkmanager install command.
    static QString androidSdkPackagesScript();
    static QString xcodeSetupScript();
};
