#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The loading dialog of an on/off operation. The operation closes it through closeRequested;
// a close by the user cancels the operation.
class RemoteDevelopmentLoadingDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the on/off operation")
    Q_PROPERTY(QString title MEMBER title CONSTANT FINAL)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT FINAL)
public:
    static constexpr QLatin1StringView view{"Remote/RemoteDevelopmentLoadingDialog.qml"};
    RemoteDevelopmentLoadingDialogController(QString title, QString subtitle)
        : title(std::move(title)), subtitle(std::move(subtitle)) {}
    QString title;
    QString subtitle;
Q_SIGNALS:
    void closeRequested();
};
