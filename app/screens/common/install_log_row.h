#pragma once

#include <QMetaType>
#include <QString>

// One entry of an operation's log as its view shows it.
struct InstallLogRow {
    Q_GADGET
    // The install state's name: "running", "success", "failure" or "cancelled".
    Q_PROPERTY(QString stateName MEMBER stateName)
    Q_PROPERTY(QString message MEMBER message)

public:
    QString stateName;
    QString message;

    bool operator==(const InstallLogRow&) const = default;
};
