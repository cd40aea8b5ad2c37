#include "app/widgets/calls/pip_positioner.h"

#include <algorithm>
#include <cmath>

namespace casoru {

PipCorner PipPositioner::nearestCorner(QPointF position, QSizeF area, QSizeF size)
{
    const bool left = position.x() + size.width() / 2 < area.width() / 2;
    const bool top = position.y() + size.height() / 2 < area.height() / 2;
    if (top)
        return left ? PipCorner::topLeft : PipCorner::topRight;
    return left ? PipCorner::bottomLeft : PipCorner::bottomRight;
}

PipEdge PipPositioner::edgeToHideAt(QPointF position, QSizeF area, QSizeF size)
{
    const double centre = position.x() + size.width() / 2;
    if (centre <= 0.12 * area.width())
        return PipEdge::left;
    if (centre >= 0.88 * area.width())
        return PipEdge::right;
    return PipEdge::none;
}

QPointF PipPositioner::offsetForCorner(PipCorner corner, QSizeF area, QSizeF size)
{
    const double right = area.width() - size.width() - kCornerInset;
    const double bottom = area.height() - size.height() - kCornerInset;
    QPointF at;
    switch (corner) {
    case PipCorner::topLeft: at = {kCornerInset, kCornerInset}; break;
    case PipCorner::topRight: at = {right, kCornerInset}; break;
    case PipCorner::bottomLeft: at = {kCornerInset, bottom}; break;
    case PipCorner::bottomRight: at = {right, bottom}; break;
    }
    return clampInside(at, area, size);
}

QPointF PipPositioner::clampInside(QPointF position, QSizeF area, QSizeF size)
{
    return {std::clamp(position.x(), 0.0, std::max(0.0, area.width() - size.width())),
            std::clamp(position.y(), 0.0, std::max(0.0, area.height() - size.height()))};
}

QPointF PipPositioner::offsetForHiddenEdge(PipEdge edge, QSizeF area, QSizeF size, double top)
{
    const double y = std::clamp(top, 0.0, std::max(0.0, area.height() - size.height()));
    switch (edge) {
    case PipEdge::left: return {kHiddenStrip - size.width(), y};
    case PipEdge::right: return {area.width() - kHiddenStrip, y};
    case PipEdge::none: break;
    }
    return {std::max(0.0, area.width() - size.width()), y};
}

QSizeF PipPositioner::windowSize(QSizeF remoteFrame, int tier)
{
    // The rotation reported with a frame does not enter: width over height as given.
    double aspect =
        remoteFrame.width() <= 0 || remoteFrame.height() <= 0 ? 1.0 : remoteFrame.width() / remoteFrame.height();
    if (!std::isfinite(aspect) || aspect <= 0)
        aspect = 0.5625;
    else
        aspect = std::clamp(aspect, 0.5, 1.9);
    const double length = tierLength(tier);
    if (aspect >= 1)
        return {length, length / aspect};
    return {aspect * length, length};
}

int PipPositioner::nearestTier(double length)
{
    int best = 0;
    for (int i = 1; i < int(kTiers.size()); ++i) {
        if (std::abs(kTiers[i] - length) < std::abs(kTiers[best] - length))
            best = i;
    }
    return best;
}

double PipPositioner::tierLength(int tier)
{
    return kTiers[std::clamp(tier, 0, int(kTiers.size()) - 1)];
}

}  // namespace casoru
