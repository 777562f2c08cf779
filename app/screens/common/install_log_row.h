#pragma once

#include "screens/common/install_states.h"

#include <QMetaType>
#include <QString>

// One entry of an operation's log as its view shows it.
struct InstallLogRow {
    Q_GADGET
    Q_PROPERTY(InstallState::State installState MEMBER installState FINAL)
    Q_PROPERTY(QString message MEMBER message FINAL)

public:
    InstallState::State installState = InstallState::State::Running;
    QString message;

    bool operator==(const InstallLogRow&) const = default;
};
