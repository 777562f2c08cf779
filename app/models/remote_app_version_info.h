#pragma once

#include "models/remote_app_update_asset.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The app's update manifest as read.
struct RemoteAppVersionInfo {
    QString version;
    qint64 build = 0;
    QString versionLabel;
    // Only the usable installers, in manifest order.
    QList<RemoteAppUpdateAsset> assets;

    // Throws VersionManifestError when a text field holds another JSON type.
    static RemoteAppVersionInfo fromJson(const QJsonObject& json);
};
