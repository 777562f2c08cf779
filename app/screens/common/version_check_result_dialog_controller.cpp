/*
 * Shows the outcome of a version check and drives the update from its button. The dialog's state
 * comes from m_last: empty before a start, failed when a new attempt is allowed, anything else
 * while an install runs. startUpdateInstall() sets it first, session events then replace it, and
 * progressChanged makes the view read the getters again. Without an installer asset the button
 * leads to the download page instead.
 */
#include "version_check_result_dialog_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "services/updates/app_update_session.h"
#include "shell/ui_shell.h"
#include "system/url_opener.h"
#include "utils/web_addresses.h"

namespace {
// Looked up on every call rather than kept, so the getters give the current language's texts after
// a switch.
const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }
} // namespace

VersionCheckResultDialogController::VersionCheckResultDialogController(AppVersionCheckResult result,
                                                                       Installer installer,
                                                                       UrlOpener& urlOpener,
                                                                       MessageBarHost& messageBars,
                                                                       QObject* parent)
    : QObject(parent), m_result(std::move(result)), m_installer(std::move(installer)), m_urlOpener(urlOpener),
      m_messageBars(messageBars) {
    // progressLabel is translated too but is announced by progressChanged, so a language switch
    // has to emit both signals.
    connect(LocalizationScope::instance(), &LocalizationScope::languageChanged, this, [this] {
        Q_EMIT textsChanged();
        Q_EMIT progressChanged();
    });
}

VersionCheckResultDialogController::~VersionCheckResultDialogController() {
    // Closing the dialog abandons a running download; the service reports it as cancelled.
    if (m_session)
        m_session->cancel();
}

QCoro::Task<> VersionCheckResultDialogController::show(UiShell& shell, AppVersionCheckResult result,
                                                       Installer installer) {
    // The controller keeps references to the shell's URL opener and message bars, so both must
    // outlive the dialog.
    auto* controller = new VersionCheckResultDialogController(std::move(result), std::move(installer),
                                                              shell.urlOpener(), shell.messageBars());
    DialogRequest request{QString(VersionCheckResultDialogController::view), controller, true};
    co_await shell.dialogs().present(std::move(request));
}

QString VersionCheckResultDialogController::title() const {
    return m_result.updateAvailable ? texts().local_update_available_title()
                                    : texts().local_version_check_up_to_date_title();
}

QString VersionCheckResultDialogController::body() const {
    if (!m_result.updateAvailable)
        return texts().local_version_check_up_to_date_body();
    return hasInstaller() ? texts().local_version_check_update_available_body()
                          : texts().local_version_check_update_download_only_body();
}

QString VersionCheckResultDialogController::installLabel() const {
    return hasInstaller() ? texts().local_update_install_button() : texts().local_update_available_download();
}

// Every state except failed counts as running, the final installing state included; a failed or
// cancelled run therefore lets the button start again.
bool VersionCheckResultDialogController::isInstalling() const {
    return m_last && m_last->state != AppUpdateState::failed;
}

double VersionCheckResultDialogController::progress() const {
    // -1 also covers the time before any start, when there is no progress to ask.
    if (!m_last)
        return -1;
    return m_last->progress().value_or(-1);
}

QString VersionCheckResultDialogController::progressLabel() const {
    if (!m_last)
        return {};
    switch (m_last->state) {
    case AppUpdateState::downloading:
        return texts().local_update_install_downloading();
    case AppUpdateState::verifying:
        return texts().local_update_install_verifying();
    case AppUpdateState::installing:
        return texts().local_update_install_starting();
    case AppUpdateState::failed:
        // A cancelled run arrives as a failed state too; only its label differs.
        return m_last->isCancelled() ? texts().local_update_install_cancelled()
                                     : texts().local_update_install_failed();
    }
    return {};
}

void VersionCheckResultDialogController::startUpdateInstall() {
    if (!m_result.asset) {
        openDownloadPage();
        return;
    }
    // A second click during a run is ignored; otherwise m_session would be replaced and the
    // destructor could no longer cancel the first run.
    if (isInstalling())
        return;
    std::shared_ptr<AppUpdateSession> session;
    try {
        session = m_installer(*m_result.asset);
    } catch (...) {
        // A throwing installer becomes a failed state, so the dialog shows the failure label and
        // the button can be used for another try.
        FkLogger::error(QStringLiteral("[VersionDialog] The update could not start"),
                        std::current_exception());
        m_last = AppUpdateProgress{AppUpdateState::failed, 0, 0, QStringLiteral("start failed")};
        Q_EMIT progressChanged();
        return;
    }
    // The session and the first state are set before listen(): the handler compares against
    // m_session, and an event must overwrite this starting state, not be overwritten by it.
    m_session = session;
    m_last = AppUpdateProgress{AppUpdateState::downloading, 0, 0, std::nullopt};
    Q_EMIT progressChanged();
    // Events of an earlier, failed run cannot reach the dialog: only the current session counts.
    std::weak_ptr<AppUpdateSession> current = session;
    session->listen(this, [this, current](const AppUpdateProgress& event) {
        // After run A fails and a retry starts run B, a late event from A locks to A or to null,
        // neither of which equals B, so it is dropped. The weak pointer also keeps the handler
        // from owning the session that holds it.
        if (current.lock() != m_session)
            return;
        m_last = event;
        Q_EMIT progressChanged();
    });
}

void VersionCheckResultDialogController::openDownloadPage() {
    bool opened = false;
    try {
        // The page address follows the language chosen in the app, not the system locale.
        const QUrl page(platformSetupAppUrl(QLocale(LocalizationScope::instance()->localeName())));
        opened = m_urlOpener.openUrl(page);
    } catch (...) {
        FkLogger::error(QStringLiteral("[VersionDialog] The download page could not be opened"),
                        std::current_exception());
    }
    // Reached both when the opener returns false and when something threw, so either failure shows
    // the same message and no exception leaves this method from the try block.
    if (!opened)
        m_messageBars.show(texts().local_update_available_open_failed());
}
