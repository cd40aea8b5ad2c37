#include "app/shared/widgets/pictures/region_painters.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace casoru {

namespace region_painters {

// A point from QML: a point value or a map with numeric x and y.
std::optional<QPointF> readPoint(const QVariant& v)
{
    if (v.canConvert<QPointF>() && v.typeId() != QMetaType::QVariantMap)
        return v.toPointF();
    const QVariantMap m = v.toMap();
    if (!m.contains(QStringLiteral("x")) || !m.contains(QStringLiteral("y")))
        return std::nullopt;
    bool okX = false;
    bool okY = false;
    const double x = m.value(QStringLiteral("x")).toDouble(&okX);
    const double y = m.value(QStringLiteral("y")).toDouble(&okY);
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return QPointF(x, y);
}

void strokePath(QPainter& painter, const QPainterPath& path, const QColor& colour, double width, Qt::PenCapStyle cap,
                Qt::PenJoinStyle join)
{
    QPen pen(colour, width);
    pen.setCapStyle(cap);
    pen.setJoinStyle(join);
    painter.strokePath(path, pen);
}

template <class T>
bool assign(T& member, const T& value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

}  // namespace region_painters

RegionPainter::RegionPainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RegionPainter::setPoints(const QVariantList& points)
{
    QList<QPointF> list;
    list.reserve(points.size());
    for (const QVariant& v : points) {
        if (std::optional<QPointF> p = region_painters::readPoint(v))
            list.append(*p);
    }
    pointsVariant_ = points;
    // The drawing areas change points in place; the list is compared by
    // content so every change redraws and an equal one does not.
    if (list == points_)
        return;
    points_ = std::move(list);
    emit pointsChanged();
    update();
}

void RegionPainter::restyle()
{
    emit styleChanged();
    update();
}

void RegionPainter::setColor(const QColor& value)
{
    if (region_painters::assign(color_, value))
        restyle();
}
void RegionPainter::setFillOpacity(double value)
{
    if (region_painters::assign(opacity_, value))
        restyle();
}
void RegionPainter::setStrokeWidth(double value)
{
    if (region_painters::assign(strokeWidth_, value))
        restyle();
}
void RegionPainter::setBasis(const QSizeF& value)
{
    if (region_painters::assign(basis_, value))
        restyle();
}
void RegionPainter::setFit(Fit value)
{
    if (region_painters::assign(fit_, value))
        restyle();
}
void RegionPainter::setVariant(Variant value)
{
    if (region_painters::assign(variant_, value))
        restyle();
}
void RegionPainter::setClosed(bool value)
{
    if (region_painters::assign(closed_, value))
        restyle();
}

std::optional<QPointF> RegionPainter::map(QPointF point, QSizeF canvas, QSizeF basis, Fit fit, Variant variant)
{
    const double bw = basis.width();
    const double bh = basis.height();
    if (!(bw > 0) || !(bh > 0)) {
        if (variant == AiDetector)
            return std::nullopt;
        return point;
    }
    const double sx = canvas.width() / bw;
    const double sy = canvas.height() / bh;
    if (fit == Fill)
        return QPointF(point.x() * sx, point.y() * sy);
    const double s = fit == Cover ? std::max(sx, sy) : std::min(sx, sy);
    return QPointF(point.x() * s + (canvas.width() - bw * s) / 2, point.y() * s + (canvas.height() - bh * s) / 2);
}

std::optional<QList<QPointF>> RegionPainter::mapped(QSizeF canvas) const
{
    QList<QPointF> out;
    out.reserve(points_.size());
    for (const QPointF& p : points_) {
        std::optional<QPointF> m = map(p, canvas, basis_, fit_, variant_);
        if (!m)
            return std::nullopt;
        out.append(*m);
    }
    if (variant_ == AiDetector && !(basis_.width() > 0 && basis_.height() > 0))
        return std::nullopt;
    return out;
}

QColor RegionPainter::withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

void RegionPainter::paint(QPainter* painter)
{
    if (!painter)
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    paintRegion(*painter, size());
}

void RegionPainter::paintRegion(QPainter&, QSizeF) const {}

void BoxPainter::paintRegion(QPainter& painter, QSizeF canvas) const
{
    if (points_.size() < 2)
        return;
    std::optional<QList<QPointF>> pts = mapped(canvas);
    if (!pts)
        return;
    QRectF rect;
    if (variant_ == Uploads) {
        // Spanned by the first and the last corner as drawn.
        rect = QRectF(pts->first(), pts->last()).normalized();
    } else {
        double left = pts->first().x(), right = left, top = pts->first().y(), bottom = top;
        for (const QPointF& p : *pts) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        rect = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    painter.fillRect(rect, withAlpha(color_, opacity_));
    QPainterPath outline;
    outline.addRect(rect);
    if (variant_ == Uploads) {
        region_painters::strokePath(painter, outline, withAlpha(color_, 1.5 * opacity_), strokeWidth_, Qt::SquareCap,
                                    Qt::MiterJoin);
        return;
    }
    const double alpha = std::clamp(opacity_, 0.0, 1.0);
    region_painters::strokePath(painter, outline, withAlpha(Qt::white, alpha),
                                std::clamp(1.3 * strokeWidth_, 1.0, 12.0), Qt::SquareCap, Qt::MiterJoin);
    region_painters::strokePath(painter, outline, withAlpha(Qt::black, alpha), std::clamp(0.8 * strokeWidth_, 1.0, 8.0),
                                Qt::SquareCap, Qt::MiterJoin);
}

void PolylinePainter::paintRegion(QPainter& painter, QSizeF canvas) const
{
    const qsizetype least = variant_ == AiDetector ? 1 : 2;
    if (points_.size() < least)
        return;
    std::optional<QList<QPointF>> pts = mapped(canvas);
    if (!pts)
        return;
    QPainterPath path(pts->first());
    for (qsizetype i = 1; i < pts->size(); ++i)
        path.lineTo(pts->at(i));
    const bool fill = pts->size() >= 3 && (variant_ != Uploads || closed_);
    if (fill) {
        QPainterPath closedPath = path;
        closedPath.closeSubpath();
        painter.fillPath(closedPath, withAlpha(color_, opacity_));
    }
    if (variant_ != AiDetector) {
        region_painters::strokePath(painter, path, withAlpha(color_, opacity_), strokeWidth_, Qt::RoundCap,
                                    Qt::RoundJoin);
        return;
    }
    const double alpha = std::clamp(opacity_, 0.0, 1.0);
    region_painters::strokePath(painter, path, withAlpha(Qt::white, alpha), std::clamp(1.4 * strokeWidth_, 1.0, 12.0),
                                Qt::FlatCap, Qt::MiterJoin);
    region_painters::strokePath(painter, path, withAlpha(Qt::black, alpha), std::clamp(0.9 * strokeWidth_, 1.0, 8.0),
                                Qt::FlatCap, Qt::MiterJoin);
}

}  // namespace casoru
