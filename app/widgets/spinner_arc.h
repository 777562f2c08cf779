#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The spinner's three-quarter ring with round ends, from three o'clock clockwise to twelve.
// Painted once into a texture that the spinner turns: the start route shows it in its first
// frame, and the vector shapes module would cost that frame its plugin load.
class SpinnerArc : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged FINAL)
public:
    explicit SpinnerArc(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal lineWidth);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void colorChanged();
    void lineWidthChanged();

private:
    QColor m_color = Qt::black;
    qreal m_lineWidth = 3;
};
