#pragma once

#include "services/desktop/single_instance_deep_link_receiver.h"
#include "system/platform_services.h"

#include <QStringList>
#include <memory>

class SettingsPreferences;
class UrlOpener;

// Hands over the link the app was started with and nothing later (where no single-instance
// socket can be had).
class LaunchArgumentDeepLinkReceiver : public DeepLinkReceiver {
    Q_OBJECT
public:
    explicit LaunchArgumentDeepLinkReceiver(const QStringList& arguments, QObject* parent = nullptr);
    QString initialLink() const override { return m_initialLink; }

    // The first argument that is a URL with a scheme of its own (not an option, not a path).
    static QString linkFromArguments(const QStringList& arguments);

private:
    QString m_initialLink;
};

// The native halves of the App library's platform services, owned by the host for the whole
// run: deep-link receiver, version information, error-reporting bridge, preferences store and
// URL opener, registered in that order.
class HostPlatformServices {
public:
    // `configFolder` holds the preferences file and keys the single instance: a copy with other
    // settings runs beside this one. Its socket lies in a private folder of the user (see
    // SingleInstanceDeepLinkReceiver::defaultSocketPath).
    HostPlatformServices(const QStringList& arguments, const QString& configFolder, QString version,
                         QString buildNumber);
    ~HostPlatformServices();

    PlatformServices services() const;
    // Hands the services to the App library (before its entry point runs).
    void registerGeneratedPlugins() const;

    QString preferencesFile() const;
    // Takes the launch link and, once started, the links of later launches.
    SingleInstanceDeepLinkReceiver* deepLinkReceiver() const { return m_deepLinks.get(); }

private:
    std::unique_ptr<SingleInstanceDeepLinkReceiver> m_deepLinks;
    ApplicationVersion m_version;
    std::unique_ptr<SettingsPreferences> m_preferences;
    std::unique_ptr<UrlOpener> m_urlOpener;
};
