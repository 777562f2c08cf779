#include "git_setup_dialog_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "l10n/local_client_messages.h"
#include "shell/dialog_presenter.h"
#include "screens/main_window/main_window_flow_host.h"
#include "screens/main_window/main_window_flow_services.h"
#include "shell/guarded_task.h"
#include "shell/ui_shell.h"

#include <QDateTime>

namespace {

const AppLocalizations& texts() {
    return LocalizationScope::instance()->catalogue();
}

QString validFor(const AppLocalizations& l10n, const std::optional<QDateTime>& expiresAt,
                 const QDateTime& now) {
    if (!expiresAt)
        return l10n.local_token_valid_for(l10n.local_token_expiry_unavailable());
    const auto remaining = std::chrono::milliseconds(now.msecsTo(*expiresAt));
    return l10n.local_token_valid_for(LocalClientMessages::tokenValidityLabel(
        l10n, std::chrono::duration_cast<std::chrono::microseconds>(remaining)));
}

} // namespace

QString gitValidityLabel(const AppLocalizations& l10n, const GitConnectionStatus& status,
                         const QDateTime& now) {
    if (!status.hasToken)
        return l10n.local_token_valid_for(l10n.local_token_not_stored());
    if (!status.tokenValid)
        return l10n.local_token_valid_for(l10n.local_token_invalid_or_expired());
    return validFor(l10n, status.expiresAt, now);
}

QString gitlabTokenValidityLabel(const AppLocalizations& l10n, const GitlabCliConnectionStatus& status,
                                 const QDateTime& now) {
    if (!status.tokenStored)
        return l10n.local_token_valid_for(l10n.local_token_not_stored());
    if (!status.authenticated)
        return l10n.local_token_valid_for(l10n.local_token_invalid_or_expired());
    return validFor(l10n, status.expiresAt, now);
}

// Steps 1 to 3 of both dialogs' token checks: the backend provides the token, which is stored
// for git only for a user with an e-mail. Its failures reach the caller.
static QCoro::Task<QString> ensureToken(MainWindowFlowServices& services) {
    const std::optional<AuthenticatedUser> user = services.user();
    const QString email = user ? user->email.trimmed() : QString();
    const NativeAppGitTokenResult result = co_await services.ensureNativeAppGitToken();
    const QString token = result.token.value_or(QString()).trimmed();
    if (!token.isEmpty() && !email.isEmpty())
        co_await services.storeGitAccessTokenLocally(token);
    const std::optional<QString> stored = co_await services.loadLocalGitAccessToken();
    co_return stored.value_or(QString());
}

// Git set-up dialog ---------------------------------------------------------------------------------

GitSetupDialogController::GitSetupDialogController(MainWindowFlowServices& services, QObject* parent)
    : QObject(parent), m_services(services) {}

QString GitSetupDialogController::body() const {
    const QString root = m_services.workspaceRoot();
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
    m_identityLoaded = true;
    emit changed();
}

void GitSetupDialogController::setStatus(int generation, std::optional<GitConnectionStatus> status) {
    if (generation != m_generation)
        return;
    m_status = std::move(status);
    m_tokenChecking = false;
    emit changed();
}

QCoro::Task<GitConnectionStatus> GitSetupDialogController::ensureAndInspectToken() {
    const QString token = co_await ensureToken(m_services);
    GitConnectionStatus status = co_await m_services.inspectGitToken(token);
    co_return status;
}

