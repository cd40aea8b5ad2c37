/*
 * Paints a round-capped arc, and every property change that passes a setter's equality check
 * schedules a repaint through changed.
 */
#include "app/design_system/casoru_arc.h"

#include <QPainter>
#include <QQmlEngine>

namespace casoru {

CasoruArc::CasoruArc(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &CasoruArc::changed, this, [this] { update(); });
}

void CasoruArc::paint(QPainter* painter)
{
    // The pen straddles its path, so half the stroke is kept inside: width 3 in a 40 pixel item
    // leaves a 37 pixel rectangle.
    const qreal inset = strokeWidth_ / 2;
    const QRectF r = boundingRect().adjusted(inset, inset, -inset, -inset);
    if (r.width() <= 0 || r.height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, strokeWidth_);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    // Angles are sixteenths of a degree, negative meaning clockwise: 270 gives -4320, from twelve
    // o'clock round to nine.
    painter->drawArc(r, 90 * 16, -static_cast<int>(span_ * 16));
}

void CasoruArc::setColor(const QColor& c)
{
    if (c == color_)
        return;
    color_ = c;
    emit changed();
}

void CasoruArc::setStrokeWidth(qreal w)
{
    if (qFuzzyCompare(w, strokeWidth_))
        return;
    strokeWidth_ = w;
    emit changed();
}

void CasoruArc::setSpan(qreal s)
{
    if (qFuzzyCompare(s, span_))
        return;
    span_ = s;
    emit changed();
}

}  // namespace casoru
