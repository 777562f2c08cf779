#pragma once

#include "screens/dev_setup/tool_dialog_heading.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The versions a version manager has installed for a tool, as they were when the dialog opened.
class ToolVersionsDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dev setup section")
    Q_PROPERTY(QString name READ name CONSTANT FINAL)
    Q_PROPERTY(QString picture READ picture CONSTANT FINAL)
    Q_PROPERTY(QString icon READ icon CONSTANT FINAL)
    Q_PROPERTY(bool installed READ installed CONSTANT FINAL)
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString description READ description CONSTANT FINAL)
    Q_PROPERTY(QStringList versions READ versions CONSTANT FINAL)

public:
    static constexpr QLatin1StringView view{"screens/dev_setup/ToolVersionsDialog.qml"};

    ToolVersionsDialogController(ToolDialogHeading heading, QString title, QString description,
                                 QStringList versions, QObject* parent = nullptr)
        : QObject(parent), m_heading(std::move(heading)), m_title(std::move(title)),
          m_description(std::move(description)), m_versions(std::move(versions)) {}

    QString name() const { return m_heading.name; }
    QString picture() const { return m_heading.picture; }
    QString icon() const { return m_heading.icon; }
    bool installed() const { return m_heading.installed; }
    QString title() const { return m_title; }
    QString description() const { return m_description; }
    QStringList versions() const { return m_versions; }

private:
    ToolDialogHeading m_heading;
    QString m_title;
    QString m_description;
    QStringList m_versions;
};
