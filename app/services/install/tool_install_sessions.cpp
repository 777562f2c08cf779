#include "services/install/tool_install_sessions.h"

#include "core/sentry_event.h"
#include "services/install/install_session_run.h"

namespace {
using State = DeveloperToolInstallState;

QString quoted(const QString& executable) { return QLatin1Char('"') + executable + QLatin1Char('"'); }
} // namespace

ToolInstallSessions::ToolInstallSessions(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

bool ToolInstallSessions::isEditorWithExtension(const QString& executable) {
    return executable == QLatin1String("code") || executable == QLatin1String("cursor") ||
           executable == QLatin1String("antigravity") || executable == QLatin1String("code-server");
}

ToolInstallSession ToolInstallSessions::installTool(const QString& executable) const {
    InstallSessionRun::Body body = [this, executable](std::shared_ptr<InstallSessionRun> run) {
        return installRun(std::move(run), executable);
    };
    return InstallSessionRun::start(std::move(body), QStringLiteral("Installation abgebrochen."),
                                    QStringLiteral("[Install] ") + executable);
}

ToolInstallSession ToolInstallSessions::uninstallTool(const QString& executable) const {
    if (executable == QLatin1String("corvana-extension") && m_deps.editorExtension)
        return m_deps.editorExtension->uninstallCorvanaExtension();
    InstallSessionRun::Body body = [this, executable](std::shared_ptr<InstallSessionRun> run) {
        return uninstallRun(std::move(run), executable);
    };
    return InstallSessionRun::start(std::move(body), QStringLiteral("Deinstallation abgebrochen."),
                                    QStringLiteral("[Uninstall] ") + executable);
}

bool ToolInstallSessions::supportsToolUninstall(const QString& executable) const {
    if (executable == QLatin1String("brew") || executable == QLatin1String("gitlab-token") ||
        executable == QLatin1String("xcode-clt"))
        return false;
    if (executable == QLatin1String("corvana-extension"))
        return true;
    return !m_deps.resolver->resolveUninstallationSteps(executable).isEmpty();
}

QCoro::Task<bool> ToolInstallSessions::toolStillInstalled(QString executable) const {
    if (!m_deps.installedCheck)
        co_return false;
    const bool installed = co_await m_deps.installedCheck->toolStillInstalled(executable);
    co_return installed;
}

QCoro::Task<int> ToolInstallSessions::runStep(std::shared_ptr<InstallSessionRun> run,
                                              InstallStep step) const {
    InstallStepContext context{ShellScriptRunner::lineReporter(run), m_deps.scripts->processTracker(run),
                               [weak = std::weak_ptr<InstallSessionRun>(run)] {
                                   auto alive = weak.lock();
                                   return !alive || alive->isCancelled();
                               }};
    int code = 0;
    if (step.macOsBrewEnsure)
        code = co_await m_deps.privilegedSteps->runMacOsBrewEnsureStep(std::move(context));
    else if (step.macOsDockerInstall)
        code = co_await m_deps.privilegedSteps->runMacOsDockerInstallStep(std::move(context));
    else
        code = co_await m_deps.scripts->run(step.script, std::move(context.onLine),
                                            std::move(context.onProcess));
    co_return code;
}

QCoro::Task<> ToolInstallSessions::installRun(std::shared_ptr<InstallSessionRun> run,
                                              QString executable) const {
    const auto blocked = co_await m_deps.resolver->macOsInstallBlockedMessage(executable);
    if (blocked) {
        run->finish(State::failure, *blocked);
        co_return;
    }
    const QList<InstallStep> steps = co_await m_deps.resolver->resolveInstallationSteps(executable);
    if (steps.isEmpty()) {
        if (executable == QLatin1String("nvm"))
            run->finish(State::success, QStringLiteral("nvm-windows und Node.js sind bereits eingerichtet."));
        else
            run->finish(State::failure, QStringLiteral("Für ") + quoted(executable) +
                                            QStringLiteral(" ist keine Installation hinterlegt."));
        co_return;
    }
    for (const auto& step : steps) {
        if (run->isCancelled())
            break;
        run->report(QStringLiteral("Starte: ") + step.title);
        const int code = co_await runStep(run, step);
        run->setStopHandler({});
        if (run->isCancelled()) {
            run->close();
            co_return;
        }
        if (code != 0) {
            run->finish(State::failure, QStringLiteral("Fehlgeschlagen bei: ") + step.title +
                                            QStringLiteral(" (Exit-Code ") + QString::number(code) +
                                            QLatin1Char(')'));
            co_return;
        }
    }
    if (run->isCancelled()) {
        run->close();
        co_return;
    }
    if (isEditorWithExtension(executable)) {
        const bool goOn = co_await installEditorExtensionPhase(run, executable);
        if (!goOn)
            co_return;
    }
    run->finish(State::success, QStringLiteral("Installation abgeschlossen."));
}

QCoro::Task<bool> ToolInstallSessions::installEditorExtensionPhase(std::shared_ptr<InstallSessionRun> run,
                                                                   QString executable) const {
    if (!m_deps.editorExtension)
        co_return true;
    run->report(executable == QLatin1String("code-server")
                    ? QStringLiteral("Installiere Corvana-Extension in Code-Server...")
                    : QStringLiteral("Installiere Corvana-Extension aus VSIX..."));
    std::weak_ptr<InstallSessionRun> weak = run;
    std::function<void(const QString&)> onProgress = [weak](const QString& text) {
        auto alive = weak.lock();
        if (alive && !alive->isCancelled())
            alive->report(text);
    };
    std::function<bool()> isCancelled = [weak] {
        auto alive = weak.lock();
        return !alive || alive->isCancelled();
    };
    const QStringList editors{executable};
    const QStringList results = co_await m_deps.editorExtension->installCorvanaExtensionWithProgress(
        std::move(onProgress), editors, std::move(isCancelled));
    if (run->isCancelled()) {
        run->close();
        co_return false;
    }
    for (const auto& result : results) {
        if (result.contains(QLatin1String("fehlgeschlagen"))) {
            run->finish(
                State::failure,
                QStringLiteral(
                    "Installation fehlgeschlagen: Corvana-Extension konnte nicht installiert werden."));
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<> ToolInstallSessions::uninstallRun(std::shared_ptr<InstallSessionRun> run,
                                                QString executable) const {
    try {
        const QList<InstallStep> steps = m_deps.resolver->resolveUninstallationSteps(executable);
        if (steps.isEmpty()) {
            run->finish(State::failure, QStringLiteral("Für ") + quoted(executable) +
                                            QStringLiteral(" ist keine Deinstallation hinterlegt."));
            co_return;
        }
        for (const auto& step : steps) {
            if (run->isCancelled()) {
                run->close();
                co_return;
            }
            run->report(QStringLiteral("Starte: ") + step.title);
            auto onLine = ShellScriptRunner::lineReporter(run);
            auto onProcess = m_deps.scripts->processTracker(run);
            const int code =
                co_await m_deps.scripts->run(step.script, std::move(onLine), std::move(onProcess));
            run->setStopHandler({});
            if (run->isCancelled()) {
                run->close();
                co_return;
            }
            if (code != 0) {
                run->finish(State::failure, step.title + QStringLiteral(" fehlgeschlagen (Exit-Code ") +
                                                QString::number(code) + QStringLiteral(")."));
                co_return;
            }
        }
        const bool stillInstalled = co_await toolStillInstalled(executable);
        if (stillInstalled)
            run->finish(
                State::failure,
                QStringLiteral("Deinstallation abgeschlossen, das Tool ist aber weiterhin vorhanden."));
        else
            run->finish(State::success, QStringLiteral("Deinstallation abgeschlossen."));
    } catch (const std::exception& error) {
        // The text reaches the log, the debug report and error reporting: no secret in it.
        run->finish(State::failure, QStringLiteral("Deinstallation fehlgeschlagen (") +
                                        scrubSecrets(QString::fromUtf8(error.what())) + QLatin1Char(')'));
    }
}
