#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Why a tool is not offered on this computer.
class PlatformUnavailableToolDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dev setup section")
    Q_PROPERTY(QString message READ message CONSTANT FINAL)

public:
    static constexpr QLatin1StringView view{"DevSetup/PlatformUnavailableToolDialog.qml"};

    explicit PlatformUnavailableToolDialogController(QString message, QObject* parent = nullptr)
        : QObject(parent), m_message(std::move(message)) {}

    QString message() const { return m_message; }

private:
    QString m_message;
};
