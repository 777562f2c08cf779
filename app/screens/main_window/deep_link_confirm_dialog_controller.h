#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>

// What the confirmation before a link's action shows. A later link may take over the open
// dialog: its texts change, and its confirm button rests for a moment so that a click meant for
// the earlier text does not agree to the new one.
class DeepLinkConfirmDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the link handling")
    Q_PROPERTY(QString title MEMBER title NOTIFY changed FINAL)
    Q_PROPERTY(QString body MEMBER body NOTIFY changed FINAL)
    Q_PROPERTY(QString confirmLabel MEMBER confirmLabel NOTIFY changed FINAL)
    Q_PROPERTY(bool confirmReady READ confirmReady NOTIFY changed FINAL)
public:
    static constexpr QLatin1StringView view{"MainWindow/DeepLinkConfirmDialog.qml"};
    DeepLinkConfirmDialogController(QString title, QString body, QString confirmLabel)
        : title(std::move(title)), body(std::move(body)), confirmLabel(std::move(confirmLabel)) {}
    QString title;
    QString body;
    QString confirmLabel;

    bool confirmReady() const { return m_confirmReady; }
    // Shows a later link's question; the confirm button is ready again after `rest`.
    void replace(QString nextTitle, QString nextBody, QString nextConfirmLabel,
                 std::chrono::milliseconds rest);

Q_SIGNALS:
    void changed();

private:
    bool m_confirmReady = true;
    int m_replacements = 0;
};
