#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Why a tool is not offered on this computer; the tool's name says which one the dialog is about.
class PlatformUnavailableToolDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dev setup section")
    Q_PROPERTY(QString toolName READ toolName CONSTANT FINAL)
    Q_PROPERTY(QString message READ message CONSTANT FINAL)

public:
    static constexpr QLatin1StringView view{"DevSetup/PlatformUnavailableToolDialog.qml"};

    PlatformUnavailableToolDialogController(QString toolName, QString message, QObject* parent = nullptr)
        : QObject(parent), m_toolName(std::move(toolName)), m_message(std::move(message)) {}

    QString toolName() const { return m_toolName; }
    QString message() const { return m_message; }

private:
    QString m_toolName;
    QString m_message;
};
