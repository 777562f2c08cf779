#include "accessible_visibility_guard.h"

#include "dialog_card_accessible.h"
#include "quick_accessible_attached.h"
#include "quick_button_accessible.h"

#include <QMetaProperty>
#include <QQuickWindow>
#include <QTimer>

namespace {

QObject* accessibleOf(QQuickItem* item) { return accessibleAttachedOf(item); }

bool transparent(const QQuickItem* item) { return qFuzzyIsNull(item->opacity()); }

constexpr const char* kCoveredProperty = "accessibleCovered";

} // namespace

AccessibleVisibilityGuard::AccessibleVisibilityGuard(QQuickItem* parent) : QQuickItem(parent) {
    // The other gap of Qt 6.4's accessibility that the window's views cannot close themselves.
    QuickButtonAccessible::install();
    DialogCardAccessible::install();
    QAccessible::installActivationObserver(this);
}

AccessibleVisibilityGuard::~AccessibleVisibilityGuard() {
    QAccessible::removeActivationObserver(this);
    // The watched items may still signal while the window goes down (after this object's
    // sets are gone): nothing of them reaches the guard any more.
    for (QQuickItem* item : std::as_const(m_watched))
        QObject::disconnect(item, nullptr, this, nullptr);
}

void AccessibleVisibilityGuard::accessibilityActiveChanged(bool active) {
    // Controls make their accessibility properties only once assistive technology is there.
    if (active && m_window)
        markDirty(m_window->contentItem());
}

void AccessibleVisibilityGuard::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange || value.window == m_window)
        return;
    m_window = value.window;
    if (m_window)
        markDirty(m_window->contentItem());
}

void AccessibleVisibilityGuard::watch(QQuickItem* item) {
    if (m_watched.contains(item))
        return;
    m_watched.insert(item);
    if (transparent(item))
        m_transparent.insert(item);
    connect(item, &QQuickItem::visibleChanged, this, [this, item] { markDirty(item); });
    connect(item, &QQuickItem::childrenChanged, this, [this, item] { markDirty(item); });
    connect(item, &QQuickItem::opacityChanged, this, [this, item] {
        // Only a change to or from fully transparent changes what is shown.
        if (transparent(item) != m_transparent.contains(item)) {
            if (transparent(item))
                m_transparent.insert(item);
            else
                m_transparent.remove(item);
            markDirty(item);
        }
    });
    const QMetaObject* meta = item->metaObject();
    if (const int index = meta->indexOfProperty(kCoveredProperty); index >= 0) {
        const QMetaProperty property = meta->property(index);
        if (property.hasNotifySignal())
            QMetaObject::connect(item, property.notifySignalIndex(), this,
                                 staticMetaObject.indexOfSlot("coverChanged()"));
    }
    connect(item, &QObject::destroyed, this, [this, item] {
        m_watched.remove(item);
        m_transparent.remove(item);
        m_ignoredByGuard.remove(item);
    });
}

void AccessibleVisibilityGuard::coverChanged() { markDirty(qobject_cast<QQuickItem*>(sender())); }

void AccessibleVisibilityGuard::markDirty(QQuickItem* item) {
    if (!item)
        return;
    m_dirty.append(item);
    if (m_processQueued)
        return;
    m_processQueued = true;
    // Once per turn of the event loop, after the views have settled.
    QTimer::singleShot(0, this, [this] { processDirty(); });
}

void AccessibleVisibilityGuard::processDirty() {
    m_processQueued = false;
    const QList<QPointer<QQuickItem>> dirty = std::exchange(m_dirty, {});
    QSet<QQuickItem*> pending;
    for (const QPointer<QQuickItem>& item : dirty)
        if (item && m_window && item->window() == m_window)
            pending.insert(item);
    // A section that shows or hides makes each of its items dirty: an item inside another dirty
    // one is scanned with it, not again on its own, which would walk each item once per level.
    QSet<QQuickItem*> done;
    for (const QPointer<QQuickItem>& item : dirty) {
        if (!item || done.contains(item) || !pending.contains(item) || hasPendingAncestor(item, pending))
            continue;
        done.insert(item);
        scan(item, shownThroughAncestors(item->parentItem()));
    }
}

bool AccessibleVisibilityGuard::hasPendingAncestor(const QQuickItem* item, const QSet<QQuickItem*>& pending) {
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
        if (pending.contains(up))
            return true;
    return false;
}

bool AccessibleVisibilityGuard::covered(const QQuickItem* item) {
    return item->property(kCoveredProperty).toBool();
}

bool AccessibleVisibilityGuard::shownThroughAncestors(const QQuickItem* item) {
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (!up->isVisible() || transparent(up) || covered(up))
            return false;
    }
    return true;
}

void AccessibleVisibilityGuard::scan(QQuickItem* item, bool parentShown) {
    watch(item);
    const bool shown = parentShown && item->isVisible() && !transparent(item) && !covered(item);
    apply(item, shown);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        scan(child, shown);
}

void AccessibleVisibilityGuard::apply(QQuickItem* item, bool shown) {
    QObject* accessible = accessibleOf(item);
    if (!accessible)
        return;
    const bool ignored = accessible->property("ignored").toBool();
    if (!shown && !ignored) {
        QAccessibleEvent hidden(item, QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&hidden);
        accessible->setProperty("ignored", true);
        m_ignoredByGuard.insert(item);
    } else if (shown && m_ignoredByGuard.contains(item)) {
        m_ignoredByGuard.remove(item);
        if (ignored) {
            accessible->setProperty("ignored", false);
            QAccessibleEvent revealed(item, QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&revealed);
        }
    }
}
