#include "app_main.h"

#include "core/fk_logger.h"
#include "core/gui_thread_probe.h"
#include "core/sentry_bootstrap.h"
#include "core/sentry_event.h"
#include "core/startup_trace.h"
#include "generated/localizations/localization_scope.h"
#include "register_singletons.h"
#include "services/desktop/workspace_context_service.h"
#include "shell/guarded_task.h"
#include "shell/qml_folder_picker.h"
#include "shell/ui_shell.h"
#include "startup_after_first_frame.h"
#include "startup_steps.h"
#include "system/url_opener.h"
#include "theme/theme.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <future>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {
const QUrl kRootView(QStringLiteral("qrc:/Zevurar/Main.qml"));

class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The brand image of the start route asks for the list of image formats, which loads every
// image format plugin; a worker thread does that while the start-up steps run (the plugin
// loader is thread-safe and hands its plugins to the GUI thread). The shutdown waits for it.
std::future<void>& imageFormatLoading() {
    static std::future<void> loading;
    return loading;
}

void startLoadingImageFormats() {
    if (!imageFormatLoading().valid())
        imageFormatLoading() = std::async(std::launch::async, [] { QImageReader::supportedImageFormats(); });
}

// Compilations of the root view and the start route that run on the QML loader thread while
// the start-up steps run, so that loading the root view later only has to build its items.
QList<QPointer<QQmlComponent>>& rootViewCompilations() {
    static QList<QPointer<QQmlComponent>> compilations;
    return compilations;
}

// What the screens' QML needs of the engine, set before anything is compiled: early for the
// compilations below, again (harmlessly) before the root view for a start-up that skipped them.
void prepareEngine(QQmlEngine* engine) {
    // The module's QML files are found through its qmldir in the library's resources.
    engine->addImportPath(QStringLiteral("qrc:/"));
    // Before anything can import the controls: their style is chosen once, at the first import.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
}

void startCompilingRootView(QQuickView* view) {
    QQmlEngine* engine = view->engine();
    prepareEngine(engine);
    for (const QUrl& url : {kRootView, Router::viewFor(Router::startupRoute).value_or(QUrl())}) {
        if (!url.isEmpty())
            rootViewCompilations().append(new QQmlComponent(engine, url, QQmlComponent::Asynchronous, view));
    }
}

std::atomic<bool>& rootViewLoaded() {
    static std::atomic<bool> loaded{false};
    return loaded;
}

