#include "screen_harness.h"

#include "core/service_locator.h"
#include "generated/localizations/localization_scope.h"
#include "services/install/tool_install_queue_service.h"
#include "support/scripted_dialog_presenter.h"
#include "theme/app_colors.h"
#include "theme/theme.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTest>

ScreenHarness::ScreenHarness(Options options) : m_options(options) {
    di().reset();
    Theme::loadFonts();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    qputenv(Theme::appearanceVariable, options.dark ? "dark" : "light");
    Theme::instance()->setCrossFadeHost(false);
    Theme::instance()->refresh();
    AppColors::instance()->resetForTesting();
    LocalizationScope::instance()->setLanguage(options.language);

    auto frames = std::make_unique<ManualFrameScheduler>();
    m_frames = frames.get();
    std::unique_ptr<DialogPresenter> dialogs;
    if (options.scriptedDialogs)
        dialogs = std::make_unique<ScriptedDialogPresenter>();
    else
        dialogs = std::make_unique<QmlDialogPresenter>(nullptr);
    m_dialogs = dialogs.get();
    auto shell = std::make_unique<UiShell>(std::move(frames), std::move(dialogs), m_urlOpener, di());
    m_shell = shell.get();
    di().registerSingleton<UiShell>(std::move(shell));
    // The main window and the dev setup section take the app's install queue from the locator;
    // a screen test that brings none gets an empty one.
    if (!di().isRegistered<ToolInstallQueueService>())
        di().registerSingleton(std::make_unique<ToolInstallQueueService>());
}

ScreenHarness::~ScreenHarness() {
    m_view.reset();
    di().reset();
}

ScriptedDialogPresenter& ScreenHarness::scriptedDialogs() {
    auto* scripted = qobject_cast<ScriptedDialogPresenter*>(m_dialogs);
    Q_ASSERT(scripted);
    return *scripted;
}

bool ScreenHarness::show(const QString& route) {
    m_shell->router().start(route);
    m_view = std::make_unique<QQuickView>();
    m_view->engine()->addImportPath(QStringLiteral("qrc:/"));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(m_options.size);
    if (!m_rootProperties.isEmpty())
        m_view->setInitialProperties(m_rootProperties);
    m_view->setSource(m_options.source.isEmpty() ? QUrl(QStringLiteral("qrc:/Zevurar/Main.qml"))
                                                 : m_options.source);
    if (m_view->status() != QQuickView::Ready) {
        for (const QQmlError& error : m_view->errors())
            qWarning("%s", qPrintable(error.toString()));
        return false;
    }
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view.get()))
        return false;
    settle();
    return true;
}

void ScreenHarness::runFrame() {
    grab();
    m_frames->runFrame();
    QCoreApplication::processEvents();
    settle();
}

void ScreenHarness::settle() {
    // A new route fades in; pictures and clicks are taken once it is fully there.
    QQuickItem* page = findAny(QStringLiteral("route_view"));
    auto* shown = page ? page->property("item").value<QQuickItem*>() : nullptr;
    if (shown)
        waitFor([shown] { return shown->opacity() >= 1.0; }, std::chrono::seconds(2));
}

bool ScreenHarness::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit.count())
            return false;
        QTest::qWait(10);
    }
    return true;
}

namespace {
// Walks the tree of visual items (delegates of repeaters and loaded views have no QObject
// parent in it), depth first; with onlyVisible, hidden branches are skipped.
QQuickItem* findItem(QQuickItem* item, const QString& objectName, bool onlyVisible) {
    if (!item || (onlyVisible && !item->isVisible()))
        return nullptr;
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, objectName, onlyVisible))
            return found;
    }
    return nullptr;
}
} // namespace

QQuickItem* ScreenHarness::findAny(const QString& objectName) const {
    return m_view ? findItem(m_view->contentItem(), objectName, false) : nullptr;
}

QQuickItem* ScreenHarness::find(const QString& objectName) const {
    return m_view ? findItem(m_view->contentItem(), objectName, true) : nullptr;
}

QRectF ScreenHarness::sceneRect(const QQuickItem* item) const {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QImage ScreenHarness::grab() {
    return m_view->grabWindow();
}

QColor ScreenHarness::pixelAt(const QQuickItem* item, std::optional<QPointF> local) {
    const QPointF point = item->mapToScene(local.value_or(QPointF(item->width() / 2, item->height() / 2)));
    const QImage image = grab();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
}

void ScreenHarness::click(const QQuickItem* item) {
    const QPointF center = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, center.toPoint());
}

void ScreenHarness::saveScreenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("ZEVURAR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

bool sameColor(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
