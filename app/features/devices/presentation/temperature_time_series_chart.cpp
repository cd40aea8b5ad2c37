/*
 * Paints up to two series over a time window, with grid and labels, on one value axis scaled to
 * the points inside that window. Each setter compares, stores and then requests a repaint; the
 * scene graph later calls paint, which passes the stored state to a static painting function that
 * depends only on its arguments. There the series are cut to the window, their common value range
 * is found, and one pair of mapping functions places both grid and points, so the two stay
 * aligned. The points must arrive in time order, because the cut is a binary search.
 */
#include "app/features/devices/presentation/temperature_time_series_chart.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/shared/utils/number_format.h"
#include "app/widgets/logs/log_dates.h"

namespace casoru {
namespace {

using Points = TemperatureTimeSeriesChart::Points;

// An entry that cannot be converted to a point becomes (0, 0) rather than being dropped, so the
// list keeps its length.
Points pointsOf(const QVariantList& list)
{
    Points out;
    out.reserve(list.size());
    for (const QVariant& v : list)
        out.append(v.toPointF());
    return out;
}

QVariantList listOf(const Points& points)
{
    QVariantList out;
    for (const QPointF& p : points)
        out.append(p);
    return out;
}

// Expects points already cut to the window, since it does no clipping of its own. Scatter draws
// dots alone; area adds a fill beneath the line; any other type is drawn as a line with dots.
void drawSeries(QPainter* p, const Points& points, const QColor& color, const QString& type, double start, double end,
                double minY, double maxY, double width, double height)
{
    if (points.isEmpty())
        return;
    QList<QPointF> at;
    for (const QPointF& pt : points)
        at.append(QPointF(TemperatureTimeSeriesChart::xOf(pt.x(), start, end, width),
                          TemperatureTimeSeriesChart::yOf(pt.y(), minY, maxY, height)));
    const auto dots = [&](double radius) {
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        for (const QPointF& q : at)
            p->drawEllipse(q, radius, radius);
    };
    if (type == QLatin1String("scatter")) {
        dots(2.5);
        return;
    }
    QPainterPath line(at.first());
    for (qsizetype i = 1; i < at.size(); ++i)
        line.lineTo(at[i]);
    // The outline is continued down to the bottom of the plot and back under the first point, so
    // the fill ends at the lowest grid line. It is painted before the line, which stays in full
    // colour on top.
    if (type == QLatin1String("area")) {
        const double bottom = height - TemperatureTimeSeriesChart::kBottom;
        QPainterPath area = line;
        area.lineTo(at.last().x(), bottom);
        area.lineTo(at.first().x(), bottom);
        area.closeSubpath();
        QColor fill = color;
        fill.setAlphaF(0.15f);
        p->fillPath(area, fill);
    }
    p->setPen(QPen(color, 2));
    // Drawing dots leaves a brush set on the painter, so without this the second series' line
    // would be filled as if it were a closed shape.
    p->setBrush(Qt::NoBrush);
    p->drawPath(line);
    // With a single point the path has no segment, and this dot is what makes the value visible.
    dots(2);
}

}  // namespace

TemperatureTimeSeriesChart::TemperatureTimeSeriesChart(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// Counts requests, not actual paintings: update only schedules one, so changing both ends of the
// window counts twice but can end in a single painting.
void TemperatureTimeSeriesChart::repaint()
{
    ++repaints_;
    emit changed();
    update();
}

QVariantList TemperatureTimeSeriesChart::temperature() const
{
    return listOf(temperature_);
}

void TemperatureTimeSeriesChart::setTemperature(const QVariantList& points)
{
    Points next = pointsOf(points);
    // The screen state announces its properties with one shared signal, so a binding may deliver
    // the same points again after an unrelated change; the comparison avoids a needless repaint.
    if (next == temperature_)
        return;
    temperature_ = std::move(next);
    repaint();
}

QVariantList TemperatureTimeSeriesChart::humidity() const
{
    return listOf(humidity_);
}

void TemperatureTimeSeriesChart::setHumidity(const QVariantList& points)
{
    Points next = pointsOf(points);
    if (next == humidity_)
        return;
    humidity_ = std::move(next);
    repaint();
}

void TemperatureTimeSeriesChart::setViewStart(qreal v)
{
    if (v == viewStart_)
        return;
    viewStart_ = v;
    repaint();
}

void TemperatureTimeSeriesChart::setViewEnd(qreal v)
{
    if (v == viewEnd_)
        return;
    viewEnd_ = v;
    repaint();
}

void TemperatureTimeSeriesChart::setChartType(const QString& type)
{
    if (type == chartType_)
        return;
    chartType_ = type;
    repaint();
}

// Both ends are included: from x values 10, 20 and 30 the window 20..30 keeps 20 and 30. The
// second search begins at the first hit, so a window that ends before it starts gives an empty
// list.
Points TemperatureTimeSeriesChart::visible(const Points& sorted, double start, double end)
{
    const auto first =
        std::lower_bound(sorted.begin(), sorted.end(), start, [](const QPointF& p, double t) { return p.x() < t; });
    const auto last = std::upper_bound(first, sorted.end(), end, [](double t, const QPointF& p) { return t < p.x(); });
    return Points(first, last);
}

// Both series share the result, so temperatures 20..22 with humidities 45..50 give 20..50.
std::optional<std::pair<double, double>> TemperatureTimeSeriesChart::valueRange(const Points& a, const Points& b)
{
    std::optional<std::pair<double, double>> range;
    for (const Points* list : {&a, &b}) {
        for (const QPointF& p : *list) {
            if (!range)
                range = std::pair{p.y(), p.y()};
            range->first = std::min(range->first, p.y());
            range->second = std::max(range->second, p.y());
        }
    }
    return range;
}

// At width 458 the plot is 458 − 42 − 16 = 400 wide, so a time halfway through the window lands at
// 42 + 200 = 242. The minimum span of 1 ms prevents a division by zero when the window is a single
// instant.
double TemperatureTimeSeriesChart::xOf(double t, double start, double end, double width)
{
    return kLeft + (t - start) / std::max(end - start, 1.0) * (width - kLeft - kRight);
}

// Larger values lie higher, hence the subtraction. At height 244 the plot is 200 high, and 25 in
// the range 20..30 lands at 244 − 28 − 100 = 116. When all values are equal, the minimum span
// avoids a division by zero and the series runs along the bottom line.
double TemperatureTimeSeriesChart::yOf(double v, double minY, double maxY, double height)
{
    return height - kBottom - (v - minY) / std::max(maxY - minY, 0.001) * (height - kTop - kBottom);
}

double TemperatureTimeSeriesChart::valueLineY(int i, double height)
{
    return kTop + (height - kTop - kBottom) * i / 4;
}

QString TemperatureTimeSeriesChart::valueLabel(int i, double minY, double maxY)
{
    return fixedHalfAway(maxY - (maxY - minY) * i / 4, 1);
}

double TemperatureTimeSeriesChart::timeAt(int i, double start, double end)
{
    return start + (end - start) * i / 4;
}

void TemperatureTimeSeriesChart::paintChart(QPainter* p, double width, double height, const Points& temperature,
                                            const Points& humidity, double start, double end, const QString& type)
{
    if (temperature.isEmpty() && humidity.isEmpty())
        return;
    const Points t = visible(temperature, start, end);
    const Points h = visible(humidity, start, end);
    const std::optional<std::pair<double, double>> range = valueRange(t, h);
    // When no point lies in the window there is no value scale, so not even the grid is drawn.
    if (!range)
        return;
    const auto [minY, maxY] = *range;
    p->setRenderHint(QPainter::Antialiasing);

    QFont font = p->font();
    font.setPixelSize(10);
    p->setFont(font);
    const QColor grid = QColor::fromRgba(kGridColor);
    const QColor label = QColor::fromRgba(kLabelColor);
    // Crisp one-pixel grid lines; the labels and series are smoothed.
    p->setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 5; ++i) {
        const double y = valueLineY(i, height);
        p->setPen(QPen(grid, 1));
        p->drawLine(QPointF(kLeft, y), QPointF(width - kRight, y));
        p->setPen(label);
        // The label box is 36 wide and ends 6 pixels left of the plot, so it fills x 0..36 of the
        // 42-pixel margin; it is centred on its grid line.
        p->drawText(QRectF(kLeft - 6 - 36, y - 8, 36, 16), Qt::AlignRight | Qt::AlignVCenter,
                    valueLabel(i, minY, maxY));
    }
    for (int i = 0; i < 5; ++i) {
        const double at = timeAt(i, start, end);
        const double x = xOf(at, start, end, width);
        p->setPen(QPen(grid, 1));
        p->drawLine(QPointF(x, kTop), QPointF(x, height - kBottom));
        p->setPen(label);
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(at)).toLocalTime();
        // Centred on its line, but kept inside the chart at both ends.
        const double left = std::clamp(x - 60, 0.0, std::max(0.0, width - 120));
        p->drawText(QRectF(left, height - 24, 120, 16), Qt::AlignHCenter | Qt::AlignTop,
                    LogDates::fmtLocalShort(local));
    }
    p->setRenderHint(QPainter::Antialiasing);
    // Humidity comes second and therefore covers temperature where they cross. Both use the full
    // window and the common range, the same scales as the grid.
    drawSeries(p, t, QColor::fromRgba(kTemperatureColor), type, start, end, minY, maxY, width, height);
    drawSeries(p, h, QColor::fromRgba(kHumidityColor), type, start, end, minY, maxY, width, height);
}

// An item without a width or height yet is painted as if it were 800 by 300.
void TemperatureTimeSeriesChart::paint(QPainter* painter)
{
    paintChart(painter, width() > 0 ? width() : 800, height() > 0 ? height() : 300, temperature_, humidity_, viewStart_,
               viewEnd_, chartType_);
}

}  // namespace casoru
