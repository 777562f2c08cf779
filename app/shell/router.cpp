/*
 * Keeps the current route and turns it into the URL of its QML view. Requests are checked against
 * the route table at once, but the change itself runs later through the scheduler and ends in
 * apply(), which emits the change signal; start() alone applies directly. A conditional
 * replacement waits while dialogs are open: one such request is held and tried again when the
 * dialog count reaches zero.
 */
#include "router.h"

#include "core/fk_logger.h"
#include "shell/after_frame_scheduler.h"
#include "shell/dialog_presenter.h"
#include "shell/ui_shell.h"

#include <QJSEngine>

namespace {
struct RouteRow {
    QString name;
    const char* view;
};
const QList<RouteRow>& routeTable() {
    static const QList<RouteRow> table = {
        {Router::startupRoute, "Startup/StartupScreen.qml"},
        {Router::signInRoute, "SignIn/AuthScreen.qml"},
        {Router::homeRoute, "MainWindow/HomeScreen.qml"},
        {Router::settingsRoute, "Settings/SettingsScreen.qml"},
    };
    return table;
}
// A request for a route outside the table is refused where it is made, never later.
bool isServed(const QString& route) {
    if (Router::viewFor(route))
        return true;
    FkLogger::warning(QStringLiteral("[ui] No route named ") + route);
    return false;
}
} // namespace

Router::Router(AfterFrameScheduler& scheduler, DialogPresenter& dialogs, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_dialogs(dialogs) {
    connect(&dialogs, &DialogPresenter::openCountChanged, this, &Router::onDialogsChanged);
}

Router* Router::create(QQmlEngine*, QJSEngine*) {
    Router* router = &UiShell::current().router();
    // Otherwise the QML engine could take ownership and delete a router that the shell still uses.
    QJSEngine::setObjectOwnership(router, QJSEngine::CppOwnership);
    return router;
}

const QStringList& Router::routeNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const RouteRow& row : routeTable())
            list.append(row.name);
        return list;
    }();
    return names;
}

// The home route, for example, gives qrc:/Zevurar/MainWindow/HomeScreen.qml.
std::optional<QUrl> Router::viewFor(const QString& route) {
    for (const RouteRow& row : routeTable()) {
        if (row.name == route)
            return QUrl(QStringLiteral("qrc:/Zevurar/") + QLatin1String(row.view));
    }
    return std::nullopt;
}

void Router::start(const QString& route) {
    if (viewFor(route))
        apply(route);
}

// Empty until a first route has been applied.
QUrl Router::currentView() const { return viewFor(m_current).value_or(QUrl()); }

bool Router::replace(const QString& route, QObject* screen, std::function<void()> afterwards) {
    if (!isServed(route))
        return false;
    m_scheduler.schedule(screen, [this, route, afterwards = std::move(afterwards)] {
        apply(route);
        // Runs even when the route was already current and apply() changed nothing.
        if (afterwards)
            afterwards();
    });
    return true;
}

// True means that the request was accepted, not that the screen will change: `from` is compared
// when the scheduled call runs.
bool Router::replaceWhenCurrent(const QString& from, const QString& route, QObject* screen) {
    if (!isServed(route))
        return false;
    Deferred request{from, route, QPointer<QObject>(screen)};
    m_scheduler.schedule(screen, [this, request] { tryReplaceWhenCurrent(request); });
    return true;
}

bool Router::clearTo(const QString& route) {
    if (!isServed(route))
        return false;
    m_scheduler.schedule(this, [this, route] {
        // Dropped before the dialogs close, since their closing can bring the count to zero and
        // make onDialogsChanged() schedule the held request after this one.
        m_deferred.reset();
        m_dialogs.dismissAll();
        apply(route);
    });
    return true;
}

void Router::tryReplaceWhenCurrent(const Deferred& request) {
    // Time has passed since the request: its screen may be destroyed, or another route may have
    // become current.
    if (!request.screen || m_current != request.from)
        return;
    if (m_dialogs.openCount() > 0) {
        // Replaces a request held earlier, so the latest wins.
        m_deferred = request;
        return;
    }
    m_deferred.reset();
    apply(request.route);
}

void Router::onDialogsChanged() {
    if (!m_deferred || m_dialogs.openCount() > 0)
        return;
    // Emptied before scheduling so that a further count change cannot schedule it twice. If a
    // dialog opens in the meantime, tryReplaceWhenCurrent() holds the request again.
    Deferred request = *std::exchange(m_deferred, std::nullopt);
    m_scheduler.schedule(request.screen, [this, request] { tryReplaceWhenCurrent(request); });
}

void Router::apply(const QString& route) {
    if (route == m_current)
        return;
    // Set before the signal, so a slot that calls currentView() gets the new view.
    m_current = route;
    Q_EMIT currentRouteChanged();
}
