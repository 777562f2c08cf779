#include "utils/web_addresses.h"

#include "utils/compile_time_env.h"
#include "utils/language_rules.h"

#include <QHostAddress>
#include <stdexcept>

namespace {
// The builders fail on a base that does not parse, as the callers expect an address or an error.
QUrl strictUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw std::invalid_argument("Invalid URI: " + text.toStdString());
    return url;
}

QString frontendBase() { return requireEnvUrl(QStringLiteral("CUSTOMER_FRONTEND_URL")); }

QString homepagePage(const QLocale& locale, const char* page) {
    return kPlatformHomepageBaseUrl() + QLatin1Char('/') +
           pathSegment(platformHomepageLanguageFromLocale(locale)) + QLatin1Char('/') + QLatin1String(page) +
           QLatin1Char('/');
}

QStringList refusedHosts() {
    QStringList hosts;
    for (const auto& host : CompileTimeEnv::buildSetting(QStringLiteral("REFUSED_BACKEND_HOSTS"))
                                .split(QLatin1Char(';'), Qt::SkipEmptyParts))
        hosts.append(host.trimmed().toLower());
    return hosts;
}
} // namespace

QString PlatformFrontendUrl::baseUrl() { return frontendBase(); }
QUrl PlatformFrontendUrl::baseUri() { return strictUrl(frontendBase() + QLatin1Char('/')); }
QUrl PlatformFrontendUrl::settingsUri() { return strictUrl(frontendBase() + QStringLiteral("/settings")); }
QUrl PlatformFrontendUrl::wikiUri() { return strictUrl(frontendBase() + QStringLiteral("/wiki")); }
QUrl PlatformFrontendUrl::projectsCreateUri() {
    return strictUrl(frontendBase() + QStringLiteral("/projects/new/wizard"));
}
QUrl PlatformFrontendUrl::projectEditUri(const QString& projectId) {
    return strictUrl(frontendBase() + QStringLiteral("/projects/") + projectId.trimmed() +
                     QStringLiteral("/edit"));
}

QString kPlatformHomepageBaseUrl() { return requireEnvUrl(QStringLiteral("HOMEPAGE_BASE_URL")); }
QString platformSupportUrl(const QLocale& locale) { return homepagePage(locale, "support"); }
QString platformDocsUrl(const QLocale& locale) { return homepagePage(locale, "docs"); }
QString platformSetupAppUrl(const QLocale& locale) { return homepagePage(locale, "downloads"); }
QUrl platformLocalClientVersionManifestUri() {
    return strictUrl(kPlatformHomepageBaseUrl() + QStringLiteral("/local-client-version.json"));
}
QUrl platformCvCliVersionManifestUri() {
    return strictUrl(kPlatformHomepageBaseUrl() + QStringLiteral("/cv-cli-version.json"));
}
QUrl platformVscodePluginVersionManifestUri() {
    return strictUrl(kPlatformHomepageBaseUrl() + QStringLiteral("/vscode-plugin-version.json"));
}

QString WorkspaceBackendUrl::normalizeBackendBaseUrl() {
    return normalize(CompileTimeEnv::buildSetting(QStringLiteral("BACKEND_BASE_URL")));
}

QString WorkspaceBackendUrl::normalize(const QString& url) {
    const QString trimmed = url.trimmed();
    QUrl parsed(trimmed, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty())
        return trimmed;
    if (parsed.host() == QLatin1String("localhost")) {
        parsed.setHost(QStringLiteral("127.0.0.1"));
        return parsed.toString();
    }
    const QString legacy = CompileTimeEnv::buildSetting(QStringLiteral("LEGACY_BACKEND_HOST")).toLower();
    const QString target = CompileTimeEnv::buildSetting(QStringLiteral("LEGACY_BACKEND_HOST_TARGET"));
    if (!legacy.isEmpty() && !target.isEmpty() && parsed.host().toLower() == legacy) {
        parsed.setHost(target);
        return parsed.toString();
    }
    return trimmed;
}

QString WorkspaceBackendUrl::resolve(const QString& compiledUrl, const std::optional<QString>& contextUrl,
                                     bool isWorkspaceMode) {
    const QString compiled = normalize(compiledUrl);
    if (!isWorkspaceMode)
        return compiled;
    const QString context = contextUrl.value_or(QString()).trimmed();
    if (context.isEmpty())
        return compiled;
    const QUrl parsed(context);
    const QString host = parsed.isValid() ? parsed.host().trimmed().toLower() : QString();
    if (refusedHosts().contains(host))
        return compiled;
    return normalize(context);
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
