/*
 * Test doubles for the two interfaces the main window's flows depend on. Each one answers from
 * public fields a test sets beforehand and writes the calls it receives into public lists and
 * counters, which the test reads afterwards. The services side mostly answers at once, while the
 * host side holds the current snapshot and signals its changes. ScriptedProgress covers jobs that
 * must stay open: the test sends their events and decides when they end.
 */
#pragma once

#include "screens/common/main_window_flow_host.h"
#include "screens/common/main_window_flow_services.h"
#include "services/install/tool_install_queue_service.h"
#include "system/signal_wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <functional>

// The session, workspace and desktop as the main window's flows see them, recording each call.
class FakeFlowServices final : public MainWindowFlowServices {
public:
    // Keeps both callbacks uncalled, so a test can play the user by invoking onOpen or onClosed
    // itself.
    struct Notification {
        QString title;
        QString message;
        std::function<void()> onOpen;
        std::function<void()> onClosed;
    };
    struct Report {
        QString projectId;
        bool ready = false;
        QJsonArray tools;
    };

    // Independent of signedIn: clearing one leaves the other as it was, so a signed-out state
    // needs both set.
    std::optional<AuthenticatedUser> signedInUser =
        AuthenticatedUser{QStringLiteral("ada@example.org"), QStringLiteral("Ada Lovelace"), std::nullopt};
    bool signedIn = true;
    QList<UserOrganization> organizationList;
    std::optional<QString> selectedOrganization;
    QList<Report> reports;
    int mainWindowShown = 0;
    int dismissed = 0;
    QList<Notification> notifications;
    bool revealAnswer = true;
    QStringList revealed;
    // A real queue, not a recording. queue() hands out a reference to it, so this object must
    // outlive whatever holds that reference.
    ToolInstallQueueService installQueue;
    QStringList refreshed; // "related:<exe>" or "single:<exe>"
    QList<QStringList> gitAutoConfigured;
    GitIdentity storedIdentity;
    int identitySessions = 0;
    int gitToolRefreshes = 0;
    // Called anew for each ensureNativeAppGitToken, so a test can change the answer between two
    // calls. It must hold a callable, since invoking an empty std::function throws.
    std::function<NativeAppGitTokenResult()> tokenAnswer = [] { return NativeAppGitTokenResult{}; };
    // The latest token only, while storedTokens keeps the history: storing "a" and then "b" leaves
    // "b" here and both in the list.
    std::optional<QString> storedToken;
    QStringList storedTokens;
    // Shared by inspectGitToken and inspectGitlabCliConnection, so a flow that checks one token
    // both ways adds it twice.
    QStringList inspectedTokens;
    GitConnectionStatus gitStatus;
    GitlabCliConnectionStatus cliStatus;

