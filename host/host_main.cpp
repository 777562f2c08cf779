#include "host_main.h"

#include "accessibility_channel.h"
#include "app_main.h"
#include "host_platform_services.h"
#include "host_window.h"
#include "launch_background.h"
#include "single_instance_launch.h"
#include "termination_signals.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {
// Qt Quick looks up an item's Accessible attached object through a resolver it caches on first
// use, and resolves it only once the QtQuick module is loaded. The window is on the
// accessibility bus as soon as the event loop runs, well before start-up loads the root view;
// a screen reader asking about it then would leave every item without the role and name its
// QML gives it, for the whole run. So the module is loaded before anyone can ask.
void loadQuickModule(QQmlEngine* engine) {
    QQmlComponent module(engine);
    module.setData(QByteArrayLiteral("import QtQuick\nItem {}\n"), QUrl());
    if (!module.isReady())
        qWarning("The QtQuick module did not load: %s", qPrintable(module.errorString()));
}
} // namespace

int runHost(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Wendmark"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("wendmark.com"));
    QGuiApplication::setApplicationName(QStringLiteral("wendmark-zevurar"));
    // No display name: window managers would show it after the root view's title.
    QGuiApplication::setApplicationVersion(QStringLiteral(ZEVURAR_HOST_VERSION));
    // Closing the main window ends the application.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // The fonts and image formats load on other threads while the window and the launch are made.
    zevurar_app_prepare();

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application,
                     &QCoreApplication::quit);

    const QStringList arguments = application.arguments().mid(1);
    HostPlatformServices platform(
        arguments, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
        QStringLiteral(ZEVURAR_HOST_VERSION), QStringLiteral(ZEVURAR_HOST_BUILD_NUMBER));

    QQuickView view;
    loadQuickModule(view.engine());
    view.setTitle(QStringLiteral("Ostrova"));
    view.setMinimumSize(QSize(720, 520));
    // A window larger than a small screen would open with its edges out of reach.
    const QScreen* screen = view.screen();
    view.resize(initialWindowSize(QSize(1180, 780), view.minimumSize(),
                                  screen ? screen->availableGeometry() : QRect()));
    // Painted before the first frame, so the window never flashes the wrong appearance.
    view.setColor(launchBackgroundColor(QGuiApplication::palette()));
    setHostMainWindow(&view);

    platform.registerGeneratedPlugins();
    // Test tools reach it only once a window is up; the first frame does without it.
    std::unique_ptr<AccessibilityChannel> accessibility;

    // A later launch hands its link over and the running window comes forward.
    QObject::connect(platform.deepLinkReceiver(), &SingleInstanceDeepLinkReceiver::activationRequested, &view,
                     [&view] {
                         view.show();
                         view.raise();
                         view.requestActivate();
                     });
    // The launch lives as long as the program; it ends once it has handed over or started the app.
    QCoro::Task<> launch;
    QTimer::singleShot(0, &application, [&] {
        launch = launchAsSingleInstance(
            platform.deepLinkReceiver(), &view,
            [&] {
                view.show();
                if (zevurar_app_main(&view, &arguments) != 0)
                    QCoreApplication::exit(1);
            },
            [&] {
                accessibility = std::make_unique<AccessibilityChannel>(
                    [&view] { return view.status() == QQuickView::Ready; });
                accessibility->setObjectName(QString(AccessibilityChannel::kName));
            });
    });
    const int code = application.exec();
    setHostMainWindow(nullptr);
    // Services go while the application object still exists, not at static destruction.
    zevurar_app_shutdown();
    return code;
}
