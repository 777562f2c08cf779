/*
 * Reports the component library's buttons, progress bars and spinners to assistive technology in
 * place of Qt's own interfaces. After install(), Qt passes objects to a factory, which picks the
 * button or the progress interface by QML type, or declines. The shared base class works out
 * parent, texts, visibility and place from the item and its `Accessible` attached object; the
 * derived classes add role, state, and actions or a value. Answers are read from the item at the
 * time of each call, so a change in QML shows in the next query.
 */
#include "quick_button_accessible.h"

#include "quick_accessible_attached.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

QObject* accessibleOf(const QQuickItem* item) { return accessibleAttachedOf(item); }
QAccessible::Role roleOf(const QObject* attached) { return accessibleRoleOf(attached); }

// The app's own buttons (ZButton, ZIconButton and views made from them): their press goes
// through their `Accessible.onPressAction`, which this interface can call.
bool isComponentButton(const QObject* object) {
    return inheritsQmlType(object, "ZButton") || inheritsQmlType(object, "ZIconButton");
}

bool isComponentProgress(const QObject* object) {
    return inheritsQmlType(object, "ZProgressBar") || inheritsQmlType(object, "ZSpinner");
}

// Answers for the most derived class of an item only, so Qt's own interface serves every item
// that is no button or progress of the component library.
QAccessibleInterface* buttonFactory(const QString& className, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || className != QLatin1String(object->metaObject()->className()) ||
        !(isComponentButton(object) || isComponentProgress(object)))
        return nullptr;
    // An item without `Accessible` properties, or one marked ignored, is declined here, which
    // leaves the decision about it to Qt.
    const QObject* attached = accessibleOf(item);
    if (!attached || attached->property("ignored").toBool())
        return nullptr;
    if (isComponentProgress(object))
        return new QuickProgressAccessible(item);
    return new QuickButtonAccessible(item);
}

// For a rotated item this is the upright bounding box in the scene, so tests against it are
// slightly generous.
QRectF sceneRectOf(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

QuickItemAccessible::QuickItemAccessible(QQuickItem* item) : QAccessibleObject(item) {}

QuickButtonAccessible::QuickButtonAccessible(QQuickItem* item) : QuickItemAccessible(item) {}

void QuickButtonAccessible::install() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(buttonFactory);
}

// The constructor takes nothing but a QQuickItem, so the cast needs no check.
QQuickItem* QuickItemAccessible::item() const { return static_cast<QQuickItem*>(object()); }

QWindow* QuickItemAccessible::window() const { return item()->window(); }

QAccessibleInterface* QuickItemAccessible::parent() const {
    QQuickWindow* window = item()->window();
    const QQuickItem* content = window ? window->contentItem() : nullptr;
    // Climbs the visual parents and passes over plain layout items: a button in a Row without
    // `Accessible` properties, inside a named group, reports the group. Reaching the content item
    // means that the window itself is the parent.
    for (QQuickItem* up = item()->parentItem(); up; up = up->parentItem()) {
        if (up == content)
            return QAccessible::queryAccessibleInterface(window);
        const QObject* attached = accessibleOf(up);
        if (attached && !attached->property("ignored").toBool())
            return QAccessible::queryAccessibleInterface(up);
    }
    return nullptr;
}

QString QuickItemAccessible::text(QAccessible::Text type) const {
    const QObject* attached = accessibleOf(item());
    if (!attached)
        return {};
    if (type == QAccessible::Name)
        return attached->property("name").toString();
    if (type == QAccessible::Description)
        return attached->property("description").toString();
    return {};
}

bool QuickItemAccessible::clippedAway(const QQuickItem* item) {
    const QQuickWindow* window = item->window();
    if (!window)
        return false;
    // Intersection needs a shared area, so an item of zero width or height counts as clipped away.
    // In an 800 by 600 window, an item at y 650 fails this first test; one at y 300 in a clipping
    // list that ends at y 200 passes it and fails in the loop below.
    const QRectF own = sceneRectOf(item);
    if (!QRectF(QPointF(0, 0), window->size()).intersects(own))
        return true;
    // Starts at the parent because an item's own `clip` cuts its children, not itself.
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip() && !sceneRectOf(up).intersects(own))
            return true;
    }
    return false;
}

