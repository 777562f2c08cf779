#include "l10n/local_client_messages.h"

#include <QHash>
#include <QRegularExpression>

namespace LocalClientMessages {

namespace {

bool metadataIsTrue(const DeveloperToolStatus& status, const QString& key) {
    return status.metadata.value(key) == QLatin1String("true");
}

QString pluginName(const DeveloperToolStatus& status) {
    return status.metadata.value(QStringLiteral("pluginName"));
}

using Text = QString (AppLocalizations::*)() const;

} // namespace

QString localizedToolInstallLabel(const AppLocalizations& l10n, const DeveloperToolStatus& status) {
    const QString& id = status.executable;
    if (id == QLatin1String("git"))
        return status.installed ? l10n.local_action_configure() : l10n.local_tool_status_install();
    if (id == QLatin1String("docker"))
        return status.installLabel == QLatin1String("Docker Desktop starten")
                   ? l10n.local_action_start()
                   : l10n.local_tool_status_install();
    if (id == QLatin1String("corvana-extension")) {
        if (metadataIsTrue(status, QStringLiteral("extension_update")))
            return l10n.local_action_update();
        return status.installed ? l10n.local_tool_reinstall_corvana_extension()
                                : l10n.local_tool_status_install();
    }
    if (id == QLatin1String("cv"))
        return metadataIsTrue(status, QStringLiteral("cv_update")) ? l10n.local_action_update()
                                                                   : l10n.local_tool_status_install();
    const QString label = status.installLabel.toLower();
    if (label == QLatin1String("starten") || label.endsWith(QLatin1String(" starten")))
        return l10n.local_action_start();
    if (label.contains(QLatin1String("aktualisieren")))
        return l10n.local_action_update();
    if (label == QLatin1String("konfigurieren") || label.endsWith(QLatin1String(" konfigurieren")))
        return l10n.local_action_configure();
    return l10n.local_tool_status_install();
}

bool toolIsStartAction(const AppLocalizations& l10n, const DeveloperToolStatus& status) {
    return localizedToolInstallLabel(l10n, status) == l10n.local_action_start();
}

QString localizedToolVersionLabel(const AppLocalizations& l10n, const DeveloperToolStatus& status) {
    if (status.platformUnavailable())
        return l10n.local_tool_status_not_available();
    if (metadataIsTrue(status, QStringLiteral("extension_update")))
        return l10n.local_tool_status_extension_update_available(
            status.metadata.value(QStringLiteral("extension_local_version")),
            status.metadata.value(QStringLiteral("extension_remote_version")));
    if (metadataIsTrue(status, QStringLiteral("cv_update")))
        return l10n.local_tool_status_cv_update_available(
            status.metadata.value(QStringLiteral("cv_local_version")),
            status.metadata.value(QStringLiteral("cv_remote_version")));

    static const QHash<QString, Text> exact{
        {QStringLiteral("Nicht installiert"), &AppLocalizations::local_tool_status_not_installed},
        {QStringLiteral("asdf fehlt"), &AppLocalizations::local_tool_status_asdf_missing},
        {QStringLiteral("Shell-PATH fehlt"), &AppLocalizations::local_tool_status_asdf_shell_path_missing},
        {QStringLiteral("Homebrew fehlt"), &AppLocalizations::local_tool_status_homebrew_missing},
        {QStringLiteral("Git Bash fehlt"), &AppLocalizations::local_tool_status_git_bash_missing},
        {QStringLiteral("Name und E-Mail fehlen"), &AppLocalizations::local_tool_status_identity_missing},
        {QStringLiteral("Plugin installiert"), &AppLocalizations::local_tool_status_plugin_installed},
        {QStringLiteral("Plugin fehlt"), &AppLocalizations::local_tool_status_plugin_missing},
        {QStringLiteral("Nicht gefunden"), &AppLocalizations::local_tool_status_not_found},
        {QStringLiteral("SDK unvollständig"), &AppLocalizations::local_tool_status_sdk_incomplete},
        {QStringLiteral("Docker Desktop nicht gestartet"),
         &AppLocalizations::local_tool_status_docker_desktop_not_running},
        {QStringLiteral("Nur Docker-CLI installiert"), &AppLocalizations::local_tool_status_docker_cli_only},
        {QStringLiteral("In allen Editoren installiert"),
         &AppLocalizations::local_tool_status_extension_all_editors},
        {QStringLiteral("Keine Editoren gefunden"),
         &AppLocalizations::local_tool_status_extension_no_editors},
        {QStringLiteral("Versionen verwalten"), &AppLocalizations::local_tool_status_manage_versions},
        {QStringLiteral("Version installiert, nicht aktiv"),
         &AppLocalizations::local_tool_status_version_installed_inactive},
        {QStringLiteral("1 Version installiert"), &AppLocalizations::local_tool_status_one_version_installed},
        {QStringLiteral("Installiert"), &AppLocalizations::local_tool_status_installed},
    };
    const QString& label = status.versionLabel;
    if (const auto it = exact.constFind(label); it != exact.constEnd())
        return (l10n.*(it.value()))();

    static const QRegularExpression versionCount(QStringLiteral("^(\\d+) Versionen installiert$"));
    if (const auto match = versionCount.match(label); match.hasMatch()) {
        bool ok = false;
        const qint64 count = match.captured(1).toLongLong(&ok);
        // A count too long for an integer is no count the checks produce; show it as it came.
        if (ok)
            return count == 1 ? l10n.local_tool_status_one_version_installed()
                              : l10n.local_tool_status_n_versions_installed(count);
        return label;
    }

    static const QString partial = QStringLiteral("Teilweise installiert");
    if (label.startsWith(partial + QStringLiteral(" (")))
        return l10n.local_tool_status_extension_partial_prefix() + label.mid(partial.size());
    return label;
}

QString localizedToolInfoText(const AppLocalizations& l10n, const DeveloperToolStatus& status) {
    const QString reason = status.metadata.value(QStringLiteral("platformUnavailableReason"));
    if (reason == QLatin1String("asdf-windows"))
        return l10n.local_tool_info_asdf_unsupported_windows();
    if (reason == QLatin1String("desktop-app"))
        return l10n.local_tool_info_desktop_app_unsupported();
    if (reason == QLatin1String("macos-only"))
        return l10n.local_tool_info_xcode_unsupported();

    const QString& label = status.versionLabel;
    if (label == QLatin1String("asdf fehlt"))
        return pluginName(status).isEmpty() ? l10n.local_tool_info_requires_asdf(status.name)
                                            : l10n.local_tool_info_requires_asdf_plugin(status.name);
    if (label == QLatin1String("Shell-PATH fehlt"))
        return status.executable == QLatin1String("cv") ? l10n.local_tool_info_cv_cli_shell_path()
                                                        : l10n.local_tool_info_asdf_shell_path();
    if (label == QLatin1String("Homebrew fehlt"))
        return l10n.local_tool_info_requires_homebrew(status.name);
    if (!status.infoText)
        return localizedToolInstallHint(l10n, status);

    const QString& info = *status.infoText;
    if (status.executable == QLatin1String("git")) {
        if (info.contains(QLatin1String("Git for Windows")))
            return l10n.local_tool_info_git_windows_missing();
        if (info.contains(QLatin1String("Git muss installiert")))
            return l10n.local_tool_info_git_missing();
        if (info.contains(QLatin1String("Git Bash sind installiert")))
            return l10n.local_tool_info_git_ready_windows();
        if (info.contains(QLatin1String("Konfigurieren")))
            return l10n.local_tool_info_git_ready();
    }
    if (!pluginName(status).isEmpty() && info.contains(QLatin1String("asdf Plugin")))
        return l10n.local_tool_info_plugin(pluginName(status));
    return info;
}

QString localizedToolInstallHint(const AppLocalizations& l10n, const DeveloperToolStatus& status) {
    static const QHash<QString, Text> byPlugin{
        {QStringLiteral("nodejs"), &AppLocalizations::local_tool_hint_plugin_nodejs},
        {QStringLiteral("flutter"), &AppLocalizations::local_tool_hint_plugin_flutter},
        {QStringLiteral("java"), &AppLocalizations::local_tool_hint_plugin_java},
        {QStringLiteral("hugo"), &AppLocalizations::local_tool_hint_plugin_hugo},
        {QStringLiteral("python"), &AppLocalizations::local_tool_hint_plugin_python},
        {QStringLiteral("php"), &AppLocalizations::local_tool_hint_plugin_php},
        {QStringLiteral("ruby"), &AppLocalizations::local_tool_hint_plugin_ruby},
    };
    static const QHash<QString, Text> byTool{
        {QStringLiteral("git"), &AppLocalizations::local_tool_hint_git},
        {QStringLiteral("brew"), &AppLocalizations::local_tool_hint_brew},
        {QStringLiteral("asdf"), &AppLocalizations::local_tool_hint_asdf},
        {QStringLiteral("docker"), &AppLocalizations::local_tool_hint_docker},
        {QStringLiteral("claude"), &AppLocalizations::local_tool_hint_claude},
        {QStringLiteral("claude-desktop"), &AppLocalizations::local_tool_hint_claude_desktop},
        {QStringLiteral("codex"), &AppLocalizations::local_tool_hint_codex},
        {QStringLiteral("codex-desktop"), &AppLocalizations::local_tool_hint_codex_desktop},
        {QStringLiteral("cursor"), &AppLocalizations::local_tool_hint_cursor},
        {QStringLiteral("antigravity"), &AppLocalizations::local_tool_hint_antigravity},
        {QStringLiteral("code"), &AppLocalizations::local_tool_hint_vscode},
        {QStringLiteral("idea"), &AppLocalizations::local_tool_hint_idea},
        {QStringLiteral("fvm"), &AppLocalizations::local_tool_hint_fvm},
        {QStringLiteral("nvm"), &AppLocalizations::local_tool_hint_nvm},
        {QStringLiteral("hvm"), &AppLocalizations::local_tool_hint_hvm},
        {QStringLiteral("pvm"), &AppLocalizations::local_tool_hint_pvm},
        {QStringLiteral("android-sdk"), &AppLocalizations::local_tool_hint_android_sdk},
        {QStringLiteral("xcode-clt"), &AppLocalizations::local_tool_hint_xcode_clt},
        {QStringLiteral("xcode"), &AppLocalizations::local_tool_hint_xcode},
        {QStringLiteral("pod"), &AppLocalizations::local_tool_hint_cocoapods},
        {QStringLiteral("corvana-extension"), &AppLocalizations::local_tool_hint_corvana_extension},
        {QStringLiteral("cv"), &AppLocalizations::local_tool_hint_cv_cli},
    };
    if (const QString plugin = pluginName(status); !plugin.isEmpty())
        if (const auto it = byPlugin.constFind(plugin); it != byPlugin.constEnd())
            return (l10n.*(it.value()))();
    if (const auto it = byTool.constFind(status.executable); it != byTool.constEnd())
        return (l10n.*(it.value()))();
    return status.installHint;
}

QString openInTerminalLabel(const AppLocalizations& l10n) { return l10n.local_shell_open_in_terminal(); }

QString openInFileManagerLabel(const AppLocalizations& l10n) { return l10n.local_shell_open_in_finder(); }

QString openInTerminalFailureMessage(const AppLocalizations& l10n) {
    return l10n.local_shell_open_terminal_failed_macos();
}

QString openInFileManagerFailureMessage(const AppLocalizations& l10n) {
    return l10n.local_shell_open_folder_failed_finder();
}

QString workspaceRootOpenFailureMessage(const AppLocalizations& l10n) {
    return l10n.local_shell_open_workspace_failed_finder();
}

QString tokenValidityLabel(const AppLocalizations& l10n, std::chrono::microseconds remaining) {
    using namespace std::chrono;
    if (remaining < microseconds::zero())
        return l10n.local_token_expired();
    if (remaining >= days(1))
        return l10n.local_token_remaining_days(duration_cast<days>(remaining).count());
    if (remaining < hours(1))
        return l10n.local_token_remaining_minutes(
            std::max<qint64>(1, duration_cast<minutes>(remaining).count()));
    return l10n.local_token_remaining_hours(duration_cast<hours>(remaining).count());
}

QString roleLabel(const AppLocalizations& l10n, const QString& role) {
    if (role == QLatin1String("admin"))
        return l10n.platform_role_admin();
    if (role == QLatin1String("developer"))
        return l10n.platform_role_developer();
    return role;
}

QString organizationProjectLine(const AppLocalizations& l10n, const QString& role, qint64 projectCount) {
    return roleLabel(l10n, role) + QStringLiteral(" \u00b7 ") + l10n.local_org_project_count(projectCount);
}

} // namespace LocalClientMessages
