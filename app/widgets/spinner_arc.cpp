/*
 * Strokes an arc in the current colour and line width; a setter given a new value requests a
 * repaint before it notifies.
 */
#include "spinner_arc.h"

#include <QPainter>
#include <QPen>

SpinnerArc::SpinnerArc(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void SpinnerArc::setColor(const QColor& color) {
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void SpinnerArc::setLineWidth(qreal lineWidth) {
    if (qFuzzyCompare(m_lineWidth, lineWidth))
        return;
    m_lineWidth = lineWidth;
    update();
    Q_EMIT lineWidthChanged();
}

void SpinnerArc::paint(QPainter* painter) {
    QPen pen(m_color, m_lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    // A stroke is centred on its path, so a width of 3 needs 1.5 on each side to stay inside the
    // item.
    const qreal inset = m_lineWidth / 2;
    // Qt counts angles anticlockwise in sixteenths of a degree.
    painter->drawArc(QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset), 0, -270 * 16);
}
