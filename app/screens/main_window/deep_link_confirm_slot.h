#pragma once

#include "screens/main_window/deep_link_confirm_dialog_controller.h"

#include <QObject>
#include <QPointer>

// The one open link confirmation: which link's question it asks now and, once closed, the answer.
class DeepLinkConfirmSlot : public QObject {
    Q_OBJECT
public:
    QPointer<DeepLinkConfirmDialogController> dialog;
    quint64 asker = 0;
    bool closed = false;
    bool agreed = false;
Q_SIGNALS:
    void changed();
};
