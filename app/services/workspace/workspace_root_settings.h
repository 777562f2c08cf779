#pragma once

#include "services/clone/workspace_root_sync_check.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class ICloudSyncTest;
class Preferences;
class WorkspaceRuntime;

// The folder that holds the workspace: <root>/<organization slug>/<project slug> locally,
// <root>/<project slug> inside a platform workspace.
class WorkspaceRootSettings final : public WorkspaceRootSyncCheck {
public:
    static constexpr QLatin1StringView kPreferenceKey{"platform_workspace_root"};

    // Without `runtime` every run is a local one.
    WorkspaceRootSettings(Preferences& preferences, QString home, const ICloudSyncTest& iCloud,
                          WorkspaceRuntime* runtime);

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
    QCoro::Task<bool> isWorkspaceRuntime() const;

private:
    Preferences& m_preferences;
    QString m_home;
    const ICloudSyncTest& m_iCloud;
    WorkspaceRuntime* m_runtime;
    std::optional<QString> m_workspaceRoot;
    bool m_workspaceMode = false;
};
