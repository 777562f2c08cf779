#pragma once

#include "quick_button_accessible.h"

// What assistive technology learns about a dialog card (ZDialogCard): what Qt reports (its
// role, name, description, place and children, which are the card's accessible items) and
// that it is modal. Qt 6.4 offers no `Accessible` property for the modal state, so a screen
// reader could not tell that nothing behind the dialog is reachable.
class DialogCardAccessible : public QuickItemAccessible {
public:
    explicit DialogCardAccessible(QQuickItem* item);

    // Makes the component library's dialog cards use this interface (once per process).
    static void install();

    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessible::Role role() const override { return QAccessible::Dialog; }
    QAccessible::State state() const override;

private:
    // The nearest accessible items below the card, in item order: an item without accessibility
    // properties, or one a view ignores, gives its own in its place.
    QList<QQuickItem*> accessibleChildren() const;
};
