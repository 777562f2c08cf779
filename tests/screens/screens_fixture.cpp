/*
 * Supplies the setup that screen tests share and the checks they make from the keyboard's side.
 * The fixture builds a session service over its own in-memory stores and hands it to the service
 * locator; the remote development services are registered on top of that session, so a fixture has
 * to exist first. The keyboard checks build on each other: the Tab walk yields the stops, the
 * accessibility tree yields the pressable items, and the fault report compares the two.
 */
#include "screens_fixture.h"

#include "core/service_locator.h"
#include "services/computer/developer_computer_service.h"
#include "services/desktop/workspace_context_service.h"
#include "services/remote/code_server_controller_service.h"
#include "services/remote/desktop_gateway_settings.h"
#include "services/remote/remote_dev_cli_service.h"
#include "services/remote/remote_development_config_service.h"
#include "services/remote/remote_development_tunnel_service.h"
#include "services/remote/workspace_agent_service.h"
#include "support/quiet_gateway_settings.h"
#include "support/workspace_fixture.h"
#include "system/clock.h"
#include "system/process_runner.h"

#include <QAccessible>
#include <QDir>
#include <QQuickWindow>
#include <QtTest>

using namespace std::chrono_literals;

// The remote development services the section reads, as start-up registers them, over the
// window's session and a `wk` that is nowhere on PATH.
void registerRemoteDevelopmentServices(ScreensFixture& f, const TempHome& home, Preferences& preferences) {
    // Registration order matters from here on: later services are constructed from references and
    // pointers that are fetched out of the locator, so what they take has to be registered before
    // them.
    di().registerSingleton(std::make_unique<WorkspaceContextService>(home.paths()));
    di().registerSingleton(std::make_unique<RemoteDevelopmentConfigService>(
        RemoteDevelopmentConfigService::Dependencies{&preferences, QStringLiteral("test-host"), {}},
        RemoteDevelopmentConfigService::Config{}));
    HostInfo host;
    host.localHostName = QStringLiteral("test-host");
    host.environment = home.environment();
    di().registerSingleton(std::make_unique<DeveloperComputerService>(DeveloperComputerService::Dependencies{
        f.session, &f.session->backend(), &f.http, &preferences, &f.credentials, host, {}}));
    RemoteDevCliService::Dependencies cli;
    cli.http = &f.http;
    cli.runner = ProcessRunner(home.environment());
    cli.paths = home.paths();
    di().registerSingleton(std::make_unique<RemoteDevCliService>(std::move(cli)));
    // Ownership has moved to the locator by now, so the reference is fetched back from there. The
    // controller, tunnel and agent services are all handed this one instance.
    RemoteDevCliService& cliService = di().get<RemoteDevCliService>();
    di().registerSingleton(std::make_unique<CodeServerControllerService>(
        cliService, di().get<RemoteDevelopmentConfigService>(), home.paths()));
    di().registerSingleton(std::make_unique<RemoteDevelopmentTunnelService>(cliService));
    WorkspaceAgentService::Dependencies agent;
    // These are plain pointers into the locator and the fixture; the agent service does not own
    // what they point to, so both have to stay alive while it works.
    agent.context = &di().get<WorkspaceContextService>();
    agent.network = &di().get<RemoteDevelopmentConfigService>();
    agent.cli = &cliService;
    agent.session = f.session;
    agent.backend = &f.session->backend();
    agent.computer = &di().get<DeveloperComputerService>();
    agent.http = &f.http;
    agent.paths = home.paths();
    agent.gatewaySettings = std::make_shared<QuietGatewaySettings>();
    di().registerSingleton(std::make_unique<WorkspaceAgentService>(std::move(agent)));
}

ScreensFixture::ScreensFixture(ScreenHarness::Options options, Backend backend)
    : options(options), harness(options) {
    // The fixture's members are already constructed when the body runs, so their addresses can be
    // passed on. The fixture must stay where it is afterwards, because the service is given these
    // addresses.
    AuthSessionService::Dependencies dependencies{&http,    &credentials,     &preferences,
                                                  &browser, &Clock::system(), {}};
    auto service = std::make_unique<AuthSessionService>(
        dependencies,
        AuthSessionService::Config{backend.base.toString(), backend.base.toString(), backend.clientId},
        AuthSessionService::Limits{.signInCallback = 20s,
                                   .backend = {.backendRequest = backend.requestLimit}});
    // Taken before the move, which leaves the unique_ptr empty. The locator owns the service and
    // the fixture only borrows it.
    session = service.get();
    di().registerSingleton<AuthSessionService>(std::move(service));
    // The client belongs to the session service, so the locator gets a function that returns a
    // reference to it and not a second owned object. The lambda copies the session pointer and
    // does not capture the fixture.
    di().registerLazyPart<PlatformBackendClient>(
        [session = session]() -> PlatformBackendClient& { return session->backend(); });
}

std::unique_ptr<DeveloperWorkspaceService> emptyPathWorkspaceService(const TempHome& home,
                                                                     Preferences& preferences) {
    const QString emptyPath = home.root() + QStringLiteral("/empty-path");
    // The directory has to exist but stays empty: a search along PATH then has a real place to
    // look in and finds nothing there.
    QDir().mkpath(emptyPath);
    HostInfo host;
    host.environment.insert(QStringLiteral("PATH"), emptyPath);
    host.environment.insert(QStringLiteral("HOME"), home.home());
    // The tool check's time is on screen ("Last checked: ..."): the fixture's manual clock keeps
    // the pictures of two runs alike.
    auto dependencies = workspaceTestDependencies(home.paths(), host);
    dependencies.preferences = &preferences;
    return std::make_unique<DeveloperWorkspaceService>(std::move(dependencies));
}

