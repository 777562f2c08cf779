#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class AfterFrameScheduler;
class DialogPresenter;
class QJSEngine;
class QQmlEngine;

// The route table and the current route of the root view. Exactly four routes exist, matched
// exactly (no case folding, no trailing slash). A route changes only from an after-next-frame
// callback: replace() and clearTo() ask for the change and it happens after the next frame,
// never while views are being built.
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY currentRouteChanged FINAL)
    Q_PROPERTY(QUrl currentView READ currentView NOTIFY currentRouteChanged FINAL)

public:
    static inline const QString startupRoute = QStringLiteral("/startup");
    static inline const QString signInRoute = QStringLiteral("/");
    static inline const QString homeRoute = QStringLiteral("/home");
    static inline const QString settingsRoute = QStringLiteral("/settings");

    Router(AfterFrameScheduler& scheduler, DialogPresenter& dialogs, QObject* parent = nullptr);

    static Router* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // The four route names in table order.
    static const QStringList& routeNames();
    // The screen's view (a QML file of the module) for a route of the table; none otherwise.
    static std::optional<QUrl> viewFor(const QString& route);

    // The first route, shown at once (the root view has not been built yet).
    void start(const QString& route = startupRoute);

    QString currentRoute() const { return m_current; }
    QUrl currentView() const;

    // After the next frame, while `screen` still exists, `route` replaces the current route.
    // False (and nothing scheduled) for a route outside the table.
    Q_INVOKABLE bool replace(const QString& route, QObject* screen) { return replace(route, screen, {}); }
    // ...and runs `afterwards` right after the change, in the same callback (the start-up screen
    // asks for its dialog there, over the new route).
    bool replace(const QString& route, QObject* screen, std::function<void()> afterwards);
    // As replace(), but only while `from` is still the current route. When a dialog covers it at
    // that moment, the replacement is tried again after the last dialog has closed, so that a
    // sign-in that succeeds under a dialog still leaves the sign-in screen.
    Q_INVOKABLE bool replaceWhenCurrent(const QString& from, const QString& route, QObject* screen);
    // After the next frame every dialog closes and `route` becomes the only route.
    Q_INVOKABLE bool clearTo(const QString& route);

Q_SIGNALS:
    void currentRouteChanged();

private:
    struct Deferred {
        QString from;
        QString route;
        QPointer<QObject> screen;
    };
    void apply(const QString& route);
    void tryReplaceWhenCurrent(const Deferred& request);
    void onDialogsChanged();

    AfterFrameScheduler& m_scheduler;
    DialogPresenter& m_dialogs;
    QString m_current;
    std::optional<Deferred> m_deferred;
};
