#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the default tool dialog shows and keeps: the installed tools and the choice, which
// starts at the current default.
class DefaultToolDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings pane")
    // label, executable, iconSource of each installed tool, in order.
    Q_PROPERTY(QVariantList options MEMBER options CONSTANT)
    Q_PROPERTY(QString choice MEMBER choice NOTIFY choiceChanged)
public:
    static constexpr QLatin1StringView view{"screens/settings/DefaultToolDialog.qml"};
    DefaultToolDialogController(QVariantList options, QString choice)
        : options(std::move(options)), choice(std::move(choice)) {}
    QVariantList options;
    QString choice;
Q_SIGNALS:
    void choiceChanged();
};
