#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleObject>

class QQuickItem;

// What Qt reports about an item with `Accessible` properties, for the interfaces of our own
// that add what Qt 6.4 leaves out: its window, its nearest accessible parent, the name and
// description of its `Accessible` properties, and its place while it is shown.
class QuickItemAccessible : public QAccessibleObject {
public:
    explicit QuickItemAccessible(QQuickItem* item);

    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QString text(QAccessible::Text type) const override;
    QRect rect() const override;

    // Whether nothing of the item is on screen although it is visible: outside the window, or
    // cut off entirely by what clips it (a list, a scrolled body). Qt 6.4 reports an item that a
    // Flickable scrolled out of view as showing whenever it lies inside the window.
    static bool clippedAway(const QQuickItem* item);

protected:
    QQuickItem* item() const;
    // Invisible (hidden, transparent, no window) and offscreen (clipped away), as Qt reports them.
    QAccessible::State shownState() const;
};

// What assistive technology learns about a button of the component library (ZButton,
// ZIconButton). Qt 6.4 reports every item as enabled, even a disabled button; this interface
// reports the disabled state (and no press action then), and otherwise what Qt reports: the
// role, name and description of the item's `Accessible` properties, its place, focus and
// visibility, and a press through its `Accessible.onPressAction`.
class QuickButtonAccessible : public QuickItemAccessible, public QAccessibleActionInterface {
public:
    explicit QuickButtonAccessible(QQuickItem* item);

    // Makes the component library's buttons, progress bars and busy indicators use these
    // interfaces (once per process).
    static void install();

    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// A progress bar or busy indicator of the component library (ZProgressBar, ZSpinner). With a
// value (a bar with a value from 0 up) it is a progress bar whose value a screen reader reads
// between 0 and 1; without one (a spinner, a bar's indeterminate sweep) it is a busy animation
// without a value, as a toolkit's spinner is. Either says what is in progress by its name and
// offers no action: Qt 6.4 would give a progress bar role a value that assistive technology may
// step, and a spinner none to read.
class QuickProgressAccessible : public QuickItemAccessible, public QAccessibleValueInterface {
public:
    explicit QuickProgressAccessible(QQuickItem* item);

    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    bool determinate() const;
};
