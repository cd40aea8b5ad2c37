// The energy charts without a window: the palette, the donut's arcs and
// legend, the socket bars, the live-power rows and rings; then the painted
// donut and ring rendered into images.
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/design_system/casoru_tokens.h"
#include "app/features/energy/presentation/energy_chart_items.h"
#include "app/features/energy/presentation/energy_charts.h"

using namespace casoru;
using namespace casoru::energy_chart;

namespace {

// Covers the chart code in two layers: first the plain geometry and row building, then items
// painted into transparent images whose pixels are read back. segments builds the label and value
// maps that both donutLegend and the donut item take, and column pulls one field out of the rows
// that come back. In the painting tests render sizes and paints an item, and ringPixel then
// samples the result, so both must be given the same side. Angles are in radians with the top of a
// ring at -π/2, and they grow clockwise on screen.
constexpr double kPi = std::numbers::pi;

// Labels count up from "Device 0" in the order given, so segments with equal values can still be
// told apart.
QVariantList segments(std::initializer_list<double> values)
{
    QVariantList out;
    int i = 0;
    for (double v : values)
        out.append(QVariantMap{{"label", QStringLiteral("Device %1").arg(i++)}, {"value", v}});
    return out;
}

// A row without the key adds an empty string instead of being skipped, so comparing the result
// with a list also checks the number of rows.
QStringList column(const QVariantList& rows, const char* key)
{
    QStringList out;
    for (const QVariant& r : rows)
        out << r.toMap().value(QLatin1String(key)).toString();
    return out;
}

TEST(EnergyPaletteColours, SevenDistinctColoursBesideTheTrackInEverySet)
{
    for (CasoruPalette palette : kAllPalettes) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            const CasoruColors colors = CasoruTokens::colors(palette, b);
            // The colours are compared through rgba() below, which looks at the packed channel
            // values and not at how a QColor stores them.
            const QList<QColor> p = energySegmentColors(colors);
            ASSERT_EQ(p.size(), 7);
            for (int i = 0; i < 7; ++i) {
                // A segment in the track's colour would look like an unfilled part of the ring.
                EXPECT_NE(p[i].rgba(), energyTrackColor(colors).rgba())
                    << CasoruPaletteMeta::name(palette).toStdString();
                // Starting at i + 1 compares each pair once: 21 pairs for seven colours.
                for (int j = i + 1; j < 7; ++j)
                    EXPECT_NE(p[i].rgba(), p[j].rgba()) << CasoruPaletteMeta::name(palette).toStdString() << i << j;
            }
            // The same seven on every call, and token colours of the set.
            EXPECT_EQ(energySegmentColors(colors), p);
            EXPECT_EQ(p[0], colors.primary());
        }
    }
}

// Each arc gets its share of the full circle, less 0.02 rad at both ends. For 600 and 400 the
// first share is 0.6 · 2π = 3.770, so its arc starts at -1.551 and sweeps 3.730.
TEST(EnergyDonutGeometry, ArcsFollowTheSharesFromTheTopWithGaps)
{
    const QList<Arc> two = donutArcs({600, 400});
    ASSERT_EQ(two.size(), 2);
    EXPECT_NEAR(two[0].start, -kPi / 2 + 0.02, 1e-12);
    EXPECT_NEAR(two[0].sweep, 0.6 * 2 * kPi - 0.04, 1e-12);
    // The second arc starts from the end of the first full share, not from the end of the
    // shortened arc: -1.571 + 3.770 + 0.02 = 2.219. The gap between neighbours is therefore 0.04
    // rad.
    EXPECT_NEAR(two[1].start, -kPi / 2 + 0.6 * 2 * kPi + 0.02, 1e-12);
    EXPECT_NEAR(two[1].sweep, 0.4 * 2 * kPi - 0.04, 1e-12);
    EXPECT_EQ(two[1].colorIndex, 1);

    // Zero segments draw nothing and leave no gap; one segment nearly closes.
    const QList<Arc> withZero = donutArcs({600, 400, 0, 0});
    // Comparing whole lists also shows that trailing zeros change neither the shares nor the
    // colour indices of the arcs before them.
    EXPECT_EQ(withZero, two);
    const QList<Arc> one = donutArcs({250});
    ASSERT_EQ(one.size(), 1);
    EXPECT_NEAR(one[0].sweep, 2 * kPi - 0.04, 1e-12);
    // With a total of 0 there is no share to compute, so the result is an empty list and not arcs
    // of undefined length.
    EXPECT_TRUE(donutArcs({0, 0}).isEmpty());
    EXPECT_TRUE(donutArcs({}).isEmpty());

    // Nine segments: nine arcs, colours going round the palette.
    const QList<Arc> nine = donutArcs({9, 8, 7, 6, 5, 4, 3, 2, 1});
    ASSERT_EQ(nine.size(), 9);
    // The palette has seven colours, so index 7 wraps to 0 and index 8 to 1.
    EXPECT_EQ(nine[7].colorIndex, 0);
    EXPECT_EQ(nine[8].colorIndex, 1);
}

