/*
 * Swaps the open confirmation's texts and keeps confirmReady false until the latest swap's rest
 * has run out.
 */
#include "screens/main_window/deep_link_confirm_dialog_controller.h"

#include <QTimer>

void DeepLinkConfirmDialogController::replace(QString nextTitle, QString nextBody, QString nextConfirmLabel,
                                              std::chrono::milliseconds rest) {
    title = std::move(nextTitle);
    body = std::move(nextBody);
    confirmLabel = std::move(nextConfirmLabel);
    m_confirmReady = false;
    const int replacement = ++m_replacements;
    Q_EMIT changed();
    QTimer::singleShot(rest, this, [this, replacement] {
        // After two quick replacements the first timer holds 1 against 2, so it leaves the button
        // resting.
        if (replacement != m_replacements)
            return;
        m_confirmReady = true;
        Q_EMIT changed();
    });
}
