#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// What the confirmation before a web page opens in the browser shows.
class BrowserPageConfirmDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the flow that asks")
    Q_PROPERTY(QString title MEMBER title CONSTANT FINAL)
    Q_PROPERTY(QString body MEMBER body CONSTANT FINAL)
public:
    static constexpr QLatin1StringView view{"shell/BrowserPageConfirmDialog.qml"};
    BrowserPageConfirmDialogController(QString title, QString body)
        : title(std::move(title)), body(std::move(body)) {}
    QString title;
    QString body;
};
