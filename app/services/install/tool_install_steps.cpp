#include "services/install/tool_install_steps.h"

#include "services/install/asdf_install_scripts.h"
#include "services/install/install_step_resolver.h"
#include "services/tools/asdf_script_prelude.h"
#include "utils/shell_quote.h"

namespace {
InstallStep brewFormula(const QString& title, const QString& formula) {
    return InstallStep::shell(title, QStringLiteral("brew install ") + shellQuote(formula));
}

InstallStep brewCask(const QString& title, const QString& cask) {
    return InstallStep::shell(title, QStringLiteral("brew install --cask ") + shellQuote(cask));
}

struct PluginRow {
    const char* id;
    const char* title;
    const char* plugin;
    bool fromRepository;
};

// hugo comes from asdf's own plug-in index by its name; the others from their repositories.
constexpr PluginRow kPluginRows[] = {
    {"asdf-plugin-nodejs", "Node.js Plugin installieren", "nodejs", true},
    {"asdf-plugin-flutter", "Flutter Plugin installieren", "flutter", true},
    {"asdf-plugin-java", "Java Plugin installieren", "java", true},
    {"asdf-plugin-hugo", "Hugo Plugin installieren", "hugo", false},
    {"asdf-plugin-python", "Python Plugin installieren", "python", true},
    {"asdf-plugin-php", "PHP Plugin installieren", "php", true},
    {"asdf-plugin-ruby", "Ruby Plugin installieren", "ruby", true},
};

struct CaskRow {
    const char* id;
    const char* title;
    const char* cask;
};

constexpr CaskRow kCaskRows[] = {
    {"cursor", "Cursor installieren", "cursor"},
    {"chrome", "Google Chrome installieren", "google-chrome"},
    {"antigravity", "Antigravity installieren", "antigravity-ide"},
    {"code", "VS Code installieren", "visual-studio-code"},
    {"idea", "IntelliJ IDEA Ultimate Edition installieren", "intellij-idea"},
    {"claude-desktop", "Claude Code Desktop installieren", "claude"},
    {"codex-desktop", "ChatGPT Desktop installieren", "chatgpt"},
};
} // namespace

ToolInstallSteps::ToolInstallSteps(Options options) : m_options(std::move(options)) {}

InstallStep ToolInstallSteps::ensureAsdfStep() {
    return InstallStep::shell(QStringLiteral("asdf sicherstellen"), AsdfInstallScripts::ensureAsdfScript());
}

InstallStep ToolInstallSteps::ensureAsdfShellPathStep() {
    return InstallStep::shell(QStringLiteral("asdf in der Standard-Shell einrichten"),
                              AsdfInstallScripts::ensureShellPathScript());
}

InstallStep ToolInstallSteps::ensureAsdfPluginsStep() {
    return InstallStep::shell(QStringLiteral("asdf und Plugins sicherstellen"),
                              AsdfInstallScripts::ensurePluginsScript());
}

InstallStep ToolInstallSteps::ensureNodeRuntimeStep() {
    return InstallStep::shell(QStringLiteral("Node Runtime über asdf sicherstellen"),
                              AsdfInstallScripts::nodeRuntimeScript());
}

InstallStep ToolInstallSteps::addAsdfPluginStep(const QString& title, const QString& plugin,
                                                const std::optional<QString>& repositoryUrl) {
    return InstallStep::shell(title, AsdfInstallScripts::addPluginScript(plugin, repositoryUrl));
}

InstallStep ToolInstallSteps::unixCodeServerInstallStep() const {
    const QString functions = m_options.localBinPathFunctions ? m_options.localBinPathFunctions() : QString();
    return InstallStep::shell(QStringLiteral("Code-Server installieren"),
                              codeServerInstallScript(m_options.codeServer, functions));
}

QList<InstallStep> ToolInstallSteps::xcodeInstallationSteps() const {
    return {ensureBrewStep(), InstallStep::shell(QStringLiteral("Xcode und iOS-Tools installieren"),
                                                 DeveloperMobileSetupScripts::xcodeSetupScript())};
}

