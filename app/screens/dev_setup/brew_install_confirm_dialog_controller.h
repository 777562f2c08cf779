#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The consent before Homebrew is installed, showing the command a manual install would run.
class BrewInstallConfirmDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dev setup section")
    Q_PROPERTY(QString command READ command CONSTANT FINAL)

public:
    static constexpr QLatin1StringView view{"DevSetup/BrewInstallConfirmDialog.qml"};
    // The view's answers: the app's checked installer, by hand in a terminal, or not at all.
    enum class Answer { Proceed, Manual, Cancelled };
    Q_ENUM(Answer)

    explicit BrewInstallConfirmDialogController(QString command, QObject* parent = nullptr)
        : QObject(parent), m_command(std::move(command)) {}

    QString command() const { return m_command; }

private:
    QString m_command;
};
