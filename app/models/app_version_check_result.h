#pragma once

#include "models/remote_app_update_asset.h"

#include <QString>
#include <optional>

// What a check of the app's update manifest found.
struct AppVersionCheckResult {
    QString currentVersionLabel;
    QString latestVersionLabel;
    bool updateAvailable = false;
    // The installer for this computer; none when the manifest has none for it.
    std::optional<RemoteAppUpdateAsset> asset;
};
