/*
 * Holds the arithmetic behind the charts: colours, shares, arc angles, bar lengths and the row
 * data for legends and lists. segmentsList(), barsList() and liveList() turn the analytics structs
 * into variant maps, which donutLegend(), socketRows() and liveRows() then read back by key. The
 * energy_chart functions work on plain numbers and do no painting. Slices and legend rows match by
 * position, so the ring and its legend must be given the same list in the same order.
 */
#include "app/features/energy/presentation/energy_charts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/design_system/casoru_tokens.h"
#include "app/features/energy/domain/energy_format.h"
#include "app/shared/utils/number_format.h"

namespace casoru {

QList<QColor> energySegmentColors(const CasoruColors& colors)
{
    // Candidates in order of preference; a set whose tokens share a colour
    // takes the next candidate, so the seven always differ.
    const QColor track = energyTrackColor(colors);
    // The fourth (the socket bars' standby part) is green, away from the
    // primary colour of every design.
    const QList<QColor> candidates = {
        colors.primary(),     colors.info(),          colors.warning(),       colors.success(),   colors.danger(),
        colors.accent(),      colors.secondary(),     colors.primaryStrong(), colors.online(),    colors.gradientMid(),
        colors.gradientEnd(), colors.gradientStart(), colors.offline(),       colors.textMuted(),
    };
    // Kept in the order found, since colours are picked by position; an earlier candidate that
    // drops out moves the later ones up.
    QList<QColor> out;
    for (const QColor& c : candidates) {
        if (out.size() == energy_chart::kPaletteSize)
            break;
        // Compared by rgba() because QColor's own comparison also looks at how a colour is
        // specified, so an HSV and an RGB form of one colour would count as different. The track
        // colour is left out so that no slice vanishes against it.
        if (c.rgba() != track.rgba() &&
            std::none_of(out.begin(), out.end(), [&](const QColor& o) { return o.rgba() == c.rgba(); }))
            out.append(c);
    }
    // Seven distinct colours are always found in the design's sets; the
    // hue turn covers a set built elsewhere.
    for (int turn = 1; out.size() < energy_chart::kPaletteSize; ++turn)
        out.append(QColor::fromHsv((turn * 51) % 360, 160, 210));
    return out;
}

QColor energyTrackColor(const CasoruColors& colors)
{
    return colors.track();
}

namespace energy_chart {

double share(double value, double total)
{
    // Written as a negation so that a NaN total also ends here, as does 0, before the division.
    if (!(total > 0) || !std::isfinite(value))
        return 0;
    return std::clamp(value / total, 0.0, 1.0);
}

// Each share is rounded on its own, so a column need not add up to 100: three equal parts read 33%
// each.
QString percentText(double value, double total)
{
    return fixedHalfAway(share(value, total) * 100, 0) + QLatin1Char('%');
}

// Empty when nothing is left out. 8 entries with 5 shown and the noun "more" give "+3 more".
QString moreText(qsizetype count, qsizetype shown, const QString& noun)
{
    if (count <= shown)
        return {};
    return QStringLiteral("+%1 %2").arg(count - shown).arg(noun);
}

// Slices run clockwise from the top. For 3, 0, 1 the first sweeps 1.5 pi from -pi/2, the second is
// skipped, and the third sweeps pi/2 from pi with colour index 2. The index follows the position
// in values, so a skipped entry does not shift the colours of those after it.
QList<Arc> donutArcs(const QList<double>& values)
{
    double total = 0;
    for (double v : values)
        total += v;
    QList<Arc> arcs;
    if (!(total > 0))
        return arcs;
    double start = -std::numbers::pi / 2;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const double s = share(values[i], total);
        if (s <= 0)
            continue;
        const double sweep = s * 2 * std::numbers::pi;
        // A gap is taken off both ends. A slice no wider than its two gaps is not drawn, but start
        // still moves on, so the later slices keep their true places.
        const double drawn = sweep - 2 * kArcGap;
        if (drawn > 0)
            arcs.append(Arc{start + kArcGap, drawn, static_cast<int>(i % kPaletteSize)});
        start += sweep;
    }
    return arcs;
}

std::optional<Arc> ringArc(double fraction)
{
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (f <= 0)
        return std::nullopt;
    return Arc{-std::numbers::pi / 2, f * 2 * std::numbers::pi, 0};
}

// Splits a bar in two steps: how much of the width is filled, then how that is divided. Active 40,
// standby 10, scale 80 and width 160 fill 50 / 80 of the width, 100, split 800 to 200 into 80 and
// 20.
BarFill stackedBarFill(double active, double standby, double scale, double width)
{
    const double used = active + standby;
    const double fill = scale > 0 ? std::clamp(used / scale, 0.0, 1.0) : 0.0;
    const double activeShare = used > 0 ? active / used : 0.0;
    // The split is in whole thousandths, so a part under half a thousandth gets no length.
    // Dividing by a + s keeps both parts adding up to filled.
    const double a = std::round(activeShare * 1000);
    const double s = std::round((1 - activeShare) * 1000);
    const double filled = std::max(0.0, width) * fill;
    if (a + s <= 0)
        return {};
    return BarFill{filled * a / (a + s), filled * s / (a + s)};
}

}  // namespace energy_chart

