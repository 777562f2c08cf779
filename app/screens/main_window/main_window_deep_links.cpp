/*
 * Carries out a link to the app: handleAppDeepLink shows the window, switches organization if the
 * link names another one, then branches by the link's kind. Opening in a tool and installing both
 * wait for the workspace snapshot, look the project up in it and ask through confirm, which shares
 * one dialog among all links in progress. Every step may suspend, and the window or this object
 * can vanish meanwhile, so the guarded pointers are checked again after waits. Install progress is
 * kept in a local plan that is reported as it changes.
 */
#include "main_window_deep_links.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "screens/common/main_window_flow_host.h"
#include "screens/common/main_window_flow_services.h"
#include "screens/queue/install_completion.h"
#include "services/install/tool_install_task.h"
#include "services/workspace/project_launch_tool_option.h"
#include "shell/dialog_presenter.h"
#include "shell/ui_shell.h"
#include "system/signal_wait.h"
#include "utils/display_names.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

// Used both to write a plan entry and to compare it, so the ready flag and the skipping of tools
// depend on this one spelling.
const QString kInstalled = QStringLiteral("installed");

// A link that took over the open confirmation waits as long as the user leaves it open; each
// wait is bounded and the loop reads the confirmation's state again.
constexpr std::chrono::minutes kConfirmRecheck{10};

} // namespace

MainWindowDeepLinks::MainWindowDeepLinks(MainWindowFlowServices& services, MainWindowFlowHost& host,
                                         UiShell& shell, Limits limits, QObject* parent)
    : QObject(parent), m_services(services), m_host(&host), m_shell(shell), m_limits(limits) {}

QCoro::Task<> MainWindowDeepLinks::handleAppDeepLink(OstrovaDeepLink link) {
    QPointer<MainWindowDeepLinks> self(this);
    m_services.showMainWindow();
    // Signed out: the link stays pending until the session signs in.
    if (!m_services.isSignedIn())
        co_return;
    const QString slug = link.organizationSlug.value_or(QString()).trimmed();
    // A slug that matches none of the user's organizations is ignored, and the link goes on in the
    // selected one.
    if (!slug.isEmpty()) {
        for (const UserOrganization& organization : m_services.organizations()) {
            if (organization.slug != slug)
                continue;
            if (organization.id != m_services.selectedOrganizationId() && m_host) {
                const QString organizationId = organization.id;
                // The switch is awaited before the link's kind is handled, because the project is
                // looked up in the workspace snapshot afterwards. The break below then leaves the
                // loop without touching the list again.
                co_await m_host->selectOrganization(organizationId);
                if (!self)
                    co_return;
            }
            break;
        }
    }
    switch (link.kind) {
    case PlatformDeepLinkKind::openProject:
        if (m_host)
            m_host->activateDevSetupTab(link.projectId);
        break;
    case PlatformDeepLinkKind::openWith:
        co_await openProjectFromDeepLink(link);
        break;
    case PlatformDeepLinkKind::installTools:
        co_await showInstallPlanFromDeepLink(link);
        break;
    }
}

QCoro::Task<std::optional<DeveloperWorkspaceSnapshot>> MainWindowDeepLinks::awaitWorkspaceSnapshot() {
    QPointer<MainWindowFlowHost> host = m_host;
    // One deadline covers all rounds of the loop, as the signal may come while there is still no
    // snapshot. With the default 25000 ms, such a signal after 10000 ms leaves 15000 ms for the
    // next wait.
    const QDeadlineTimer deadline(m_limits.snapshotWait);
    while (host && !host->currentSnapshot()) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            break;
        co_await awaitSignal(host.data(), &MainWindowFlowHost::snapshotChanged,
                             std::chrono::milliseconds(remaining));
    }
    std::optional<DeveloperWorkspaceSnapshot> snapshot = host ? host->currentSnapshot() : std::nullopt;
    co_return snapshot;
}

std::optional<WorkspaceProject>
MainWindowDeepLinks::workspaceProjectById(const DeveloperWorkspaceSnapshot& snapshot,
                                          const QString& projectId) {
    for (const WorkspaceProject& project : snapshot.projects)
        if (project.id == projectId)
            return project;
    return std::nullopt;
}

