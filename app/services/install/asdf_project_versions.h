#pragma once

#include "models/tool_install_progress.h"
#include "services/install/shell_script_runner.h"
#include "services/tools/asdf_tool_versions.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>

class AppLocalizations;

// The tool versions a cloned project pins: every .tool-versions file under the project folder
// (six folder levels down, skipping dependency and build folders), installed through asdf with
// one progress step per pinned version.
class AsdfProjectVersions {
public:
    static constexpr int kMaxDepth = 6;
    static inline const QString kStepId = QStringLiteral("asdf-tools");
    static constexpr int kCancelledExitCode = 130;

    // How the clone that runs this step follows it.
    struct Callbacks {
        std::function<bool()> isCancelled;
        std::function<void(const QString& message, DeveloperToolInstallState state)> publish;
        ShellScriptRunner::ProcessCallback onProcess;
        std::function<void(const QString& stepId, const QList<InstallProgressStep>& steps)> replaceStep;
        std::function<void(const QString& stepId, InstallProgressStepStatus status)> setStepStatus;
    };

    // The pins under `folder`, first of each equal pair in the order found; empty without the folder.
    static QList<AsdfToolVersion> readProjectAsdfToolVersions(const QString& folder);
    static void collectAsdfToolVersions(const QString& folder, int depth, QList<AsdfToolVersion>& into);

    static QString stepIdFor(const AsdfToolVersion& version);

    // 0 for success or nothing to do, 130 for a cancelled run, else the script's exit code.
    static QCoro::Task<int> installClonedProjectAsdfVersions(const ShellScriptRunner& runner,
                                                             Callbacks callbacks, QString projectFolder,
                                                             const AppLocalizations& localizations);
};