namespace {

// A missing key or a value that is not a number reads as 0, so a misspelt key shows up as an empty
// chart and not as an error.
double num(const QVariantMap& m, const char* key)
{
    return m.value(QLatin1String(key)).toDouble();
}

}  // namespace

QString EnergyCharts::formatEnergy(double wattHours)
{
    // The namespace is needed: a bare formatEnergy would find this member and call itself without
    // end.
    return casoru::formatEnergy(wattHours);
}

QString EnergyCharts::formatWatts(double watts)
{
    return casoru::formatWatts(watts);
}

QVariantMap EnergyCharts::donutLegend(const QVariantList& segments)
{
    // Taken over all the segments, also those past the row limit, so the percentages are parts of
    // the whole and not of the visible rows.
    double total = 0;
    for (const QVariant& s : segments)
        total += num(s.toMap(), "value");
    QVariantList rows;
    for (qsizetype i = 0; i < segments.size() && i < energy_chart::kDonutLegendRows; ++i) {
        const QVariantMap s = segments[i].toMap();
        rows.append(QVariantMap{{QStringLiteral("label"), s.value(QStringLiteral("label")).toString()},
                                {QStringLiteral("share"), energy_chart::percentText(num(s, "value"), total)},
                                {QStringLiteral("colorIndex"), static_cast<int>(i % energy_chart::kPaletteSize)}});
    }
    return {{QStringLiteral("total"), casoru::formatEnergy(total)},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("more"),
             energy_chart::moreText(segments.size(), energy_chart::kDonutLegendRows, QStringLiteral("more"))}};
}

QVariantMap EnergyCharts::socketRows(const QVariantList& bars)
{
    // The largest total of all bars, found by search, so the list need not be sorted. Being
    // returned with the rows, it lets each bar be drawn against the same maximum.
    double scale = 0;
    for (const QVariant& b : bars)
        scale = std::max(scale, num(b.toMap(), "total"));
    QVariantList rows;
    for (qsizetype i = 0; i < bars.size() && i < energy_chart::kSocketBarRows; ++i) {
        const QVariantMap b = bars[i].toMap();
        const double total = num(b, "total");
        const double standby = num(b, "standby");
        rows.append(QVariantMap{{QStringLiteral("label"), b.value(QStringLiteral("label")).toString()},
                                {QStringLiteral("totalText"), casoru::formatEnergy(total)},
                                {QStringLiteral("active"), std::max(0.0, total - standby)},
                                {QStringLiteral("standby"), standby}});
    }
    return {{QStringLiteral("scale"), scale},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("more"),
             energy_chart::moreText(bars.size(), energy_chart::kSocketBarRows, QStringLiteral("more sockets"))}};
}

QVariantMap EnergyCharts::liveRows(const QVariantList& items)
{
    double scale = 0;
    for (const QVariant& it : items)
        scale = std::max(scale, num(it.toMap(), "watts"));
    QVariantList rows;
    for (qsizetype i = 0; i < items.size() && i < energy_chart::kLivePowerRows; ++i) {
        const QVariantMap it = items[i].toMap();
        const double watts = num(it, "watts");
        // Relative to the largest draw: 100 W and 25 W give 1 and 0.25. When nothing draws power
        // the scale is 0 and the fractions stay 0.
        rows.append(QVariantMap{{QStringLiteral("label"), it.value(QStringLiteral("label")).toString()},
                                {QStringLiteral("wattsText"), casoru::formatWatts(watts)},
                                {QStringLiteral("fraction"), scale > 0 ? watts / scale : 0.0},
                                {QStringLiteral("colorIndex"), static_cast<int>(i % energy_chart::kPaletteSize)}});
    }
    return {{QStringLiteral("rows"), rows},
            {QStringLiteral("more"),
             energy_chart::moreText(items.size(), energy_chart::kLivePowerRows, QStringLiteral("more plugs"))}};
}

// The keys must stay the ones donutLegend() and EnergyDonutRing::setSegments() look up.
QVariantList EnergyCharts::segmentsList(const QList<EnergySegment>& segments)
{
    QVariantList out;
    for (const EnergySegment& s : segments)
        out.append(QVariantMap{{QStringLiteral("label"), s.label}, {QStringLiteral("value"), s.value}});
    return out;
}

// Standby stays a part of total here; socketRows() does the subtraction.
QVariantList EnergyCharts::barsList(const QList<SocketBar>& bars)
{
    QVariantList out;
    for (const SocketBar& b : bars)
        out.append(QVariantMap{{QStringLiteral("label"), b.label},
                               {QStringLiteral("total"), b.total},
                               {QStringLiteral("standby"), b.standby}});
    return out;
}

QVariantList EnergyCharts::liveList(const QList<LivePower>& items)
{
    QVariantList out;
    for (const LivePower& p : items)
        out.append(QVariantMap{{QStringLiteral("label"), p.label}, {QStringLiteral("watts"), p.watts}});
    return out;
}

}  // namespace casoru
