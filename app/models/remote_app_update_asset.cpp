#include "models/remote_app_update_asset.h"

#include "models/manifest_fields.h"

AppUpdateInstallerType AppUpdateInstallerTypes::fromString(const QString& name) {
    const QString key = name.trimmed().toLower();
    for (auto type :
         {AppUpdateInstallerType::dmg, AppUpdateInstallerType::exe, AppUpdateInstallerType::deb}) {
        if (key == AppUpdateInstallerTypes::name(type))
            return type;
    }
    return AppUpdateInstallerType::unknown;
}

QString AppUpdateInstallerTypes::name(AppUpdateInstallerType type) {
    switch (type) {
    case AppUpdateInstallerType::dmg:
        return QStringLiteral("dmg");
    case AppUpdateInstallerType::exe:
        return QStringLiteral("exe");
    case AppUpdateInstallerType::deb:
        return QStringLiteral("deb");
    case AppUpdateInstallerType::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

RemoteAppUpdateAsset RemoteAppUpdateAsset::fromJson(const QJsonObject& json) {
    namespace F = ManifestFields;
    RemoteAppUpdateAsset asset;
    asset.platform = F::text(json, QStringLiteral("platform")).value_or(QString()).trimmed().toLower();
    asset.arch = F::text(json, QStringLiteral("arch")).value_or(QString()).trimmed().toLower();
    asset.installerType = AppUpdateInstallerTypes::fromString(
        F::text(json, QStringLiteral("installer_type"), QStringLiteral("installerType")).value_or(QString()));
    asset.fileName =
        F::text(json, QStringLiteral("file_name"), QStringLiteral("fileName")).value_or(QString()).trimmed();
    asset.url = F::text(json, QStringLiteral("url")).value_or(QString()).trimmed();
    asset.sha256 = F::text(json, QStringLiteral("sha256")).value_or(QString()).trimmed().toLower();
    const QJsonValue size = json.value(QStringLiteral("size_bytes"));
    asset.sizeBytes =
        F::integer(size.isUndefined() || size.isNull() ? json.value(QStringLiteral("sizeBytes")) : size);
    // Not kept, but a label of the wrong type still marks a broken manifest.
    F::text(json, QStringLiteral("label"));
    return asset;
}

bool RemoteAppUpdateAsset::isUsable() const {
    return !platform.isEmpty() && !arch.isEmpty() && !fileName.isEmpty() && !url.isEmpty() &&
           !sha256.isEmpty() && installerType != AppUpdateInstallerType::unknown && sizeBytes > 0;
}
