/*
 * Answers the projects section's questions about the session, the workspace and the desktop, and
 * works in part when some of these are absent. Simple getters test for the service and fall back
 * to an empty value, while operations that need the workspace go through workspace(), which throws
 * without one. The objects that open terminals and file managers are built together at their first
 * use and then kept.
 */
#include "screens/projects/projects_section_services.h"

#include "core/service_locator.h"
#include "generated/localizations/localization_scope.h"
#include "services/desktop/native_platform_shell.h"
#include "services/session/auth_session_service.h"
#include "services/session/platform_backend_client.h"
#include "services/workspace/developer_workspace_service.h"
#include "system/clock.h"
#include "system/process_runner.h"
#include "utils/gitlab_urls.h"
#include "utils/web_addresses.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// Looks the session up at each call and is made with the workspace or none, so a
// window whose locator lacks one (a screen test, a start that failed half-way) still builds the
// section, which then shows no organization.
class DefaultProjectsSectionServices final : public ProjectsSectionServices {
public:
    // Does no lookup, so it cannot fail on a locator that lacks a service.
    DefaultProjectsSectionServices(ServiceLocator& locator, std::optional<ProjectsSectionWorkspace> workspace)
        : m_locator(locator), m_workspace(std::move(workspace)) {}

    bool hasSelectedOrganization() const override {
        // The registration test has to come first: && stops there, and session() is not reached on
        // a locator without a session.
        return m_locator.isRegistered<AuthSessionService>() && session().selectedOrganization().has_value();
    }
    QList<UserProject> sessionProjects() const override {
        return m_locator.isRegistered<AuthSessionService>() ? session().projects() : QList<UserProject>();
    }
    QString backendUrl() const override {
        return m_locator.isRegistered<PlatformBackendClient>()
                   ? m_locator.get<PlatformBackendClient>().backendUrl()
                   : QString();
    }
    QCoro::Task<bool> refreshProjectsForSelectedOrganization() override {
        // Has no registration test, unlike the getters above. It is no coroutine either and just
        // returns the session's task, so a failed lookup throws at the call itself and not at the
        // await.
        return session().refreshProjectsForSelectedOrganization();
    }
    QCoro::Task<> refreshSession() override { return session().refreshSession(); }

    ProjectLaunchToolOption defaultProjectToolOption() const override {
        // Two fallbacks in a row: without a workspace the "cursor" option is taken, and if that
        // name is not known, a default-constructed option.
        if (!m_workspace)
            return projectLaunchToolOption(QStringLiteral("cursor")).value_or(ProjectLaunchToolOption{});
        return m_workspace->facade.defaultProjectToolOption();
    }
    void watchDefaultProjectTool(QObject* context, std::function<void()> changed) override {
        // Without a workspace nothing is connected and the callback does not run. The context
        // object bounds the connection: Qt drops it when the context is destroyed.
        if (m_workspace)
            QObject::connect(&m_workspace->facade, &DeveloperWorkspaceService::defaultProjectToolChanged,
                             context, std::move(changed));
    }
    QList<DeveloperToolStatus> missingToolsForProject(const DeveloperWorkspaceSnapshot& snapshot,
                                                      const WorkspaceProject& project) const override {
        return workspace().facade.missingToolsForProject(snapshot, project);
    }
    QCoro::Task<bool> launchToolForProject(QString executable, QString folder) override {
        return workspace().facade.launchToolForProject(std::move(executable), std::move(folder));
    }
    QCoro::Task<> markProjectOpened(QString projectId) override {
        // A coroutine, so here a missing workspace ends up in the task and is thrown at the await,
        // whereas the methods that return the facade's task directly throw at the call.
        co_await workspace().facade.markProjectOpened(std::move(projectId));
    }
    QCoro::Task<bool> isWorkspaceRootICloudSynced() override {
        return workspace().facade.isWorkspaceRootICloudSynced();
    }
    QCoro::Task<std::optional<QString>> resolveGitAccessToken() override {
        return workspace().facade.resolveGitAccessTokenForOperations();
    }
    ToolInstallSession cloneProjectGroup(WorkspaceProject project, QString token) override {
        // Takes the catalogue as a shared pointer at the start of the clone, so whoever holds it
        // keeps these texts alive regardless of what the scope does later.
        std::shared_ptr<const AppLocalizations> catalogue = LocalizationScope::instance()->sharedCatalogue();
        return workspace().facade.cloneProjectGroup(std::move(project), std::move(token),
                                                    std::move(catalogue));
    }
    std::shared_ptr<DockerDesktopServices> dockerDesktop() override {
        return makeDockerDesktopServices(m_locator);
    }
    QCoro::Task<WorkspaceProject> inspectProjectForDetails(WorkspaceProject project) override {
        return workspace().facade.inspectProjectForDetails(std::move(project));
    }
    QCoro::Task<QString> gitlabWebOrigin() override {
        // Waits for the configuration to be loaded and hands out only its web origin; the caller
        // never sees the rest.
        const GitlabPublicConfig config = co_await workspace().facade.ensureGitlabPublicConfigLoaded();
        co_return config.webOrigin;
    }
    QString webAppOrigin() const override {
        QString base = PlatformFrontendUrl::baseUrl();
        // Removes every trailing slash and not just one: "host//" becomes "host", and a lone "/"
        // becomes empty. Callers can therefore append a path that begins with a slash.
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        return base;
    }