// Invisible takes precedence, and offscreen is tested just for an item that is otherwise shown.
// isVisible() already accounts for hidden ancestors, while opacity() is the item's own value.
QAccessible::State QuickItemAccessible::shownState() const {
    QAccessible::State state;
    QQuickItem* shown = item();
    if (!shown->window() || !shown->window()->isVisible() || !shown->isVisible() ||
        qFuzzyIsNull(shown->opacity()))
        state.invisible = true;
    else if (clippedAway(shown))
        state.offscreen = true;
    return state;
}

// In screen coordinates. An item that is merely clipped away keeps its rectangle; a hidden or
// fully transparent one gets an empty one.
QRect QuickItemAccessible::rect() const {
    QQuickItem* shown = item();
    if (!shown->window() || !shown->isVisible() || qFuzzyIsNull(shown->opacity()))
        return {};
    const QPointF scene = shown->mapToScene(QPointF(0, 0));
    return QRect(shown->window()->mapToGlobal(scene.toPoint()),
                 QSize(int(shown->width()), int(shown->height())));
}

QAccessible::Role QuickButtonAccessible::role() const { return roleOf(accessibleOf(item())); }

QAccessible::State QuickButtonAccessible::state() const {
    QAccessible::State state = shownState();
    QQuickItem* shown = item();
    if (shown->activeFocusOnTab())
        state.focusable = true;
    if (shown->hasActiveFocus())
        state.focused = true;
    // A property the button does not declare reads as an invalid QVariant, hence false, so plain
    // buttons pass through these tests without setting a state.
    if (shown->property("checkable").toBool()) {
        state.checkable = true;
        state.checked = shown->property("checked").toBool();
    }
    if (shown->property("down").toBool())
        state.pressed = true;
    // A button whose spinner stands in for its icon (ZButton.busy) is busy.
    if (shown->property("busy").toBool())
        state.busy = true;
    // Must come after the focus test above, since it takes back `focusable`; actionNames() relies
    // on that to leave out the focus action of a disabled button.
    if (!shown->isEnabled()) {
        state.disabled = true;
        state.focusable = false;
    }
    return state;
}

void* QuickButtonAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast matters: the action base lies at another address than the object's start, and the
    // caller gets a bare void pointer that it treats as the action interface.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return QAccessibleObject::interface_cast(type);
}

QStringList QuickButtonAccessible::actionNames() const {
    QStringList names;
    if (item()->isEnabled())
        names << pressAction();
    if (state().focusable)
        names << setFocusAction();
    return names;
}

void QuickButtonAccessible::doAction(const QString& actionName) {
    QQuickItem* target = item();
    if (actionName == setFocusAction()) {
        target->forceActiveFocus(Qt::OtherFocusReason);
        return;
    }
    // Tested again here, because the button may have been disabled since the client read
    // actionNames().
    if (actionName != pressAction() || !target->isEnabled())
        return;
    // Emits the attached object's signal by name, which runs the view's `Accessible.onPressAction`
    // handler.
    if (QObject* attached = accessibleOf(target))
        QMetaObject::invokeMethod(attached, "pressAction");
}

QuickProgressAccessible::QuickProgressAccessible(QQuickItem* item) : QuickItemAccessible(item) {}

// Role, state and the value interface all follow this one test, so they agree. A spinner without a
// `value` property and a bar at -1 are indeterminate; a bar at 0 is determinate.
bool QuickProgressAccessible::determinate() const {
    const QVariant value = item()->property("value");
    return value.isValid() && value.toDouble() >= 0;
}

QAccessible::Role QuickProgressAccessible::role() const {
    return determinate() ? QAccessible::ProgressBar : QAccessible::Animation;
}

QAccessible::State QuickProgressAccessible::state() const {
    QAccessible::State state = shownState();
    state.readOnly = true;
    state.busy = !determinate();
    return state;
}

void* QuickProgressAccessible::interface_cast(QAccessible::InterfaceType type) {
    // While indeterminate the request falls through to the base class, so a client finds no value
    // interface and reads no misleading number.
    if (type == QAccessible::ValueInterface && determinate())
        return static_cast<QAccessibleValueInterface*>(this);
    return QuickItemAccessible::interface_cast(type);
}

QVariant QuickProgressAccessible::currentValue() const {
    if (!determinate())
        return {};
    // Keeps the value within the declared minimum and maximum: 1.3 is reported as 1.0.
    return qBound(0.0, item()->property("value").toDouble(), 1.0);
}
