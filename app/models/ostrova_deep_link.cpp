#include "models/ostrova_deep_link.h"

#include <QUrl>
#include <QUrlQuery>

namespace {
QString queryValue(const QUrlQuery& query, const QString& key) {
    return query.queryItemValue(key, QUrl::FullyDecoded).trimmed();
}
} // namespace

std::optional<OstrovaDeepLink> parseOstrovaDeepLink(const QString& uri) {
    const QUrl url(uri.trimmed());
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("wendmark") && scheme != QLatin1String("corvana"))
        return std::nullopt;

    QString action = url.host().trimmed().toLower();
    if (action.isEmpty())
        action = url.path().trimmed().toLower().remove(QLatin1Char('/'));

    OstrovaDeepLink link;
    if (action == QLatin1String("open-project"))
        link.kind = PlatformDeepLinkKind::openProject;
    else if (action == QLatin1String("open-with"))
        link.kind = PlatformDeepLinkKind::openWith;
    else if (action == QLatin1String("install-tools"))
        link.kind = PlatformDeepLinkKind::installTools;
    else
        return std::nullopt;

    const QUrlQuery query(url);
    link.projectId = queryValue(query, QStringLiteral("projectId"));
    if (link.projectId.isEmpty())
        return std::nullopt;
    const QString organizationSlug = queryValue(query, QStringLiteral("organizationSlug"));
    const QString tool = queryValue(query, QStringLiteral("tool"));
    if (link.kind == PlatformDeepLinkKind::openWith && tool.isEmpty())
        return std::nullopt;
    const QString remote = queryValue(query, QStringLiteral("remote")).toLower();
    link.remote = remote == QLatin1String("1") || remote == QLatin1String("true");
    if (!organizationSlug.isEmpty())
        link.organizationSlug = organizationSlug;
    if (!tool.isEmpty())
        link.tool = tool;
    return link;
}
