#pragma once

#include "models/developer_tool_status.h"
#include "models/tool_install_session.h"
#include "services/cli/cv_cli_setup.h"
#include "services/install/install_step.h"
#include "services/install/installed_cv_cli_steps.h"
#include "services/tools/domain_tool_check.h"
#include "services/tools/tool_executables.h"
#include "services/tools/tool_status_store.h"
#include "system/process_runner.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class CommandRunner;
class CvCliVersionCheckService;

// The workspace's side of the platform's command-line tool `wk` (and its older name `cv`):
// the catalogue check of "Wendmark CLI", the choice of its install steps, the automatic
// install after a tool check, and the agent plug-in ("KI-Skills").
class CvCliTool final : public InstalledCvCliSteps, public CvCliSetup, public DomainToolCheck {
public:
    struct Limits {
        // `wk agent install` fetches the plug-in; generous, but bounded.
        std::chrono::milliseconds agentPluginInstall = std::chrono::minutes(10);
    };

    struct Dependencies {
        const CommandRunner* commands = nullptr;
        const ProcessRunner* runner = nullptr;
        CvCliVersionCheckService* versionCheck = nullptr;
        SystemPaths paths = SystemPaths(QString());
        // The app's environment; SHELL names the login shell.
        QProcessEnvironment environment;
        // The account's login shell, for a SHELL that is unset or empty (HostInfo::accountShell).
        QString accountShell;
        // Finds the tool's executable.
        ToolExecutables* executables = nullptr;
        // Starts the install session of a catalogue tool (`installTool`).
        std::function<ToolInstallSession(QString id)> installTool;
        // Keeps the statuses of a full check.
        ToolStatusStore* statusStore = nullptr;
        // The tool's manifest and the homepage the app was built against.
        std::function<QUrl()> manifestUri;
        std::function<QUrl()> homepage;
    };

    CvCliTool(Dependencies dependencies, Limits limits);

    QCoro::Task<DeveloperToolStatus> inspectCvCli() const;
    // The catalogue's entry of the tool, as the tool checks ask for it.
    QCoro::Task<DeveloperToolStatus> inspectCatalogueTool(std::optional<GitIdentity>) override {
        return inspectCvCli();
    }
    QCoro::Task<std::optional<QString>> readCvCliVersionOutput() const;
    static std::optional<QString> parseCvCliVersion(const std::optional<QString>& output);
    QCoro::Task<bool> cvCliIsInstalled() const;
    bool cvCliDefaultShellPathIsConfigured() const;
    // Whether one start-up file's text holds the tool's folder on PATH.
    static bool shellRcHasCvCliPath(const QString& text);

    InstallStep unixCvCliInstallStep(const QString& title) const;
    QList<InstallStep> cvCliUpdateSteps() const;
    static InstallStep ensureCvCliShellPathStep();
    // The steps while the tool is installed (update, or only the PATH block); none when it is
    // not installed and the ordinary install list applies.
    QCoro::Task<std::optional<QList<InstallStep>>> installedCvCliSteps() const override;
    // "cv CLI installieren", then the shell PATH step.
    QList<InstallStep> unixInstallationSteps() const;

    // After a tool check: installs the tool when the list says it is missing, then its agent
    // plug-in, and answers the list with the tool's renewed status.
    QCoro::Task<QList<DeveloperToolStatus>> autoInstallCvCliIfNeeded(QList<DeveloperToolStatus> tools) const;
    QCoro::Task<bool> ensureCvCliInstalled(Log log, std::function<bool()> shouldCancel = {}) const override;
    QCoro::Task<> ensureAgentPluginInstalled(Log log) const override;

private:
    Dependencies m_dependencies;
    Limits m_limits;
};
