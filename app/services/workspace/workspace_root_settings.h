#pragma once

#include "services/clone/workspace_root_sync_check.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class Preferences;

// The folder that holds the workspace: <root>/<organization slug>/<project slug> locally,
// <root>/<project slug> inside a platform workspace.
class WorkspaceRootSettings final : public WorkspaceRootSyncCheck {
public:
    static constexpr QLatin1StringView kPreferenceKey{"platform_workspace_root"};

    using PathTest = std::function<QCoro::Task<bool>(QString path)>;
    using Step = std::function<QCoro::Task<>()>;
    using ModeTest = std::function<QCoro::Task<bool>()>;

    // `isICloudSynced` tells whether a folder is synchronised by iCloud; `afterRootChange`
    // brings the workspace's git scope in line with a new root; `isWorkspaceRuntime` says
    // whether this run is inside a platform workspace.
    WorkspaceRootSettings(Preferences& preferences, QString home, PathTest isICloudSynced,
                          Step afterRootChange, ModeTest isWorkspaceRuntime);

    // Reads the stored root.
    void load();

    QString workspaceRoot() const;
    QString suggestedWorkspaceRoot() const;
    QString workspaceModeSuggestedRoot() const;
    bool workspaceMode() const { return m_workspaceMode; }

    // False, with nothing changed, for a folder in iCloud; the local default or blank text
    // forgets the stored root.
    QCoro::Task<bool> setWorkspaceRoot(QString path);
    QCoro::Task<bool> isWorkspaceRootICloudSynced() const override;
    // Inside a platform workspace: the stored root, else "<home>/workspace", stored and made.
    QCoro::Task<> ensureWorkspaceDefaults();

private:
    Preferences& m_preferences;
    QString m_home;
    PathTest m_isICloudSynced;
    Step m_afterRootChange;
    ModeTest m_isWorkspaceRuntime;
    std::optional<QString> m_workspaceRoot;
    bool m_workspaceMode = false;
};