QCoro::Task<bool> MainWindowDeepLinks::confirm(QString title, QString body, QString confirmLabel) {
    QPointer<MainWindowDeepLinks> self(this);
    // Tickets tell the askers of a shared dialog apart. If link 1 opens it and link 2 takes it
    // over, asker becomes 2; when the user agrees, link 1 compares 2 with 1 and gets false, and
    // link 2 gets true.
    const quint64 ticket = ++m_confirmTickets;
    if (std::shared_ptr<DeepLinkConfirmSlot> open = m_openConfirm; open && !open->closed && open->dialog) {
        // A burst of links must not stack dialogs: the open one asks for this link now, and the
        // link it asked for before gets no.
        open->asker = ticket;
        open->dialog->replace(std::move(title), std::move(body), std::move(confirmLabel),
                              m_limits.replacedConfirmRest);
        // Wakes the links that took the dialog over earlier, so they see that asker is no longer
        // their ticket and return false.
        Q_EMIT open->changed();
        // The loop works on its own shared pointer to the slot and not on members, so it can
        // finish after this object is gone. A wait that merely times out changes nothing and
        // starts again.
        while (open->asker == ticket && !open->closed)
            co_await awaitSignal(open.get(), &DeepLinkConfirmSlot::changed, kConfirmRecheck);
        co_return open->asker == ticket && open->agreed;
    }
    auto slot = std::make_shared<DeepLinkConfirmSlot>();
    auto* controller =
        new DeepLinkConfirmDialogController(std::move(title), std::move(body), std::move(confirmLabel));
    slot->dialog = controller;
    slot->asker = ticket;
    // Has to be set before the dialog is awaited, since that is how a later link finds it.
    m_openConfirm = slot;
    DialogRequest request{QString(DeepLinkConfirmDialogController::view), controller, true};
    const std::optional<QVariant> answer = co_await m_shell.dialogs().present(std::move(request));
    // Both results are stored before changed is emitted, because the waiting links read them as
    // soon as they wake. No answer counts as not agreed.
    slot->closed = true;
    slot->agreed = answer && answer->toBool();
    // By now the member may hold a newer slot, which must not be dropped.
    if (self && m_openConfirm == slot)
        m_openConfirm.reset();
    Q_EMIT slot->changed();
    co_return slot->asker == ticket && slot->agreed;
}

QCoro::Task<> MainWindowDeepLinks::openProjectFromDeepLink(OstrovaDeepLink link) {
    QPointer<MainWindowDeepLinks> self(this);
    const std::optional<DeveloperWorkspaceSnapshot> snapshot = co_await awaitWorkspaceSnapshot();
    if (!self || !snapshot)
        co_return;
    const std::optional<WorkspaceProject> project = workspaceProjectById(*snapshot, link.projectId);
    const QString tool = link.tool.value_or(QString()).trimmed();
    std::optional<ProjectLaunchToolOption> option;
    // The link's text is only compared with the known options. The label and executable passed on
    // later come from the matching option, so a link cannot name a program outside that list.
    for (const ProjectLaunchToolOption& candidate : projectLaunchToolOptions()) {
        if (candidate.executable == tool) {
            option = candidate;
            break;
        }
    }
    if (!project || !option) {
        m_shell.messageBars().show(texts().local_install_plan_project_missing());
        co_return;
    }
    const QString name = displayName(project->name);
    const QString title = texts().local_deep_link_open_confirm_title(name);
    const QString body = texts().local_deep_link_open_confirm_body(name, option->label);
    const QString action = texts().local_action_open();
    const bool agreed = co_await confirm(title, body, action);
    if (!self || !agreed || !m_host)
        co_return;
    co_await m_host->openProjectTool(option->label, option->executable, *project);
}

