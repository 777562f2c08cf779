#include "models/remote_app_version_info.h"

#include "models/manifest_fields.h"

#include <QJsonArray>

RemoteAppVersionInfo RemoteAppVersionInfo::fromJson(const QJsonObject& json) {
    namespace F = ManifestFields;
    RemoteAppVersionInfo info;
    info.version = F::text(json, QStringLiteral("version")).value_or(QString()).trimmed();
    info.build = F::integer(json.value(QStringLiteral("build")));
    info.versionLabel = F::text(json, QStringLiteral("version_label")).value_or(QString()).trimmed();
    if (info.versionLabel.isEmpty())
        info.versionLabel = info.version + QLatin1Char('-') + QString::number(info.build);
    const QJsonValue assets = json.value(QStringLiteral("assets"));
    if (assets.isArray()) {
        for (const auto& element : assets.toArray()) {
            if (!element.isObject())
                continue;
            auto asset = RemoteAppUpdateAsset::fromJson(element.toObject());
            if (asset.isUsable())
                info.assets.append(std::move(asset));
        }
    }
    return info;
}
