#pragma once

#include "models/workspace_context.h"
#include "services/desktop/workspace_runtime.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QStringList>
#include <optional>

// Decides once per process whether the app runs locally or inside a platform workspace, from
// the launch flag and the context file the workspace's provisioning leaves in
// $HOME/Library/Application Support/corvana/, and hands out the run's backend base URL.
class WorkspaceContextService : public WorkspaceRuntime {
public:
    static constexpr QLatin1StringView kLaunchFlag{"--workspace-mode"};
    static constexpr QLatin1StringView kContextFileName{"workspace-context.json"};
    static constexpr QLatin1StringView kAgentTokenFileName{"workspace-agent.token"};
    static constexpr QLatin1StringView kBootstrapTokenFileName{"workspace-bootstrap.token"};

    // Only HOME of `paths` is used; an empty HOME puts the folder under the file-system root.
    explicit WorkspaceContextService(SystemPaths paths);

    // The flag is set when an argument equals "--workspace-mode" exactly.
    void parseLaunchArguments(const QStringList& arguments);
    bool launchFlag() const { return m_launchFlag; }

    // The context, read on the first call and cached for the life of the process.
    QCoro::Task<WorkspaceContext> load();
    QCoro::Task<bool> isWorkspaceRuntime() override;
    // The backend base URL of this run, computed once; later calls ignore their argument.
    QCoro::Task<QString> apiBackendUrl(QString compiledBackendUrl);

    // The context folder followed by `name`.
    QString platformConfigPath(const QString& name) const;
    QString contextFolder() const;

private:
    std::optional<QJsonObject> readContextFile() const;

    SystemPaths m_paths;
    bool m_launchFlag = false;
    std::optional<WorkspaceContext> m_context;
    std::optional<QString> m_apiBackendUrl;
};
