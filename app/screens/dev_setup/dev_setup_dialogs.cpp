// The dialogs the dev setup section opens around one tool, and the project filter's picker.
#include "generated/localizations/localization_scope.h"
#include "l10n/local_client_messages.h"
#include "screens/common/dev_setup_rules.h"
#include "screens/dev_setup/dev_setup_controller.h"
#include "services/install/macos_privileged_shell_service.h"
#include "shell/dialog_presenter.h"
#include "shell/guarded_task.h"
#include "shell/ui_shell.h"
#include "utils/compile_time_env.h"

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

QString homebrewInstallCommand() {
    QString url = CompileTimeEnv::buildSetting(QStringLiteral("HOMEBREW_INSTALL_SCRIPT_URL"));
    if (url.isEmpty() || url == QLatin1String("not-configured"))
        url = QStringLiteral("https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh");
    return MacOsPrivilegedShellService::manualHomebrewInstallCommand(url);
}

QVariantMap pictureOf(const QString& executable, bool installed) {
    return {{"picture", dev_setup::toolAssetPathForExecutable(executable).value_or(QString())},
            {"icon", dev_setup::toolIconForExecutable(executable, installed)}};
}

} // namespace

QCoro::Task<std::optional<QVariant>>
DevSetupController::present(QString view, DevSetupDialogController* dialog, bool dismissible) {
    DialogRequest request{std::move(view), dialog, dismissible};
    co_return co_await m_shell->dialogs().present(std::move(request));
}

QCoro::Task<> DevSetupController::showToolSettings(DeveloperToolStatus tool) {
    const AppLocalizations& l10n = texts();
    QPointer<DevSetupController> self(this);
    const QString path = tool.executablePath.value_or(QString()).trimmed();
    const QString description = LocalClientMessages::localizedToolInstallHint(l10n, tool);
    const QString infoRaw = tool.infoText.value_or(QString()).trimmed();
    QString info;
    if (!infoRaw.isEmpty() && infoRaw != tool.installHint.trimmed())
        info = LocalClientMessages::localizedToolInfoText(l10n, tool);
    if (info.trimmed() == description.trimmed())
        info.clear();
    const bool uninstall = (tool.installed || tool.needsAttention || tool.hasUpdateAvailable()) &&
                           m_services->supportsToolUninstall(tool.executable);
    QString configure;
    QString configureSubtitle;
    if (tool.executable == QLatin1String("git") && tool.installed) {
        configure = QStringLiteral("git");
        configureSubtitle = l10n.local_git_configure_title();
    } else if (tool.executable == QLatin1String("gitlab-token")) {
        configure = QStringLiteral("gitlab");
        configureSubtitle = l10n.local_gitlab_token_title();
    } else if (tool.installed && (tool.category == DeveloperToolCategory::asdfPlugin ||
                                  tool.category == DeveloperToolCategory::versionManager)) {
        // Under asdf the versions need a plug-in name; without one there is nothing to list.
        const QString manager = tool.metadata.value(QStringLiteral("manager"), QStringLiteral("asdf"));
        const QString plugin = tool.metadata.value(QStringLiteral("pluginName")).trimmed();
        if (manager != QLatin1String("asdf") || !plugin.isEmpty()) {
            configure = QStringLiteral("versions");
            configureSubtitle = l10n.local_tool_versions_title(tool.name);
        }
    }
    QVariantList editors;
    for (const auto& editor : dev_setup::ExtensionEditorStatus::parseFromMetadata(tool.metadata)) {
        QVariantMap row = pictureOf(editor.editorId, editor.status == QLatin1String("installed"));
        row["id"] = editor.editorId;
        row["title"] = dev_setup::extensionEditorLabel(l10n, editor.editorId);
        row["status"] = dev_setup::extensionEditorStatusLabel(l10n, editor);
        row["tint"] = editor.status == QLatin1String("installed") ? QStringLiteral("success")
                      : editor.status == QLatin1String("missing") ? QStringLiteral("warning")
                                                                  : QStringLiteral("secondary");
        editors.append(row);
    }
    QVariantMap data = pictureOf(tool.executable, tool.installed);
    data.insert({{"executable", tool.executable},
                 {"name", tool.name},
                 {"installed", tool.installed},
                 {"description", description},
                 {"versionLabel", LocalClientMessages::localizedToolVersionLabel(l10n, tool)},
                 {"path", path},
                 {"revealLabel", LocalClientMessages::openInFileManagerLabel(l10n)},
                 {"info", info},
                 {"editors", editors},
                 {"configure", configure},
                 {"configureSubtitle", configureSubtitle},
                 {"uninstall", uninstall},
                 {"uninstallDescription", l10n.local_tool_uninstall_description(tool.name)}});
    auto* dialog = new DevSetupDialogController(data);
    QPointer<DevSetupDialogController> guard(dialog);
    DevSetupDialogController::Action act = [self, tool, guard, path](const QString& name) {
        if (!self)
            return;
        if (name == QLatin1String("reveal"))
            startGuarded(self.data(), *self->m_shell, QStringLiteral("[dev setup] Revealing a tool's path"),
                         [self, path] { return self->revealPath(path); });
        else if (name == QLatin1String("uninstall"))
            startGuarded(self.data(), *self->m_shell, QStringLiteral("[dev setup] Uninstalling a tool"),
                         [self, tool, guard] { return self->uninstallFromSettings(tool, guard); });
    };
    dialog->setAction(std::move(act));
    const std::optional<QVariant> answer =
        co_await present(QString(DevSetupDialogController::toolSettingsView), dialog);
    if (!self || !answer || answer->toString() != QLatin1String("configure"))
        co_return;
    // The settings dialog is closed; its flow starts without being awaited.
    if (configure == QLatin1String("git"))
        m_host->configureGit();
    else if (configure == QLatin1String("gitlab"))
        m_host->showGitlabTokenInfo();
    else if (configure == QLatin1String("versions"))
        startGuarded(this, *m_shell, QStringLiteral("[dev setup] The plugin versions"),
                     [this, tool] { return showAsdfPluginVersions(tool); });
}

