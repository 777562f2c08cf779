#include "screen_harness.h"

#include "core/service_locator.h"
#include "generated/localizations/localization_scope.h"
#include "services/install/tool_install_queue_service.h"
#include "shell/qml_dialog_presenter.h"
#include "support/run_dependent_texts.h"
#include "support/scripted_dialog_presenter.h"
#include "support/test_time.h"
#include "theme/app_colors.h"
#include "theme/theme.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickStyle>
#include <QStyleHints>
#include <QTest>
#include <algorithm>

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
// Calls `visit` for every object below `root`: the items, and what hangs off them without being
// an item (animations, behaviours, states and transitions), found through QObject children.
void forEachObject(QQuickItem* root, const std::function<void(QObject*)>& visit) {
    std::function<void(QObject*)> walk = [&](QObject* object) {
        visit(object);
        for (QObject* child : object->children()) {
            if (!qobject_cast<QQuickItem*>(child))
                walk(child);
        }
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            for (QQuickItem* childItem : item->childItems())
                walk(childItem);
        }
    };
    walk(root);
}

bool isAnimation(QObject* object) { return object->inherits("QQuickAbstractAnimation"); }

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
    forEachObject(root, [&](QObject* animation) {
        if (!isAnimation(animation) || !isEndless(animation) || !isPlaying(animation))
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

QString describe(QObject* object) {
    QString text = QString::fromLatin1(object->metaObject()->className());
    for (QObject* owner = object; owner; owner = owner->parent()) {
        if (!owner->objectName().isEmpty())
            return text + QStringLiteral(" in ") + owner->objectName();
    }
    return text;
}

// What still changes in the scene: animations that end by themselves, transitions between
// states, behaviours on their way to a new value, loaders and pictures still loading, lists
// still flicking. The animations a Transition plays do not say that they run, so transitions
// and behaviours are asked in their own terms: a behaviour moves while its property is short
// of its target.
// One whose value has not changed for a second stopped short (the change came while it was
// switched off, or its item stopped it) and no longer holds the picture back; a pause at the
// start of its animation is shorter than that.
class SceneMotion {
public:
    SceneMotion() { m_clock.start(); }

    // A tooltip waits for its delay once its control is hovered, on a timer nothing here sees:
    // the longest delay of a tooltip whose control is hovered, for the picture to wait out once.
    static int tooltipDelay(QQuickItem* root) {
        int longest = 0;
        forEachObject(root, [&](QObject* object) {
            if (!object->inherits("QQuickToolTip") || object->property("visible").toBool())
                return;
            const auto* control = object->property("parent").value<QQuickItem*>();
            if (control && control->property("hovered").toBool())
                longest = std::max(longest, object->property("delay").toInt());
        });
        return longest;
    }

    // Empty when nothing moves, else what moves.
    QString look(QQuickItem* root) {
        QString moving;
        QHash<QObject*, Sighting> seen;
        forEachObject(root, [&](QObject* object) {
            if (!moving.isEmpty())
                return;
            if (isAnimation(object)) {
                if (!isEndless(object) && isPlaying(object) && !isInsideBehaviourOrTransition(object))
                    moving = describe(object);
            } else if (object->inherits("QQuickTransition")) {
                if (object->property("running").toBool())
                    moving = describe(object);
            } else if (object->inherits("QQuickBehavior")) {
                if (behaviourMoves(object, seen))
                    moving = describe(object);
            } else if (auto* item = qobject_cast<QQuickItem*>(object)) {
                if (isLoaderStillLoading(item) || isImageLoading(item) || isFlickableMoving(item))
                    moving = describe(item);
            }
        });
        m_behaviours = std::move(seen);
        return moving;
    }

private:
    struct Sighting {
        QVariant value;
        qint64 since = 0;
    };

    static bool isInsideBehaviourOrTransition(QObject* animation) {
        // Their own answer counts, not the stale `running` of the animation they play.
        for (QObject* owner = animation->parent(); owner && !qobject_cast<QQuickItem*>(owner);
             owner = owner->parent()) {
            if (owner->inherits("QQuickBehavior") || owner->inherits("QQuickTransition"))
                return true;
        }
        return false;
    }

    bool behaviourMoves(QObject* behaviour, QHash<QObject*, Sighting>& seen) const {
        const QVariant target = behaviour->property("targetValue");
        const auto property = behaviour->property("targetProperty").value<QQmlProperty>();
        if (!behaviour->property("enabled").toBool() || !target.isValid() || !property.isValid())
            return false;
        const QVariant value = property.read();
        if (value == target)
            return false;
        Sighting sighting{value, m_clock.elapsed()};
        const auto before = m_behaviours.constFind(behaviour);
        if (before != m_behaviours.constEnd() && before->value == value)
            sighting.since = before->since;
        seen.insert(behaviour, sighting);
        return m_clock.elapsed() - sighting.since < scaled(std::chrono::seconds(1)).count();
    }

    static bool isImageLoading(const QQuickItem* item) {
        // QQuickImageBase's status, Image.Loading, is 2 as well.
        return item->inherits("QQuickImageBase") && item->property("status").toInt() == 2;
    }

    static bool isFlickableMoving(const QQuickItem* item) {
        return item->inherits("QQuickFlickable") && item->property("moving").toBool();
    }

    QElapsedTimer m_clock;
    QHash<QObject*, Sighting> m_behaviours;
};

// Paths below the temporary folder and free ports differ on every run: the texts that hold one
// are covered with a grey band from their left edge to the right edge of what clips them (or of
// the window), so that where they sit is still compared but not how wide they came out.
void coverRunDependentTexts(QImage& picture, QQuickItem* root) {
    QStringList varying = runDependentTexts();
    varying.append(QDir::tempPath() + QLatin1Char('/'));
    QPainter painter(&picture);
    forEachObject(root, [&](QObject* object) {
        auto* item = qobject_cast<QQuickItem*>(object);
        if (!item || !item->isVisible())
            return;
        const QVariant text = item->property("text");
        if (text.typeId() != QMetaType::QString)
            return;
        const QString value = text.toString();
        if (std::none_of(varying.cbegin(), varying.cend(),
                         [&](const QString& part) { return value.contains(part); }))
            return;
        // Not boundingRect(): a text's is as wide as the text came out.
        const auto area = [](const QQuickItem* of) {
            return of->mapRectToScene(QRectF(0, 0, of->width(), of->height()));
        };
        QRectF box = area(item);
        QRectF bounds = area(root);
        for (const QQuickItem* outer = item->parentItem(); outer; outer = outer->parentItem()) {
            if (outer->clip())
                bounds &= area(outer);
        }
        box.setRight(bounds.right());
        box &= bounds;
        if (!box.isEmpty())
            painter.fillRect(box, QColor(128, 128, 128));
    });
}
} // namespace

QImage stillPicture(QQuickWindow& window, std::chrono::milliseconds limit) {
    // A blinking text cursor would never hold still.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    // Nothing moves, and a frame later the picture is the same: an animation that was about to
    // start, or a change waiting for its frame, shows in the second picture. Endless animations
    // are held at their first frame only while the pictures are taken.
    constexpr int frameGap = 40;
    const auto limitMs = scaled(limit).count();
    SceneMotion motion;
    QString moving;
    QElapsedTimer timer;
    timer.start();
    if (const int delay = SceneMotion::tooltipDelay(window.contentItem()); delay > 0)
        QTest::qWait(delay + frameGap);
    while (true) {
        moving = motion.look(window.contentItem());
        if (moving.isEmpty()) {
            const QList<QPointer<QObject>> paused = pauseEndlessAnimations(window.contentItem());
            // The software renderer may keep the opacity an item had in the last frame of its
            // fade for what lies below it, a shade off the item at rest and different from run to
            // run: changing the root's opacity and back makes it work every opacity out anew.
            // The frame that this change brings also hovers what now lies under the mouse (a
            // button that a banner moved there), which a grab alone does not.
            window.contentItem()->setOpacity(0.5);
            window.grabWindow();
            window.contentItem()->setOpacity(1);
            QTest::qWait(frameGap);
            const QImage first = window.grabWindow();
            QTest::qWait(frameGap);
            moving = motion.look(window.contentItem());
            const QImage second = window.grabWindow();
            resumeAnimations(paused);
            if (moving.isEmpty() && first == second)
                return second;
            if (moving.isEmpty())
                moving = QStringLiteral("the picture itself");
        }
        if (timer.elapsed() > limitMs)
            break;
        QTest::qWait(frameGap / 2);
    }
    qWarning("No picture: the window did not come to rest within %lld ms, %s still changes",
             static_cast<long long>(limitMs), qPrintable(moving));
    return {};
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
            QImage picture = stillPicture(*m_view);
            if (!picture.isNull())
                coverRunDependentTexts(picture, m_view->contentItem());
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
    // As the root view does: a window without one would keep the palette recorded before.
    AppColors::instance()->syncBrightness(dark);
    // The root view's cross-fade applies the change after its next frame.
    QQuickItem* fade = findAny(QStringLiteral("theme_cross_fade"));
    waitFor([fade, dark] { return Theme::instance()->isDark() == dark && !(fade && fade->isVisible()); },
            std::chrono::seconds(2));
}

bool sameColor(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
