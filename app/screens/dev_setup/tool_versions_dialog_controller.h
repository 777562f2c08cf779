/*
 * Adds a title, a description and a list of versions to the shared tool heading, for a QML view to
 * read. The caller passes everything to the constructor and nothing here changes it afterwards, so
 * the properties need no change signal.
 */
#pragma once

#include "screens/dev_setup/tool_dialog_controller.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The versions a version manager has installed for a tool, as they were when the dialog opened.
class ToolVersionsDialogController : public ToolDialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dev setup section")
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString description READ description CONSTANT FINAL)
    Q_PROPERTY(QStringList versions READ versions CONSTANT FINAL)

public:
    static constexpr QLatin1StringView view{"DevSetup/ToolVersionsDialog.qml"};

    ToolVersionsDialogController(ToolDialogHeading heading, QString title, QString description,
                                 QStringList versions, QObject* parent = nullptr)
        : ToolDialogController(std::move(heading), parent), m_title(std::move(title)),
          m_description(std::move(description)), m_versions(std::move(versions)) {}

    QString title() const { return m_title; }
    QString description() const { return m_description; }
    // Returns a QStringList by value, which is cheap because Qt shares the data until one copy is
    // changed. The order is the caller's.
    QStringList versions() const { return m_versions; }

private:
    QString m_title;
    QString m_description;
    QStringList m_versions;
};
