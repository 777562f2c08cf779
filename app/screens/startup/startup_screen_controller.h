#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

class StartupScreenServices;
class UiShell;

// The start-up route's sequence, started after the screen's first frame: the app version check beside
// everything else; in workspace mode the backend URL and the bootstrap-token exchange; the session restore;
// on a first run the tool check, the command-line tool, the editors' trust settings and git; in workspace
// mode the workspace defaults, a first snapshot and the workspace agent, and an available update installed
// silently. Then the route is replaced by "/home" or "/"; in local mode an available update is offered in the
// version dialog, and a failure left by an earlier update is told for 10 s. The sequence runs once per
// screen, never shows an error itself, and stops quietly when the screen goes away.
class StartupScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Empty while the view shows the catalogue's "preparing" text.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed FINAL)

public:
    // QML's constructor is in screens/screen_registration.cpp.
    explicit StartupScreenController(QObject* parent = nullptr);
    StartupScreenController(std::shared_ptr<StartupScreenServices> services, UiShell& shell,
                            QObject* parent = nullptr);

    QString statusText() const { return m_statusText; }
    void setStatusText(const QString& text);

Q_SIGNALS:
    void changed();
    // The sequence has ended (for tests and the start-up trace).
    void finished();

private:
    QString m_statusText;
};
