/*
 * Takes one project from the clone button to a finished clone, and reports true only when that
 * clone succeeded. cloneProject is the gate: it keeps one slot per project id, so a second call
 * joins the flight under way while a first one runs cloneProjectOnce. That method goes through its
 * checks in a fixed order, and a check that stops the clone ends it with false before anything is
 * written. The dialogs' answers come back as optional values, where an absent one counts as a
 * refusal. Since the flow may be destroyed during a wait, the coroutines hold a QPointer to it and
 * test that before touching members again.
 */
#include "screens/projects/project_clone_flow.h"

#include "core/fk_logger.h"
#include "core/single_flight.h"
#include "generated/localizations/localization_scope.h"
#include "l10n/local_client_messages.h"
#include "models/workspace_models.h"
#include "screens/common/install_progress_dialog_controller.h"
#include "screens/common/projects_section_host.h"
#include "screens/common/workspace_snapshot_notifier.h"
#include "screens/projects/missing_dev_tools_dialog_controller.h"
#include "screens/projects/project_membership_required_dialog_controller.h"
#include "screens/projects/projects_section_rules.h"
#include "screens/projects/projects_section_services.h"
#include "shell/dialog_answer.h"
#include "shell/message_bar_host.h"
#include "shell/ui_shell.h"
#include "utils/web_addresses.h"

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

} // namespace

// m_host is stored as a reference to the section's own pointer, so that pointer must outlive this
// object; its target may change or become null at any time.
ProjectCloneFlow::ProjectCloneFlow(ProjectsSectionServices& services, UiShell& shell,
                                   const QPointer<ProjectsSectionHost>& host, QObject* parent)
    : QObject(parent), m_services(&services), m_shell(shell), m_host(host) {}

ProjectCloneFlow::~ProjectCloneFlow() = default;

std::optional<DeveloperWorkspaceSnapshot> ProjectCloneFlow::snapshot() const {
    return projects_section::snapshotOf(m_host);
}

std::optional<WorkspaceProject> ProjectCloneFlow::projectById(const QString& projectId) const {
    return projects_section::projectById(m_host, projectId);
}

bool ProjectCloneFlow::projectNeedsClone(const WorkspaceProject& project) const {
    return projects_section::projectNeedsClone(project);
}

bool ProjectCloneFlow::openWebPage(const QUrl& url, const QString& label) {
    return projects_section::openWebPage(m_host, m_shell, url, label);
}

void ProjectCloneFlow::showMessage(const QString& text) { m_shell.messageBars().show(text); }

QCoro::Task<bool> ProjectCloneFlow::ensureAssignedBeforeClone(WorkspaceProject project) {
    // Taken before the first wait: after one, `this` may be dangling, and only this pointer can
    // tell.
    QPointer<ProjectCloneFlow> self(this);
    try {
        co_await m_services->refreshProjectsForSelectedOrganization();
    } catch (...) {
        // The session keeps its own last-error text; the check goes on with what it holds.
        FkLogger::warning(QStringLiteral("[Projects] Refreshing the projects before a clone failed"));
    }
    if (!self)
        co_return false;
    // Read after the refresh, so a membership granted since the last load already counts.
    if (canCloneWorkspaceProject(project, m_services->sessionProjects()))
        co_return true;
    auto* model = new ProjectMembershipRequiredDialogController(
        texts().local_clone_membership_required_body(project.name));
    DialogRequest request{QString(ProjectMembershipRequiredDialogController::view), model, true};
    const std::optional<QVariant> answer = co_await m_shell.dialogs().present(std::move(request));
    if (!self)
        co_return false;
    // Only an explicit true opens the project's edit page; a dialog closed without an answer does
    // nothing.
    if (answer && answer->toBool())
        openWebPage(PlatformFrontendUrl::projectEditUri(project.id),
                    texts().local_clone_membership_required_cta());
    // False even when the page was opened: the membership does not exist yet, so the user has to
    // start the clone again afterwards.
    co_return false;
}

// Gives no value when the dialog ended without an answer or this flow is gone, and dismissed for
// an answer that permits nothing. Callers must treat both as a stop.
QCoro::Task<std::optional<ProjectCloneFlow::MissingToolsAnswer>>
ProjectCloneFlow::showMissingDevToolsDialog(QList<DeveloperToolStatus> tools, bool allowProceedAnyway,
                                            bool forClone, std::optional<QString> launchToolLabel,
                                            std::optional<QString> projectName) {
    QPointer<ProjectCloneFlow> self(this);
    auto* model = new MissingDevToolsDialogController();
    const AppLocalizations& l10n = texts();
    // The clone wording needs the project's name; without one the general text is used even for a
    // clone.
    model->body = forClone && projectName ? l10n.local_missing_tools_clone_body(*projectName)
                                          : l10n.local_missing_tools_body();
    QList<MissingDevToolRow> rows;
    for (const DeveloperToolStatus& tool : tools) {
        const QString text = tool.installEnabled ? LocalClientMessages::localizedToolInstallHint(l10n, tool)
                                                 : LocalClientMessages::localizedToolInfoText(l10n, tool);
        rows.append({tool.name, text});
    }
    // The launch tool itself comes last, after the developer tools that are missing.
    if (launchToolLabel)
        rows.append({*launchToolLabel, l10n.local_missing_tools_launch_tool_hint(*launchToolLabel)});
    model->setRows(std::move(rows));
    if (allowProceedAnyway)
        model->proceedLabel =
            forClone ? l10n.local_missing_tools_clone_anyway() : l10n.local_missing_tools_open_anyway();
    model->installLabel =
        forClone ? l10n.local_missing_tools_install_action() : l10n.local_missing_tools_open_dev_setup();
    DialogRequest request{QString(MissingDevToolsDialogController::view), model, true};
    const std::optional<QVariant> shown = co_await m_shell.dialogs().present(std::move(request));
    if (!self || !shown)
        co_return std::nullopt;
    using Answer = MissingDevToolsDialogController::Answer;
    const std::optional<Answer> answer = enumAnswer<Answer>(shown);
    if (answer == Answer::OpenDevSetup)
        co_return MissingToolsAnswer::openDevSetup;
    // The permission is checked again here, so a proceed answer from a dialog that was not allowed
    // to offer it counts as dismissed.
    if (answer == Answer::ProceedAnyway && allowProceedAnyway)
        co_return MissingToolsAnswer::proceedAnyway;
    co_return MissingToolsAnswer::dismissed;
}

