#pragma once

#include "models/tool_install_progress.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The states of a long operation as views compare them: capitalised twins of the lower-case
// model values, with the same numbers. Two namespaces, since QML reads an enum's values by
// the namespace alone and both lists know "running".

// An event's or log entry's state (DeveloperToolInstallState).
namespace InstallState {
Q_NAMESPACE
QML_ELEMENT
enum class State { Running, Success, Failure, Cancelled };
Q_ENUM_NS(State)
inline State of(DeveloperToolInstallState state) { return static_cast<State>(state); }
} // namespace InstallState

// A step's status (InstallProgressStepStatus).
namespace InstallStepState {
Q_NAMESPACE
QML_ELEMENT
enum class Status { Pending, Running, Done, Failed, Skipped };
Q_ENUM_NS(Status)
inline Status of(InstallProgressStepStatus status) { return static_cast<Status>(status); }
} // namespace InstallStepState

static_assert(int(InstallState::State::Running) == int(DeveloperToolInstallState::running) &&
              int(InstallState::State::Success) == int(DeveloperToolInstallState::success) &&
              int(InstallState::State::Failure) == int(DeveloperToolInstallState::failure) &&
              int(InstallState::State::Cancelled) == int(DeveloperToolInstallState::cancelled));
static_assert(int(InstallStepState::Status::Pending) == int(InstallProgressStepStatus::pending) &&
              int(InstallStepState::Status::Running) == int(InstallProgressStepStatus::running) &&
              int(InstallStepState::Status::Done) == int(InstallProgressStepStatus::done) &&
              int(InstallStepState::Status::Failed) == int(InstallProgressStepStatus::failed) &&
              int(InstallStepState::Status::Skipped) == int(InstallProgressStepStatus::skipped));
