#include "focus_keeper.h"

#include "dialog_focus_fence.h"

#include <QHash>
#include <QQuickWindow>
#include <QTimer>

namespace {

constexpr qsizetype kHistory = 8;
constexpr int kNeighbours = 3;

QHash<const QQuickWindow*, FocusKeeper*>& keepers() {
    static QHash<const QQuickWindow*, FocusKeeper*> all;
    return all;
}

QList<FocusKeeperAttached*>& homes() {
    static QList<FocusKeeperAttached*> all;
    return all;
}

FocusKeeperAttached* attachedTo(const QQuickItem* item) {
    // Passing false looks the attached object up without creating one, so asking about an unmarked
    // item leaves it unmarked and gives null.
    return qobject_cast<FocusKeeperAttached*>(
        qmlAttachedPropertiesObject<FocusKeeper>(const_cast<QQuickItem*>(item), false));
}

// Every control below `root` that bears `identifier`.
void collect(QQuickItem* root, const QString& identifier, QList<QQuickItem*>& found) {
    for (QQuickItem* child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == identifier && FocusKeeper::isControl(child))
            found.append(child);
        collect(child, identifier, found);
    }
}

} // namespace

FocusKeeper::FocusKeeper(QQuickItem* parent) : QQuickItem(parent) {}

FocusKeeper::~FocusKeeper() {
    // A second keeper that joined the same window has replaced this entry; the comparison leaves
    // that newer one registered.
    if (m_window && keepers().value(m_window) == this)
        keepers().remove(m_window);
}

FocusKeeperAttached* FocusKeeper::qmlAttachedProperties(QObject* object) {
    return new FocusKeeperAttached(object);
}

FocusKeeper* FocusKeeper::of(const QQuickWindow* window) {
    return window ? keepers().value(window) : nullptr;
}

bool FocusKeeper::isControl(const QQuickItem* item) {
    // Null gives false, so callers can pass activeFocusItem() unchecked.
    return item && item->window() && item->isVisible() && item->isEnabled() && item->activeFocusOnTab() &&
           item != item->window()->contentItem();
}

bool FocusKeeper::inPopup(const QQuickItem* item) {
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (qstrcmp(up->metaObject()->className(), "QQuickOverlay") == 0)
            return true;
    }
    return false;
}

bool FocusKeeper::isTransient(const QQuickItem* item) {
    if (inPopup(item))
        return true;
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (const FocusKeeperAttached* attached = attachedTo(up); attached && attached->transient())
            return true;
    }
    return false;
}

QQuickItem* FocusKeeper::cameFromBefore(const QQuickItem* item) const {
    // Goes from newest to oldest. With A, B and a transient T in the history, asking for T gives
    // B, and asking for B gives A.
    for (auto entry = m_history.crbegin(); entry != m_history.crend(); ++entry) {
        if (entry->item == item || entry->transient || !entry->item)
            continue;
        return entry->item;
    }
    return nullptr;
}

FocusKeeper::Lost FocusKeeper::describe(QQuickItem* item) const {
    Lost lost;
    if (!item)
        return lost;
    lost.item = item;
    lost.identifier = item->objectName();
    lost.transient = isTransient(item);
    lost.cameFrom = cameFromBefore(item);
    QQuickItem* before = item;
    // Walks backwards for at most 16 steps to find three neighbours, stopping if the chain wraps
    // round to the item. Its own descendants are left out, since they would go together with it.
    for (int step = 0; step < 16 && lost.before.size() < kNeighbours; ++step) {
        before = before->nextItemInFocusChain(false);
        if (!before || before == item)
            break;
        if (!item->isAncestorOf(before))
            lost.before.append(before);
    }
    QQuickItem* after = item->nextItemInFocusChain(true);
    if (after && after != item)
        lost.after = after;
    return lost;
}

