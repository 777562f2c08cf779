/*
 * Holds the token logic that the two git dialogs share: the validity text and the step that
 * obtains a token. Both label functions first rule out a token that is not stored, then one that
 * is not accepted, and leave the expiry to validFor. They differ in the status type and the flags
 * they read.
 */
#include "screens/git/git_token_checks.h"

#include "generated/localizations/localization_scope.h"
#include "l10n/local_client_messages.h"
#include "screens/common/main_window_flow_services.h"

namespace {

QString validFor(const AppLocalizations& l10n, const std::optional<QDateTime>& expiresAt,
                 const QDateTime& now) {
    if (!expiresAt)
        return l10n.local_token_valid_for(l10n.local_token_expiry_unavailable());
    // msecsTo turns negative once the expiry has passed, and the sign is passed on. An expiry 90
    // seconds ahead gives 90,000 ms, handed over as 90,000,000 microseconds.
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
    // This label goes by authenticated and does not look at tokenValid, unlike the git label
    // above.
    if (!status.authenticated)
        return l10n.local_token_valid_for(l10n.local_token_invalid_or_expired());
    return validFor(l10n, status.expiresAt, now);
}

// Steps 1 to 3 of both dialogs' token checks: the backend provides the token, which is stored
// for git only for a user with an e-mail. Its failures reach the caller.
QCoro::Task<QString> ensureToken(MainWindowFlowServices& services) {
    const std::optional<AuthenticatedUser> user = services.user();
    // No user and a blank e-mail both end up as an empty string, which skips the storing below.
    const QString email = user ? user->email.trimmed() : QString();
    const NativeAppGitTokenResult result = co_await services.ensureNativeAppGitToken();
    const QString token = result.token.value_or(QString()).trimmed();
    if (!token.isEmpty() && !email.isEmpty())
        co_await services.storeGitAccessTokenLocally(token);
    // Reads the store again instead of returning `token`: when storing was skipped, the answer can
    // be an earlier token or none.
    const std::optional<QString> stored = co_await services.loadLocalGitAccessToken();
    co_return stored.value_or(QString());
}
