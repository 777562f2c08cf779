#pragma once

#include <QAccessible>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// Keeps what the window does not show off the accessibility tree. Qt 6.4 lists every item
// with accessibility properties to assistive technology, hidden ones included (only marked
// "invisible"), and lifts the children of an ignored item into its parent; so a screen reader
// announces panels that are not on screen. The guard watches the window's items and marks an
// accessible item ignored while it is hidden, inside a hidden parent or fully transparent
// (itself or through a parent), and gives it back when it shows again. Items that a view
// ignores by itself stay ignored. An item whose `accessibleCovered` property is true counts as
// hidden with everything in it: a dialog under the top one is drawn, but out of reach.
class AccessibleVisibilityGuard : public QQuickItem, public QAccessible::ActivationObserver {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit AccessibleVisibilityGuard(QQuickItem* parent = nullptr);
    ~AccessibleVisibilityGuard() override;

    void accessibilityActiveChanged(bool active) override;

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private Q_SLOTS:
    void coverChanged();

private:
    void watch(QQuickItem* item);
    void markDirty(QQuickItem* item);
    void processDirty();
    void scan(QQuickItem* item, bool parentShown);
    void apply(QQuickItem* item, bool shown);
    static bool shownThroughAncestors(const QQuickItem* item);
    static bool hasPendingAncestor(const QQuickItem* item, const QSet<QQuickItem*>& pending);
    static bool covered(const QQuickItem* item);

    QPointer<QQuickWindow> m_window;
    QSet<QQuickItem*> m_watched;
    QSet<QQuickItem*> m_transparent;
    QSet<QQuickItem*> m_ignoredByGuard;
    QList<QPointer<QQuickItem>> m_dirty;
    bool m_processQueued = false;
};