    std::optional<AuthenticatedUser> user() const override { return signedInUser; }
    bool isSignedIn() const override { return signedIn; }
    QList<UserOrganization> organizations() const override { return organizationList; }
    std::optional<QString> selectedOrganizationId() const override { return selectedOrganization; }
    // A QCoro task starts running when it is called, so the report is recorded even before the
    // caller awaits the result.
    QCoro::Task<> reportProjectSetupTools(QString projectId, bool ready, QJsonArray tools) override {
        reports.append({projectId, ready, tools});
        co_return;
    }
    void showMainWindow() override { ++mainWindowShown; }
    void dismissNotifications() override { ++dismissed; }
    void notify(const QString& title, const QString& message, std::function<void()> onOpen,
                std::function<void()> onClosed) override {
        notifications.append({title, message, std::move(onOpen), std::move(onClosed)});
    }
    QCoro::Task<bool> revealInFileManager(QString path) override {
        revealed.append(path);
        co_return revealAnswer;
    }
    ToolInstallQueueService& queue() override { return installQueue; }
    QCoro::Task<DeveloperWorkspaceSnapshot>
    refreshSingleToolStatus(DeveloperWorkspaceSnapshot snapshot, QString executable, GitIdentity) override {
        refreshed.append(QStringLiteral("single:") + executable);
        co_return markInstalled(std::move(snapshot), executable);
    }
    QCoro::Task<DeveloperWorkspaceSnapshot> refreshRelatedToolStatuses(DeveloperWorkspaceSnapshot snapshot,
                                                                       QString executable,
                                                                       GitIdentity) override {
        // Despite the wider request, only the named executable becomes installed in the answer.
        // The prefix is what tells this call from a single refresh.
        refreshed.append(QStringLiteral("related:") + executable);
        co_return markInstalled(std::move(snapshot), executable);
    }
    QCoro::Task<QList<DeveloperToolStatus>>
    autoConfigureGitIfNeeded(QString email, QString accountLabel, QString name,
                             QList<DeveloperToolStatus> tools) override {
        gitAutoConfigured.append({email, accountLabel, name});
        co_return tools;
    }
    QString workspaceRoot() const override { return QStringLiteral("/home/ada/Wendmark"); }
    QCoro::Task<GitIdentity> loadGitIdentity() override { co_return storedIdentity; }
    // The success event is sent and the stream closed before the session is returned, so the test
    // has no hand in its progress. Use ScriptedProgress where a job must stay open.
    ToolInstallSession configureGitIdentitySession(QString, QString, QString) override {
        ++identitySessions;
        EventStream<ToolInstallProgress>::Controller controller;
        controller.add(
            {QStringLiteral("Git konfiguriert."), DeveloperToolInstallState::success, {}, std::nullopt});
        controller.close();
        return ToolInstallSession(controller.stream(), {});
    }
    QCoro::Task<DeveloperWorkspaceSnapshot> refreshGitToolStatus(DeveloperWorkspaceSnapshot snapshot,
                                                                 GitIdentity) override {
        // The snapshot goes back unchanged, so a Git tool that was missing stays missing and only
        // the counter shows the call.
        ++gitToolRefreshes;
        co_return snapshot;
    }
    QCoro::Task<NativeAppGitTokenResult> ensureNativeAppGitToken() override { co_return tokenAnswer(); }
    QCoro::Task<std::optional<QString>> loadLocalGitAccessToken() override { co_return storedToken; }
    QCoro::Task<> storeGitAccessTokenLocally(QString token) override {
        storedTokens.append(token);
        storedToken = token;
        co_return;
    }
    QCoro::Task<GitConnectionStatus> inspectGitToken(QString token) override {
        inspectedTokens.append(token);
        co_return gitStatus;
    }
    QCoro::Task<GitlabCliConnectionStatus> inspectGitlabCliConnection(QString token) override {
        inspectedTokens.append(token);
        co_return cliStatus;
    }

    // Works on its own copy and marks each entry whose executable matches exactly. With "git" and
    // "node" both missing, refreshing "git" changes only the first; an unknown name changes
    // nothing.
    static DeveloperWorkspaceSnapshot markInstalled(DeveloperWorkspaceSnapshot snapshot,
                                                    const QString& executable) {
        for (DeveloperToolStatus& tool : snapshot.tools)
            if (tool.executable == executable)
                tool.installed = true;
        return snapshot;
    }
};

// The main window and its other sections, recording what the flows asked of them.
class FakeFlowHost final : public MainWindowFlowHost {
    Q_OBJECT
public:
    std::optional<DeveloperWorkspaceSnapshot> snapshot;
    QList<DeveloperWorkspaceSnapshot> applied;
    int restarts = 0;
    QStringList selectedOrganizations;
    QStringList devSetupProjects;
    QStringList openedTools; // "<executable>:<project id>"
    QStringList installs;
    // What an install queues; none queues nothing.
    std::function<TaskPtr(const DeveloperToolStatus&)> install;
    bool confirmCancelAnswer = true;
    QStringList cancelConfirmations;
    QStringList progressTitles;
    int dockerShown = 0;
    int dockerClosed = 0;