void announceAssistiveTechnology() { QAccessible::setActive(true); }

// Column names and types must match the QFETCH calls in `appearanceRowOptions`. A test may add
// rows of its own after these if it fills both columns in the same order.
void addAppearanceRows() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    QTest::newRow("light-1280") << false << 1280;
    QTest::newRow("dark-1280") << true << 1280;
    QTest::newRow("light-879") << false << 879;
    QTest::newRow("dark-879") << true << 879;
}

// QFETCH reads the current data row, so this can only be called from a test function whose rows
// have these columns. The row "dark-879" gives dark colours and a window of 879 by 800.
ScreenHarness::Options appearanceRowOptions() {
    QFETCH(bool, dark);
    QFETCH(int, width);
    ScreenHarness::Options options;
    options.dark = dark;
    options.size = QSize(width, 800);
    return options;
}

namespace {

// The parents are walked because a child keeps its own opacity of 1 inside a parent faded to 0.
// Clipping and scrolling are not considered: an item scrolled out of view still counts as on
// screen.
bool onScreen(const QQuickItem* item) {
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (!up->isVisible() || qFuzzyIsNull(up->opacity()))
            return false;
    }
    return item->width() > 0 && item->height() > 0;
}

QString nameOf(QQuickItem* item) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
    const QString name = iface ? iface->text(QAccessible::Name) : QString();
    // The three values go in with one `arg` call, so a "%2" inside an accessible name is not taken
    // for a placeholder.
    return QStringLiteral("'%1' (%2 %3)")
        .arg(name, QString::fromLatin1(item->metaObject()->className()), item->objectName());
}

} // namespace

QList<QQuickItem*> tabCycle(ScreenHarness& harness, const std::function<void(QQuickItem*)>& atEachStop,
                            int limit) {
    QList<QQuickItem*> stops;
    QQuickWindow* window = &harness.view();
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        harness.runFrame();
        QQuickItem* focused = window->activeFocusItem();
        // Any repeated stop ends the walk, not only a return to the first. If the focus goes A, B,
        // C, B, the result is A, B, C and the remaining keys are not pressed.
        if (!focused || (!stops.isEmpty() && focused == stops.first()) || stops.contains(focused))
            break;
        stops.append(focused);
        if (atEachStop)
            atEachStop(focused);
    }
    return stops;
}

// `iface` itself is not added, and a parent stands before its children in `all`. The depth limit
// bounds the recursion.
void collectAccessible(QAccessibleInterface* iface, QList<QAccessibleInterface*>& all, int depth) {
    if (!iface || depth > 80)
        return;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child)
            continue;
        all.append(child);
        collectAccessible(child, all, depth + 1);
    }
}

QList<QQuickItem*> pressableItems(QQuickItem* scope) {
    QList<QQuickItem*> found;
    if (!scope || !scope->window())
        return found;
    static const QList<QAccessible::Role> choosable{QAccessible::Button,      QAccessible::CheckBox,
                                                    QAccessible::RadioButton, QAccessible::MenuItem,
                                                    QAccessible::ListItem,    QAccessible::Link};
    QList<QAccessibleInterface*> all;
    // The walk starts at the window and filters by ancestry afterwards, so `scope` needs no
    // accessible interface of its own.
    collectAccessible(QAccessible::queryAccessibleInterface(scope->window()), all);
    for (QAccessibleInterface* iface : all) {
        // An interface may stand for something other than a Qt Quick item; the cast then gives
        // null and the condition below drops it.
        auto* item = qobject_cast<QQuickItem*>(iface->object());
        const bool pressable = choosable.contains(iface->role()) ||
                               (iface->actionInterface() && iface->actionInterface()->actionNames().contains(
                                                                QAccessibleActionInterface::pressAction()));
        if (item && pressable && !iface->state().disabled && (item == scope || scope->isAncestorOf(item)) &&
            onScreen(item))
            found.append(item);
    }
    return found;
}

bool showsFocusRing(const QQuickItem* item) {
    if (!item)
        return false;
    // The search follows QObject children to any depth, so the ring of a nested control also
    // counts for the item around it.
    const QList<QQuickItem*> below = item->findChildren<QQuickItem*>(QStringLiteral("focus_ring"));
    return std::any_of(below.begin(), below.end(), [](const QQuickItem* ring) { return onScreen(ring); });
}

// Rings are checked during the walk, while the stop holds the focus; the reached check needs the
// finished list. The walk has the default limit of 160 keys, so in a window with more stops the
// later ones would be reported as not reached.
QStringList keyboardFaults(ScreenHarness& harness, QQuickItem* scope) {
    QStringList faults;
    const QList<QQuickItem*> stops = tabCycle(harness, [&](QQuickItem* stop) {
        // A text field shows its focus by its caret.
        const bool textField = stop->inherits("QQuickTextInput") || stop->inherits("QQuickTextEdit");
        if ((stop == scope || scope->isAncestorOf(stop)) && !textField && !showsFocusRing(stop))
            faults << QStringLiteral("no focus ring on ") + nameOf(stop);
    });
    for (QQuickItem* item : pressableItems(scope)) {
        if (!stops.contains(item))
            faults << QStringLiteral("not reached by Tab: ") + nameOf(item);
    }
    return faults;
}