// The legend formats the total, lists at most six rows and counts the remainder in "more". Shares
// are rounded one by one and need not add up to 100: 1 and 7 are 12.5% and 87.5%, shown as 13% and
// 88%.
TEST(EnergyDonutGeometry, LegendShowsSixRowsWithSharesAndTheRestAsMore)
{
    const QVariantMap two = EnergyCharts::donutLegend(segments({600, 400}));
    EXPECT_EQ(two.value("total").toString(), "1.0 kWh");
    EXPECT_EQ(column(two.value("rows").toList(), "share"), (QStringList{"60%", "40%"}));
    EXPECT_EQ(two.value("more").toString(), "");

    const QVariantMap nine = EnergyCharts::donutLegend(segments({9, 8, 7, 6, 5, 4, 3, 2, 1}));
    const QVariantList rows = nine.value("rows").toList();
    ASSERT_EQ(rows.size(), 6);
    // The row carries its colour index, which ties the legend entry to the arc of the same
    // segment.
    EXPECT_EQ(rows[5].toMap().value("colorIndex").toInt(), 5);
    EXPECT_EQ(nine.value("more").toString(), "+3 more");

    // Unlike the arcs, the legend keeps rows for zero segments, and a zero total reads as 0%
    // instead of failing in the division.
    const QVariantMap zero = EnergyCharts::donutLegend(segments({0, 0}));
    EXPECT_EQ(zero.value("total").toString(), "0 Wh");
    EXPECT_EQ(column(zero.value("rows").toList(), "share"), (QStringList{"0%", "0%"}));
    // Shares round halves away from zero.
    EXPECT_EQ(column(EnergyCharts::donutLegend(segments({1, 7})).value("rows").toList(), "share"),
              (QStringList{"13%", "88%"}));
}

