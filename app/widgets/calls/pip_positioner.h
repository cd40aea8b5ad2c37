#pragma once
// The floating call window's geometry, in logical pixels. Offsets are the
// window's left and top inside the movement area (the window minus 8 px at
// the left, top and right and 96 px at the bottom).
//
//   QSizeF size = PipPositioner::windowSize(QSizeF(1280, 720), 0);   // 160 x 90
//   QPointF at = PipPositioner::offsetForCorner(PipCorner::topRight, area, size);
//   if (PipPositioner::edgeToHideAt(drop, area, size) == PipEdge::left) ...

#include <QPointF>
#include <QSizeF>

#include <array>

namespace casoru {

// In this order: the order is the index the geometry switches on.
enum class PipCorner { topLeft, topRight, bottomLeft, bottomRight };
enum class PipEdge { none, left, right };

class PipPositioner {
public:
    // The longer side of the window, per size tier.
    static constexpr std::array<double, 3> kTiers{160, 220, 280};
    static constexpr double kCornerInset = 16;
    // What stays on screen of a window hidden at an edge.
    static constexpr double kHiddenStrip = 26;

    // Left when the window's centre is left of the middle, top when above it;
    // a centre on a middle line counts as right or bottom.
    static PipCorner nearestCorner(QPointF position, QSizeF area, QSizeF size);
    // Left with the centre at most 12 % across, right from 88 %.
    static PipEdge edgeToHideAt(QPointF position, QSizeF area, QSizeF size);
    static QPointF offsetForCorner(PipCorner corner, QSizeF area, QSizeF size);
    static QPointF clampInside(QPointF position, QSizeF area, QSizeF size);
    static QPointF offsetForHiddenEdge(PipEdge edge, QSizeF area, QSizeF size, double top);

    // The window for a remote frame of that size (empty: none yet) at a tier:
    // the aspect is clamped to 0.5 … 1.9, an unusable one is 0.5625, no frame
    // is square.
    static QSizeF windowSize(QSizeF remoteFrame, int tier);
    // The tier whose length is nearest (the lower one on a tie).
    static int nearestTier(double length);
    static double tierLength(int tier);
};

}  // namespace casoru
