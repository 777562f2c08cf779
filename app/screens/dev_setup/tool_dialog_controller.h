#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the header of a tool's dialog shows: the tool's picture (or its icon, tinted by whether it
// is installed) and its name.
struct ToolDialogHeading {
    QString name;
    QString picture;
    QString icon;
    bool installed = false;
};

// The part every dialog about one tool shares: its heading, fixed when the dialog opens.
class ToolDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the base of the tool dialogs' controllers")
    Q_PROPERTY(QString name READ name CONSTANT FINAL)
    Q_PROPERTY(QString picture READ picture CONSTANT FINAL)
    Q_PROPERTY(QString icon READ icon CONSTANT FINAL)
    Q_PROPERTY(bool installed READ installed CONSTANT FINAL)

public:
    explicit ToolDialogController(ToolDialogHeading heading, QObject* parent = nullptr)
        : QObject(parent), m_heading(std::move(heading)) {}

    QString name() const { return m_heading.name; }
    QString picture() const { return m_heading.picture; }
    QString icon() const { return m_heading.icon; }
    bool installed() const { return m_heading.installed; }

private:
    ToolDialogHeading m_heading;
};