// Standby is part of the total, so active is what remains after it and stops at 0: the heater's
// 200 - 250 gives 0, not -50.
TEST(EnergySocketBarsGeometry, BarsShareOneScaleAndStandbyCannotExceedTheTotal)
{
    QVariantList bars = {QVariantMap{{"label", "Heater"}, {"total", 200.0}, {"standby", 250.0}},
                         QVariantMap{{"label", "Lamp"}, {"total", 100.0}, {"standby", 25.0}}};
    // Eight small bars bring the list to ten; eight rows are shown and two are counted in "more".
    for (int i = 0; i < 8; ++i)
        bars.append(QVariantMap{{"label", QStringLiteral("S%1").arg(i)}, {"total", 10.0}, {"standby", 0.0}});
    const QVariantMap layout = EnergyCharts::socketRows(bars);
    // The scale is the largest total, 200, and not the heater's larger standby figure of 250.
    EXPECT_EQ(layout.value("scale").toDouble(), 200);
    const QVariantList rows = layout.value("rows").toList();
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[0].toMap().value("active").toDouble(), 0);
    EXPECT_EQ(rows[0].toMap().value("totalText").toString(), "200 Wh");
    EXPECT_EQ(layout.value("more").toString(), "+2 more sockets");
    EXPECT_TRUE(EnergyCharts::socketRows({}).value("rows").toList().isEmpty());

    // All standby: the whole filling is standby, up to the scale.
    EXPECT_EQ(stackedBarFill(0, 250, 200, 300), (BarFill{0, 300}));
    // 75 active and 25 standby of a 200 scale in 400 px: 150 and 50.
    EXPECT_EQ(stackedBarFill(75, 25, 200, 400), (BarFill{150, 50}));
    EXPECT_EQ(stackedBarFill(0, 0, 200, 400), (BarFill{0, 0}));
    // A scale of 0 gives an empty bar, so the division by the scale must not be reached.
    EXPECT_EQ(stackedBarFill(10, 0, 0, 400), (BarFill{0, 0}));
}

