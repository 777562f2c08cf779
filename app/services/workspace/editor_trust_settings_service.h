#pragma once

#include "system/host_info.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// Keeps VS Code, Cursor and Antigravity from asking whether a project folder is trusted, and
// knows the extra arguments with which a project is opened in them. Holds no state: callers
// make one for each use.
class EditorTrustSettingsService {
public:
    // `home` is the user's home folder; blank means there is none and nothing is written. The
    // editors keep their user settings under Library/Application Support on macOS and under
    // .config on Linux.
    explicit EditorTrustSettingsService(QString home, HostPlatform platform = HostPlatform::macos);

    // Merges the trust keys into each editor's user settings. Never fails: a problem with one
    // editor is logged and the next one is handled.
    QCoro::Task<> ensureConfigured();

    // The arguments that go before the project folder when opening it in this tool.
    static QStringList launchArgumentsFor(const QString& executable);

    // The user settings file of "code", "cursor" or "antigravity"; none without a home folder.
    std::optional<QString> userSettingsPath(const QString& editorId) const;

private:
    // Throws on a folder or file that cannot be made or written.
    void mergeSettings(const QString& path) const;

    QString m_home;
    HostPlatform m_platform;
};
