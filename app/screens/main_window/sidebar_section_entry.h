#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One of the sidebar's section buttons, declared by the sidebar: typed, so its bindings compile.
class SidebarSectionEntry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString icon MEMBER m_icon NOTIFY changed FINAL)
    Q_PROPERTY(QString label MEMBER m_label NOTIFY changed FINAL)
    Q_PROPERTY(QString identifier MEMBER m_identifier NOTIFY changed FINAL)
    // A MainScaffoldController.Section.
    Q_PROPERTY(int section MEMBER m_section NOTIFY changed FINAL)

public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();

private:
    QString m_icon;
    QString m_label;
    QString m_identifier;
    int m_section = 0;
};