// Start-up measurements (bench/startup) read the line "first-frame" once the start route's
// first frame is on screen. Frames before it show only the launch background. Connected before
// the UI shell, so that the line is posted ahead of the callbacks that wait for that frame:
// they run after it and are no part of it.
void reportFirstFrameWhenAsked(QQuickView* view) {
    if (!qEnvironmentVariableIsSet("ZEVURAR_REPORT_FIRST_FRAME"))
        return;
    // Direct: a frame is told apart from the ones before it when it is swapped (on the render
    // thread, with a threaded render loop); the line itself is written from the event loop.
    QObject::connect(
        view, &QQuickWindow::frameSwapped, view,
        [view] {
            static std::atomic<bool> reported{false};
            if (!rootViewLoaded().load() || reported.exchange(true))
                return;
            QMetaObject::invokeMethod(
                view,
                [] {
                    std::fputs("first-frame\n", stdout);
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

// The screens' ground: fonts, the Basic style they dress, and the UI shell (router, dialogs,
// message bar, after-frame scheduler) of this window, starting at "/startup".
void prepareRootView(QQuickView* view, const StartupContext& context, ServiceLocator& locator) {
    Theme::loadFonts();
    // The new default font reaches the window as a posted event; delivered now, it finds no
    // items yet, where later it would lay out every text of the start route a second time.
    QCoreApplication::sendPostedEvents(view, QEvent::ApplicationFontChange);
    prepareEngine(view->engine());
    // The settings' workspace root picker: Qt's folder dialog over this window.
    if (!locator.isRegistered<FolderPicker>())
        locator.registerSingleton<FolderPicker>(
            std::make_unique<QmlFolderPicker>(view->engine(), view, context.paths));
    reportFirstFrameWhenAsked(view);
    if (!locator.isRegistered<UiShell>()) {
        static DesktopUrlOpener desktopOpener;
        UrlOpener& opener = context.platform.urlOpener ? *context.platform.urlOpener : desktopOpener;
        locator.registerSingleton<UiShell>(UiShell::forWindow(view, opener, locator));
    }
    locator.get<UiShell>().router().start(Router::startupRoute);
    // A launch that refused its link has nowhere else to say so that its user looks: a later
    // one tells this window, and this one, started with such a link, tells its own.
    if (DeepLinkReceiver* deepLinks = context.platform.deepLinks) {
        const auto tellRefusal = [&locator] {
            if (locator.isRegistered<UiShell>())
                locator.get<UiShell>().messageBars().show(
                    LocalizationScope::instance()->catalogue().local_deep_link_refused_too_long());
        };
        QObject::connect(deepLinks, &DeepLinkReceiver::laterLinkRefused, view, tellRefusal);
        if (deepLinks->initialLinkRefused())
            tellRefusal();
    }
}

// The window whose root view start-up loaded, for the shutdown.
QPointer<QQuickView>& rootView() {
    static QPointer<QQuickView> view;
    return view;
}

void runRootView(QQuickView* view) {
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    rootView() = view;
    view->setSource(kRootView);
    // The loaded root view holds what the compilations made.
    for (const QPointer<QQmlComponent>& compilation : std::exchange(rootViewCompilations(), {}))
        delete compilation.data();
    if (view->status() != QQuickView::Ready) {
        QStringList errors;
        for (const QQmlError& error : view->errors())
            errors.append(error.toString());
        throw StartupError("the root view did not load: " + errors.join(QStringLiteral("; ")).toStdString());
    }
    rootViewLoaded().store(true);
    view->show();
}

QString reasonOf(std::exception_ptr error) {
    const ErrorDescription description = ErrorDescription::of(error);
    return description.value.isEmpty() ? description.type : description.value;
}
} // namespace

QString startupFailureLine(const QString& reason) {
    return QStringLiteral("wendmark-zevurar: start-up failed: ") +
           QString(reason).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QCoro::Task<StartupResult> runZevurarApp(QQuickView* view, std::shared_ptr<const StartupContext> context,
                                         ServiceLocator& locator) {
    QPointer<QQuickView> window(view);
    std::exception_ptr failure;
    try {
        // The services write their defaults into held preferences, written once after the first frame.
        context = holdStartupWrites(std::move(context), locator);
        co_await StartupTrace::measure([&] {
            return StartupTrace::measure([&] {
                return SentryBootstrap::run([&]() -> QCoro::Task<> {
                    StartupTrace::started();
                    // The accessibility tree stays on for the whole run: end-to-end tools read it.
                    QAccessible::setActive(true);
                    StartupTrace::completed();
                    if (StartupTrace::isEnabled())
                        StartupTrace::event();

                    co_await StartupTrace::measure([&] { return registerSingletons(context, locator); });

                    const WorkspaceContext runtime = co_await StartupTrace::measure(
                        [&] { return locator.get<WorkspaceContextService>().load(); });
                    // Workspace mode's bootstrap reads the credential store, which loads its
                    // libraries on this thread: it follows the first frame, ahead of the start-up
                    // screen's sequence.
                    if (!runtime.isWorkspace())
                        co_await StartupTrace::measure(
                            [&] { return initializeTrayIconSafely(context, locator); });

                    co_await StartupTrace::measure(
                        [&] { return setupNativePlatformNotificationsStep(context, locator); });

                    StartupTrace::started();
                    if (!window)
                        throw StartupError("the main window is gone");
                    prepareRootView(window, *context, locator);
                    locator.get<UiShell>().scheduler().schedule(
                        &locator.get<StartupAfterFirstFrame>(), [context, &locator] {
                            startGuarded(
                                &locator.get<StartupAfterFirstFrame>(),
                                QStringLiteral("[main] Start-up steps after the first frame"),
                                [context, &locator] { return runStartupAfterFirstFrame(context, locator); });
                        });
                    runRootView(window);
                    StartupTrace::completed();
                });
            });
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return StartupResult{};
    // What start-up held back is written even so.
    if (locator.isRegistered<StartupAfterFirstFrame>())
        locator.get<StartupAfterFirstFrame>().finish();
    try {
        FkLogger::error(QStringLiteral("[main] Start-up failed"), failure, currentStackTrace());
        // The report of why the app could not start is worth a short wait before exiting.
        co_await SentryBootstrap::flush(2s);
    } catch (...) {
    }
    co_return StartupResult{1, reasonOf(failure)};
}

QCoro::Task<> runAndExitOnFailure(QPointer<QQuickView> window, std::shared_ptr<const StartupContext> context,
                                  ServiceLocator& locator, std::FILE* errorStream) {
    StartupResult result{1, QStringLiteral("unexpected error")};
    try {
        result = co_await runZevurarApp(window, context, locator);
    } catch (...) {
    }
    if (result.exitCode == 0)
        co_return;
    const QString line = startupFailureLine(result.failure);
    std::fprintf(errorStream, "%s\n", line.toLocal8Bit().constData());
    std::fflush(errorStream);
    if (context && context->exitProcess)
        context->exitProcess(result.exitCode);
    else
        QCoreApplication::exit(result.exitCode);
}

extern "C" void zevurar_app_prepare() {
    Theme::startLoadingFonts();
    startLoadingImageFormats();
}

extern "C" int zevurar_app_main(QQuickView* view, const QStringList* arguments) {
    StartupContext process = StartupContext::fromProcess(arguments ? *arguments : QStringList());
    // A benchmark's driver stands in for the browser of a headless run.
    if (UrlOpener* driver = GuiThreadProbe::urlOpenerIfAsked())
        process.platform.urlOpener = driver;
    auto context = std::make_shared<const StartupContext>(std::move(process));
    QPointer<QQuickView> window(view);
    // Benchmarks watch the GUI thread from the very start (ZEVURAR_GUI_PROBE).
    GuiThreadProbe::startIfAsked(view);
    // What the start route's first frame needs and other threads can prepare meanwhile, for a
    // host that has not started it already.
    zevurar_app_prepare();
    if (view)
        startCompilingRootView(view);
    // Start-up runs from the event loop, so that its end (or its failure's exit code) always
    // reaches a running loop.
    QTimer::singleShot(0, qApp, [window, context] {
        startGuarded(qApp, QStringLiteral("[main] Start-up"),
                     [window, context] { return runAndExitOnFailure(window, context, di(), stderr); });
    });
    return 0;
}

extern "C" void zevurar_app_shutdown() {
    try {
        // The views go before the services they show: the UI shell is one of them.
        if (QPointer<QQuickView>& view = rootView())
            view->setSource(QUrl());
        di().reset();
        // The loading threads use the application object, which goes after this: a run that
        // ended before its root view (a link handed over to the running instance) waits for them.
        Theme::finishLoadingFonts();
        if (imageFormatLoading().valid())
            imageFormatLoading().wait();
    } catch (...) {
    }
}
