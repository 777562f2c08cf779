/*
 * Runs the dialog flows around a tool and the project filter as coroutines: a flow builds a
 * controller from the tool's status or the host's snapshot, hands it to present and turns the
 * answer into the next step. The settings can lead to the Git or GitLab configuration of the host,
 * to the versions dialog or, while still open, to a confirmation and a queued uninstall job. A
 * wait can outlast this object, so flows that use its members afterwards first check a QPointer
 * taken before the wait. The coroutines take their parameters by value because the caller's
 * arguments may be gone when they resume.
 */
#include "screens/dev_setup/dev_setup_dialogs.h"

#include "generated/localizations/localization_scope.h"
#include "l10n/local_client_messages.h"
#include "screens/common/dev_setup_host.h"
#include "screens/common/dev_setup_rules.h"
#include "screens/dev_setup/brew_install_confirm_dialog_controller.h"
#include "screens/dev_setup/dev_setup_services.h"
#include "screens/dev_setup/platform_unavailable_tool_dialog_controller.h"
#include "screens/dev_setup/project_filter_dialog_controller.h"
#include "screens/dev_setup/tool_settings_dialog_controller.h"
#include "screens/dev_setup/tool_uninstall_confirm_dialog_controller.h"
#include "screens/dev_setup/tool_versions_dialog_controller.h"
#include "services/install/macos_privileged_shell_service.h"
#include "services/install/tool_install_queue_service.h"
#include "shell/dialog_answer.h"
#include "shell/dialog_presenter.h"
#include "shell/guarded_task.h"
#include "shell/message_bar_host.h"
#include "shell/ui_shell.h"
#include "utils/compile_time_env.h"

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

QString homebrewInstallCommand() {
    QString url = CompileTimeEnv::buildSetting(QStringLiteral("HOMEBREW_INSTALL_SCRIPT_URL"));
    // An empty setting and the placeholder "not-configured" both fall back to the public Homebrew
    // script, so the command is built with a URL either way.
    if (url.isEmpty() || url == QLatin1String("not-configured"))
        url = QStringLiteral("https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh");
    return MacOsPrivilegedShellService::manualHomebrewInstallCommand(url);
}

// A tool without a picture gets an empty picture path, never a missing value; the icon is filled
// in regardless and depends on whether the tool is installed.
ToolDialogHeading headingOf(const DeveloperToolStatus& tool) {
    return {tool.name, dev_setup::toolAssetPathForExecutable(tool.executable).value_or(QString()),
            dev_setup::toolIconForExecutable(tool.executable, tool.installed), tool.installed};
}

} // namespace

DevSetupDialogs::DevSetupDialogs(DevSetupServices& services, DevSetupHost* host, UiShell& shell,
                                 QObject* parent)
    : QObject(parent), m_services(&services), m_host(host), m_shell(&shell) {}

DevSetupDialogs::~DevSetupDialogs() = default;

void DevSetupDialogs::showMessage(const QString& text) { m_shell->messageBars().show(text); }

// Callers read an empty optional as "no answer" and must not take it for consent.
QCoro::Task<std::optional<QVariant>> DevSetupDialogs::present(QString view, QObject* dialog,
                                                              bool dismissible) {
    DialogRequest request{std::move(view), dialog, dismissible};
    co_return co_await m_shell->dialogs().present(std::move(request));
}

