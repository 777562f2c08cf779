/*
 * Loads two independent things for the git dialog, the identity and the token status, and turns
 * them into display texts. Both loads end in the one changed signal, which covers all the
 * notifying properties. A token check takes a number from m_generation before it first waits, and
 * setStatus accepts a result only under the latest number. The dialog can be destroyed during a
 * wait, so the loaders test a QPointer before they store a result.
 */
#include "git_setup_dialog_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "screens/common/main_window_flow_host.h"
#include "screens/common/main_window_flow_services.h"
#include "screens/git/git_token_checks.h"
#include "shell/dialog_presenter.h"
#include "shell/guarded_task.h"
#include "shell/ui_shell.h"

#include <QDateTime>

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

} // namespace

GitSetupDialogController::GitSetupDialogController(MainWindowFlowServices& services, UiShell& shell,
                                                   QObject* parent)
    : QObject(parent), m_services(services), m_shell(shell) {}

QString GitSetupDialogController::body() const {
    const QString root = m_services.workspaceRoot();
    // An identity that is not loaded yet, failed to load or is not configured gives the same text;
    // identityLoaded tells the first case apart.
    return m_identity && m_identity->isConfigured() ? texts().local_git_configured_body(root)
                                                    : texts().local_git_not_configured_body(root);
}

QString GitSetupDialogController::name() const {
    return m_identity && m_identity->isConfigured() ? m_identity->name : texts().local_value_not_set();
}

QString GitSetupDialogController::email() const {
    return m_identity && m_identity->isConfigured() ? m_identity->email : texts().local_value_not_set();
}

QString GitSetupDialogController::tokenMessage() const {
    return m_status ? m_status->message : texts().local_status_load_failed();
}

QString GitSetupDialogController::validityText() const {
    // Without a token the line stays empty, so the "not stored" wording of gitValidityLabel is not
    // reached from here.
    if (!m_status || !m_status->hasToken)
        return {};
    return gitValidityLabel(texts(), *m_status, QDateTime::currentDateTimeUtc());
}

QCoro::Task<> GitSetupDialogController::loadIdentity() {
    QPointer<GitSetupDialogController> self(this);
    std::optional<GitIdentity> identity;
    try {
        identity = co_await m_services.loadGitIdentity();
    } catch (...) {
        FkLogger::warning(QStringLiteral("[GitSetup] The git identity could not be read"));
    }
    if (!self)
        co_return;
    m_identity = identity;
    // Set after a failed read too: it means that the attempt has ended, not that an identity was
    // found.
    m_identityLoaded = true;
    Q_EMIT changed();
}

void GitSetupDialogController::setStatus(int generation, std::optional<GitConnectionStatus> status) {
    // Example: the first load takes 1 and a Check then takes 2. When the load's result arrives, 1
    // is not 2, so it is dropped and m_tokenChecking is left for check 2 to clear.
    if (generation != m_generation)
        return;
    m_status = std::move(status);
    m_tokenChecking = false;
    Q_EMIT changed();
}

QCoro::Task<GitConnectionStatus> GitSetupDialogController::ensureAndInspectToken() {
    const QString token = co_await ensureToken(m_services);
    GitConnectionStatus status = co_await m_services.inspectGitToken(token);
    co_return status;
}

QCoro::Task<> GitSetupDialogController::loadTokenStatus() {
    QPointer<GitSetupDialogController> self(this);
    // m_tokenChecking is not touched here, because it already starts out true for the first load.
    const int generation = ++m_generation;
    std::optional<GitConnectionStatus> status;
    try {
        const std::optional<QString> stored = co_await m_services.loadLocalGitAccessToken();
        const QString token = stored.value_or(QString()).trimmed();
        if (!token.isEmpty()) {
            status = co_await m_services.inspectGitToken(token);
        } else {
            // C++ forbids co_await inside a catch handler, so the handler only notes the exception
            // and the fallback inspection runs after it.
            std::exception_ptr refused;
            try {
                status = co_await ensureAndInspectToken();
            } catch (...) {
                refused = std::current_exception();
            }
            // The backend refusing the token reads as "no token", not as a failed check.
            if (refused)
                status = co_await m_services.inspectGitToken(QString());
        }
    } catch (...) {
        FkLogger::warning(QStringLiteral("[GitSetup] The token check failed"));
    }
    if (self)
        setStatus(generation, status);
}

void GitSetupDialogController::check() {
    startGuarded(this, m_shell, QStringLiteral("[GitSetup] The token check"),
                 [this] { return refreshTokenStatus(); });
}

QCoro::Task<> GitSetupDialogController::refreshTokenStatus() {
    QPointer<GitSetupDialogController> self(this);
    const int generation = ++m_generation;
    // Announced before the first wait, so the view learns of the check at once. The previous
    // status stays readable until setStatus replaces it.
    m_tokenChecking = true;
    Q_EMIT changed();
    std::optional<GitConnectionStatus> status;
    try {
        status = co_await ensureAndInspectToken();
    } catch (...) {
        // The status stays empty and is stored that way, so tokenMessage falls back to the
        // load-failed text.
        FkLogger::warning(QStringLiteral("[GitSetup] The token check failed"));
    }
    if (self)
        setStatus(generation, status);
}
