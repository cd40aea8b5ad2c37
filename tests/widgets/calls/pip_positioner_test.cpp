// The floating call window's geometry: its size per remote frame and tier,
// the corners, the edges it hides at and what of it stays on screen there,
// and the tier a pinch lands on.
#include <gtest/gtest.h>

#include <limits>

#include "app/widgets/calls/pip_positioner.h"

namespace casoru {
namespace {

TEST(PipPositioner, WindowSizeFollowsTheRemoteFrameWithinItsClamps)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QSizeF frame;
        int tier;
        QSizeF size;
    };
    for (const Case& c : {
             Case{{1280, 720}, 0, {160, 90}},
             Case{{720, 1280}, 0, {90, 160}},
             Case{{}, 0, {160, 160}},  // no frame yet: square
             Case{{0, 720}, 1, {220, 220}},
             Case{{2560, 720}, 0, {160, 160 / 1.9}},  // aspect clamped to 1.9
             Case{{200, 1000}, 2, {140, 280}},        // and to 0.5
             Case{{inf, 720}, 0, {90, 160}},          // unusable: 0.5625
             Case{{1280, 720}, 2, {280, 157.5}},
         }) {
        SCOPED_TRACE(::testing::Message() << c.frame.width() << "x" << c.frame.height() << " tier " << c.tier);
        const QSizeF size = PipPositioner::windowSize(c.frame, c.tier);
        EXPECT_NEAR(size.width(), c.size.width(), 1e-9);
        EXPECT_NEAR(size.height(), c.size.height(), 1e-9);
    }
    EXPECT_NEAR(PipPositioner::windowSize({2560, 720}, 0).height(), 84.2, 0.05);
}

TEST(PipPositioner, CornersEdgesAndClamps)
{
    const QSizeF area(1000, 600);
    const QSizeF size(160, 90);
    // A centre exactly on the middle lines is right and bottom.
    EXPECT_EQ(PipPositioner::nearestCorner({500 - 80, 300 - 45}, area, size), PipCorner::bottomRight);
    EXPECT_EQ(PipPositioner::nearestCorner({500 - 81, 300 - 46}, area, size), PipCorner::topLeft);
    EXPECT_EQ(PipPositioner::nearestCorner({700, 10}, area, size), PipCorner::topRight);
    EXPECT_EQ(PipPositioner::nearestCorner({10, 500}, area, size), PipCorner::bottomLeft);

    // Centre at 10 % of the width hides left, at 12 % still, at 13 % not; 88 % hides right.
    EXPECT_EQ(PipPositioner::edgeToHideAt({100 - 80, 200}, area, size), PipEdge::left);
    EXPECT_EQ(PipPositioner::edgeToHideAt({120 - 80, 200}, area, size), PipEdge::left);
    EXPECT_EQ(PipPositioner::edgeToHideAt({130 - 80, 200}, area, size), PipEdge::none);
    EXPECT_EQ(PipPositioner::edgeToHideAt({880 - 80, 200}, area, size), PipEdge::right);
    EXPECT_EQ(PipPositioner::edgeToHideAt({879 - 80, 200}, area, size), PipEdge::none);

    EXPECT_EQ(PipPositioner::offsetForCorner(PipCorner::topLeft, area, size), QPointF(16, 16));
    EXPECT_EQ(PipPositioner::offsetForCorner(PipCorner::topRight, area, size), QPointF(824, 16));
    EXPECT_EQ(PipPositioner::offsetForCorner(PipCorner::bottomLeft, area, size), QPointF(16, 494));
    EXPECT_EQ(PipPositioner::offsetForCorner(PipCorner::bottomRight, area, size), QPointF(824, 494));
    // An area smaller than the window: offset 0 on that axis.
    EXPECT_EQ(PipPositioner::offsetForCorner(PipCorner::bottomRight, QSizeF(100, 600), size), QPointF(0, 494));
    EXPECT_EQ(PipPositioner::clampInside({-30, 900}, area, size), QPointF(0, 510));

    // Hidden: only a 26 px strip stays inside the area; the top is clamped.
    EXPECT_EQ(PipPositioner::offsetForHiddenEdge(PipEdge::left, area, size, 200), QPointF(26 - 160, 200));
    EXPECT_EQ(PipPositioner::offsetForHiddenEdge(PipEdge::right, area, size, 700), QPointF(1000 - 26, 510));
    EXPECT_EQ(PipPositioner::offsetForHiddenEdge(PipEdge::none, area, size, -5), QPointF(840, 0));
}

TEST(PipPositioner, APinchLandsOnTheNearestTierAndTheLowerOneOnATie)
{
    EXPECT_EQ(PipPositioner::nearestTier(160 * 1.5), 1);  // 240 → 220
    EXPECT_EQ(PipPositioner::nearestTier(190), 0);        // midway: the lower one
    EXPECT_EQ(PipPositioner::nearestTier(250), 1);
    EXPECT_EQ(PipPositioner::nearestTier(251), 2);
    EXPECT_EQ(PipPositioner::nearestTier(40), 0);
    EXPECT_EQ(PipPositioner::nearestTier(900), 2);
}

}  // namespace
}  // namespace casoru
