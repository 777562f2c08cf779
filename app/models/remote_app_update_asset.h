#pragma once

#include <QJsonObject>
#include <QString>

enum class AppUpdateInstallerType { dmg, exe, deb, unknown };

struct AppUpdateInstallerTypes {
    // The type whose name equals the trimmed, lower-cased text; unknown when none does.
    static AppUpdateInstallerType fromString(const QString& name);
    static QString name(AppUpdateInstallerType type);
};

// One installer listed in the app's update manifest.
struct RemoteAppUpdateAsset {
    QString platform; // "macos", "linux", ...: trimmed, lower case
    QString arch;     // "arm64" or "x64": trimmed, lower case
    AppUpdateInstallerType installerType = AppUpdateInstallerType::unknown;
    QString fileName;
    QString url;
    QString sha256; // lower-case hexadecimal
    qint64 sizeBytes = 0;

    // Throws VersionManifestError when a text field holds another JSON type.
    static RemoteAppUpdateAsset fromJson(const QJsonObject& json);
    // Everything an installation needs is present.
    bool isUsable() const;

    bool operator==(const RemoteAppUpdateAsset&) const = default;
};
