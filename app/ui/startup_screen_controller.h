#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The start-up route's sequence as far as the services of today reach: the app version check
// runs beside the session restore; then the route is replaced by "/home" or "/" by the
// session's state, an available update is offered in the version dialog (local mode), and a
// failure left by an earlier update is told for 10 s. The sequence runs once per screen and
// stops quietly when the screen goes away.
class StartupScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Empty while the view shows the catalogue's "preparing" text.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)

public:
    explicit StartupScreenController(QObject* parent = nullptr);

    QString statusText() const { return m_statusText; }

Q_SIGNALS:
    void changed();
    // The sequence has ended (for tests and the start-up trace).
    void finished();

private:
    QString m_statusText;
};
