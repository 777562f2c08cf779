#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One choice of a settings row's menu button, declared where the button is used: typed, so the
// menu's bindings compile.
class SettingsMenuEntry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // What the button's `chosen` signal carries.
    Q_PROPERTY(QString key MEMBER m_key NOTIFY changed FINAL)
    Q_PROPERTY(QString label MEMBER m_label NOTIFY changed FINAL)
    // Names the menu item for automation; empty for none.
    Q_PROPERTY(QString identifier MEMBER m_identifier NOTIFY changed FINAL)

public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();

private:
    QString m_key;
    QString m_label;
    QString m_identifier;
};