QCoro::Task<> DevSetupController::revealPath(QString path) {
    QPointer<DevSetupController> self(this);
    const bool opened = co_await m_services->revealPathInFileManager(path);
    if (self && !opened)
        showMessage(texts().local_tool_open_path_failed());
}

QCoro::Task<> DevSetupController::uninstallFromSettings(DeveloperToolStatus tool,
                                                        QPointer<DevSetupDialogController> settings) {
    QPointer<DevSetupController> self(this);
    const bool confirmed = co_await confirmToolUninstall(tool);
    if (!self || !confirmed || !settings)
        co_return;
    settings->requestClose();
    uninstallTool(tool);
}

QCoro::Task<bool> DevSetupController::confirmToolUninstall(DeveloperToolStatus tool) {
    const AppLocalizations& l10n = texts();
    auto* dialog =
        new DevSetupDialogController({{"title", l10n.local_tool_uninstall_confirm_title(tool.name)},
                                      {"body", l10n.local_tool_uninstall_confirm_body(tool.name)}});
    const std::optional<QVariant> answer =
        co_await present(QString(DevSetupDialogController::uninstallConfirmView), dialog);
    co_return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

QCoro::Task<> DevSetupController::showAsdfPluginVersions(DeveloperToolStatus tool) {
    QPointer<DevSetupController> self(this);
    const QString manager = tool.metadata.value(QStringLiteral("manager"), QStringLiteral("asdf"));
    const QString plugin = tool.metadata.value(QStringLiteral("pluginName")).trimmed();
    if (manager == QLatin1String("asdf") && plugin.isEmpty())
        co_return;
    const QStringList versions = co_await m_services->loadManagedToolVersions(tool);
    if (!self)
        co_return;
    const AppLocalizations& l10n = texts();
    QVariantMap data = pictureOf(tool.executable, tool.installed);
    data.insert({{"executable", tool.executable},
                 {"name", tool.name},
                 {"installed", tool.installed},
                 {"title", l10n.local_tool_versions_title(tool.name)},
                 {"description", LocalClientMessages::localizedToolInstallHint(l10n, tool)},
                 {"versions", versions}});
    co_await present(QString(DevSetupDialogController::versionsView), new DevSetupDialogController(data));
}

QCoro::Task<> DevSetupController::explainUnsupportedTool(DeveloperToolStatus tool) {
    const QVariantMap data{{"message", LocalClientMessages::localizedToolInfoText(texts(), tool)}};
    co_await present(QString(DevSetupDialogController::platformUnavailableView),
                     new DevSetupDialogController(data));
}

QCoro::Task<std::optional<BrewInstallConsent>> DevSetupController::confirmHomebrewInstall() {
    QPointer<DevSetupController> self(this);
    const QVariantMap data{{"command", homebrewInstallCommand()}};
    const std::optional<QVariant> answer = co_await present(
        QString(DevSetupDialogController::brewInstallConfirmView), new DevSetupDialogController(data));
    if (!self || !answer)
        co_return std::nullopt;
    const QString value = answer->toString();
    if (value == QLatin1String("proceed"))
        co_return BrewInstallConsent::proceed;
    if (value == QLatin1String("manual"))
        co_return BrewInstallConsent::manual;
    co_return BrewInstallConsent::cancelled;
}

QCoro::Task<> DevSetupController::chooseProjectFilter() {
    QPointer<DevSetupController> self(this);
    const auto snapshot = m_host ? m_host->currentSnapshot() : std::nullopt;
    if (!snapshot)
        co_return;
    const auto selected = dev_setup::selectedProject(*snapshot, m_host->projectFilter());
    QVariantList projects;
    for (const WorkspaceProject& project : snapshot->projects)
        projects.append(QVariantMap{{"id", project.id}, {"name", project.name}, {"slug", project.slug}});
    const QVariantMap data{{"projects", projects}, {"selectedId", selected ? selected->id : QString()}};
    const std::optional<QVariant> answer = co_await present(
        QString(DevSetupDialogController::projectFilterView), new DevSetupDialogController(data));
    if (!self || !answer || !m_host)
        co_return;
    const QString id = answer->toMap().value(QStringLiteral("projectId")).toString();
    m_host->setProjectFilter(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}