QQuickItem* FocusKeeper::replacement(const Lost& lost, const QQuickWindow* window,
                                     const QList<QPointer<QQuickItem>>& extra) {
    if (!window)
        return nullptr;
    // A candidate counts only if it still exists, is not the lost item itself, and can take the
    // focus in this very window.
    const auto available = [&](const QPointer<QQuickItem>& item) -> QQuickItem* {
        return item && item != lost.item && item->window() == window && isControl(item) ? item.data()
                                                                                        : nullptr;
    };
    if (lost.transient) {
        if (QQuickItem* back = available(lost.cameFrom))
            return back;
    }
    if (!lost.identifier.isEmpty() && window->contentItem()) {
        QList<QQuickItem*> found;
        collect(window->contentItem(), lost.identifier, found);
        found.removeAll(lost.item.data());
        // Two controls with the same identifier are ambiguous, so then neither is taken and the
        // search goes on.
        if (found.size() == 1)
            return found.constFirst();
    }
    // With Tab order A, B, C and B lost, A is chosen while C is still there. If C went too, more
    // than B has gone, and extra and the home control come first.
    QQuickItem* nearest = lost.before.isEmpty() ? nullptr : available(lost.before.constFirst());
    if (nearest && available(lost.after))
        return nearest;
    for (const QPointer<QQuickItem>& candidate : extra) {
        if (QQuickItem* found = available(candidate))
            return found;
    }
    if (QQuickItem* home = available(FocusKeeperAttached::homeIn(window)))
        return home;
    for (const QPointer<QQuickItem>& candidate : lost.before) {
        if (QQuickItem* found = available(candidate))
            return found;
    }
    if (QQuickItem* found = available(lost.after))
        return found;
    return available(lost.cameFrom);
}

void FocusKeeper::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange || value.window == m_window)
        return;
    QObject::disconnect(m_focusWatch);
    if (m_window && keepers().value(m_window) == this)
        keepers().remove(m_window);
    // The history and a pending return refer to items of the window being left, so neither carries
    // over.
    m_history.clear();
    forgetReturn();
    m_window = value.window;
    if (!m_window)
        return;
    keepers().insert(m_window, this);
    m_focusWatch = connect(m_window, &QQuickWindow::activeFocusItemChanged, this, &FocusKeeper::focusChanged);
}

void FocusKeeper::focusChanged() {
    // Without this, an item that lost the focus earlier would still trigger a restore when it
    // hides.
    for (const QMetaObject::Connection& watch : std::as_const(m_focusedWatch))
        QObject::disconnect(watch);
    m_focusedWatch.clear();
    QQuickItem* current = m_window ? m_window->activeFocusItem() : nullptr;
    if (current) {
        m_focusedWatch << connect(current, &QQuickItem::visibleChanged, this, &FocusKeeper::scheduleRestore)
                       << connect(current, &QQuickItem::enabledChanged, this, &FocusKeeper::scheduleRestore);
    }
    // The history stays untouched here, so its last entry still describes the control that was
    // lost.
    if (!isControl(current)) {
        scheduleRestore();
        return;
    }
    if (m_returning) {
        if (current == m_standIn) {
            // Back on the stand-in (a dialog opened from it closed): the control it stands for
            // may be back meanwhile.
            returnIfShown();
            // returnIfShown may have moved the focus, which runs this method again from inside.
            // That inner call has recorded the new control, so recording the old one now would put
            // it on top wrongly.
            if (m_window && m_window->activeFocusItem() != current)
                return;
        } else if (current != m_returning && !isTransient(current) &&
                   !DialogFocusFence::holdsKeyboard(m_window)) {
            // The focus went on to a lasting control outside any dialog, so the hidden one loses
            // its claim.
            forgetReturn();
        }
    }
    if (m_history.isEmpty() || m_history.constLast().item != current) {
        // An earlier entry of the same control is dropped before the new snapshot: A, B, C with
        // the focus back on A becomes B, C, A, and A's cameFrom is C.
        m_history.removeIf([current](const Lost& entry) { return !entry.item || entry.item == current; });
        m_history.append(describe(current));
        if (m_history.size() > kHistory)
            m_history.removeFirst();
    }
}

void FocusKeeper::scheduleRestore() {
    // Later in the turn: what took the control away may put the focus somewhere itself (a
    // dialog handing it back, a strip handing it to its gear).
    if (m_history.isEmpty() || m_restorePending)
        return;
    // Several signals in one turn lead to a single restore.
    m_restorePending = true;
    QTimer::singleShot(0, this, &FocusKeeper::restore);
}

