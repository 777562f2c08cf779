#include "screen_harness.h"

#include "core/service_locator.h"
#include "generated/localizations/localization_scope.h"
#include "services/install/tool_install_queue_service.h"
#include "shell/qml_dialog_presenter.h"
#include "support/scripted_dialog_presenter.h"
#include "support/test_time.h"
#include "theme/app_colors.h"
#include "theme/theme.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QStyleHints>
#include <QTest>

ScreenHarness::ScreenHarness(Options options) : m_options(options) {
    di().reset();
    Theme::loadFonts();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    qputenv(Theme::appearanceVariable, options.dark ? "dark" : "light");
    Theme::instance()->setCrossFadeHost(false);
    Theme::instance()->refresh();
    // The palette of the appearance just set, whatever an earlier view recorded.
    AppColors::instance()->syncBrightness(Theme::instance()->isDark());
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
    if (!QTest::qWaitForWindowExposed(m_view.get(), scaledMs(20000)))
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
    return QTest::qWaitFor(condition, static_cast<int>(scaled(limit).count()));
}

namespace {
// Walks the tree of visual items (delegates of repeaters and loaded views have no QObject
// parent in it), depth first; with onlyVisible, hidden branches are skipped.
QQuickItem* findItem(QQuickItem* item, const QString& objectName, bool onlyVisible) {
    if (!item || (onlyVisible && !item->isVisible()))
        return nullptr;
    if (item->objectName() == objectName)
        return item;
    if (isLoaderStillLoading(item))
        return nullptr;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, objectName, onlyVisible))
            return found;
    }
    return nullptr;
}
} // namespace

bool isLoaderStillLoading(const QQuickItem* item) {
    // QQuickLoader is private; its status is a property (Loader.Loading is 2).
    return item->inherits("QQuickLoader") && item->property("status").toInt() == 2;
}

QQuickItem* ScreenHarness::findAny(const QString& objectName) const {
    return m_view ? findItem(m_view->contentItem(), objectName, false) : nullptr;
}

QQuickItem* ScreenHarness::find(const QString& objectName) const {
    return m_view ? findItem(m_view->contentItem(), objectName, true) : nullptr;
}

QRectF ScreenHarness::sceneRect(const QQuickItem* item) const {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QImage ScreenHarness::grab() { return m_view->grabWindow(); }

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

namespace {
// Calls `visit` for every animation object below `root`: those of items, of their behaviours,
// states and transitions (no QQuickItem parents them, so they are found through QObject children).
void forEachAnimation(QQuickItem* root, const std::function<void(QObject*)>& visit) {
    std::function<void(QObject*)> walk = [&](QObject* object) {
        for (QObject* child : object->children()) {
            if (child->inherits("QQuickAbstractAnimation"))
                visit(child);
            else if (!qobject_cast<QQuickItem*>(child))
                walk(child);
        }
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            for (QQuickItem* childItem : item->childItems())
                walk(childItem);
        }
    };
    walk(root);
}

bool isEndless(QObject* animation) { return animation->property("loops").toInt() < 0; }

bool isPlaying(QObject* animation) {
    return animation->property("running").toBool() && !animation->property("paused").toBool();
}

// The property an animator drives: animators write their item on the scene graph's side, so a
// paused one leaves its item wherever the last frame put it.
const char* animatedProperty(QObject* animator) {
    if (animator->inherits("QQuickRotationAnimator"))
        return "rotation";
    if (animator->inherits("QQuickOpacityAnimator"))
        return "opacity";
    if (animator->inherits("QQuickScaleAnimator"))
        return "scale";
    if (animator->inherits("QQuickXAnimator"))
        return "x";
    if (animator->inherits("QQuickYAnimator"))
        return "y";
    return nullptr;
}

// Endless animations (spinners, shimmer, indeterminate bars) would put a different phase into
// every picture: they are restarted and paused at their first frame while a picture is taken.
QList<QPointer<QObject>> pauseEndlessAnimations(QQuickItem* root) {
    QList<QPointer<QObject>> paused;
    forEachAnimation(root, [&](QObject* animation) {
        if (!isEndless(animation) || !isPlaying(animation))
            return;
        if (const char* property = animatedProperty(animation)) {
            // An animator keeps turning while paused: it is stopped, its item put at the start,
            // and started again afterwards.
            QMetaObject::invokeMethod(animation, "stop");
            auto* target = animation->property("target").value<QQuickItem*>();
            if (!target) // `RotationAnimator on rotation` names its item only as its parent
                target = qobject_cast<QQuickItem*>(animation->parent());
            const QVariant from = animation->property("from");
            if (target && from.isValid())
                target->setProperty(property, from);
        } else {
            QMetaObject::invokeMethod(animation, "restart");
            QMetaObject::invokeMethod(animation, "pause");
        }
        paused.append(animation);
    });
    return paused;
}

// Animations that end by themselves (a dialog's fade, a colour behaviour) may change a picture
// by a shade per frame towards their end: wait until none is running (at most 2 s).
void waitForFiniteAnimations(QQuickItem* root) {
    const bool ended = QTest::qWaitFor(
        [root] {
            bool running = false;
            forEachAnimation(root, [&](QObject* animation) {
                running = running || (!isEndless(animation) && isPlaying(animation));
            });
            return !running;
        },
        static_cast<int>(scaled(std::chrono::seconds(2)).count()));
    if (!ended)
        qInfo("An animation still runs while the picture is taken");
}

void resumeAnimations(const QList<QPointer<QObject>>& animations) {
    // A delegate may have gone with its animation while the picture settled.
    for (const QPointer<QObject>& animation : animations) {
        if (!animation)
            continue;
        if (animatedProperty(animation.data()))
            QMetaObject::invokeMethod(animation.data(), "start");
        else
            QMetaObject::invokeMethod(animation.data(), "resume");
    }
}

QImage steadyGrab(QQuickWindow& window) {
    // Transitions still running (a resize's relayout, a theme's cross-fade) end within a
    // moment; the picture is taken once two frames in a row are equal.
    QImage previous = window.grabWindow();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1000) {
        QTest::qWait(20);
        QImage next = window.grabWindow();
        if (next == previous)
            return next;
        previous = std::move(next);
    }
    return previous;
}
} // namespace