QCoro::Task<> GitSetupDialogController::loadTokenStatus() {
    QPointer<GitSetupDialogController> self(this);
    const int generation = ++m_generation;
    std::optional<GitConnectionStatus> status;
    try {
        const std::optional<QString> stored = co_await m_services.loadLocalGitAccessToken();
        const QString token = stored.value_or(QString()).trimmed();
        if (!token.isEmpty()) {
            status = co_await m_services.inspectGitToken(token);
        } else {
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
    startGuarded(this, UiShell::current(), QStringLiteral("[GitSetup] The token check"),
                 [this] { return refreshTokenStatus(); });
}

QCoro::Task<> GitSetupDialogController::refreshTokenStatus() {
    QPointer<GitSetupDialogController> self(this);
    const int generation = ++m_generation;
    m_tokenChecking = true;
    emit changed();
    std::optional<GitConnectionStatus> status;
    try {
        status = co_await ensureAndInspectToken();
    } catch (...) {
        FkLogger::warning(QStringLiteral("[GitSetup] The token check failed"));
    }
    if (self)
        setStatus(generation, status);
}

// GitLab token dialog -------------------------------------------------------------------------------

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

QCoro::Task<> GitlabTokenDialogController::loadStatus() {
    co_await run(false);
}
QCoro::Task<> GitlabTokenDialogController::refresh() {
    co_await run(true);
}
void GitlabTokenDialogController::checkAgain() {
    refresh();
}

QCoro::Task<> GitlabTokenDialogController::run(bool ensure) {
    QPointer<GitlabTokenDialogController> self(this);
    const int generation = ++m_generation;
    m_checking = true;
    emit changed();
    std::optional<GitlabCliConnectionStatus> status;
    try {
        QString token;
        if (ensure) {
            token = co_await ensureToken(m_services);
        } else {
            const std::optional<QString> stored = co_await m_services.loadLocalGitAccessToken();
            token = stored.value_or(QString());
        }
        status = co_await m_services.inspectGitlabCliConnection(token);
    } catch (...) {
        FkLogger::warning(QStringLiteral("[GitlabToken] The token check failed"));
    }
    if (!self || generation != m_generation)
        co_return;
    m_status = status;
    m_checking = false;
    emit changed();
}

// Flows -----------------------------------------------------------------------------------------------

MainWindowGitFlows::MainWindowGitFlows(MainWindowFlowServices& services, MainWindowFlowHost& host,
                                       UiShell& shell, QObject* parent)
    : QObject(parent), m_services(services), m_host(&host), m_shell(shell) {}

QCoro::Task<> MainWindowGitFlows::configureGit() {
    QPointer<MainWindowGitFlows> self(this);
    const std::optional<AuthenticatedUser> user = m_services.user();
    const QString name = user ? user->name.trimmed() : QString();
    const QString email = user ? user->email.trimmed() : QString();
    if (name.isEmpty() || email.isEmpty()) {
        m_shell.messageBars().show(texts().local_git_identity_missing());
        co_return;
    }
    const QString accountLabel = user->email.isEmpty() ? email : user->email;
    if (m_host) {
        ToolInstallSession session = m_services.configureGitIdentitySession(email, accountLabel, name);
        const QString title = texts().local_git_configure_title();
        co_await m_host->showInstallProgress(title, std::move(session));
    }
    if (!self)
        co_return;
    auto* controller = new GitSetupDialogController(m_services);
    controller->loadIdentity();
    controller->loadTokenStatus();
    DialogRequest request{QString(GitSetupDialogController::view), controller, true};
    co_await m_shell.dialogs().present(std::move(request));
    if (self)
        co_await patchGitToolInSnapshot();
}

QCoro::Task<> MainWindowGitFlows::patchGitToolInSnapshot() {
    QPointer<MainWindowGitFlows> self(this);
    const std::optional<DeveloperWorkspaceSnapshot> snapshot =
        m_host ? m_host->currentSnapshot() : std::nullopt;
    if (!snapshot)
        co_return;
    const std::optional<AuthenticatedUser> user = m_services.user();
    const GitIdentity identity{user ? user->name.trimmed() : QString(),
                               user ? user->email.trimmed() : QString()};
    try {
        DeveloperWorkspaceSnapshot next = co_await m_services.refreshGitToolStatus(*snapshot, identity);
        if (self && m_host)
            m_host->applySnapshot(std::move(next));
    } catch (...) {
        FkLogger::warning(QStringLiteral("[GitSetup] Re-checking git failed"));
    }
}

QCoro::Task<> MainWindowGitFlows::showGitlabTokenInfo() {
    QPointer<MainWindowGitFlows> self(this);
    auto* controller = new GitlabTokenDialogController(m_services);
    controller->loadStatus();
    DialogRequest request{QString(GitlabTokenDialogController::view), controller, true};
    const std::optional<QVariant> answer = co_await m_shell.dialogs().present(std::move(request));
    if (self && m_host && answer && answer->toBool())
        co_await m_host->restartWorkspaceSnapshot();
}