    QCoro::Task<bool> openInTerminal(QString folder) override {
        // The first call to this or to openInFileManager builds the desktop objects, and throws at
        // the call when there is no workspace.
        return desktop().terminal.open(std::move(folder));
    }
    QCoro::Task<bool> openInFileManager(QString folder) override {
        return desktop().shell.openPathInFileManager(std::move(folder));
    }
    void copyToClipboard(const QString& text) override {
        // With no clipboard to write to, the text is dropped without a word.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    }
    QDateTime now() const override { return Clock::system().now(); }

private:
    // The desktop's openers, made at their first use from the workspace's host and paths.
    struct Desktop {
        // The shell and the terminal opener are both given this struct's own runner, so the runner
        // must stay the first member. The struct must also stay where it is in memory, since the
        // shell holds the runner's address; that is why it lives behind a unique_ptr.
        explicit Desktop(const ProjectsSectionWorkspace& workspace)
            : runner(workspace.host.environment), shell(&runner, workspace.host, workspace.paths, nullptr),
              terminal(runner, workspace.host, workspace.paths) {}
        ProcessRunner runner;
        NativePlatformShell shell;
        TerminalFolderOpener terminal;
    };

    AuthSessionService& session() const { return m_locator.get<AuthSessionService>(); }
    // Unknown to a locator without a workspace, as its lookup there would be.
    const ProjectsSectionWorkspace& workspace() const {
        if (!m_workspace)
            throw ServiceNotRegistered("Service not registered: DeveloperWorkspaceService");
        return *m_workspace;
    }
    Desktop& desktop() {
        // If workspace() throws, m_desktop is still null, so a later call starts over and finds no
        // half-built object.
        if (!m_desktop)
            m_desktop = std::make_unique<Desktop>(workspace());
        return *m_desktop;
    }

    ServiceLocator& m_locator;
    std::optional<ProjectsSectionWorkspace> m_workspace;
    // Declared after m_workspace, so it is destroyed before the workspace data it was built from.
    std::unique_ptr<Desktop> m_desktop;
};

} // namespace

std::unique_ptr<ProjectsSectionServices>
makeProjectsSectionServices(ServiceLocator& locator, std::optional<ProjectsSectionWorkspace> workspace) {
    return std::make_unique<DefaultProjectsSectionServices>(locator, std::move(workspace));
}