QImage stillPicture(QQuickWindow& window) {
    // A blinking text cursor would never hold still.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    waitForFiniteAnimations(window.contentItem());
    const QList<QPointer<QObject>> paused = pauseEndlessAnimations(window.contentItem());
    const QImage picture = steadyGrab(window);
    resumeAnimations(paused);
    return picture;
}

void ScreenHarness::saveScreenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("ZEVURAR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    if (qEnvironmentVariable("ZEVURAR_SCREENSHOT_VARIANTS") != QLatin1String("1")) {
        stillPicture(*m_view).save(QDir(folder).filePath(name + QStringLiteral(".png")));
        return;
    }
    // The same state in both appearances at the wide and the narrow window, for comparing the
    // screens of two versions picture by picture. A test that names the theme or the width of
    // its picture draws the others in rows of its own.
    const QSize originalSize = m_view->size();
    const bool originalDark = Theme::instance()->isDark();
    QList<bool> themes = {false, true};
    if (name.contains(QLatin1String("dark")) || name.contains(QLatin1String("light")))
        themes = {originalDark};
    QList<int> widths = {1280, 879};
    if (name.contains(QLatin1String("1280")) || name.contains(QLatin1String("879")))
        widths = {originalSize.width()};
    for (const bool dark : themes) {
        setAppearance(dark);
        for (const int width : widths) {
            resizeWindow(QSize(width, 800));
            const QImage picture = stillPicture(*m_view);
            picture.save(
                QDir(folder).filePath(QStringLiteral("%1--%2-%3.png")
                                          .arg(name)
                                          .arg(width)
                                          .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        }
    }
    setAppearance(originalDark);
    resizeWindow(originalSize);
}

void ScreenHarness::resizeWindow(QSize size) {
    if (m_view->size() == size)
        return;
    m_view->resize(size);
    waitFor([this, size] { return m_view->contentItem()->size() == QSizeF(size); }, std::chrono::seconds(2));
}

void ScreenHarness::setAppearance(bool dark) {
    if (Theme::instance()->isDark() == dark)
        return;
    qputenv(Theme::appearanceVariable, dark ? "dark" : "light");
    Theme::instance()->refresh();
    // The root view's cross-fade applies the change after its next frame.
    QQuickItem* fade = findAny(QStringLiteral("theme_cross_fade"));
    waitFor([fade, dark] { return Theme::instance()->isDark() == dark && !(fade && fade->isVisible()); },
            std::chrono::seconds(2));
}

bool sameColor(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
