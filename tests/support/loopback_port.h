#pragma once

#include "support/run_dependent_texts.h"

#include <QHostAddress>
#include <QTcpServer>

// A loopback port that nothing listens on: taken from the system, then given back.
inline quint16 unusedLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    runDependentTexts().append(QString::number(port));
    return port;
}