QCoro::Task<> DevSetupDialogs::showToolSettings(DeveloperToolStatus tool) {
    const AppLocalizations& l10n = texts();
    QPointer<DevSetupDialogs> self(this);
    const QString path = tool.executablePath.value_or(QString()).trimmed();
    const QString description = LocalClientMessages::localizedToolInstallHint(l10n, tool);
    // The info text is kept only when it adds something to the install hint. With the info "Run
    // setup " and the hint "Run setup", both trim to the same text and info stays empty.
    const QString infoRaw = tool.infoText.value_or(QString()).trimmed();
    QString info;
    if (!infoRaw.isEmpty() && infoRaw != tool.installHint.trimmed())
        info = LocalClientMessages::localizedToolInfoText(l10n, tool);
    // A second comparison is needed after localizing: raw texts that differ can still come out as
    // the same localized text, which would then appear twice in the dialog.
    if (info.trimmed() == description.trimmed())
        info.clear();
    // A tool that needs attention or has an update counts as removable even when it is not marked
    // as installed. The service must also support the uninstall; neither condition is enough
    // alone.
    const bool uninstall = (tool.installed || tool.needsAttention || tool.hasUpdateAvailable()) &&
                           m_services->supportsToolUninstall(tool.executable);
    auto* dialog = new ToolSettingsDialogController(headingOf(tool));
    // The first matching case wins. Git has to be installed to be configured, while gitlab-token
    // gets its entry whether installed or not. Git that is not installed also fails the last
    // branch, which asks for installed again, so configure stays as the controller set it.
    if (tool.executable == QLatin1String("git") && tool.installed) {
        dialog->configure = ToolSettingsDialogController::Configure::Git;
        dialog->configureSubtitle = l10n.local_git_configure_title();
    } else if (tool.executable == QLatin1String("gitlab-token")) {
        dialog->configure = ToolSettingsDialogController::Configure::Gitlab;
        dialog->configureSubtitle = l10n.local_gitlab_token_title();
    } else if (tool.installed && (tool.category == DeveloperToolCategory::asdfPlugin ||
                                  tool.category == DeveloperToolCategory::versionManager)) {
        // Under asdf the versions need a plug-in name; without one there is nothing to list.
        const QString manager = tool.metadata.value(QStringLiteral("manager"), QStringLiteral("asdf"));
        const QString plugin = tool.metadata.value(QStringLiteral("pluginName")).trimmed();
        if (manager != QLatin1String("asdf") || !plugin.isEmpty()) {
            dialog->configure = ToolSettingsDialogController::Configure::Versions;
            dialog->configureSubtitle = l10n.local_tool_versions_title(tool.name);
        }
    }
    QList<ToolEditorRow> editors;
    for (const auto& editor : dev_setup::ExtensionEditorStatus::parseFromMetadata(tool.metadata)) {
        // Only the exact status "installed" picks the installed icon and the success tint.
        // "missing" gives a warning, and an unknown status falls back to the secondary tint.
        const bool installed = editor.status == QLatin1String("installed");
        editors.append({editor.editorId, dev_setup::extensionEditorLabel(l10n, editor.editorId),
                        dev_setup::extensionEditorStatusLabel(l10n, editor),
                        dev_setup::toolAssetPathForExecutable(editor.editorId).value_or(QString()),
                        dev_setup::toolIconForExecutable(editor.editorId, installed),
                        installed                                   ? StatusTint::Tint::Success
                        : editor.status == QLatin1String("missing") ? StatusTint::Tint::Warning
                                                                    : StatusTint::Tint::Secondary});
    }
    dialog->setEditors(std::move(editors));
    dialog->description = description;
    dialog->versionLabel = LocalClientMessages::localizedToolVersionLabel(l10n, tool);
    dialog->path = path;
    dialog->revealLabel = LocalClientMessages::openInFileManagerLabel(l10n);
    dialog->info = info;
    dialog->canUninstall = uninstall;
    dialog->uninstallDescription = l10n.local_tool_uninstall_description(tool.name);
    // Copied before the wait, so that the switch below need not read a dialog that may be gone
    // once it has closed.
    const ToolSettingsDialogController::Configure configure = dialog->configure;
    // The uninstall flow waits for a confirmation of its own; this guard lets it notice that the
    // settings dialog went away in the meantime.
    QPointer<ToolSettingsDialogController> guard(dialog);
    // The dialog holds this callback and may call it after the section is gone, hence the weak
    // pointer. The settings dialog stays open while the path is revealed.
    dialog->onReveal = [self, path] {
        if (self)
            startGuarded(self.data(), *self->m_shell, QStringLiteral("[dev setup] Revealing a tool's path"),
                         [self, path] { return self->revealPath(path); });
    };
    dialog->onUninstall = [self, tool, guard] {
        if (self)
            startGuarded(self.data(), *self->m_shell, QStringLiteral("[dev setup] Uninstalling a tool"),
                         [self, tool, guard] { return self->uninstallFromSettings(tool, guard); });
    };
    const auto answer = enumAnswer<ToolSettingsDialogController::Answer>(
        co_await present(QString(ToolSettingsDialogController::view), dialog));
    // No answer, or one other than Configure, ends the flow here; reveal and uninstall have
    // already run through their callbacks.
    if (!self || answer != ToolSettingsDialogController::Answer::Configure)
        co_return;
    // The settings dialog is closed; its flow starts without being awaited.
    switch (configure) {
    case ToolSettingsDialogController::Configure::Git:
        m_host->configureGit();
        break;
    case ToolSettingsDialogController::Configure::Gitlab:
        m_host->showGitlabTokenInfo();
        break;
    case ToolSettingsDialogController::Configure::Versions:
        // The tool is captured by value because this coroutine ends without waiting for the
        // versions flow.
        startGuarded(this, *m_shell, QStringLiteral("[dev setup] The plugin versions"),
                     [this, tool] { return showAsdfPluginVersions(tool); });
        break;
    case ToolSettingsDialogController::Configure::None:
        break;
    }
}

