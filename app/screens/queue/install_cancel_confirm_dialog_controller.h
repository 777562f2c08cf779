/*
 * Carries the title and the QML address of a confirmation dialog.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The question before a long operation is cancelled.
class InstallCancelConfirmDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the flow that asks")
    Q_PROPERTY(QString title MEMBER title CONSTANT)
public:
    static constexpr QLatin1StringView view{"screens/queue/InstallCancelConfirmDialog.qml"};
    explicit InstallCancelConfirmDialogController(QString title) : title(std::move(title)) {}
    // Exposed as CONSTANT, so QML bindings would not notice a change after construction.
    QString title;
};
