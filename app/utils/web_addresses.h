#pragma once

#include <QLocale>
#include <QString>
#include <QUrl>
#include <optional>

// Pages of the customer web app; the base is read anew on every call.
struct PlatformFrontendUrl {
    static QString baseUrl();
    static QUrl baseUri();
    static QUrl settingsUri();
    static QUrl wikiUri();
    static QUrl projectsCreateUri();
    static QUrl projectEditUri(const QString& projectId);
};

QString kPlatformHomepageBaseUrl();
QString platformSupportUrl(const QLocale& locale);
QString platformDocsUrl(const QLocale& locale);
QString platformSetupAppUrl(const QLocale& locale);
QUrl platformLocalClientVersionManifestUri();
QUrl platformCvCliVersionManifestUri();
QUrl platformVscodePluginVersionManifestUri();

// "localhost" (any case) or a loopback address: the only hosts plain http may reach.
bool isLoopbackHost(const QString& host);

// The backend base URL with its normalisation and the workspace-mode override.
struct WorkspaceBackendUrl {
    static QString normalizeBackendBaseUrl();
    static QString normalize(const QString& url);
    static QString resolve(const QString& compiledUrl, const std::optional<QString>& contextUrl,
                           bool isWorkspaceMode);
};
