/*
 * Holds the finished title and body of a yes-or-no question for a QML view to read. Both texts are
 * set in the constructor and have no setter, which is what lets the properties be CONSTANT. The
 * answer does not pass through this class.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// "Uninstall <tool>?": the view answers true only for its uninstall button.
class ToolUninstallConfirmDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dev setup section")
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString body READ body CONSTANT FINAL)

public:
    static constexpr QLatin1StringView view{"DevSetup/ToolUninstallConfirmDialog.qml"};

    ToolUninstallConfirmDialogController(QString title, QString body, QObject* parent = nullptr)
        : QObject(parent), m_title(std::move(title)), m_body(std::move(body)) {}

    QString title() const { return m_title; }
    QString body() const { return m_body; }

private:
    QString m_title;
    QString m_body;
};