QList<InstallStep> ToolInstallSteps::androidSdkInstallationSteps() const {
    QList<InstallStep> steps{ensureBrewStep()};
    // Android Studio comes as a cask, which only macOS has; elsewhere the command line tools
    // are set up directly, as the tool's description says.
    if (m_options.platform == HostPlatform::macos)
        steps.append(
            brewCask(QStringLiteral("Android Studio installieren"), QStringLiteral("android-studio")));
    steps.append(ensureAsdfStep());
    steps.append(addAsdfPluginStep(QStringLiteral("Java Plugin installieren"), QStringLiteral("java"),
                                   asdfPluginRepository(QStringLiteral("java"))));
    steps.append(InstallStep::shell(QStringLiteral("Java für Android-Builds einrichten"),
                                    AsdfInstallScripts::javaForAndroidScript()));
    steps.append(InstallStep::shell(
        QStringLiteral("Android SDK und Emulator einrichten"),
        DeveloperMobileSetupScripts::androidSdkBootstrapScript(m_options.androidCommandLineTools)));
    return steps;
}

QList<InstallStep> ToolInstallSteps::unixInstallationStepsFor(const QString& executable) const {
    const QString& id = executable;
    const bool macOs = m_options.platform == HostPlatform::macos;
    if (id == QLatin1String("xcode-clt"))
        return macOs ? QList<InstallStep>{InstallStepResolver::ensureXcodeCltStep()} : QList<InstallStep>{};
    if (id == QLatin1String("brew"))
        return {ensureBrewStep()};
    if (id == QLatin1String("git"))
        return {ensureBrewStep(), brewFormula(QStringLiteral("Git installieren"), QStringLiteral("git"))};
    if (id == QLatin1String("asdf"))
        return {ensureBrewStep(),
                brewFormula(QStringLiteral("asdf über Brew installieren"), QStringLiteral("asdf")),
                ensureAsdfShellPathStep()};
    if (id == QLatin1String("cv"))
        return m_options.cvCliInstallationSteps ? m_options.cvCliInstallationSteps() : QList<InstallStep>{};
    if (id == QLatin1String("code-server"))
        return {unixCodeServerInstallStep()};
    for (const auto& row : kPluginRows) {
        if (id != QLatin1String(row.id))
            continue;
        const QString plugin = QString::fromLatin1(row.plugin);
        const auto repository = row.fromRepository ? asdfPluginRepository(plugin) : std::nullopt;
        return {ensureBrewStep(), ensureAsdfStep(),
                addAsdfPluginStep(QString::fromUtf8(row.title), plugin, repository)};
    }
    if (id == QLatin1String("docker"))
        return {ensureBrewStep(), InstallStep::dockerDesktop()};
    for (const auto& row : kCaskRows)
        if (id == QLatin1String(row.id))
            return {ensureBrewStep(), brewCask(QString::fromUtf8(row.title), QString::fromLatin1(row.cask))};
    if (id == QLatin1String("claude") || id == QLatin1String("codex")) {
        const bool claude = id == QLatin1String("claude");
        const QString title = claude ? QStringLiteral("Claude Code CLI installieren")
                                     : QStringLiteral("Codex CLI installieren");
        const QString package =
            claude ? QStringLiteral("@anthropic-ai/claude-code") : QStringLiteral("@openai/codex");
        return {ensureBrewStep(), ensureAsdfPluginsStep(), ensureNodeRuntimeStep(),
                InstallStep::shell(title, AsdfInstallScripts::npmAgentInstallScript(package))};
    }
    if (id == QLatin1String("android-sdk"))
        return androidSdkInstallationSteps();
    if (id == QLatin1String("xcode"))
        return macOs ? xcodeInstallationSteps() : QList<InstallStep>{};
    if (id == QLatin1String("pod"))
        return {ensureBrewStep(),
                brewFormula(QStringLiteral("CocoaPods installieren"), QStringLiteral("cocoapods"))};
    return {};
}
