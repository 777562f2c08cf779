#include "services/install/install_step_resolver.h"

#include "core/fk_logger.h"

#include <QSet>

namespace {
const QString kHomebrewMissingLabel = QStringLiteral("Homebrew fehlt");
const QString kAsdfMissingLabel = QStringLiteral("asdf fehlt");

bool isAsdfPlugin(const QString& executable) { return executable.startsWith(QLatin1String("asdf-plugin-")); }
} // namespace

InstallStepResolver::InstallStepResolver(HostPlatform platform, ToolExecutables& executables,
                                         std::shared_ptr<InstallStepProvider> provider)
    : m_platform(platform), m_executables(executables), m_provider(std::move(provider)) {
    if (!m_provider)
        m_provider = std::make_shared<BasicInstallStepProvider>();
}

QCoro::Task<QList<InstallStep>> InstallStepResolver::resolveInstallationSteps(QString executable) {
    auto overriding = co_await m_provider->overridingInstallationSteps(executable);
    if (overriding) {
        QList<InstallStep> steps = std::move(*overriding);
        co_return steps;
    }
    auto base = co_await m_provider->baseInstallationSteps(executable);
    co_return prependMacOsXcodeCltSteps(std::move(base), executable);
}

QList<InstallStep> InstallStepResolver::resolveUninstallationSteps(const QString& executable) const {
    return m_provider->uninstallationSteps(executable);
}

QList<InstallStep> InstallStepResolver::prependMacOsXcodeCltSteps(QList<InstallStep> steps,
                                                                  const QString& executable) const {
    // xcode-select exists only on macOS; elsewhere the step could only fail every install.
    if (m_platform != HostPlatform::macos || executable == QLatin1String("xcode-clt") || steps.isEmpty())
        return steps;
    steps.prepend(ensureXcodeCltStep());
    return steps;
}

InstallStep InstallStepResolver::ensureXcodeCltStep() {
    static const QString script = QStringLiteral(
        "set -euo pipefail\n"
        "\n"
        "clt_installed() {\n"
        "  xcode-select -p >/dev/null 2>&1\n"
        "}\n"
        "\n"
        "if clt_installed; then\n"
        "  echo \"Xcode Command Line Tools bereits installiert: $(xcode-select -p)\"\n"
        "  xcodebuild -version || true\n"
        "  exit 0\n"
        "fi\n"
        "\n"
        "echo \"Xcode Command Line Tools werden benötigt...\"\n"
        "echo \"Starte Installation (ein macOS-Dialog kann erscheinen)...\"\n"
        "if ! xcode-select --install 2>/dev/null; then\n"
        "  echo \"Installationsdialog konnte nicht gestartet werden (evtl. bereits aktiv).\"\n"
        "fi\n"
        "\n"
        "deadline=$((SECONDS + 1800))\n"
        "while [ \"$SECONDS\" -lt \"$deadline\" ]; do\n"
        "  if clt_installed; then\n"
        "    echo \"Xcode Command Line Tools installiert: $(xcode-select -p)\"\n"
        "    xcodebuild -version || true\n"
        "    exit 0\n"
        "  fi\n"
        "  sleep 5\n"
        "done\n"
        "\n"
        "echo \"Xcode Command Line Tools nicht installiert (Timeout oder Dialog abgebrochen).\"\n"
        "exit 1\n");
    return InstallStep::shell(QStringLiteral("Xcode Command Line Tools sicherstellen"), script);
}

bool InstallStepResolver::macOsExecutableRequiresHomebrew(const QString& executable) {
    static const QSet<QString> ids{QStringLiteral("git"),    QStringLiteral("asdf"),
                                   QStringLiteral("docker"), QStringLiteral("cursor"),
                                   QStringLiteral("chrome"), QStringLiteral("antigravity"),
                                   QStringLiteral("code"),   QStringLiteral("idea"),
                                   QStringLiteral("claude"), QStringLiteral("claude-desktop"),
                                   QStringLiteral("codex"),  QStringLiteral("codex-desktop"),
                                   QStringLiteral("pod"),    QStringLiteral("android-sdk"),
                                   QStringLiteral("xcode")};
    return isAsdfPlugin(executable) || ids.contains(executable);
}

