#pragma once
// A stroked arc, the drawing of every circular spinner of the design system
// (the turning is an animator on the item's rotation).

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class CasoruArc : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY changed)
    // Degrees of the circle the arc covers.
    Q_PROPERTY(qreal span READ span WRITE setSpan NOTIFY changed)
public:
    explicit CasoruArc(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QColor color() const { return color_; }
    void setColor(const QColor& c);
    qreal strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(qreal w);
    qreal span() const { return span_; }
    void setSpan(qreal s);

signals:
    void changed();

private:
    QColor color_ = Qt::black;
    qreal strokeWidth_ = 3;
    qreal span_ = 270;
};

}  // namespace casoru