QCoro::Task<> DevSetupDialogs::revealPath(QString path) {
    QPointer<DevSetupDialogs> self(this);
    const bool opened = co_await m_services->revealPathInFileManager(path);
    // Only a failure is reported, and only while there is still a section to report it in.
    if (self && !opened)
        showMessage(texts().local_tool_open_path_failed());
}

// The settings dialog stays open behind the confirmation, so declining leaves the user where they
// were. If the settings dialog is gone by the time the answer arrives, nothing is uninstalled,
// even when the answer was yes.
QCoro::Task<> DevSetupDialogs::uninstallFromSettings(DeveloperToolStatus tool,
                                                     QPointer<ToolSettingsDialogController> settings) {
    QPointer<DevSetupDialogs> self(this);
    const bool confirmed = co_await confirmToolUninstall(tool);
    if (!self || !confirmed || !settings)
        co_return;
    // The close request lets the waiting showToolSettings finish; its answer is not Configure, so
    // no further dialog follows.
    settings->requestClose();
    uninstallTool(tool);
}

QCoro::Task<bool> DevSetupDialogs::confirmToolUninstall(DeveloperToolStatus tool) {
    const AppLocalizations& l10n = texts();
    auto* dialog =
        new ToolUninstallConfirmDialogController(l10n.local_tool_uninstall_confirm_title(tool.name),
                                                 l10n.local_tool_uninstall_confirm_body(tool.name));
    const std::optional<QVariant> answer =
        co_await present(QString(ToolUninstallConfirmDialogController::view), dialog);
    // Only a real boolean true counts as consent. Without the type check, toBool would also turn a
    // string such as "closed" or a non-zero number into true.
    co_return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

QCoro::Task<> DevSetupDialogs::showAsdfPluginVersions(DeveloperToolStatus tool) {
    QPointer<DevSetupDialogs> self(this);
    const QString manager = tool.metadata.value(QStringLiteral("manager"), QStringLiteral("asdf"));
    const QString plugin = tool.metadata.value(QStringLiteral("pluginName")).trimmed();
    // Tested here as well because this flow can be started without the settings dialog. It ends
    // before the services are asked for versions.
    if (manager == QLatin1String("asdf") && plugin.isEmpty())
        co_return;
    // The list is not tested for being empty, so the dialog opens even when no versions come back.
    const QStringList versions = co_await m_services->loadManagedToolVersions(tool);
    if (!self)
        co_return;
    const AppLocalizations& l10n = texts();
    auto* dialog =
        new ToolVersionsDialogController(headingOf(tool), l10n.local_tool_versions_title(tool.name),
                                         LocalClientMessages::localizedToolInstallHint(l10n, tool), versions);
    co_await present(QString(ToolVersionsDialogController::view), dialog);
}

// Only informs: the answer is dropped and no member is used after the wait, so this flow needs no
// guard.
QCoro::Task<> DevSetupDialogs::explainUnsupportedTool(DeveloperToolStatus tool) {
    auto* dialog = new PlatformUnavailableToolDialogController(
        tool.name, LocalClientMessages::localizedToolInfoText(texts(), tool));
    co_await present(QString(PlatformUnavailableToolDialogController::view), dialog);
}

// Keeps two outcomes apart: nullopt means the dialog gave no answer or this object is gone, while
// cancelled means an answer came that was neither proceed nor manual. An answer that cannot be
// read as one of the enum's values also ends as cancelled.
QCoro::Task<std::optional<BrewInstallConsent>> DevSetupDialogs::confirmHomebrewInstall() {
    QPointer<DevSetupDialogs> self(this);
    using Answer = BrewInstallConfirmDialogController::Answer;
    auto* dialog = new BrewInstallConfirmDialogController(homebrewInstallCommand());
    const std::optional<QVariant> shown =
        co_await present(QString(BrewInstallConfirmDialogController::view), dialog);
    if (!self || !shown)
        co_return std::nullopt;
    switch (enumAnswer<Answer>(shown).value_or(Answer::Cancelled)) {
    case Answer::Proceed:
        co_return BrewInstallConsent::proceed;
    case Answer::Manual:
        co_return BrewInstallConsent::manual;
    case Answer::Cancelled:
        break;
    }
    co_return BrewInstallConsent::cancelled;
}

QCoro::Task<> DevSetupDialogs::chooseProjectFilter() {
    QPointer<DevSetupDialogs> self(this);
    // Without a host or a snapshot there are no projects to offer, so the picker does not open at
    // all.
    const auto snapshot = m_host ? m_host->currentSnapshot() : std::nullopt;
    if (!snapshot)
        co_return;
    const auto selected = dev_setup::selectedProject(*snapshot, m_host->projectFilter());
    QList<ProjectFilterRow> projects;
    for (const WorkspaceProject& project : snapshot->projects)
        projects.append({project.id, project.name, project.slug});
    // Made before the wait, as every dialog here: GCC 12 destroys a conditional's temporary twice
    // when it sits inside a co_await's expression.
    QString selectedId;
    if (selected)
        selectedId = selected->id;
    auto* dialog = new ProjectFilterDialogController(std::move(projects), std::move(selectedId));
    const std::optional<QVariant> answer =
        co_await present(QString(ProjectFilterDialogController::view), dialog);
    // The host is tested again because it can be destroyed while the picker is open.
    if (!self || !answer || !m_host)
        co_return;
    const QString id = answer->toMap().value(QStringLiteral("projectId")).toString();
    // An empty or absent projectId clears the filter: "" becomes nullopt, while "p1" filters by
    // p1. Having no answer at all returned above and leaves the current filter alone.
    m_host->setProjectFilter(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

// Queues the uninstall and returns its task at once, without asking for confirmation; that is up
// to the caller. The job captures the services pointer and the executable instead of this object,
// so it does not depend on the dialogs still existing, but the services must exist when it starts.
DevSetupDialogs::TaskPtr DevSetupDialogs::uninstallTool(const DeveloperToolStatus& tool) {
    DevSetupServices* services = m_services;
    const QString executable = tool.executable;
    TaskPtr task = m_services->queue().enqueue(
        tool.name, [services, executable] { return services->uninstallTool(executable); }, tool, true);
    // The notification can be opened much later. It shares ownership of the task but holds the
    // host weakly, so opening it does nothing once the host is gone.
    QPointer<DevSetupHost> host = m_host;
    m_services->notify(texts().local_install_queue_enqueued_uninstall(), tool.name, [host, task] {
        if (host)
            host->openInstallTaskDetails(task);
    });
    return task;
}
