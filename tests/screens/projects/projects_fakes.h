#pragma once

#include "models/event_stream.h"
#include "screens/common/projects_section_host.h"
#include "screens/projects/projects_section_services.h"
#include "system/signal_wait.h"

#include <QCoroTimer>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <stdexcept>

// The main window as the projects section sees it: a snapshot the test sets, and a record of
// every restart, section change and page opened.
class FakeProjectsHost final : public ProjectsSectionHost {
    Q_OBJECT
public:
    std::optional<DeveloperWorkspaceSnapshot> snapshot;
    QList<SnapshotRestart> restarts;
    QStringList devSetupFilters;
    int settingsShown = 0;
    bool reloading = false;
    QList<QPair<QUrl, QString>> opened;
    // Runs at a restart (the test's stand-in for the snapshot holder reading the disk again).
    std::function<void(DeveloperWorkspaceSnapshot&)> onRestart;
    // While set, a restart reads the disk until the test releases it.
    bool holdRestarts = false;

    void releaseRestarts() {
        holdRestarts = false;
        Q_EMIT restartsReleased();
    }

    std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const override { return snapshot; }
    void applySnapshot(DeveloperWorkspaceSnapshot next) override {
        snapshot = std::move(next);
        Q_EMIT snapshotChanged();
    }
    QCoro::Task<> restartWorkspaceSnapshot(SnapshotRestart how) override {
        restarts.append(how);
        QPointer<FakeProjectsHost> self(this);
        if (holdRestarts)
            co_await awaitSignal(this, &FakeProjectsHost::restartsReleased, std::chrono::seconds(10));
        if (!self)
            co_return;
        if (snapshot && onRestart)
            onRestart(*snapshot);
        Q_EMIT snapshotChanged();
        co_return;
    }
    void activateDevSetupTab(QString projectId) override { devSetupFilters.append(projectId); }
    void showSettingsSection() override { ++settingsShown; }
    bool organizationsReloading() const override { return reloading; }
    void setOrganizationsReloading(bool value) override {
        reloading = value;
        Q_EMIT organizationsReloadingChanged();
    }
    bool openUrl(const QUrl& url, const QString& label) override {
        opened.append({url, label});
        return true;
    }

Q_SIGNALS:
    void restartsReleased();
};

// Counts the requests to bring Docker Desktop forward.
class FakeDockerDesktop final : public DockerDesktopServices {
public:
    int reveals = 0;
    QCoro::Task<bool> revealDockerDesktop() override {
        ++reveals;
        co_return true;
    }
};

// The session, workspace and desktop as the test sets them up; every call is recorded.
class FakeProjectsServices final : public ProjectsSectionServices {
public:
    bool organization = true;
    QList<UserProject> projects;
    QString backend = QStringLiteral("https://api.example.test");
    ProjectLaunchToolOption defaultTool = *projectLaunchToolOption(QStringLiteral("code"));
    QList<DeveloperToolStatus> missingTools;
    bool launchResult = true;
    QList<QPair<QString, QString>> launches;
    QStringList markedOpened;
    bool iCloud = false;
    std::function<std::optional<QString>()> token = [] {
        return std::optional<QString>(QStringLiteral("glpat"));
    };
    int refreshes = 0;
    int sessionRefreshes = 0;
    // The clone session the flow gets; the test keeps the producer side.
    EventStream<ToolInstallProgress>::Controller cloneEvents;
    int clonesStarted = 0;
    int cancels = 0;
    std::function<QCoro::Task<bool>(QString)> terminal = [](QString) -> QCoro::Task<bool> { co_return true; };
    QStringList clipboard;
    QDateTime clock = QDateTime(QDate(2026, 5, 14), QTime(12, 0));

    bool hasSelectedOrganization() const override { return organization; }
    QList<UserProject> sessionProjects() const override { return projects; }
    QString backendUrl() const override { return backend; }
    QCoro::Task<bool> refreshProjectsForSelectedOrganization() override {
        ++refreshes;
        co_return false;
    }
    QCoro::Task<> refreshSession() override {
        ++sessionRefreshes;
        co_return;
    }
    ProjectLaunchToolOption defaultProjectToolOption() const override { return defaultTool; }
    QList<QPair<QPointer<QObject>, std::function<void()>>> defaultToolWatchers;
    void watchDefaultProjectTool(QObject* context, std::function<void()> changed) override {
        defaultToolWatchers.append({context, std::move(changed)});
    }
    // The default tool becomes another one, as settings change it.
    void changeDefaultTool(const QString& executable) {
        defaultTool = *projectLaunchToolOption(executable);
        for (const auto& [context, changed] : defaultToolWatchers)
            if (context)
                changed();
    }
    QList<DeveloperToolStatus> missingToolsForProject(const DeveloperWorkspaceSnapshot&,
                                                      const WorkspaceProject&) const override {
        return missingTools;
    }
    QCoro::Task<bool> launchToolForProject(QString executable, QString folder) override {
        launches.append({executable, folder});
        co_return launchResult;
    }
    QCoro::Task<> markProjectOpened(QString projectId) override {
        markedOpened.append(projectId);
        co_return;
    }
    QCoro::Task<bool> isWorkspaceRootICloudSynced() override { co_return iCloud; }
    QCoro::Task<std::optional<QString>> resolveGitAccessToken() override { co_return token(); }
    ToolInstallSession cloneProjectGroup(WorkspaceProject, QString) override {
        ++clonesStarted;
        return ToolInstallSession(cloneEvents.stream(), [this] { ++cancels; });
    }
    std::shared_ptr<FakeDockerDesktop> docker = std::make_shared<FakeDockerDesktop>();
    std::shared_ptr<DockerDesktopServices> dockerDesktop() override { return docker; }
    // What the details loader finds, answered from the event loop; none: the project as it was.
    std::optional<WorkspaceProject> inspected;
    QCoro::Task<WorkspaceProject> inspectProjectForDetails(WorkspaceProject project) override {
        if (!inspected)
            co_return project;
        QTimer later;
        later.setSingleShot(true);
        later.start(0);
        co_await later;
        // A copy: the coroutine's result takes what it returns, and the fake answers every open.
        WorkspaceProject found = *inspected;
        co_return found;
    }
    QCoro::Task<QString> gitlabWebOrigin() override {
        co_return QStringLiteral("https://gitlab.example.test");
    }
    QString webAppOrigin() const override { return QStringLiteral("https://app.example.test"); }
    QCoro::Task<bool> openInTerminal(QString folder) override { return terminal(std::move(folder)); }
    QCoro::Task<bool> openInFileManager(QString) override { co_return true; }
    void copyToClipboard(const QString& text) override { clipboard.append(text); }
    QDateTime now() const override { return clock; }
};
