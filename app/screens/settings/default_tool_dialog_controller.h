#pragma once

#include "shell/row_list_model.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One installed tool the default tool dialog offers; no picture: empty `iconSource`.
struct DefaultToolOptionRow {
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label FINAL)
    Q_PROPERTY(QString executable MEMBER executable FINAL)
    Q_PROPERTY(QString iconSource MEMBER iconSource FINAL)

public:
    QString label;
    QString executable;
    QString iconSource;

    bool operator==(const DefaultToolOptionRow&) const = default;
};

// What the default tool dialog shows and keeps: the installed tools and the choice, which
// starts at the current default.
class DefaultToolDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings pane")
    // The installed tools, in order.
    Q_PROPERTY(RowListModel* options READ options CONSTANT FINAL)
    Q_PROPERTY(QString choice MEMBER choice NOTIFY choiceChanged FINAL)
public:
    static constexpr QLatin1StringView view{"Settings/DefaultToolDialog.qml"};
    DefaultToolDialogController(QList<DefaultToolOptionRow> options, QString choice)
        : choice(std::move(choice)), m_options(this) {
        m_options.setRows(std::move(options));
    }
    QString choice;

    RowListModel* options() { return &m_options; }

Q_SIGNALS:
    void choiceChanged();

private:
    GadgetListModel<DefaultToolOptionRow> m_options;
};
