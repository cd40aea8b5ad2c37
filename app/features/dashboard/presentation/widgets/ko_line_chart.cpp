/*
 * Turns the QML list of series into typed values and paints them as curves on a shared grid.
 * setSeries parses the list once, and each setter signals changed, which schedules the repaint.
 * paint hands the stored state to the static paintChart, which takes each series through pointsOf
 * for its positions and curveThrough for its cubic segments, then adds fill, end marker and scale
 * labels. The static functions read no member state, so their results depend on their arguments
 * alone.
 */
#include "app/features/dashboard/presentation/widgets/ko_line_chart.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace casoru {

KoLineChart::KoLineChart(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The signal that tells QML of a new property value also requests the repaint, so a setter
    // that skipped it would leave the old picture standing.
    connect(this, &KoLineChart::changed, this, [this] { update(); });
}

void KoLineChart::setSeries(const QVariantList& series)
{
    QList<Series> parsed;
    for (const QVariant& v : series) {
        const QVariantMap m = v.toMap();
        Series s;
        // A value that cannot be converted becomes 0 and is drawn as such, not as a gap. Keys
        // missing from the map leave an empty list, no fill or an empty unit.
        for (const QVariant& x : m.value(QStringLiteral("values")).toList())
            s.values.append(x.toDouble());
        s.color = m.value(QStringLiteral("color")).value<QColor>();
        s.fill = m.value(QStringLiteral("fill")).toBool();
        s.unit = m.value(QStringLiteral("unit")).toString();
        parsed.append(std::move(s));
    }
    // The list as given is kept for the property's getter and the parsed form for painting; both
    // change together, before the signal.
    seriesList_ = series;
    series_ = std::move(parsed);
    emit changed();
}

void KoLineChart::setGridColor(const QColor& c)
{
    if (c == grid_)
        return;
    grid_ = c;
    emit changed();
}

void KoLineChart::setLabelColor(const QColor& c)
{
    if (c == label_)
        return;
    label_ = c;
    emit changed();
}

double KoLineChart::gridY(int i, double height)
{
    // At height 106 the band is 106 − 10 − 6 = 90, which puts the four lines at 10, 40, 70 and
    // 100.
    return kTop + i * (height - kTop - kBottom) / 3;
}

QList<QPointF> KoLineChart::pointsOf(const QList<double>& values, double width, double height)
{
    QList<QPointF> out;
    const qsizetype n = values.size();
    // Stopping here keeps the division by n − 1 below from dividing by zero, and the minimum and
    // maximum from being read out of an empty list.
    if (n < 2)
        return out;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const double min = *lo;
    double range = *hi - min;
    // A flat series would otherwise divide by zero.
    if (range < 1e-9)
        range = 1;
    const double band = height - kTop - kBottom;
    for (qsizetype j = 0; j < n; ++j) {
        const double x = width * static_cast<double>(j) / static_cast<double>(n - 1);
        // Screen y grows downwards, hence the "1 −". For the values 1, 3, 2 at height 106 (band
        // 90), y is 92.8, 17.2 and 55.
        const double y = kTop + band * (1 - (0.08 + 0.84 * (values[j] - min) / range));
        out.append(QPointF(x, y));
    }
    return out;
}

QList<KoLineChart::Segment> KoLineChart::curveThrough(const QList<QPointF>& p)
{
    QList<Segment> out;
    const qsizetype n = p.size();
    // Clamping repeats the first and last point as their own missing neighbours. With no points
    // the loop below never runs, so the upper bound of −1 is not used.
    const auto at = [&](qsizetype i) { return p[std::clamp<qsizetype>(i, 0, n - 1)]; };
    for (qsizetype j = 0; j + 1 < n; ++j) {
        // Both segments meeting at a point take their direction there from the same two
        // neighbours, so the curve passes through it without a corner. It can still swing past its
        // points between them.
        const QPointF c1 = at(j) + (at(j + 1) - at(j - 1)) / 6.0;
        const QPointF c2 = at(j + 1) - (at(j + 2) - at(j)) / 6.0;
        out.append(Segment{c1, c2, at(j + 1)});
    }
    return out;
}

QString KoLineChart::scaleLabel(double value)
{
    return QString::number(value, 'f', value < 100 ? 1 : 0);
}

void KoLineChart::paintChart(QPainter* painter, double width, double height, const QList<Series>& series,
                             const QColor& grid, const QColor& label)
{
    if (width <= 0 || height <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QColor gridLine = grid;
    // The given alpha is scaled, not replaced, so a translucent grid colour becomes fainter still.
    gridLine.setAlphaF(grid.alphaF() * 0.35f);
    painter->setPen(QPen(gridLine, 1));
    for (int i = 0; i < 4; ++i)
        painter->drawLine(QPointF(0, gridY(i, height)), QPointF(width, gridY(i, height)));

    for (qsizetype k = 0; k < series.size(); ++k) {
        const Series& s = series[k];
        const QList<QPointF> points = pointsOf(s.values, width, height);
        // A series too short to draw gets no marker or labels either, yet keeps its index: the
        // second series stays labelled on the right even when the first is skipped.
        if (points.isEmpty())
            continue;
        QPainterPath line(points.first());
        for (const Segment& seg : curveThrough(points))
            line.cubicTo(seg[0], seg[1], seg[2]);
        if (s.fill) {
            QPainterPath area = line;
            // The curve ends at x = width and starts at x = 0, so these two corners close the area
            // with upright sides.
            area.lineTo(width, height);
            area.lineTo(0, height);
            area.closeSubpath();
            QLinearGradient shade(0, kTop, 0, height);
            QColor top = s.color;
            top.setAlphaF(0.28f);
            QColor bottom = s.color;
            bottom.setAlphaF(0.02f);
            shade.setColorAt(0, top);
            shade.setColorAt(1, bottom);
            painter->fillPath(area, shade);
        }
        QPen pen(s.color, 2.4);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        // The marker of the previous series leaves a white brush set, which would fill this open
        // path.
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(line);

        const QPointF last = points.last();
        // Without this the line's pen would outline the circles. They are drawn from largest to
        // smallest, since each one covers the middle of the one before.
        painter->setPen(Qt::NoPen);
        QColor halo = s.color;
        halo.setAlphaF(0.18f);
        painter->setBrush(halo);
        painter->drawEllipse(last, 6, 6);
        painter->setBrush(s.color);
        painter->drawEllipse(last, 3.2, 3.2);
        painter->setBrush(Qt::white);
        painter->drawEllipse(last, 1.4, 1.4);

        // Each line has its own scale: the first is labelled on the left,
        // the second (humidity beside temperature) on the right in its own
        // colour, so neither is read against the other's numbers.
        if (k <= 1) {
            const auto [lo, hi] = std::minmax_element(s.values.begin(), s.values.end());
            QFont font = painter->font();
            font.setPixelSize(9);
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(k == 0 ? label : s.color);
            const Qt::Alignment side = (k == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop;
            painter->drawText(QRectF(2, 0, width - 4, 12), side, scaleLabel(*hi) + s.unit);
            painter->drawText(QRectF(2, height - 12, width - 4, 12), side, scaleLabel(*lo) + s.unit);
        }
    }
}

void KoLineChart::paint(QPainter* painter)
{
    paintChart(painter, width(), height(), series_, grid_, label_);
}

}  // namespace casoru
