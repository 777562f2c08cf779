#include "focus_scroll_into_view.h"

#include "theme/theme.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

namespace {

// The position along one axis that shows [start, end) inside the visible [position,
// position + extent) with the least movement, within what the Flickable can scroll to. An item
// larger than the view (a whole panel holding the focus) stays where it is while part of it
// shows, else its start comes into view.
qreal scrolledTo(qreal position, qreal extent, qreal start, qreal end, qreal lowest, qreal highest) {
    const qreal room = design::spacingXl;
    qreal target = position;
    if (end - start + 2 * room > extent) {
        if (end <= position || start >= position + extent)
            target = start - room;
    } else if (start - room < position) {
        target = start - room;
    } else if (end + room > position + extent) {
        target = end + room - extent;
    }
    return std::clamp(target, lowest, std::max(lowest, highest));
}

void revealIn(QQuickItem* flickable, QQuickItem* item) {
    auto* content = flickable->property("contentItem").value<QQuickItem*>();
    if (!content)
        return;
    const QRectF area = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const auto number = [flickable](const char* name) { return flickable->property(name).toReal(); };

    const qreal y = number("contentY");
    const qreal lowestY = number("originY") - number("topMargin");
    const qreal highestY =
        number("originY") + number("contentHeight") + number("bottomMargin") - flickable->height();
    const qreal newY = scrolledTo(y, flickable->height(), area.top(), area.bottom(), lowestY, highestY);
    if (!qFuzzyCompare(newY, y))
        flickable->setProperty("contentY", newY);

    const qreal x = number("contentX");
    const qreal lowestX = number("originX") - number("leftMargin");
    const qreal highestX =
        number("originX") + number("contentWidth") + number("rightMargin") - flickable->width();
    const qreal newX = scrolledTo(x, flickable->width(), area.left(), area.right(), lowestX, highestX);
    if (!qFuzzyCompare(newX, x))
        flickable->setProperty("contentX", newX);
}

} // namespace

FocusScrollIntoView::FocusScrollIntoView(QQuickItem* parent) : QQuickItem(parent) {}

void FocusScrollIntoView::reveal(QQuickItem* item) {
    if (!item || !item->isVisible())
        return;
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable"))
            revealIn(up, item);
    }
}

void FocusScrollIntoView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange || value.window == m_window)
        return;
    QObject::disconnect(m_focusWatch);
    m_window = value.window;
    if (!m_window)
        return;
    m_focusWatch = connect(m_window, &QQuickWindow::activeFocusItemChanged, this, [this] {
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            return;
        // Once the views have placed what the focus change showed (a dialog's content).
        QTimer::singleShot(0, this, [this] {
            if (m_window)
                reveal(m_window->activeFocusItem());
        });
    });
}
