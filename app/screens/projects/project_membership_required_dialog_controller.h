/*
 * Holds one text for a dialog in QML: the caller passes it finished to the constructor, as the
 * constant property has no signal to announce a later change.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The membership dialog's text, which names the project.
class ProjectMembershipRequiredDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the flow that asks")
    Q_PROPERTY(QString body MEMBER body CONSTANT FINAL)
public:
    static constexpr QLatin1StringView view{"Projects/ProjectMembershipRequiredDialog.qml"};
    explicit ProjectMembershipRequiredDialogController(QString body) : body(std::move(body)) {}
    QString body;
};
