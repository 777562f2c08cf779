#include "ui/projects_section_services.h"

#include "core/service_locator.h"
#include "generated/localizations/localization_scope.h"
#include "services/session/auth_session_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "system/clock.h"
#include "system/process_runner.h"
#include "utils/gitlab_urls.h"
#include "utils/native_platform_shell.h"
#include "utils/web_addresses.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

TerminalFolderOpener::TerminalFolderOpener(const ProcessRunner& runner, HostInfo host, SystemPaths paths,
                                           std::chrono::milliseconds settle)
    : m_runner(runner), m_host(std::move(host)), m_paths(std::move(paths)), m_settle(settle) {}

QCoro::Task<bool> TerminalFolderOpener::open(QString folder) const {
    try {
        folder = folder.trimmed();
        if (folder.isEmpty())
            co_return false;
        // Absolute, so that no folder name can be read as an option.
        const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        ProcessRequest request;
        if (m_host.isMacOs()) {
            request.program = m_paths.system(QStringLiteral("/usr/bin/open"));
            request.arguments = {QStringLiteral("-a"), QStringLiteral("Terminal"), absolute};
            request.timeout = std::chrono::seconds(15);
            const ProcessResult result = co_await m_runner.run(std::move(request));
            co_return result.ok();
        }
        if (!QFileInfo(absolute).isDir())
            co_return false;
        request.program = QStringLiteral("x-terminal-emulator");
        request.workingDirectory = absolute;
        request.timeout = std::chrono::milliseconds(0);
        auto process = m_runner.start(std::move(request));
        RunningProcess* raw = process.get();
        if (raw->isRunning()) {
            const auto ended = co_await qCoro(raw, &RunningProcess::ended, m_settle);
            if (!ended) {
                // The terminal is up and lives on its own.
                QObject::connect(raw, &RunningProcess::ended, raw, &QObject::deleteLater);
                process.release();
                co_return true;
            }
        }
        const ProcessResult result = co_await raw->finished();
        co_return result.ok();
    } catch (...) {
        co_return false;
    }
}

namespace {

class DefaultProjectsSectionServices final : public ProjectsSectionServices {
public:
    DefaultProjectsSectionServices()
        : m_session(di().get<AuthSessionService>()), m_workspace(di().get<DeveloperWorkspaceService>()),
          m_runner(m_workspace.host().environment),
          m_shell(&m_runner, m_workspace.host(), m_workspace.paths(), nullptr),
          m_terminal(m_runner, m_workspace.host(), m_workspace.paths()) {}

    bool hasSelectedOrganization() const override { return m_session.selectedOrganization().has_value(); }
    QList<UserProject> sessionProjects() const override { return m_session.projects(); }
    QString resolveBackendMediaUrl(const QString& url) const override {
        return m_session.resolveBackendMediaUrl(url);
    }
    QCoro::Task<bool> refreshProjectsForSelectedOrganization() override {
        return m_session.refreshProjectsForSelectedOrganization();
    }
    QCoro::Task<> refreshSession() override { return m_session.refreshSession(); }

    ProjectLaunchToolOption defaultProjectToolOption() const override {
        return m_workspace.defaultProjectToolOption();
    }
    QList<DeveloperToolStatus> missingToolsForProject(const DeveloperWorkspaceSnapshot& snapshot,
                                                      const WorkspaceProject& project) const override {
        return m_workspace.missingToolsForProject(snapshot, project);
    }
    QCoro::Task<bool> launchToolForProject(QString executable, QString folder) override {
        return m_workspace.launchToolForProject(std::move(executable), std::move(folder));
    }
    QCoro::Task<> markProjectOpened(QString projectId) override {
        return m_workspace.markProjectOpened(projectId);
    }
    QCoro::Task<bool> isWorkspaceRootICloudSynced() override {
        return m_workspace.isWorkspaceRootICloudSynced();
    }
    QCoro::Task<std::optional<QString>> resolveGitAccessToken() override {
        return m_workspace.resolveGitAccessTokenForOperations();
    }
    ToolInstallSession cloneProjectGroup(WorkspaceProject project, QString token) override {
        std::shared_ptr<const AppLocalizations> catalogue = LocalizationScope::instance()->sharedCatalogue();
        return m_workspace.cloneProjectGroup(std::move(project), std::move(token), std::move(catalogue));
    }
    QCoro::Task<WorkspaceProject> inspectProjectForDetails(WorkspaceProject project) override {
        return m_workspace.inspectProjectForDetails(std::move(project));
    }
    QCoro::Task<QString> gitlabWebOrigin() override {
        const GitlabPublicConfig config = co_await m_workspace.ensureGitlabPublicConfigLoaded();
        co_return config.webOrigin;
    }
    QString webAppOrigin() const override {
        QString base = PlatformFrontendUrl::baseUrl();
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        return base;
    }

    QCoro::Task<bool> openInTerminal(QString folder) override { return m_terminal.open(std::move(folder)); }
    QCoro::Task<bool> openInFileManager(QString folder) override {
        return m_shell.openPathInFileManager(std::move(folder));
    }
    void copyToClipboard(const QString& text) override {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    }
    QDateTime now() const override { return Clock::system().now(); }

private:
    AuthSessionService& m_session;
    DeveloperWorkspaceService& m_workspace;
    ProcessRunner m_runner;
    NativePlatformShell m_shell;
    TerminalFolderOpener m_terminal;
};

} // namespace

std::unique_ptr<ProjectsSectionServices> makeProjectsSectionServices() {
    return std::make_unique<DefaultProjectsSectionServices>();
}