// A ring's fraction is the plug's draw over the largest draw in the list: 500 W beside 1500 W
// fills a third.
TEST(EnergyLivePowerGeometry, RingsAgainstTheLargestDrawAndTenRows)
{
    QVariantList items = {QVariantMap{{"label", "Oven"}, {"watts", 1500.0}},
                          QVariantMap{{"label", "Desk"}, {"watts", 500.0}}};
    const QVariantList two = EnergyCharts::liveRows(items).value("rows").toList();
    ASSERT_EQ(two.size(), 2);
    EXPECT_DOUBLE_EQ(two[0].toMap().value("fraction").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(two[1].toMap().value("fraction").toDouble(), 1.0 / 3);
    EXPECT_EQ(column(two, "wattsText"), (QStringList{"1.5 kW", "500 W"}));

    // Ten idle plugs make twelve items, two above the limit of ten rows.
    for (int i = 0; i < 10; ++i)
        items.append(QVariantMap{{"label", QStringLiteral("P%1").arg(i)}, {"watts", 0.0}});
    const QVariantMap twelve = EnergyCharts::liveRows(items);
    EXPECT_EQ(twelve.value("rows").toList().size(), 10);
    EXPECT_EQ(twelve.value("more").toString(), "+2 more plugs");
    // All at 0 W: empty rings.
    const QVariantList idle =
        EnergyCharts::liveRows({QVariantMap{{"label", "X"}, {"watts", 0.0}}}).value("rows").toList();
    EXPECT_EQ(idle[0].toMap().value("fraction").toDouble(), 0);

    // A fraction of 0 gives no arc at all, so callers must check the optional before they use it.
    EXPECT_FALSE(ringArc(0).has_value());
    ASSERT_TRUE(ringArc(1.0 / 3).has_value());
    EXPECT_NEAR(ringArc(1.0 / 3)->sweep, 2 * kPi / 3, 1e-12);
    // Fractions above 1 are cut to a full turn, so 4 sweeps 2π and not 8π.
    EXPECT_NEAR(ringArc(4)->sweep, 2 * kPi, 1e-12);
    EXPECT_NEAR(ringArc(0.5)->start, -kPi / 2, 1e-12);
}

// --- painting ------------------------------------------------------------------------

// The colour on the ring's centre line at `angle` (screen radians, clockwise
// from three o'clock) of an item painted in a side × side image.
QColor ringPixel(const QImage& image, double side, double stroke, double angle)
{
    // The centre line lies half a stroke inside the outer edge. Sampling there keeps the pixel
    // away from the ring's blended borders.
    const double r = side / 2 - stroke / 2;
    const QPointF c(side / 2 + r * std::cos(angle), side / 2 + r * std::sin(angle));
    return image.pixelColor(c.toPoint());
}

// Works for an item that has setSize and paint, without a scene or window. The size is set before
// paint so that the item is laid out for the image it draws into.
template <typename Item>
QImage render(Item& item, int side)
{
    item.setSize(QSizeF(side, side));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory. Clearing it lets an alpha of 0 mean that nothing
    // was painted there.
    image.fill(Qt::transparent);
    QPainter p(&image);
    item.paint(&p);
    // The painter has to let go of the image before the image is returned.
    p.end();
    return image;
}

TEST(EnergyChartPainting, TheDonutDrawsTheTrackAndEachArcInItsPaletteColour)
{
    const CasoruColors colors = CasoruTokens::colors(CasoruPalette::tidal, Brightness::light);
    const QList<QColor> palette = energySegmentColors(colors);
    QVariantList paletteList;
    for (const QColor& c : palette)
        paletteList.append(c);

    EnergyDonutRing donut;
    donut.setPalette(paletteList);
    donut.setTrackColor(energyTrackColor(colors));
    // Zero segments produce no arcs, so the track has to show at the top, right, bottom and left.
    donut.setSegments(segments({0, 0}));
    const double stroke = donutStroke(168);
    QImage image = render(donut, 168);
    for (double a : {-kPi / 2, 0.0, kPi / 2, kPi})
        EXPECT_EQ(ringPixel(image, 168, stroke, a).rgb(), energyTrackColor(colors).rgb()) << a;

    donut.setSegments(segments({600, 400}));
    image = render(donut, 168);
    // Along the first arc (top to past the bottom), then the second.
    for (double a : {-kPi / 2 + 0.2, 0.0, kPi / 2, -kPi / 2 + 0.6 * 2 * kPi - 0.2})
        EXPECT_EQ(ringPixel(image, 168, stroke, a).rgb(), palette[0].rgb()) << a;
    // π is nine o'clock. The second arc runs from 2.219 to 4.692, so 3.142 falls well inside it.
    EXPECT_EQ(ringPixel(image, 168, stroke, kPi).rgb(), palette[1].rgb());
    // Inside and outside the ring nothing is painted.
    EXPECT_EQ(image.pixelColor(84, 84).alpha(), 0);
    // The corner pixel is about 117 px from the centre, beyond the ring's outer radius of 84.
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
}

TEST(EnergyChartPainting, TheDonutRepaintsWhenThePictureWouldChangeOnly)
{
    EnergyDonutRing donut;
    donut.setTrackColor(Qt::gray);
    donut.setSegments(segments({600, 400}));
    // The setters above may already have counted repaints, so the checks below are relative to
    // this number.
    const int before = donut.repaints();
    donut.setSegments(segments({600, 400}));
    donut.setTrackColor(Qt::gray);
    EXPECT_EQ(donut.repaints(), before);
    // The same total and count with another split is another picture.
    donut.setSegments(segments({700, 300}));
    EXPECT_EQ(donut.repaints(), before + 1);
    donut.setTrackColor(Qt::darkGray);
    EXPECT_EQ(donut.repaints(), before + 2);
}

// A third of a turn is 2.094 rad, so the filled part runs from -1.571 to 0.524. The first sample,
// at -1.071, lies inside it, and the one at π lies on the track.
TEST(EnergyChartPainting, TheRingBadgeFillsItsFractionClockwiseFromTheTop)
{
    RingBadge ring;
    ring.setColor(QColor("#ff0000"));
    ring.setTrackColor(QColor("#00ff00"));
    ring.setFraction(1.0 / 3);
    const QImage image = render(ring, 40);
    const double stroke = ringStroke(40);
    EXPECT_EQ(ringPixel(image, 40, stroke, -kPi / 2 + 0.5).rgb(), QColor("#ff0000").rgb());
    EXPECT_EQ(ringPixel(image, 40, stroke, kPi).rgb(), QColor("#00ff00").rgb());
    // The setter itself limits the value, so reading the fraction back gives 1 and not 7.
    ring.setFraction(7);
    EXPECT_EQ(ring.fraction(), 1);
}

}  // namespace
