#pragma once

#include "models/developer_tool_status.h"
#include "services/tools/application_locator.h"
#include "services/tools/command_runner.h"
#include "services/tools/executable_resolver.h"
#include "services/tools/installed_tool_test.h"

#include <QCoroTask>
#include <chrono>

// The checks of single catalogue tools that need nothing but the file system and version
// probes: the generic check, the desktop applications, Google Chrome, code-server and Docker.
class ToolInspector final : public InstalledToolTest {
public:
    static inline const QString kInstalled = QStringLiteral("Installiert");
    static inline const QString kNotFound = QStringLiteral("Nicht gefunden");
    static inline const QString kNotInstalled = QStringLiteral("Nicht installiert");
    static inline const QString kDockerShortInfo =
        QStringLiteral("Installiert Docker Desktop über Homebrew, entfernt konfliktierende CLI-Formeln und "
                       "startet den Docker-Daemon.");
    static inline const QString kDockerLongInfo =
        kDockerShortInfo +
        QStringLiteral(" Die Homebrew-CLI-Formel reicht nicht aus – es wird Docker Desktop benötigt.");

    ToolInspector(ExecutableResolver& resolver, const CommandRunner& commands,
                  const ApplicationLocator& applications,
                  std::chrono::milliseconds dockerDaemonTimeout = std::chrono::seconds(8));

    QCoro::Task<bool> toolIsInstalled(QString id) const override;
    QCoro::Task<std::optional<QString>> resolveToolPath(QString id) const;

    QCoro::Task<DeveloperToolStatus> inspectTool(DeveloperToolCategory category, QString id,
                                                 QString installHint, QString installLabel, QString name,
                                                 bool required) const;
    QCoro::Task<DeveloperToolStatus> inspectDesktopApp(QString id, QString installHint, QString installLabel,
                                                       QString name) const;
    QCoro::Task<DeveloperToolStatus> inspectChrome() const;
    QCoro::Task<DeveloperToolStatus> inspectCodeServer() const;
    QCoro::Task<DeveloperToolStatus> inspectDocker() const;
    QCoro::Task<bool> dockerDaemonReachable() const;

    // The trimmed first line of a version output; "Installiert" when there is none.
    static QString versionLabelFrom(const std::optional<QString>& output);

private:
    ExecutableResolver& m_resolver;
    const CommandRunner& m_commands;
    const ApplicationLocator& m_applications;
    std::chrono::milliseconds m_dockerDaemonTimeout;
};