bool InstallStepResolver::macOsExecutableRequiresAsdf(const QString& executable) {
    static const QSet<QString> ids{QStringLiteral("claude"), QStringLiteral("codex"),
                                   QStringLiteral("android-sdk")};
    return isAsdfPlugin(executable) || ids.contains(executable);
}

QCoro::Task<bool> InstallStepResolver::commandPresent(QString command) {
    try {
        const bool present = co_await m_executables.commandExists(command);
        co_return present;
    } catch (const std::exception& error) {
        FkLogger::warning(QStringLiteral("[Install] Prüfung von %1 fehlgeschlagen: %2")
                              .arg(command, QString::fromUtf8(error.what())));
    }
    co_return false;
}

QCoro::Task<bool> InstallStepResolver::macOsHomebrewIsInstalled() {
    return commandPresent(QStringLiteral("brew"));
}

QCoro::Task<bool> InstallStepResolver::macOsAsdfIsInstalled() {
    return commandPresent(QStringLiteral("asdf"));
}

QCoro::Task<std::optional<QString>> InstallStepResolver::macOsInstallBlockedMessage(QString executable) {
    if (executable == QLatin1String("brew") || executable == QLatin1String("xcode-clt"))
        co_return std::nullopt;
    const bool homebrew = co_await macOsHomebrewIsInstalled();
    const bool asdf = co_await macOsAsdfIsInstalled();
    if (macOsExecutableRequiresHomebrew(executable) && !homebrew)
        co_return QStringLiteral("Homebrew muss zuerst installiert werden.");
    if (macOsExecutableRequiresAsdf(executable) && !asdf)
        co_return QStringLiteral("asdf muss zuerst installiert werden.");
    co_return std::nullopt;
}

QCoro::Task<QList<DeveloperToolStatus>>
InstallStepResolver::applyMacOsInstallPrerequisites(QList<DeveloperToolStatus> statuses) {
    auto reportsInstalled = [&statuses](const QString& executable) {
        for (const auto& status : std::as_const(statuses))
            if (status.executable == executable && status.installed)
                return true;
        return false;
    };
    bool homebrew = reportsInstalled(QStringLiteral("brew"));
    if (!homebrew)
        homebrew = co_await macOsHomebrewIsInstalled();
    bool asdf = reportsInstalled(QStringLiteral("asdf"));
    if (!asdf)
        asdf = co_await macOsAsdfIsInstalled();

    QList<DeveloperToolStatus> gated;
    gated.reserve(statuses.size());
    for (const auto& status : std::as_const(statuses))
        gated.append(status.installed ? status : applyMacOsInstallGate(status, asdf, homebrew));
    co_return gated;
}

DeveloperToolStatus InstallStepResolver::applyMacOsInstallGate(const DeveloperToolStatus& status,
                                                               bool asdfInstalled, bool homebrewInstalled) {
    if (status.executable == QLatin1String("brew"))
        return status;
    if (macOsExecutableRequiresHomebrew(status.executable) && !homebrewInstalled)
        return toolWithInstallGate(status,
                                   QStringLiteral("Installiere zuerst Homebrew. Danach kann ") + status.name +
                                       QStringLiteral(" eingerichtet werden."),
                                   kHomebrewMissingLabel);
    if (macOsExecutableRequiresAsdf(status.executable) && !asdfInstalled)
        return toolWithInstallGate(status,
                                   QStringLiteral("Installiere zuerst asdf. Danach kann ") + status.name +
                                       QStringLiteral(" eingerichtet werden."),
                                   kAsdfMissingLabel);
    return status;
}

DeveloperToolStatus InstallStepResolver::toolWithInstallGate(const DeveloperToolStatus& status,
                                                             const QString& infoText,
                                                             const QString& versionLabel) {
    DeveloperToolStatus gated = status;
    gated.versionLabel = versionLabel;
    gated.infoText = infoText;
    gated.installEnabled = false;
    return gated;
}
