#pragma once
// A rounded box filled with a linear gradient in any direction, with corners
// of their own radius if need be (Qt Quick's Rectangle has neither): the
// brand gradients, gradient-filled buttons, badge tints, chat bubbles. One
// colour fills flat.

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class CasoruGradientRect : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Evenly spaced colours.
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY changed)
    // Alignment coordinates: (-1, -1) top-left, (1, 1) bottom-right.
    Q_PROPERTY(QPointF begin READ begin WRITE setBegin NOTIFY changed)
    Q_PROPERTY(QPointF end READ end WRITE setEnd NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    // Per-corner radii [topLeft, topRight, bottomRight, bottomLeft]; when
    // given, they replace `radius`.
    Q_PROPERTY(QVariantList corners READ corners WRITE setCorners NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)
public:
    explicit CasoruGradientRect(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QVariantList colors() const { return colors_; }
    void setColors(const QVariantList& c);
    QPointF begin() const { return begin_; }
    void setBegin(QPointF p);
    QPointF end() const { return end_; }
    void setEnd(QPointF p);
    qreal radius() const { return radius_; }
    void setRadius(qreal r);
    QVariantList corners() const { return corners_; }
    void setCorners(const QVariantList& c);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& c);
    qreal borderWidth() const { return borderWidth_; }
    void setBorderWidth(qreal w);

signals:
    void changed();

private:
    QVariantList colors_;
    QPointF begin_{-1, 0};
    QPointF end_{1, 0};
    qreal radius_ = 0;
    QVariantList corners_;
    QColor borderColor_ = Qt::transparent;
    qreal borderWidth_ = 0;
};

}  // namespace casoru
