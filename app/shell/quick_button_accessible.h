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

protected:
    QQuickItem* item() const;
};

// What assistive technology learns about a button of the component library (ZButton,
// ZIconButton). Qt 6.4 reports every item as enabled, even a disabled button; this interface
// reports the disabled state (and no press action then), and otherwise what Qt reports: the
// role, name and description of the item's `Accessible` properties, its place, focus and
// visibility, and a press through its `Accessible.onPressAction`.
class QuickButtonAccessible : public QuickItemAccessible, public QAccessibleActionInterface {
public:
    explicit QuickButtonAccessible(QQuickItem* item);

    // Makes the component library's buttons and progress bars use these interfaces (once per
    // process).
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

// A progress bar of the component library (ZProgressBar). Qt 6.4 gives an item with the
// progress bar role no value, so a screen reader could not say how far the operation is: this
// interface reports the bar's value between 0 and 1 (none while it is indeterminate).
class QuickProgressBarAccessible : public QuickItemAccessible, public QAccessibleValueInterface {
public:
    explicit QuickProgressBarAccessible(QQuickItem* item);

    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ProgressBar; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }
};
