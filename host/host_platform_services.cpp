#include "host_platform_services.h"

#include "services/computer/developer_computer_service.h"

#include "system/host_info.h"
#include "system/preferences.h"
#include "system/system_paths.h"
#include "system/url_opener.h"

#include <QDir>
#include <QUrl>

LaunchArgumentDeepLinkReceiver::LaunchArgumentDeepLinkReceiver(const QStringList& arguments, QObject* parent)
    : DeepLinkReceiver(parent), m_initialLink(linkFromArguments(arguments)) {}

QString LaunchArgumentDeepLinkReceiver::linkFromArguments(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1Char('-')) || !argument.contains(QStringLiteral("://")))
            continue;
        const QUrl url(argument, QUrl::StrictMode);
        // A one-letter scheme is a drive letter, "file" a path: neither is a link to the app.
        if (url.isValid() && url.scheme().size() > 1 && url.scheme() != QLatin1String("file"))
            return argument;
    }
    return {};
}

HostPlatformServices::HostPlatformServices(const QStringList& arguments, const QString& configFolder,
                                           QString version, QString buildNumber)
    : m_version{std::move(version), std::move(buildNumber)} {
    const HostInfo host = HostInfo::current();
    m_deepLinks = std::make_unique<SingleInstanceDeepLinkReceiver>(
        arguments, SingleInstanceDeepLinkReceiver::defaultSocketPath(
                       host, SystemPaths::fromEnvironment(host.environment), configFolder));
    QDir().mkpath(configFolder);
    m_preferences = std::make_unique<SettingsPreferences>(
        QDir(configFolder).filePath(QStringLiteral("preferences.ini")), SettingsPreferences::kMaxFileBytes,
        DeveloperComputerService::identityKeys());
    m_urlOpener = std::make_unique<DesktopUrlOpener>();
}

HostPlatformServices::~HostPlatformServices() = default;

PlatformServices HostPlatformServices::services() const {
    PlatformServices services;
    services.deepLinks = m_deepLinks.get();
    services.applicationVersion = [version = m_version] { return version; };
    // Error reports go out through the App library's own client; this host has no native
    // crash handler of its own to bridge to.
    services.errorReportingBridge = nullptr;
    services.preferences = m_preferences.get();
    services.urlOpener = m_urlOpener.get();
    return services;
}

void HostPlatformServices::registerGeneratedPlugins() const { registerPlatformServices(services()); }

QString HostPlatformServices::preferencesFile() const { return m_preferences->filePath(); }
