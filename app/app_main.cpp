#include "app_main.h"

#include "core/fk_logger.h"
#include "core/sentry_bootstrap.h"
#include "core/sentry_event.h"
#include "core/startup_trace.h"
#include "register_singletons.h"
#include "services/desktop/workspace_context_service.h"
#include "startup_steps.h"
#include "system/url_opener.h"
#include "theme/theme.h"
#include "ui/qml_folder_picker.h"
#include "ui/ui_shell.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPointer>
#include <QQmlError>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {
const QUrl kRootView(QStringLiteral("qrc:/Zevurar/Main.qml"));

class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The screens' ground: fonts, the Basic style they dress, and the UI shell (router, dialogs,
// message bar, after-frame scheduler) of this window, starting at "/startup".
void prepareRootView(QQuickView* view, const StartupContext& context, ServiceLocator& locator) {
    Theme::loadFonts();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // The settings' workspace root picker: Qt's folder dialog over this window.
    if (!locator.isRegistered<FolderPicker>())
        locator.registerSingleton<FolderPicker>(std::make_unique<QmlFolderPicker>(view->engine(), view));
    if (!locator.isRegistered<UiShell>()) {
        static DesktopUrlOpener desktopOpener;
        UrlOpener& opener = context.platform.urlOpener ? *context.platform.urlOpener : desktopOpener;
        locator.registerSingleton<UiShell>(UiShell::forWindow(view, opener, locator));
    }
    locator.get<UiShell>().router().start(Router::startupRoute);
}

// The window whose root view start-up loaded, for the shutdown.
QPointer<QQuickView>& rootView() {
    static QPointer<QQuickView> view;
    return view;
}

void runRootView(QQuickView* view) {
    if (!view)
        throw StartupError("the main window is gone");
    // The module's QML files are found through its qmldir in the library's resources.
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    rootView() = view;
    view->setSource(kRootView);
    if (view->status() != QQuickView::Ready) {
        QStringList errors;
        for (const QQmlError& error : view->errors())
            errors.append(error.toString());
        throw StartupError("the root view did not load: " + errors.join(QStringLiteral("; ")).toStdString());
    }
    view->show();
    // Start-up measurements (bench/startup) read this line: the start route's first frame.
    if (qEnvironmentVariableIsSet("ZEVURAR_REPORT_FIRST_FRAME")) {
        QObject::connect(view, &QQuickWindow::frameSwapped, view, [] {
            static bool reported = false;
            if (std::exchange(reported, true))
                return;
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
        }, Qt::QueuedConnection);
    }
}

QString reasonOf(std::exception_ptr error) {
    const ErrorDescription description = ErrorDescription::of(error);
    return description.value.isEmpty() ? description.type : description.value;
}
} // namespace

QString startupFailureLine(const QString& reason) {
    return QStringLiteral("wendmark-zevurar: start-up failed: ") + QString(reason).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QCoro::Task<StartupResult> runZevurarApp(QQuickView* view, std::shared_ptr<const StartupContext> context,
                               ServiceLocator& locator) {
    QPointer<QQuickView> window(view);
    std::exception_ptr failure;
    try {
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
                    if (runtime.isWorkspace())
                        co_await StartupTrace::measure([&] { return bootstrapWorkspaceAgentBeforeUi(context, locator); });
                    else
                        co_await StartupTrace::measure([&] { return initializeTrayIconSafely(context, locator); });

                    co_await StartupTrace::measure([&] { return setupNativePlatformNotificationsStep(context, locator); });

                    StartupTrace::started();
                    if (!window)
                        throw StartupError("the main window is gone");
                    prepareRootView(window, *context, locator);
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

extern "C" int zevurar_app_main(QQuickView* view, const QStringList* arguments) {
    auto context = std::make_shared<const StartupContext>(
        StartupContext::fromProcess(arguments ? *arguments : QStringList()));
    QPointer<QQuickView> window(view);
    // Start-up runs from the event loop, so that its end (or its failure's exit code) always
    // reaches a running loop.
    QTimer::singleShot(0, qApp, [window, context] { runAndExitOnFailure(window, context, di(), stderr); });
    return 0;
}

extern "C" void zevurar_app_shutdown() {
    try {
        // The views go before the services they show: the UI shell is one of them.
        if (QPointer<QQuickView>& view = rootView())
            view->setSource(QUrl());
        di().reset();
    } catch (...) {
    }
}