    std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const override { return snapshot; }
    // The copy goes into the list before the move empties the argument, and the field is set
    // before the signal, so a directly connected slot that calls currentSnapshot() sees the new
    // state.
    void applySnapshot(DeveloperWorkspaceSnapshot next) override {
        applied.append(next);
        snapshot = std::move(next);
        Q_EMIT snapshotChanged();
    }
    // Changes the snapshot as if from outside the flows: the signal goes out, but applied stays
    // untouched and so lists only what came through applySnapshot.
    void publish(DeveloperWorkspaceSnapshot next) {
        snapshot = std::move(next);
        Q_EMIT snapshotChanged();
    }
    QCoro::Task<> restartWorkspaceSnapshot() override {
        // Only counted: the snapshot stays and no signal follows, so a test that needs a fresh one
        // calls publish.
        ++restarts;
        co_return;
    }
    QCoro::Task<> selectOrganization(QString organizationId) override {
        selectedOrganizations.append(organizationId);
        co_return;
    }
    void activateDevSetupTab(QString projectId) override { devSetupProjects.append(projectId); }
    QCoro::Task<> openProjectTool(QString, QString executable, WorkspaceProject project) override {
        openedTools.append(executable + QLatin1Char(':') + project.id);
        co_return;
    }
    QCoro::Task<TaskPtr> installTool(DeveloperToolStatus tool) override {
        installs.append(tool.executable);
        // The executable is recorded even when no install function is set. Nothing here touches a
        // queue, so a function whose task should be queued must enqueue it itself.
        TaskPtr task = install ? install(tool) : TaskPtr();
        co_return task;
    }
    QList<DeveloperToolStatus> orderedProjectTools(const DeveloperWorkspaceSnapshot& current,
                                                   const WorkspaceProject&, bool) const override {
        return current.tools;
    }
    QCoro::Task<bool> confirmInstallCancel(QString name, CancelledOperation) override {
        cancelConfirmations.append(name);
        co_return confirmCancelAnswer;
    }
    QCoro::Task<> showInstallProgress(QString title, ToolInstallSession session) override {
        progressTitles.append(title);
        // Keeps the task pending until the session has its outcome, which a test using
        // ScriptedProgress brings about with finish.
        co_await ToolInstallSession::outcome(std::move(session));
    }
    QCoro::Task<> showDockerDesktopConfirm() override {
        ++dockerShown;
        // Stands for the open dialog: the flow stays here until closeDockerDesktopConfirm emits
        // the signal. Qt does not store signals, so a close that comes before this wait does not
        // end it. The 20 seconds bound the wait if no close comes.
        co_await awaitSignal(this, &FakeFlowHost::dockerClosedSignal, std::chrono::seconds(20));
    }
    void closeDockerDesktopConfirm() override {
        ++dockerClosed;
        Q_EMIT dockerClosedSignal();
    }

Q_SIGNALS:
    void dockerClosedSignal();
};

// A job whose progress the test sends: the session of a queued task or of a progress dialog.
struct ScriptedProgress {
    EventStream<ToolInstallProgress>::Controller controller;
    ToolInstallSession session() {
        return ToolInstallSession(controller.stream(), [] {});
    }
    // The lambda holds a pointer to this object, so the object must stay in place and outlive the
    // factory. The session is made when the factory is called, and each call uses the same
    // controller.
    ToolInstallTask::SessionFactory factory() {
        return [this] { return session(); };
    }
    void add(DeveloperToolInstallState state, const QString& message) {
        controller.add({message, state, {}, std::nullopt});
    }
    // The last event must go out before the stream closes, so finish is the final call on a
    // script.
    void finish(DeveloperToolInstallState state, const QString& message) {
        add(state, message);
        controller.close();
    }
};