QCoro::Task<bool> ProjectCloneFlow::cloneProject(WorkspaceProject project) {
    QPointer<ProjectCloneFlow> self(this);
    const QString projectId = project.id;
    std::shared_ptr<QPointer<SingleFlight>> slot = m_clonesUnderWay.value(projectId);
    // Two things can be missing: the entry, when no clone of this project was started, or the
    // flight behind it, when that has already ended. In both cases a new clone starts below.
    if (slot && *slot) {
        // The progress dialog closes before the disk is read again: until then the card still
        // looks uncloned, and its Open must not start the same clone into the new folder. The
        // clone's own caller hears of its failure.
        try {
            co_await SingleFlight::join(*slot);
        } catch (...) {
        }
        if (!self)
            co_return false;
        // Joining yields no result of its own, so the answer is read from the current snapshot:
        // true only if the project is still listed and no longer needs a clone.
        const std::optional<WorkspaceProject> latest = projectById(projectId);
        co_return latest && !projectNeedsClone(*latest);
    }
    // On the heap: the run writes its slot after the wait, when this section may be gone.
    slot = std::make_shared<QPointer<SingleFlight>>();
    // Entered before the first wait, so that a second press during the clone finds this slot.
    m_clonesUnderWay.insert(projectId, slot);
    bool cloned = false;
    // The lambda refers to locals of this coroutine, which stay alive because the coroutine is
    // suspended here until the run ends.
    co_await SingleFlight::run(*slot,
                               [&]() -> QCoro::Task<> { cloned = co_await cloneProjectOnce(project); });
    // Only this run's own slot is removed. If another run has meanwhile put its slot under the
    // same id, that entry must stay, or later presses could not join it.
    if (self && m_clonesUnderWay.value(projectId) == slot)
        m_clonesUnderWay.remove(projectId);
    co_return cloned;
}

QCoro::Task<bool> ProjectCloneFlow::cloneProjectOnce(WorkspaceProject project) {
    QPointer<ProjectCloneFlow> self(this);
    const bool assigned = co_await ensureAssignedBeforeClone(project);
    if (!self || !assigned)
        co_return false;

    // Without a snapshot there is nothing to check the tools against, and the clone goes on
    // without this step.
    if (const auto current = snapshot()) {
        const QList<DeveloperToolStatus> missing = m_services->missingToolsForProject(*current, project);
        if (!missing.isEmpty()) {
            const auto answer =
                co_await showMissingDevToolsDialog(missing, true, true, std::nullopt, project.name);
            if (!self)
                co_return false;
            // Leaving for the setup tab ends this clone; the project's id goes along to the host.
            if (answer == MissingToolsAnswer::openDevSetup) {
                if (m_host)
                    m_host->activateDevSetupTab(project.id);
                co_return false;
            }
            // Catches dismissed and the absent answer alike, since an empty optional equals
            // neither value.
            if (answer != MissingToolsAnswer::proceedAnyway)
                co_return false;
        }
    }

    // Stays false when the check throws, so a location that cannot be determined is logged but
    // does not block the clone.
    bool synced = false;
    try {
        synced = co_await m_services->isWorkspaceRootICloudSynced();
    } catch (...) {
        FkLogger::warning(QStringLiteral("[Projects] The workspace folder's location could not be checked"));
    }
    if (!self)
        co_return false;
    // A synced folder stops the clone whatever the user answers; the answer only decides whether
    // the settings open.
    if (synced) {
        DialogRequest request{QString(ProjectCloneFlow::iCloudWorkspaceBlockedDialogView), nullptr, true};
        const std::optional<QVariant> answer = co_await m_shell.dialogs().present(std::move(request));
        if (self && answer && answer->toBool() && m_host)
            m_host->showSettingsSection();
        co_return false;
    }

    // Two different outcomes: an exception ends the clone with a message, while an absent token
    // lets it continue with an empty string.
    std::optional<QString> token;
    try {
        token = co_await m_services->resolveGitAccessToken();
    } catch (...) {
        // No dialog opens; the user learns why instead of seeing nothing happen.
        const QString message = errorMessageOf(std::current_exception());
        FkLogger::warning(QStringLiteral("[Projects] The GitLab token could not be obtained"));
        if (self)
            showMessage(message.isEmpty() ? texts().local_clone_git_token_missing() : message);
        co_return false;
    }
    if (!self)
        co_return false;

    ToolInstallSession session = m_services->cloneProjectGroup(project, token.value_or(QString()));
    const std::optional<bool> result = co_await InstallProgressDialogController::show(
        m_shell, m_services->dockerDesktop(), texts().local_clone_project_title(project.name),
        std::move(session));
    // Both false and an absent result count as not cloned, and the snapshot is then left as it is.
    if (!self || result != true)
        co_return false;
    // Awaited inside the flight, so callers who joined look at the project only after the snapshot
    // was restarted. No member is used after this wait, so no further check of self is needed.
    if (m_host)
        co_await m_host->restartWorkspaceSnapshot({});
    co_return true;
}
