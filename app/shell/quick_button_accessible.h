#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleObject>

class QQuickItem;

// What assistive technology learns about a button of the component library (ZButton,
// ZIconButton). Qt 6.4 reports every item as enabled, even a disabled button; this interface
// reports the disabled state (and no press action then), and otherwise what Qt reports: the
// role, name and description of the item's `Accessible` properties, its place, focus and
// visibility, and a press through its `Accessible.onPressAction`.
class QuickButtonAccessible : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit QuickButtonAccessible(QQuickItem* item);

    // Makes the component library's buttons use this interface (once per process).
    static void install();

    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text type) const override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QQuickItem* item() const;
};
