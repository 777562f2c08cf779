#pragma once

#include "models/tool_install_session.h"
#include "services/install/editor_extension_installs.h"
#include "services/install/install_step_resolver.h"
#include "services/install/macos_install_step_runner.h"
#include "services/install/shell_script_runner.h"
#include "services/tools/installed_tool_check.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>

// Installs and uninstalls catalogue tools by running their steps one after another. Each call
// returns the session at once with the run already going; every output line of a step becomes
// a running event, and the run ends with one final event (none after a cancel, whose own event
// is the last word).
class ToolInstallSessions {
public:
    struct Dependencies {
        InstallStepResolver* resolver = nullptr;
        const ShellScriptRunner* scripts = nullptr;
        const MacOsInstallStepRunner* privilegedSteps = nullptr;
        // The catalogue check of one tool; without it every tool counts as gone.
        InstalledToolCheck* installedCheck = nullptr;
        // The editor extension's own work; without it editors install without the extension
        // and "corvana-extension" has nothing to uninstall.
        EditorExtensionInstalls* editorExtension = nullptr;
    };

    explicit ToolInstallSessions(Dependencies dependencies);

    ToolInstallSession installTool(const QString& executable) const;
    ToolInstallSession uninstallTool(const QString& executable) const;
    bool supportsToolUninstall(const QString& executable) const;
    QCoro::Task<bool> toolStillInstalled(QString executable) const;

    static bool isEditorWithExtension(const QString& executable);

private:
    QCoro::Task<> installRun(std::shared_ptr<InstallSessionRun> run, QString executable) const;
    QCoro::Task<> uninstallRun(std::shared_ptr<InstallSessionRun> run, QString executable) const;
    QCoro::Task<int> runStep(std::shared_ptr<InstallSessionRun> run, InstallStep step) const;
    // False when the session ended (cancelled or failed) in the extension phase.
    QCoro::Task<bool> installEditorExtensionPhase(std::shared_ptr<InstallSessionRun> run,
                                                  QString executable) const;

    Dependencies m_deps;
};
