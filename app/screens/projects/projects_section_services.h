#pragma once

#include "models/auth_models.h"
#include "models/developer_tool_status.h"
#include "models/developer_workspace_snapshot.h"
#include "models/tool_install_session.h"
#include "models/workspace_project.h"
#include "screens/common/docker_desktop_services.h"
#include "services/workspace/project_launch_tool_option.h"
#include "system/host_info.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DeveloperWorkspaceService;
class ProcessRunner;
class ServiceLocator;

// What the projects section asks of the session, the workspace and the desktop. The section
// reaches them only through here, so its flows can be followed against a fake; the production
// form forwards to the services of the locator.
class ProjectsSectionServices {
public:
    virtual ~ProjectsSectionServices() = default;

    virtual bool hasSelectedOrganization() const = 0;
    virtual QList<UserProject> sessionProjects() const = 0;
    // The backend's address: the session's picture addresses are resolved against it and
    // then pass the media gate.
    virtual QString backendUrl() const = 0;
    virtual QCoro::Task<bool> refreshProjectsForSelectedOrganization() = 0;
    virtual QCoro::Task<> refreshSession() = 0;

    virtual ProjectLaunchToolOption defaultProjectToolOption() const = 0;
    // Calls `changed` while `context` lives whenever the default tool becomes another one.
    virtual void watchDefaultProjectTool(QObject* context, std::function<void()> changed) = 0;
    virtual QList<DeveloperToolStatus> missingToolsForProject(const DeveloperWorkspaceSnapshot& snapshot,
                                                              const WorkspaceProject& project) const = 0;
    virtual QCoro::Task<bool> launchToolForProject(QString executable, QString projectFolder) = 0;
    virtual QCoro::Task<> markProjectOpened(QString projectId) = 0;
    virtual QCoro::Task<bool> isWorkspaceRootICloudSynced() = 0;
    virtual QCoro::Task<std::optional<QString>> resolveGitAccessToken() = 0;
    virtual ToolInstallSession cloneProjectGroup(WorkspaceProject project, QString token) = 0;
    // What the clone's Docker Desktop dialog asks of the workspace.
    virtual std::shared_ptr<DockerDesktopServices> dockerDesktop() = 0;
    virtual QCoro::Task<WorkspaceProject> inspectProjectForDetails(WorkspaceProject project) = 0;
    // The GitLab web origin of the backend's configuration ("" when unknown).
    virtual QCoro::Task<QString> gitlabWebOrigin() = 0;
    // The customer web app's address without a trailing "/".
    virtual QString webAppOrigin() const = 0;

    virtual QCoro::Task<bool> openInTerminal(QString folder) = 0;
    virtual QCoro::Task<bool> openInFileManager(QString folder) = 0;
    virtual void copyToClipboard(const QString& text) = 0;
    virtual QDateTime now() const = 0;
};

// Opens a folder in a terminal: Terminal through open on macOS, x-terminal-emulator in the
// folder on Linux. A terminal still running after `settle` counts as opened.
class TerminalFolderOpener {
public:
    TerminalFolderOpener(const ProcessRunner& runner, HostInfo host, SystemPaths paths,
                         std::chrono::milliseconds settle = std::chrono::seconds(5));
    QCoro::Task<bool> open(QString folder) const;

private:
    const ProcessRunner& m_runner;
    HostInfo m_host;
    SystemPaths m_paths;
    std::chrono::milliseconds m_settle;
};

// The workspace the section calls, and the machine it runs on.
struct ProjectsSectionWorkspace {
    DeveloperWorkspaceService& facade;
    HostInfo host;
    SystemPaths paths;
};

// The production services over the session of the locator, the workspace (none where the
// locator holds no workspace), the clipboard and the system clock.
std::unique_ptr<ProjectsSectionServices>
makeProjectsSectionServices(ServiceLocator& locator, std::optional<ProjectsSectionWorkspace> workspace);
// The same over the locator's workspace (screens/screen_registration.cpp).
std::unique_ptr<ProjectsSectionServices> makeProjectsSectionServices(ServiceLocator& locator);
