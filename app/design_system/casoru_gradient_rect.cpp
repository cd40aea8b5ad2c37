/*
 * Paints a box with a gradient fill and an optional border, taking a short path for one shared
 * radius and building an outline by hand for four separate ones. The setters ignore equal values
 * and otherwise emit changed, which schedules the repaint.
 */
#include "app/design_system/casoru_gradient_rect.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

#include <algorithm>

namespace casoru {

CasoruGradientRect::CasoruGradientRect(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &CasoruGradientRect::changed, this, [this] { update(); });
}

void CasoruGradientRect::paint(QPainter* painter)
{
    const QRectF box = boundingRect();
    if (box.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    auto at = [&box](QPointF a) {
        // Maps -1..1 onto the box: in a 200 by 100 box at the origin, (-1, 0) becomes (0, 50) and
        // (1, 0) becomes (200, 50).
        return QPointF(box.left() + (a.x() + 1) / 2 * box.width(), box.top() + (a.y() + 1) / 2 * box.height());
    };
    QLinearGradient g(at(begin_), at(end_));
    const int n = static_cast<int>(colors_.size());
    // Three colours land at 0, 0.5 and 1. A single colour is placed at 0 directly, since the
    // division would be by zero.
    for (int i = 0; i < n; ++i)
        g.setColorAt(n == 1 ? 0.0 : static_cast<qreal>(i) / (n - 1), colors_[i].value<QColor>());
    // The border is centred on the outline, so the outline moves in by half its width and the
    // radius shrinks equally: radius 12 with border 2 draws at 11, and the outer edge still curves
    // at 12.
    const qreal inset = borderWidth_ / 2;
    const QRectF r = box.adjusted(inset, inset, -inset, -inset);
    const qreal radius = std::clamp<qreal>(radius_ - inset, 0, std::min(r.width(), r.height()) / 2);
    painter->setBrush(g);
    if (borderWidth_ > 0 && borderColor_.alpha() > 0)
        painter->setPen(QPen(borderColor_, borderWidth_));
    else
        painter->setPen(Qt::NoPen);
    // A list of any other length than four is ignored and the shared radius applies.
    if (corners_.size() != 4) {
        painter->drawRoundedRect(r, radius, radius);
        return;
    }
    // Capping at half the shorter side keeps neighbouring corners from overlapping.
    const qreal cap = std::min(r.width(), r.height()) / 2;
    auto c = [&](int i) { return std::clamp<qreal>(corners_[i].toReal() - inset, 0, cap); };
    const qreal tl = c(0), tr = c(1), br = c(2), bl = c(3);
    // Runs clockwise from the top edge. Each arc's square is twice the radius wide, and its -90
    // sweep turns into the next edge; a radius of 0 leaves a square corner.
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    painter->drawPath(path);
}

void CasoruGradientRect::setCorners(const QVariantList& c)
{
    if (c == corners_)
        return;
    corners_ = c;
    emit changed();
}

void CasoruGradientRect::setColors(const QVariantList& c)
{
    if (c == colors_)
        return;
    colors_ = c;
    emit changed();
}

void CasoruGradientRect::setBegin(QPointF p)
{
    if (p == begin_)
        return;
    begin_ = p;
    emit changed();
}

void CasoruGradientRect::setEnd(QPointF p)
{
    if (p == end_)
        return;
    end_ = p;
    emit changed();
}

void CasoruGradientRect::setRadius(qreal r)
{
    if (qFuzzyCompare(r, radius_))
        return;
    radius_ = r;
    emit changed();
}

void CasoruGradientRect::setBorderColor(const QColor& c)
{
    if (c == borderColor_)
        return;
    borderColor_ = c;
    emit changed();
}

void CasoruGradientRect::setBorderWidth(qreal w)
{
    if (qFuzzyCompare(w, borderWidth_))
        return;
    borderWidth_ = w;
    emit changed();
}

}  // namespace casoru
