#include "services/install/tool_uninstall_steps.h"

#include "services/install/asdf_install_scripts.h"
#include "services/install/startup_file_script.h"
#include "utils/resource_text.h"
#include "utils/shell_quote.h"

namespace {
const QString kPluginPrefix = QStringLiteral("asdf-plugin-");

InstallStep step(const char* title, const QString& script) {
    return InstallStep::shell(QString::fromUtf8(title), script);
}

// The cask first, then the other name, failure ignored.
QString caskWithFallback(const QString& cask, const QString& fallback) {
    return QStringLiteral("brew uninstall --cask %1 || brew uninstall %2 || true\n")
        .arg(shellQuote(cask), shellQuote(fallback));
}
} // namespace

ToolUninstallSteps::ToolUninstallSteps(QString applicationsDir)
    : m_applicationsDir(std::move(applicationsDir)) {}

InstallStep ToolUninstallSteps::removeAsdfPluginStep(const QString& plugin) {
    return InstallStep::shell(QStringLiteral("asdf Plugin ") + plugin + QStringLiteral(" entfernen"),
                              AsdfInstallScripts::removePluginScript(plugin));
}

QList<InstallStep> ToolUninstallSteps::resolveUninstallationSteps(const QString& executable) const {
    if (executable.startsWith(kPluginPrefix))
        return {removeAsdfPluginStep(executable.mid(kPluginPrefix.size()))};
    return unixUninstallationStepsFor(executable);
}

InstallStep ToolUninstallSteps::androidStudioUninstallStep() const {
    return step("Android Studio deinstallieren",
                QStringLiteral("APPLICATIONS_DIR=") + shellQuote(m_applicationsDir) +
                    serviceScript(QStringLiteral("install/android_studio_uninstall.sh")));
}

InstallStep ToolUninstallSteps::androidSdkRemovalStep() const {
    QString script =
        QStringLiteral("set -e\nAPPLICATIONS_DIR=") + shellQuote(m_applicationsDir) + QStringLiteral("\n");
    script += startupFileHelpersScript();
    script += serviceScript(QStringLiteral("install/android_sdk_removal.sh"));
    return step("Android SDK entfernen", script);
}

QList<InstallStep> ToolUninstallSteps::unixUninstallationStepsFor(const QString& executable) const {
    const QString& id = executable;
    if (id == QLatin1String("git"))
        return {step("Git deinstallieren", QStringLiteral("brew uninstall git || true\n"))};
    if (id == QLatin1String("asdf"))
        return {step("asdf deinstallieren", QStringLiteral("brew uninstall asdf || true\n"))};
    if (id == QLatin1String("cv"))
        return {step("cv CLI entfernen",
                     QStringLiteral(
                         "set -e\n"
                         "rm -f \"$HOME/.local/bin/wk\" \"$HOME/.local/bin/cv\" 2>/dev/null || true\n"
                         "rm -rf \"$HOME/.local/lib/cv-cli\" \"$HOME/.corvana/cv-cli\" 2>/dev/null || true\n"
                         "echo \"cv CLI entfernt.\"\n"))};
    if (id == QLatin1String("docker"))
        return {
            step("Docker deinstallieren",
                 QStringLiteral(
                     "brew uninstall --cask docker --force 2>/dev/null || true\n"
                     "brew uninstall --formula docker docker-compose docker-completion 2>/dev/null || true\n"
                     "echo \"Docker entfernt.\"\n"))};
    if (id == QLatin1String("cursor"))
        return {step("Cursor deinstallieren",
                     caskWithFallback(QStringLiteral("cursor"), QStringLiteral("cursor")))};
    if (id == QLatin1String("chrome"))
        return {step("Google Chrome deinstallieren",
                     caskWithFallback(QStringLiteral("google-chrome"), QStringLiteral("google-chrome")))};
    if (id == QLatin1String("antigravity"))
        return {step("Antigravity deinstallieren",
                     caskWithFallback(QStringLiteral("antigravity-ide"), QStringLiteral("antigravity-ide")))};
    if (id == QLatin1String("code"))
        return {step("VS Code deinstallieren",
                     caskWithFallback(QStringLiteral("visual-studio-code"), QStringLiteral("vscode")))};
    if (id == QLatin1String("idea"))
        return {step("IntelliJ IDEA Ultimate Edition deinstallieren",
                     QStringLiteral("brew uninstall --cask intellij-idea || true\n"))};
    if (id == QLatin1String("claude"))
        return {step("Claude Code CLI entfernen",
                     AsdfInstallScripts::npmAgentRemoveScript(QStringLiteral("@anthropic-ai/claude-code")))};
    if (id == QLatin1String("claude-desktop"))
        return {
            step("Claude Desktop deinstallieren", QStringLiteral("brew uninstall --cask claude || true\n"))};
    if (id == QLatin1String("codex"))
        return {step("Codex CLI entfernen",
                     AsdfInstallScripts::npmAgentRemoveScript(QStringLiteral("@openai/codex")))};
    if (id == QLatin1String("codex-desktop"))
        // Installed as the cask chatgpt; codex-app is the other name it may be known by.
        return {step(
            "Codex Desktop deinstallieren",
            QStringLiteral("brew uninstall --cask chatgpt || brew uninstall --cask codex-app || true\n"))};
    if (id == QLatin1String("pod"))
        return {step("CocoaPods deinstallieren", QStringLiteral("brew uninstall cocoapods || true\n"))};
    if (id == QLatin1String("fvm"))
        return {
            step("FVM entfernen", QStringLiteral("if command -v dart >/dev/null 2>&1; then\n"
                                                 "  dart pub global deactivate fvm || true\n"
                                                 "fi\n"
                                                 "rm -f \"$HOME/.pub-cache/bin/fvm\" 2>/dev/null || true\n"
                                                 "echo \"FVM entfernt.\"\n"))};
    if (id == QLatin1String("nvm"))
        return {step("NVM entfernen", QStringLiteral("rm -rf \"$HOME/.nvm\" 2>/dev/null || true\n"
                                                     "echo \"NVM Verzeichnis entfernt.\"\n"))};
    if (id == QLatin1String("hvm"))
        return {step("HVM entfernen", QStringLiteral("rm -f \"$HOME/.local/bin/hvm\" 2>/dev/null || true\n"
                                                     "rm -rf \"$HOME/.hvm\" 2>/dev/null || true\n"
                                                     "echo \"HVM entfernt.\"\n"))};
    if (id == QLatin1String("code-server"))
        return {step("Code-Server entfernen",
                     QStringLiteral("rm -f \"$HOME/.local/bin/code-server\" 2>/dev/null || true\n"
                                    "rm -rf \"$HOME/.local/lib/code-server\"* 2>/dev/null || true\n"
                                    "echo \"Code-Server entfernt.\"\n"))};
    if (id == QLatin1String("android-sdk"))
        return {androidStudioUninstallStep(), androidSdkRemovalStep()};
    return {};
}
