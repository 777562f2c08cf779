#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the missing-tools dialog shows: one row per tool (and one for a missing launch tool),
// the text that names the project when it is for a clone, and its two answers' labels. It
// answers "openDevSetup", "proceedAnyway" or, from its close button, "dismissed".
class MissingDevToolsDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the flow that asks")
    Q_PROPERTY(QString body MEMBER body CONSTANT)
    // {title, text} per row.
    Q_PROPERTY(QVariantList rows MEMBER rows CONSTANT)
    // Empty when proceeding anyway is not offered.
    Q_PROPERTY(QString proceedLabel MEMBER proceedLabel CONSTANT)
    Q_PROPERTY(QString installLabel MEMBER installLabel CONSTANT)
public:
    static constexpr QLatin1StringView view{"screens/projects/MissingDevToolsDialog.qml"};
    using QObject::QObject;
    QString body;
    QVariantList rows;
    QString proceedLabel;
    QString installLabel;
};
