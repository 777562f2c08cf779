#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// Scrolls the item with the keyboard focus into view, as desktop toolkits do: when the focus
// moves (Tab, a dialog handing it back, a screen reader asking for it) onto an item that a
// Flickable has scrolled out of sight, each Flickable around it scrolls just far enough to show
// it with a little room. A keyboard user, and a screen reader that moves the focus, so reach
// what lies below the fold. A focus taken by a mouse press scrolls nothing: the content would
// move under the pointer between press and release.
class FocusScrollIntoView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit FocusScrollIntoView(QQuickItem* parent = nullptr);

    // Scrolls every Flickable around `item` so that it shows, innermost first.
    static void reveal(QQuickItem* item);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_focusWatch;
};
