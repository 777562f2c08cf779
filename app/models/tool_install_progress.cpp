#include "models/tool_install_progress.h"

QString developerToolInstallStateName(DeveloperToolInstallState state) {
    switch (state) {
    case DeveloperToolInstallState::running:
        return QStringLiteral("running");
    case DeveloperToolInstallState::success:
        return QStringLiteral("success");
    case DeveloperToolInstallState::failure:
        return QStringLiteral("failure");
    case DeveloperToolInstallState::cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

QString textForm(DeveloperToolInstallState state) {
    return QStringLiteral("DeveloperToolInstallState.") + developerToolInstallStateName(state);
}

QString installProgressStepStatusName(InstallProgressStepStatus status) {
    switch (status) {
    case InstallProgressStepStatus::pending:
        return QStringLiteral("pending");
    case InstallProgressStepStatus::running:
        return QStringLiteral("running");
    case InstallProgressStepStatus::done:
        return QStringLiteral("done");
    case InstallProgressStepStatus::failed:
        return QStringLiteral("failed");
    case InstallProgressStepStatus::skipped:
        return QStringLiteral("skipped");
    }
    return {};
}

QString textForm(InstallProgressStepStatus status) {
    return QStringLiteral("InstallProgressStepStatus.") + installProgressStepStatusName(status);
}
