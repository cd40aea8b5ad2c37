/*
 * Turns chart data into drawings in two layers: plain functions in report_chart map values to
 * pixels, texts and colours, and the chart items paint with them. An item gets its data through
 * setInput, which asks Qt for a repaint; Qt then calls paint, which passes the item's size to the
 * paintInto override, and that hands one list of the series to a static painter. The series and
 * scatter painters need points in time order, because they read the time range from the first and
 * last point. Each painter first fixes its scale, then draws on it, and leaves the QPainter as it
 * found it through save and restore.
 */
#include "app/features/misc/presentation/report_charts.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/shared/models/model_json.h"
#include "app/widgets/logs/log_dates.h"

namespace casoru {
namespace report_chart {
namespace {

// Changes the painter's font and does not put it back, so callers wrap it in save and restore. It
// sets a size in pixels, which drawValueLabel needs in order to shrink a label.
void useLabelFont(QPainter* p, const QString& family = {})
{
    QFont font = p->font();
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPixelSize(10);
    p->setFont(font);
}

// A text centred on x, its top at y, laid out within `within` pixels; one
// that would cross an edge of the box is moved inside it.
void drawCentred(QPainter* p, double x, double y, double within, const QString& text, double boxWidth)
{
    // The inner max keeps the clamp's upper bound from falling below 0, which std::clamp does not
    // allow. In a box 400 wide, a text 60 wide centred on 384 would start at 354 and end at 414;
    // it is moved to 340.
    const double textWidth = std::min(within, QFontMetricsF(p->font()).horizontalAdvance(text));
    const double left = std::clamp(x - textWidth / 2, 0.0, std::max(0.0, boxWidth - textWidth));
    p->drawText(QRectF(left, y, textWidth + 1, 16), Qt::AlignLeft | Qt::AlignTop, text);
}

void drawTopLeft(QPainter* p, double x, double y, const QString& text)
{
    p->drawText(QRectF(x, y, 400, 16), Qt::AlignLeft | Qt::AlignTop, text);
}

// A value label right-aligned 6 pixels left of the plot, centred on y. The
// gutter holds 36 pixels: a label wider than that (from 100.00 on at 10 px)
// would run past the chart's left edge and lose its first digits, reading as
// another number, so its text is set smaller until it fits.
void drawValueLabel(QPainter* p, double y, const QString& text)
{
    constexpr double kGutter = kLeft - 6;
    const QFont base = p->font();
    const double width = QFontMetricsF(base).horizontalAdvance(text);
    // pixelSize() is -1 for a font set in points, and no smaller size could be worked out from
    // that.
    if (width > kGutter && base.pixelSize() > 0) {
        QFont smaller = base;
        // Text width grows roughly with font size, so the ratio gives a first guess: at 10 px a
        // label 45 wide gets 10 * 36 / 45 = 8 px. Real widths do not scale exactly, so the loop
        // below steps down further if needed, but not under 6 px.
        smaller.setPixelSize(std::max(6, static_cast<int>(std::floor(base.pixelSize() * kGutter / width))));
        while (smaller.pixelSize() > 6 && QFontMetricsF(smaller).horizontalAdvance(text) > kGutter)
            smaller.setPixelSize(smaller.pixelSize() - 1);
        p->setFont(smaller);
    }
    p->drawText(QRectF(0, y - 8, kGutter, 16), Qt::AlignRight | Qt::AlignVCenter, text);
    // Without this, one shrunken label would make the labels drawn after it small too.
    p->setFont(base);
}

// The five value lines and their labels, from x 42 to width − 16.
template <typename LabelOf>
void drawValueGrid(QPainter* p, double width, double height, LabelOf labelOf)
{
    // One-pixel lines stay sharp without antialiasing. It is switched on at the end whatever it
    // was before, so what the caller draws next is smoothed.
    p->setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 5; ++i) {
        const double y = valueLineY(i, height);
        p->setPen(QPen(QColor::fromRgba(kGridColor), 1));
        p->drawLine(QPointF(kLeft, y), QPointF(width - kRight, y));
        p->setPen(QColor::fromRgba(kLabelColor));
        drawValueLabel(p, y, labelOf(i));
    }
    p->setRenderHint(QPainter::Antialiasing, true);
}

}  // namespace

// The index depends on the key alone, so a socket has the same colour in the line chart and the
// pie, whatever its position. For "ab" the hash is 97 * 31 + 98 = 3105, and 3105 % 8 gives 1. The
// mask keeps the hash within 31 bits, so the 64-bit product cannot overflow. Different keys can
// share a colour.
int colorIndexForKey(const QString& key)
{
    quint64 hash = 0;
    for (const QChar c : key)
        hash = (hash * 31 + c.unicode()) & 0x7FFFFFFFu;
    return static_cast<int>(hash % 8);
}

QRgb colorForKey(const QString& key)
{
    return kPalette[colorIndexForKey(key)];
}

// The comparison is strict: two times exactly kGapMs apart make no gap. Fewer than two times give
// an empty list.
QList<reports::Gap> computeGapsRaw(const QList<double>& sortedMs)
{
    QList<reports::Gap> out;
    for (qsizetype i = 1; i < sortedMs.size(); ++i) {
        if (sortedMs[i] - sortedMs[i - 1] > static_cast<double>(reports::kGapMs))
            out.append(reports::Gap{sortedMs[i - 1], sortedMs[i]});
    }
    return out;
}

double valueLineY(int i, double height)
{
    return kTop + (height - kTop - kBottom) * i / 4;
}

QString valueText(double v)
{
    return QString::number(v, 'f', 2);
}

// The time range comes from the first and last point, so unsorted input gives a wrong scale; the
// value range is found by scanning.
std::optional<SeriesScale> seriesScale(const QList<QPointF>& sortedPoints)
{
    if (sortedPoints.isEmpty())
        return std::nullopt;
    SeriesScale s{sortedPoints.first().x(), sortedPoints.last().x(), sortedPoints.first().y(),
                  sortedPoints.first().y()};
    for (const QPointF& p : sortedPoints) {
        s.minY = std::min(s.minY, p.y());
        s.maxY = std::max(s.maxY, p.y());
    }
    // Both widenings keep seriesAt from dividing by zero. A lone point lands at the left end of
    // the bottom line, and a flat series of 5 gets an axis from 5.00 to 6.00.
    if (!(s.maxX > s.minX))
        s.maxX = s.minX + 1;
    if (s.maxY == s.minY)
        s.maxY = s.minY + 1;
    return s;
}

// The value part is subtracted because painter y grows downwards. In a 400 by 280 box, a point
// halfway along both ranges lands at x = 42 + 0.5 * 342 = 213 and y = 252 - 0.5 * 236 = 134.
QPointF seriesAt(const QPointF& p, const SeriesScale& s, double width, double height)
{
    return {kLeft + (p.x() - s.minX) / (s.maxX - s.minX) * (width - kLeft - kRight),
            height - kBottom - (p.y() - s.minY) / (s.maxY - s.minY) * (height - kTop - kBottom)};
}

double seriesTimeAt(int i, const SeriesScale& s)
{
    return s.minX + (s.maxX - s.minX) * i / 4;
}

QString seriesValueLabel(int i, const SeriesScale& s)
{
    return valueText(s.maxY - i * (s.maxY - s.minY) / 4);
}

double barMaximum(const QList<ReportSeries::Entry>& items)
{
    double m = 0;
    for (const ReportSeries::Entry& e : items)
        m = std::max(m, e.value);
    return m;
}

// Gives the centre of bar i. With three bars in a width of 400 the centres are 42, 213 and 384.
// The max lets a single bar stand at 42 instead of dividing by zero, and the cast avoids integer
// division.
double barX(int i, int n, double width)
{
    return kLeft + static_cast<double>(i) / std::max(n - 1, 1) * (width - kLeft - kRight);
}

// When the maximum is 0 it divides by 1 instead, so zero bars sit on the base line with no height.
double barTop(double value, double maxV, double height)
{
    return height - kBottom - value / (maxV == 0 ? 1 : maxV) * (height - kTop - kBottom);
}

QString barValueLabel(int i, double maxV)
{
    return valueText(maxV - i * maxV / 4);
}

// Relies on the caller's order and does not sort. Nine entries become seven plus a sum of the last
// two, so there are at most eight slices.
QList<ReportSeries::Entry> shownSlices(const QList<ReportSeries::Entry>& largestFirst)
{
    if (largestFirst.size() <= 8)
        return largestFirst;
    QList<ReportSeries::Entry> out = largestFirst.mid(0, 7);
    double rest = 0;
    for (qsizetype i = 7; i < largestFirst.size(); ++i)
        rest += largestFirst[i].value;
    if (rest > 0)
        out.append(ReportSeries::Entry{kOthersKey, QStringLiteral("Others"), rest});
    return out;
}

// Each wedge starts where the one before it ended. Values 3 and 1 give sweeps of 270 and 90
// degrees, starting at 0 and 270.
QList<Wedge> wedgesOf(const QList<ReportSeries::Entry>& slices)
{
    double total = 0;
    for (const ReportSeries::Entry& s : slices)
        total += s.value;
    QList<Wedge> out;
    if (!(total > 0))
        return out;
    double start = 0;
    for (const ReportSeries::Entry& s : slices) {
        const double sweep = s.value / total * 360.0;
        out.append(Wedge{s.key, start, sweep});
        start += sweep;
    }
    return out;
}

// In a 500 by 280 box, 328 pixels remain beside the legend, so the side is 280 and the square
// starts at x 24. At a width of 172 or less the square has no size and just the legend is left.
QRectF pieBox(double width, double height)
{
    const double room = std::max(0.0, width - kLegendGap - kLegendWidth);
    const double side = std::min(room, height);
    return {(room - side) / 2, (height - side) / 2, side, side};
}

QString legendText(const ReportSeries::Entry& slice)
{
    const QString label = slice.key == kOthersKey ? QStringLiteral("Others") : slice.label;
    return label + QStringLiteral(" (") + valueText(slice.value) + QLatin1Char(')');
}

QList<QPointF> scatterPointsOf(const QList<Json>& records)
{
    QList<QPointF> out;
    out.reserve(records.size());
    for (const Json& r : records) {
        const std::optional<LogTime> t = reports::timeOf(r, {"createdDate", "CreatedDate", "timestamp", "time"});
        const reports::ActionRecord a = reports::actionOf(r);
        out.append(QPointF(t ? static_cast<double>(t->time.toMSecsSinceEpoch()) : 0.0, a.on ? 1.0 : 0.0));
    }
    // The stable sort keeps records with equal times in the order they came in.
    std::stable_sort(out.begin(), out.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    return out;
}

// A span of 0 is replaced by 1, which puts points that share one time on the left margin.
double scatterX(double t, double minX, double span, double width)
{
    return kScatterMargin + (t - minX) / (span == 0 ? 1 : span) * (width - 2 * kScatterMargin);
}

// Uses the same scatterX mapping as the dots, so a band reaches exactly from the last dot before a
// silence to the first one after it. For times at 0, 20 and 25 minutes and a width of 310, the
// band starts at 30 and is 200 wide.
QList<Band> bandsOf(const QList<QPointF>& sortedPoints, double width)
{
    QList<Band> out;
    if (sortedPoints.isEmpty())
        return out;
    QList<double> times;
    times.reserve(sortedPoints.size());
    for (const QPointF& p : sortedPoints)
        times.append(p.x());
    const double minX = times.first();
    const double span = times.last() - minX;
    for (const reports::Gap& g : computeGapsRaw(times)) {
        const double x1 = scatterX(g.start, minX, span, width);
        const double x2 = scatterX(g.end, minX, span, width);
        // A short gap within a long span could shrink below a pixel, so a band is at least 1 wide.
        // The inner max keeps the clamp's bounds in order for very narrow items.
        out.append(Band{x1, std::clamp(std::abs(x2 - x1), 1.0, std::max(1.0, width))});
    }
    return out;
}

}  // namespace report_chart

// --- the items ------------------------------------------------------------------

ReportChart::ReportChart(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// Compares the pointer, not the contents: changing a series in place repaints nothing. The item
// does not own the series; input_ is a QPointer that turns null when the series is destroyed,
// which is why the painting code tests it.
void ReportChart::setInput(ReportSeries* input)
{
    if (input == input_)
        return;
    input_ = input;
    ++repaints_;
    emit inputChanged();
    // Only schedules a paint, so repaints_ counts requests and can exceed the paintings Qt really
    // makes.
    update();
}

void ReportChart::paint(QPainter* painter)
{
    paintInto(painter, width(), height());
}

void ReportChart::paintInto(QPainter*, double, double) const {}

void UsageSeriesChart::paintInto(QPainter* painter, double width, double height) const
{
    // With one line or none, the common points list is drawn in the single-series style, without a
    // legend.
    if (input_)
        input_->lines.size() > 1 ? paintLines(painter, input_->lines, width, height)
                                 : paintSeries(painter, input_->points, width, height);
}

namespace {

// The value axis says what it counts; the time axis labels its ticks.
void drawUsageAxisUnit(QPainter* p)
{
    using namespace report_chart;
    p->setPen(QColor::fromRgba(kLabelColor));
    p->drawText(QRectF(2, 0, kLeft - 4, kTop), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Wh"));
}

void drawUsageTimeGrid(QPainter* p, const report_chart::SeriesScale& scale, double width, double height)
{
    using namespace report_chart;
    for (int i = 0; i < 5; ++i) {
        const double t = seriesTimeAt(i, scale);
        // Only x is used here, so any value within the scale would do for y. Going through
        // seriesAt keeps the ticks aligned with the data.
        const double x = seriesAt(QPointF(t, scale.minY), scale, width, height).x();
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setPen(QPen(QColor::fromRgba(kGridColor), 1));
        p->drawLine(QPointF(x, kTop), QPointF(x, height - kBottom));
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setPen(QColor::fromRgba(kLabelColor));
        // Ticks at quarters of the span can fall between milliseconds, so the time is rounded down
        // before the cast.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(t))).toLocalTime();
        drawCentred(p, x, height - 24, 120, LogDates::fmtLocalShort(local), width);
    }
}

}  // namespace

void UsageSeriesChart::paintSeries(QPainter* p, const QList<QPointF>& points, double width, double height)
{
    using namespace report_chart;
    const std::optional<SeriesScale> scale = seriesScale(points);
    if (!scale)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    useLabelFont(p);
    drawValueGrid(p, width, height, [&](int i) { return seriesValueLabel(i, *scale); });
    drawUsageAxisUnit(p);
    drawUsageTimeGrid(p, *scale, width, height);
    QList<QPointF> at;
    at.reserve(points.size());
    for (const QPointF& pt : points)
        at.append(seriesAt(pt, *scale, width, height));
    p->setPen(QPen(QColor::fromRgba(kLineColor), 2));
    p->setBrush(Qt::NoBrush);
    // A single point draws no line; its dot below still shows it.
    p->drawPolyline(at.constData(), static_cast<int>(at.size()));
    p->setPen(Qt::NoPen);
    p->setBrush(QColor::fromRgba(kDotColor));
    for (const QPointF& q : at)
        p->drawEllipse(q, 2, 2);
    p->restore();
}

void UsageSeriesChart::paintLines(QPainter* p, const QList<ReportSeries::Line>& lines, double width, double height)
{
    using namespace report_chart;
    QList<QPointF> all;
    for (const ReportSeries::Line& line : lines)
        all += line.points;
    // Each line is in order by itself, but the joined list is not, and seriesScale needs the
    // earliest and latest time at its ends.
    std::sort(all.begin(), all.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    const std::optional<SeriesScale> scale = seriesScale(all);
    if (!scale)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    useLabelFont(p);
    drawValueGrid(p, width, height, [&](int i) { return seriesValueLabel(i, *scale); });
    drawUsageAxisUnit(p);
    drawUsageTimeGrid(p, *scale, width, height);
    double legendX = kLeft + 8;
    for (const ReportSeries::Line& line : lines) {
        const QColor colour = QColor::fromRgba(colorForKey(line.key));
        QList<QPointF> at;
        at.reserve(line.points.size());
        for (const QPointF& pt : line.points)
            at.append(seriesAt(pt, *scale, width, height));
        p->setPen(QPen(colour, 2));
        p->setBrush(Qt::NoBrush);
        p->drawPolyline(at.constData(), static_cast<int>(at.size()));
        p->setPen(Qt::NoPen);
        p->setBrush(colour);
        for (const QPointF& q : at)
            p->drawEllipse(q, 2, 2);
        // The legend along the top of the plot.
        const double textWidth = p->fontMetrics().horizontalAdvance(line.label);
        // A label that would cross the right edge is left out while its line stays drawn. legendX
        // does not move then, so a shorter label later on may still fit. At width 400 the limit is
        // 384: a first label 60 wide starts at 50 and ends at 124, and the next starts at 136.
        if (legendX + 14 + textWidth <= width - kRight) {
            p->fillRect(QRectF(legendX, 3, 10, 10), colour);
            p->setPen(QColor::fromRgba(kLabelColor));
            p->drawText(QPointF(legendX + 14, 12), line.label);
            legendX += 14 + textWidth + 12;
        }
    }
    p->restore();
}

void UsageBarChart::paintInto(QPainter* painter, double width, double height) const
{
    if (input_)
        paintBars(painter, input_->entries, width, height);
}

void UsageBarChart::paintBars(QPainter* p, const QList<ReportSeries::Entry>& items, double width, double height)
{
    using namespace report_chart;
    if (items.isEmpty())
        return;
    const double maxV = barMaximum(items);
    p->save();
    useLabelFont(p);
    drawValueGrid(p, width, height, [&](int i) { return barValueLabel(i, maxV); });
    const int n = static_cast<int>(items.size());
    for (int i = 0; i < n; ++i) {
        const double x = barX(i, n, width);
        const double top = barTop(items[i].value, maxV, height);
        p->fillRect(QRectF(x - 6, top, 12, (height - kBottom) - top), QColor::fromRgba(kBarColor));
        p->setPen(QColor::fromRgba(kLabelColor));
        drawCentred(p, x, height - 24, 80, items[i].label, width);
    }
    p->restore();
}

// Built with the same folding and text functions as the painted legend, so order and values agree,
// but these texts are not shortened to fit.
QStringList UsagePieChart::legend() const
{
    QStringList out;
    if (!input_)
        return out;
    for (const ReportSeries::Entry& s : report_chart::shownSlices(input_->entries))
        out.append(report_chart::legendText(s));
    return out;
}

void UsagePieChart::setTextColor(const QColor& color)
{
    if (color == textColor_)
        return;
    textColor_ = color;
    emit textColorChanged();
    update();
}

// Shares textColorChanged with the colour, as both properties name it as their notifier. Like
// setTextColor, it asks for a paint without raising repaints_.
void UsagePieChart::setFontFamily(const QString& family)
{
    if (family == fontFamily_)
        return;
    fontFamily_ = family;
    emit textColorChanged();
    update();
}

void UsagePieChart::paintPie(QPainter* p, const QList<ReportSeries::Entry>& shown, const QRectF& box)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    const QPointF centre = box.center();
    for (const report_chart::Wedge& w : report_chart::wedgesOf(shown)) {
        // The path begins at the centre, so arcTo first adds a straight edge out to the arc and
        // closing it adds the edge back. A wedge from 0 sweeping 90 becomes 90 and -90 for Qt:
        // from twelve o'clock clockwise to three.
        QPainterPath path(centre);
        // Qt counts degrees anticlockwise from three o'clock.
        path.arcTo(box, 90.0 - w.startDeg, -w.sweepDeg);
        path.closeSubpath();
        p->fillPath(path, QColor::fromRgba(report_chart::colorForKey(w.key)));
    }
    p->restore();
}

void UsagePieChart::paintInto(QPainter* p, double width, double height) const
{
    using namespace report_chart;
    if (!input_ || input_->entries.isEmpty())
        return;
    // The pie and the legend rows use this one folded list, so each row matches its wedge in
    // colour and order.
    const QList<ReportSeries::Entry> shown = shownSlices(input_->entries);
    paintPie(p, shown, pieBox(width, height));

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QFont font = p->font();
    if (!fontFamily_.isEmpty())
        font.setFamily(fontFamily_);
    font.setPixelSize(11);
    p->setFont(font);
    const QFontMetricsF metrics(font);
    const double lineHeight = std::max(10.0, metrics.height()) + 4;
    const double left = std::max(0.0, width - kLegendWidth);
    // Centres the rows vertically: three rows of 18 in a height of 280 start at 113. Rows taller
    // than the box together start at 0 and run past the bottom.
    double y = std::max(0.0, (height - lineHeight * static_cast<double>(shown.size())) / 2);
    for (const ReportSeries::Entry& s : shown) {
        const double mid = y + lineHeight / 2;
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(colorForKey(s.key)));
        p->drawRoundedRect(QRectF(left, mid - 5, 10, 10), 2, 2);
        p->setPen(textColor_);
        // The 16 pixels are the 10-pixel swatch and a gap of 6, which leaves 144 for the text;
        // longer text ends in an ellipsis.
        const double textWidth = kLegendWidth - 16;
        p->drawText(QRectF(left + 16, y + 2, textWidth, lineHeight - 4), Qt::AlignLeft | Qt::AlignVCenter,
                    metrics.elidedText(legendText(s), Qt::ElideRight, textWidth));
        y += lineHeight;
    }
    p->restore();
}

void OnOffScatterChart::paintInto(QPainter* painter, double width, double height) const
{
    if (input_)
        paintScatter(painter, input_->points, width, height);
}

// Axes and bands come before the dots, so a dot at the edge of a silence stays visible on top of
// its band.
void OnOffScatterChart::paintScatter(QPainter* p, const QList<QPointF>& sortedPoints, double width, double height)
{
    using namespace report_chart;
    if (sortedPoints.isEmpty())
        return;
    const double m = kScatterMargin;
    const double minX = sortedPoints.first().x();
    const double span = sortedPoints.last().x() - minX;
    p->save();
    useLabelFont(p);
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(QPen(QColor::fromRgba(kAxisColor), 1));
    p->drawLine(QPointF(m, height - m), QPointF(width - m, height - m));
    p->drawLine(QPointF(m, m), QPointF(m, height - m));
    QColor band = QColor::fromRgba(kBandColor);
    band.setAlphaF(static_cast<float>(kBandOpacity));
    for (const Band& b : bandsOf(sortedPoints, width)) {
        p->fillRect(QRectF(b.x, m, b.width, height - 2 * m), band);
        p->setPen(QColor::fromRgba(kCaptionColor));
        drawTopLeft(p, b.x + 4, 34, QStringLiteral("Disconnected"));
    }
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(Qt::NoPen);
    for (const QPointF& pt : sortedPoints) {
        const bool on = pt.y() >= 1;
        p->setBrush(QColor::fromRgba(on ? kOnColor : kOffColor));
        p->drawEllipse(QPointF(scatterX(pt.x(), minX, span, width), on ? m : height - m), 3, 3);
    }
    p->setPen(QColor::fromRgba(kCaptionColor));
    drawTopLeft(p, 6, 24, QStringLiteral("ON"));
    drawTopLeft(p, 6, height - 42, QStringLiteral("OFF"));
    p->restore();
}

}  // namespace casoru
