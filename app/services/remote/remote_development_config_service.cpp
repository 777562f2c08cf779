#include "services/remote/remote_development_config_service.h"

#include "core/service_locator.h"
#include "system/preferences.h"
#include "utils/compile_time_env.h"
#include "utils/language_rules.h"

#include <QUrl>

QString networkAccessName(RemoteDevelopmentNetworkAccess access) {
    switch (access) {
    case RemoteDevelopmentNetworkAccess::localhost:
        return QStringLiteral("localhost");
    case RemoteDevelopmentNetworkAccess::allInterfaces:
        return QStringLiteral("allInterfaces");
    case RemoteDevelopmentNetworkAccess::cloud:
        break;
    }
    return QStringLiteral("cloud");
}

std::optional<RemoteDevelopmentNetworkAccess> networkAccessFromName(const QString& name) {
    for (auto access :
         {RemoteDevelopmentNetworkAccess::localhost, RemoteDevelopmentNetworkAccess::allInterfaces,
          RemoteDevelopmentNetworkAccess::cloud}) {
        if (networkAccessName(access) == name)
            return access;
    }
    return std::nullopt;
}

RemoteDevelopmentConfigService::Config RemoteDevelopmentConfigService::Config::fromBuildSettings() {
    Config config;
    const QString domains =
        CompileTimeEnv::buildSetting(QStringLiteral("REMOTE_DEVELOPMENT_LOCAL_GATEWAY_DOMAINS"));
    for (const QString& domain : domains.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        config.localGatewayDomains.append(domain.trimmed().toLower());
    return config;
}

RemoteDevelopmentConfigService::RemoteDevelopmentConfigService(Dependencies dependencies, Config config,
                                                               QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_config(std::move(config)) {}

QCoro::Task<> RemoteDevelopmentConfigService::initialize() {
    Preferences& preferences = *m_deps.preferences;
    m_networkAccess = networkAccessFromName(preferences.getString(kNetworkAccessKey).value_or(QString()))
                          .value_or(RemoteDevelopmentNetworkAccess::cloud);
    m_publicHostname = preferences.getString(kPublicHostnameKey);
    m_cloudOverviewUrl = preferences.getString(kOverviewUrlKey);
    co_return;
}

QCoro::Task<> RemoteDevelopmentConfigService::setNetworkAccess(RemoteDevelopmentNetworkAccess access) {
    if (access == m_networkAccess)
        co_return;
    m_networkAccess = access;
    Q_EMIT changed();
    m_deps.preferences->setString(kNetworkAccessKey, networkAccessName(access));
}

QCoro::Task<> RemoteDevelopmentConfigService::setCloudPublicHostname(std::optional<QString> hostname) {
    takeOver(m_publicHostname, hostname, kPublicHostnameKey);
    co_return;
}

QCoro::Task<> RemoteDevelopmentConfigService::setCloudOverviewUrl(std::optional<QString> url) {
    takeOver(m_cloudOverviewUrl, url, kOverviewUrlKey);
    co_return;
}

bool RemoteDevelopmentConfigService::takeOver(std::optional<QString>& held,
                                              const std::optional<QString>& value, const QString& key) {
    const QString trimmed = value.value_or(QString()).trimmed();
    // An absent value and the empty text count as different: clearing what was never held
    // still removes the key.
    if (held.has_value() && *held == trimmed)
        return false;
    held = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    Q_EMIT changed();
    if (trimmed.isEmpty())
        m_deps.preferences->remove(key);
    else
        m_deps.preferences->setString(key, trimmed);
    return true;
}

QString RemoteDevelopmentConfigService::bindAddress() const {
    return m_networkAccess == RemoteDevelopmentNetworkAccess::allInterfaces ? QStringLiteral("0.0.0.0")
                                                                            : QStringLiteral("127.0.0.1");
}

QString RemoteDevelopmentConfigService::clientHost() const {
    switch (m_networkAccess) {
    case RemoteDevelopmentNetworkAccess::localhost:
        break;
    case RemoteDevelopmentNetworkAccess::allInterfaces:
        return m_deps.localHostName;
    case RemoteDevelopmentNetworkAccess::cloud: {
        const QString host = m_publicHostname.value_or(QString()).trimmed();
        if (!host.isEmpty())
            return host;
        break;
    }
    }
    return QStringLiteral("127.0.0.1");
}

QString RemoteDevelopmentConfigService::baseOverviewUrl() const {
    if (m_networkAccess == RemoteDevelopmentNetworkAccess::cloud) {
        const QString overview = m_cloudOverviewUrl.value_or(QString()).trimmed();
        if (!overview.isEmpty())
            return overview;
        const QString host = m_publicHostname.value_or(QString()).trimmed();
        if (!host.isEmpty())
            return fallbackUrlForPublicHost(host);
    }
    return QStringLiteral("http://") + clientHost() + QLatin1Char(':') + QString::number(kChildPort) +
           QLatin1Char('/');
}

QString RemoteDevelopmentConfigService::fallbackUrlForPublicHost(const QString& hostname) const {
    QString normalised = hostname.toLower();
    if (normalised.endsWith(QLatin1Char('.')))
        normalised.chop(1);
    for (const QString& domain : m_config.localGatewayDomains) {
        if (normalised == domain || normalised.endsWith(QLatin1Char('.') + domain))
            return QStringLiteral("https://") + hostname + QLatin1Char(':') +
                   QString::number(requireEnvInt()) + QLatin1Char('/');
    }
    return QStringLiteral("https://") + hostname + QLatin1Char('/');
}

QString RemoteDevelopmentConfigService::overviewUrl(const std::optional<QString>& language) const {
    QString url = baseOverviewUrl();
    const std::optional<QString> code = overviewLanguageCode(language);
    if (!code)
        return url;
    if (!url.endsWith(QLatin1Char('?')) && !url.endsWith(QLatin1Char('&')))
        url += url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return url + QStringLiteral("lang=") + *code;
}

QString RemoteDevelopmentConfigService::codeServerUrl(int upstreamPort, const QString& projectSlug) const {
    QString overview = overviewUrl().trimmed();
    const QString slug = projectSlug.trimmed();
    if (!overview.isEmpty() && !slug.isEmpty()) {
        if (!overview.endsWith(QLatin1Char('/')))
            overview += QLatin1Char('/');
        return overview + QStringLiteral("project/") + QString::fromLatin1(QUrl::toPercentEncoding(slug)) +
               QLatin1Char('/');
    }
    return QStringLiteral("http://") + clientHost() + QLatin1Char(':') + QString::number(upstreamPort) +
           QLatin1Char('/');
}

QString RemoteDevelopmentConfigService::serverDomainLabel() const {
    const QUrl url(baseOverviewUrl());
    const QString scheme = url.scheme();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    QString label = scheme + QStringLiteral("://") + url.host();
    if (url.port() != -1 && url.port() != defaultPort)
        label += QLatin1Char(':') + QString::number(url.port());
    return label;
}
