#pragma once

#include <QList>
#include <QString>
#include <optional>

enum class DeveloperToolInstallState { running, success, failure, cancelled };
enum class InstallProgressStepStatus { pending, running, done, failed, skipped };

// The bare value name ("success"), as the install log and the debug report print it.
QString developerToolInstallStateName(DeveloperToolInstallState state);
// "DeveloperToolInstallState.<value>".
QString textForm(DeveloperToolInstallState state);
QString installProgressStepStatusName(InstallProgressStepStatus status);
// "InstallProgressStepStatus.<value>".
QString textForm(InstallProgressStepStatus status);

// One step of a long operation; its status changes by replacing it with a new value.
struct InstallProgressStep {
    QString id;
    QString label;
    InstallProgressStepStatus status = InstallProgressStepStatus::pending;

    InstallProgressStep withStatus(InstallProgressStepStatus newStatus) const {
        return {id, label, newStatus};
    }
    friend bool operator==(const InstallProgressStep&, const InstallProgressStep&) = default;
};

// One event of a long operation: running while it works, then one final event.
struct ToolInstallProgress {
    static inline const QString kDockerDesktopConfirmTag = QStringLiteral("docker-desktop-confirm");

    QString message;
    DeveloperToolInstallState state = DeveloperToolInstallState::running;
    // The whole step list as it stands at this event; empty for operations without steps.
    QList<InstallProgressStep> steps;
    std::optional<QString> actionTag;

    bool isFinal() const { return state != DeveloperToolInstallState::running; }
    bool needsDockerDesktopConfirmation() const { return actionTag == kDockerDesktopConfirmTag; }
    friend bool operator==(const ToolInstallProgress&, const ToolInstallProgress&) = default;
};