QCoro::Task<> MainWindowDeepLinks::reportSetupTools(QString projectId, QList<QVariantMap> plan) {
    // The check for an empty plan is needed because all_of is true for an empty range, which would
    // report a project without known tools as ready. One installed and one pending entry give
    // false.
    const bool ready = !plan.isEmpty() && std::all_of(plan.begin(), plan.end(), [](const QVariantMap& entry) {
        return entry.value(QStringLiteral("status")).toString() == kInstalled;
    });
    QJsonArray tools;
    for (const QVariantMap& entry : plan)
        tools.append(
            QJsonObject{{QStringLiteral("id"), entry.value(QStringLiteral("id")).toString()},
                        {QStringLiteral("name"), entry.value(QStringLiteral("name")).toString()},
                        {QStringLiteral("status"), entry.value(QStringLiteral("status")).toString()}});
    // A failed report is logged and goes no further, so it cannot stop the installs that run
    // between reports.
    try {
        co_await m_services.reportProjectSetupTools(projectId, ready, tools);
    } catch (...) {
        FkLogger::warning(QStringLiteral("[DeepLinks] The setup-tools report failed"));
    }
}

QCoro::Task<> MainWindowDeepLinks::showInstallPlanFromDeepLink(OstrovaDeepLink link) {
    QPointer<MainWindowDeepLinks> self(this);
    const std::optional<DeveloperWorkspaceSnapshot> snapshot = co_await awaitWorkspaceSnapshot();
    if (!self || !snapshot || !m_host)
        co_return;
    const std::optional<WorkspaceProject> project = workspaceProjectById(*snapshot, link.projectId);
    if (!project) {
        m_shell.messageBars().show(texts().local_install_plan_project_missing());
        co_return;
    }
    const QList<DeveloperToolStatus> tools = m_host->orderedProjectTools(*snapshot, *project, link.remote);
    QList<QVariantMap> plan;
    QStringList missing;
    for (const DeveloperToolStatus& tool : tools) {
        // A tool with an update available counts as installed, so a link does not update it.
        const bool installed = tool.installed || tool.hasUpdateAvailable();
        plan.append({{QStringLiteral("id"), tool.executable},
                     {QStringLiteral("name"), tool.name},
                     {QStringLiteral("status"), installed ? kInstalled : QStringLiteral("pending")}});
        if (!installed)
            missing.append(tool.name);
    }
    // A link can come from any page: nothing is reported or installed before the user agreed.
    QStringList names = missing;
    // The dialog names what is missing. With Git installed and Node missing it says Node; with
    // both installed it names both, so that the question is not left without tools.
    if (names.isEmpty())
        for (const DeveloperToolStatus& tool : tools)
            names.append(tool.name);
    const QString name = displayName(project->name);
    const QString title = texts().local_deep_link_install_confirm_title(name);
    const QString body = texts().local_deep_link_install_confirm_body(name, names.join(QStringLiteral(", ")));
    const QString action = texts().local_deep_link_install_confirm_action();
    const bool agreed = co_await confirm(title, body, action);
    if (!self || !agreed || !m_host)
        co_return;
    const QString projectId = project->id;
    co_await reportSetupTools(projectId, plan);
    // Entry N of the plan belongs to tool N, so neither list may be reordered or filtered alone.
    // An entry goes from pending to installing and ends as installed or missing. One installed and
    // two pending tools make six reports: one before the loop, two for each install and one at the
    // end.
    for (int index = 0; index < tools.size(); ++index) {
        if (plan[index].value(QStringLiteral("status")).toString() == kInstalled)
            continue;
        if (!self || !m_host)
            co_return;
        plan[index][QStringLiteral("status")] = QStringLiteral("installing");
        co_await reportSetupTools(projectId, plan);
        if (!self || !m_host)
            co_return;
        const DeveloperToolStatus tool = tools[index];
        std::shared_ptr<ToolInstallTask> task;
        // An exception ends this tool's attempt only, and the loop goes on with the next one.
        try {
            task = co_await m_host->installTool(tool);
            if (task)
                co_await waitForInstall(task);
        } catch (...) {
            FkLogger::warning(
                QStringLiteral("[DeepLinks] Installing %1 for a link failed").arg(tool.executable));
        }
        if (!self)
            co_return;
        // No task, as after a refused or failed start, counts as missing, and so does a task that
        // ended in any state but success.
        const bool succeeded = task && task->status() == ToolInstallTaskStatus::success;
        plan[index][QStringLiteral("status")] = succeeded ? kInstalled : QStringLiteral("missing");
        co_await reportSetupTools(projectId, plan);
    }
    if (self)
        co_await reportSetupTools(projectId, plan);
}
