/*
 * Runs token checks and keeps the latest result for the dialog. loadStatus, refresh and checkAgain
 * all lead to run, which reads the stored token or first obtains one through ensureToken, and then
 * has the connection inspected. Runs may overlap, and m_generation lets only the newest one store
 * its result. After a failed run there is no status, and the message falls back to the load-failed
 * text.
 */
#include "screens/git/gitlab_token_dialog_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "screens/common/main_window_flow_services.h"
#include "screens/git/git_token_checks.h"
#include "shell/guarded_task.h"

#include <QDateTime>

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

} // namespace

GitlabTokenDialogController::GitlabTokenDialogController(MainWindowFlowServices& services, QObject* parent)
    : QObject(parent), m_services(services) {}

bool GitlabTokenDialogController::statusOk() const {
    return m_status && m_status->tokenStored && m_status->authenticated && m_status->tokenValid;
}

QString GitlabTokenDialogController::message() const {
    return m_status ? m_status->message : texts().local_status_load_failed();
}

QString GitlabTokenDialogController::validityText() const {
    return m_status ? gitlabTokenValidityLabel(texts(), *m_status, QDateTime::currentDateTimeUtc())
                    : QString();
}

QCoro::Task<> GitlabTokenDialogController::loadStatus() { co_await run(false); }
QCoro::Task<> GitlabTokenDialogController::refresh() { co_await run(true); }
void GitlabTokenDialogController::checkAgain() {
    startGuarded(this, QStringLiteral("[GitlabToken] Checking again"),
                 [](QPointer<GitlabTokenDialogController> self) { return self->refresh(); });
}

QCoro::Task<> GitlabTokenDialogController::run(bool ensure) {
    QPointer<GitlabTokenDialogController> self(this);
    const int generation = ++m_generation;
    m_checking = true;
    Q_EMIT changed();
    std::optional<GitlabCliConnectionStatus> status;
    try {
        QString token;
        if (ensure) {
            token = co_await ensureToken(m_services);
        } else {
            const std::optional<QString> stored = co_await m_services.loadLocalGitAccessToken();
            // With nothing stored the inspection still runs, on an empty token.
            token = stored.value_or(QString());
        }
        status = co_await m_services.inspectGitlabCliConnection(token);
    } catch (...) {
        FkLogger::warning(QStringLiteral("[GitlabToken] The token check failed"));
    }
    // self is tested first because m_generation is gone once the dialog is destroyed. An outdated
    // run also leaves m_checking alone, since clearing it is up to the newer run.
    if (!self || generation != m_generation)
        co_return;
    m_status = status;
    m_checking = false;
    Q_EMIT changed();
}
