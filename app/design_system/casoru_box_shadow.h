#pragma once
// The soft shadow of a rounded box: a blurred copy of the box's shape,
// offset and tinted, drawn behind it (use CasoruShadow.qml). Masks are cached by geometry, so a
// theme change only re-tints.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class CasoruBoxShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // {color, dx, dy, blur, spread}, as ko.shadowSm and friends give it; an
    // empty map draws nothing.
    Q_PROPERTY(QVariantMap shadow READ shadow WRITE setShadow NOTIFY changed)
    // Corner radius of the box that casts it (clamped to half its side).
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    // Room the blur needs on every side; the item is the box grown by
    // spread + margin and moved by the offset (CasoruShadow.qml does that).
    Q_PROPERTY(qreal margin READ margin NOTIFY changed)
public:
    explicit CasoruBoxShadow(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QVariantMap shadow() const { return shadow_; }
    void setShadow(const QVariantMap& s);
    qreal radius() const { return radius_; }
    qreal margin() const;
    void setRadius(qreal r);

    // The blurred alpha mask of a box, with `margin` pixels around it.
    static QImage mask(QSize box, qreal radius, qreal blurRadius, int* margin);

signals:
    void changed();

private:
    QVariantMap shadow_;
    qreal radius_ = 0;
};

}  // namespace casoru
