#pragma once

#include <QObject>
#include <QString>

// The sign-in's outcome for the browser waiting on the callback. Shared between the listener
// and the answer in progress, so a listener gone before the answer is out cannot strand it.
class OidcCallbackVerdict : public QObject {
    Q_OBJECT
public:
    bool given = false;
    bool signedIn = false;
    QString reason;
    // Callback requests whose page is not yet handed to their socket.
    int answering = 0;
Q_SIGNALS:
    void settled();
};
