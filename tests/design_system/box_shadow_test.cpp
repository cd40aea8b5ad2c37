// A box shadow's mask is the box's shape blurred by three box passes of the
// same width in each direction: the same pixels as averaging every window of
// the shape directly, for boxes larger and smaller than the blur.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/design_system/casoru_box_shadow.h"

using namespace casoru;

namespace {

struct ShadowCase {
    QSize box;
    qreal radius;
    qreal blur;
};

// Each output pixel is the sum of the 2r+1 inputs around it along one
// direction (outside the image counts as transparent), divided and cut.
std::vector<int> averagedAlong(const std::vector<int>& in, int w, int h, int r, bool horizontal)
{
    std::vector<int> out(in.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int k = -r; k <= r; ++k) {
                const int xx = horizontal ? x + k : x, yy = horizontal ? y : y + k;
                if (xx >= 0 && xx < w && yy >= 0 && yy < h)
                    sum += in[size_t(yy) * size_t(w) + size_t(xx)];
            }
            out[size_t(y) * size_t(w) + size_t(x)] = sum / (2 * r + 1);
        }
    }
    return out;
}

class BoxShadowMask : public ::testing::TestWithParam<ShadowCase> {};

TEST_P(BoxShadowMask, IsTheShapeAveragedOverEveryWindow)
{
    const ShadowCase c = GetParam();
    int margin = -1;
    const QImage mask = CasoruBoxShadow::mask(c.box, c.radius, c.blur, &margin);
    ASSERT_FALSE(mask.isNull());
    ASSERT_EQ(mask.size(), c.box + QSize(2 * margin, 2 * margin));

    // The unblurred shape (a blur of zero needs no margin) placed inside the margin.
    int none = -1;
    const QImage shape = CasoruBoxShadow::mask(c.box, c.radius, 0, &none);
    ASSERT_EQ(none, 0);
    const int w = mask.width(), h = mask.height();
    std::vector<int> alpha(size_t(w) * size_t(h), 0);
    for (int y = 0; y < shape.height(); ++y)
        for (int x = 0; x < shape.width(); ++x)
            alpha[size_t(y + margin) * size_t(w) + size_t(x + margin)] = qAlpha(shape.pixel(x, y));

    const qreal sigma = c.blur * 0.57735 + 0.5;
    const int r = static_cast<int>(std::round(sigma * 0.9));
    for (int pass = 0; pass < 3; ++pass)
        alpha = averagedAlong(averagedAlong(alpha, w, h, r, true), w, h, r, false);

    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            differing += qAlpha(mask.pixel(x, y)) != alpha[size_t(y) * size_t(w) + size_t(x)];
    EXPECT_EQ(differing, 0);
    // Sanity of the fixture: the blur spreads the shape into its margin.
    EXPECT_GT(qAlpha(mask.pixel(margin - 1, h / 2)), 0);
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxShadowMask,
                         ::testing::Values(ShadowCase{QSize(40, 24), 6, 12},  // a card
                                           ShadowCase{QSize(3, 5), 1, 20},    // smaller than the blur
                                           ShadowCase{QSize(17, 1), 0, 4}),   // one row
                         [](const ::testing::TestParamInfo<ShadowCase>& info) {
                             return "Box" + std::to_string(info.param.box.width()) + "x" +
                                 std::to_string(info.param.box.height());
                         });

}  // namespace
