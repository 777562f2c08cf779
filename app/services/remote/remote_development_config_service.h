#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class Preferences;

// Who may reach remote development of this computer: this computer only, the local network,
// or everyone through the platform's gateway. The stored form is the value's name.
enum class RemoteDevelopmentNetworkAccess { localhost, allInterfaces, cloud };

QString networkAccessName(RemoteDevelopmentNetworkAccess access);
std::optional<RemoteDevelopmentNetworkAccess> networkAccessFromName(const QString& name);

// Keeps the chosen network access and this computer's cloud address data in the preferences,
// and derives from them where the remote-development child listens, the host a browser uses,
// the overview and code-server addresses and a short server label.
class RemoteDevelopmentConfigService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString networkAccess READ networkAccessText NOTIFY changed FINAL)
    Q_PROPERTY(QString publicHostname READ publicHostnameText NOTIFY changed FINAL)

public:
    static inline const QString kNetworkAccessKey = QStringLiteral("remote_development_network_access");
    // Shared with this computer's registration, which writes them too.
    static inline const QString kPublicHostnameKey = QStringLiteral("developer_computer_public_hostname");
    static inline const QString kOverviewUrlKey = QStringLiteral("developer_computer_overview_url");
    static constexpr int kChildPort = 9400;

    struct Config {
        // Gateway domains of the platform's own local development set-up; a public host name
        // under one of them is served on the local gateway port.
        QStringList localGatewayDomains;

        static Config fromBuildSettings();
    };

    struct Dependencies {
        Preferences* preferences = nullptr;
        // The operating system's name of this machine.
        QString localHostName;
        // Objects made for this service alone (its preferences), kept as long as it lives.
        std::vector<std::shared_ptr<void>> owned;
    };

    RemoteDevelopmentConfigService(Dependencies dependencies, Config config, QObject* parent = nullptr);

    // Reads the stored values; a missing or unknown mode gives cloud. Notifies nobody.
    QCoro::Task<> initialize();
    // Each setter stores and notifies only on a change; the notification comes first.
    QCoro::Task<> setNetworkAccess(RemoteDevelopmentNetworkAccess access);
    // Trimmed; an empty or absent value removes the stored one.
    QCoro::Task<> setCloudPublicHostname(std::optional<QString> hostname);
    QCoro::Task<> setCloudOverviewUrl(std::optional<QString> url);

    RemoteDevelopmentNetworkAccess networkAccess() const { return m_networkAccess; }
    QString networkAccessText() const { return networkAccessName(m_networkAccess); }
    std::optional<QString> publicHostname() const { return m_publicHostname; }
    QString publicHostnameText() const { return m_publicHostname.value_or(QString()); }
    std::optional<QString> cloudOverviewUrl() const { return m_cloudOverviewUrl; }

    // Where the child listens: every interface for the local network, else loopback only.
    QString bindAddress() const;
    // The host a browser uses to reach the child.
    QString clientHost() const;
    // The overview address, with "lang=" for a supported language. Throws ConfigurationError
    // when it needs the local gateway port and the build has no integer for it.
    QString overviewUrl(const std::optional<QString>& language = std::nullopt) const;
    // A project's code-server in the browser.
    QString codeServerUrl(int upstreamPort, const QString& projectSlug) const;
    // Scheme and host of the overview address, with its port when that is not the default.
    QString serverDomainLabel() const;

Q_SIGNALS:
    void changed();

private:
    QString baseOverviewUrl() const;
    QString fallbackUrlForPublicHost(const QString& hostname) const;
    bool takeOver(std::optional<QString>& held, const std::optional<QString>& value, const QString& key);

    Dependencies m_deps;
    Config m_config;
    RemoteDevelopmentNetworkAccess m_networkAccess = RemoteDevelopmentNetworkAccess::cloud;
    std::optional<QString> m_publicHostname;
    std::optional<QString> m_cloudOverviewUrl;
};