void FocusKeeper::restore() {
    m_restorePending = false;
    if (!m_window)
        return;
    QQuickItem* current = m_window->activeFocusItem();
    if (isControl(current) || (current && isTransient(current)) || DialogFocusFence::holdsKeyboard(m_window))
        return;
    // A destroyed item is still useful if it had an identifier, since a rebuilt control may bear
    // the same one.
    m_history.removeIf([](const Lost& entry) { return entry.item.isNull() && entry.identifier.isEmpty(); });
    if (m_history.isEmpty())
        return;
    const Lost lost = m_history.constLast();
    QQuickItem* target = replacement(lost, m_window);
    for (auto entry = m_history.crbegin(); !target && entry != m_history.crend(); ++entry) {
        if (isControl(entry->item))
            target = entry->item;
    }
    // A control that hid by itself (a row busy with what it started) comes back; one that went
    // with its section does not need the focus back when the section shows again.
    if (lost.item && target != FocusKeeperAttached::homeIn(m_window))
        returnWhenShown(lost.item, target);
    if (target)
        target->forceActiveFocus(Qt::OtherFocusReason);
}

void FocusKeeper::returnWhenShown(QQuickItem* item, QQuickItem* standIn) {
    // Only one return is pending at a time; a newer one replaces it.
    forgetReturn();
    if (!item)
        return;
    m_returning = item;
    m_standIn = standIn;
    m_returnWatch << connect(item, &QQuickItem::visibleChanged, this, &FocusKeeper::returnIfShown)
                  << connect(item, &QQuickItem::enabledChanged, this, &FocusKeeper::returnIfShown);
}

void FocusKeeper::returnIfShown() {
    // Leaving here keeps the return pending, for instance when the item is shown but still
    // disabled, or a dialog holds the keyboard.
    if (!m_window || !isControl(m_returning) || DialogFocusFence::holdsKeyboard(m_window))
        return;
    QQuickItem* current = m_window->activeFocusItem();
    QPointer<QQuickItem> item = m_returning;
    const bool movedOn = isControl(current) && current != m_standIn && current != item;
    // The item was copied first because this clears m_returning. Clearing before the focus moves
    // also means the resulting focusChanged finds no return pending.
    forgetReturn();
    if (!movedOn)
        item->forceActiveFocus(Qt::OtherFocusReason);
}

void FocusKeeper::forgetReturn() {
    for (const QMetaObject::Connection& watch : std::as_const(m_returnWatch))
        QObject::disconnect(watch);
    m_returnWatch.clear();
    m_returning.clear();
    m_standIn.clear();
}

FocusKeeperAttached::FocusKeeperAttached(QObject* parent) : QObject(parent) {}

// The list holds raw pointers, so an object must leave it before it is gone.
FocusKeeperAttached::~FocusKeeperAttached() { homes().removeAll(this); }

void FocusKeeperAttached::setTransient(bool transient) {
    if (m_transient == transient)
        return;
    m_transient = transient;
    Q_EMIT transientChanged();
}

void FocusKeeperAttached::setHome(bool home) {
    if (m_home == home)
        return;
    m_home = home;
    // Removing first keeps each object in the list at most once.
    homes().removeAll(this);
    if (home)
        homes().append(this);
    Q_EMIT homeChanged();
}

QQuickItem* FocusKeeperAttached::cameFrom() const {
    auto* item = qobject_cast<QQuickItem*>(parent());
    const FocusKeeper* keeper = item ? FocusKeeper::of(item->window()) : nullptr;
    return keeper ? keeper->cameFromBefore(item) : nullptr;
}

QQuickItem* FocusKeeperAttached::homeIn(const QQuickWindow* window) {
    // With several homes in one window, the one marked earliest that can take the focus wins;
    // hidden or disabled ones are passed over.
    for (FocusKeeperAttached* home : homes()) {
        auto* item = qobject_cast<QQuickItem*>(home->parent());
        if (item && item->window() == window && FocusKeeper::isControl(item))
            return item;
    }
    return nullptr;
}
