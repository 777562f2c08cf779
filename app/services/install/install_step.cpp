#include "services/install/install_step.h"

InstallStep InstallStep::ensureBrew() {
    return {QStringLiteral("Homebrew sicherstellen"), QString(), true, false};
}

InstallStep InstallStep::dockerDesktop() {
    return {QStringLiteral("Docker Desktop installieren und starten"), QString(), false, true};
}

QCoro::Task<std::optional<QList<InstallStep>>> InstallStepProvider::overridingInstallationSteps(QString) {
    co_return std::nullopt;
}

QCoro::Task<QList<InstallStep>> BasicInstallStepProvider::baseInstallationSteps(QString executable) {
    QList<InstallStep> steps;
    if (executable == QLatin1String("brew")) {
        steps.append(InstallStep::ensureBrew());
    } else if (executable == QLatin1String("docker")) {
        steps.append(InstallStep::ensureBrew());
        steps.append(InstallStep::dockerDesktop());
    }
    co_return steps;
}

QList<InstallStep> BasicInstallStepProvider::uninstallationSteps(const QString&) const { return {}; }
