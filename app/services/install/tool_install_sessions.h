#pragma once

#include "models/tool_install_session.h"
#include "services/install/install_step_resolver.h"
#include "services/install/macos_install_step_runner.h"
#include "services/install/shell_script_runner.h"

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
    // Installs the editor extension into the given editors, replacing an installed copy; its
    // progress texts go to `onProgress` as they are; answers one result text per editor.
    using EditorExtensionInstaller = std::function<QCoro::Task<QStringList>(
        QStringList editors, std::function<void(const QString&)> onProgress,
        std::function<bool()> isCancelled)>;

    struct Dependencies {
        InstallStepResolver* resolver = nullptr;
        const ShellScriptRunner* scripts = nullptr;
        const MacOsInstallStepRunner* privilegedSteps = nullptr;
        // The catalogue check of one tool: is it (still) installed? False for unknown ids.
        std::function<QCoro::Task<bool>(QString executable)> toolInstalled;
        // The editor extension's own sessions; without them editors install without the
        // extension and "corvana-extension" has nothing to uninstall.
        EditorExtensionInstaller installEditorExtension;
        std::function<ToolInstallSession()> uninstallEditorExtension;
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
