/*
 * Gives a dialog card an accessible interface that reports it as modal and lists the nearest
 * accessible items inside it as direct children. Once install has registered the factory, Qt calls
 * it when an interface is asked for. Child queries walk the item tree anew, so an index holds only
 * until that tree changes.
 */
#include "dialog_card_accessible.h"

#include "quick_accessible_attached.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Answers for the most derived class of a card only, as the button factory does.
QAccessibleInterface* dialogCardFactory(const QString& className, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    // Qt also tries factories with the names of base classes; those are turned down here.
    if (!item || className != QLatin1String(object->metaObject()->className()) ||
        !inheritsQmlType(object, "ZDialogCard"))
        return nullptr;
    const QObject* attached = accessibleAttachedOf(item);
    if (!attached || attached->property("ignored").toBool())
        return nullptr;
    return new DialogCardAccessible(item);
}

bool onTree(const QQuickItem* item) {
    const QObject* attached = accessibleAttachedOf(item);
    return attached && !attached->property("ignored").toBool();
}

// Depth first, stopping at the first item on the tree: a plain row with two buttons yields both
// buttons but nothing inside them. An ignored item is passed through to its children.
void collectAccessible(const QQuickItem* item, QList<QQuickItem*>& found) {
    for (QQuickItem* child : item->childItems()) {
        if (onTree(child))
            found.append(child);
        else
            collectAccessible(child, found);
    }
}

} // namespace

DialogCardAccessible::DialogCardAccessible(QQuickItem* item) : QuickItemAccessible(item) {}

void DialogCardAccessible::install() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(dialogCardFactory);
}

QList<QQuickItem*> DialogCardAccessible::accessibleChildren() const {
    QList<QQuickItem*> found;
    collectAccessible(item(), found);
    return found;
}

QAccessibleInterface* DialogCardAccessible::child(int index) const {
    const QList<QQuickItem*> children = accessibleChildren();
    if (index < 0 || index >= children.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
}

int DialogCardAccessible::childCount() const { return int(accessibleChildren().size()); }

int DialogCardAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child)
        return -1;
    // An object that is no item casts to null, which is not in the list, so the answer is -1.
    return int(accessibleChildren().indexOf(qobject_cast<QQuickItem*>(child->object())));
}

QAccessibleInterface* DialogCardAccessible::childAt(int x, int y) const {
    const QList<QQuickItem*> children = accessibleChildren();
    // Backwards, so that of two overlapping siblings with equal z the later one, drawn on top,
    // wins.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QAccessibleInterface* child = QAccessible::queryAccessibleInterface(*it);
        if (child && child->rect().contains(x, y))
            return child;
    }
    return nullptr;
}

QAccessible::State DialogCardAccessible::state() const {
    QAccessible::State state;
    QQuickItem* shown = item();
    // A card in no window counts as invisible; that test comes first because the next one uses the
    // window.
    if (!shown->window() || !shown->window()->isVisible() || !shown->isVisible())
        state.invisible = true;
    state.modal = true;
    if (shown->hasActiveFocus())
        state.focused = true;
    return state;
}
