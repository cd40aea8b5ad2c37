/*
 * Paints the donut, the ring badge and the stacked bar, and derives their colours from the theme.
 * Setters store a value and announce it only if it differs, except the donut's segments, which are
 * announced on each call. The badge and the bar schedule a repaint from their own changed()
 * signal, while the donut asks for one itself, when its arcs or colours differ. The geometry comes
 * from the energy_chart functions, so the paint methods only turn it into strokes and fills.
 */
#include "app/features/energy/presentation/energy_chart_items.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

#include "app/design_system/casoru_theme_state.h"

namespace casoru {
namespace {

// Qt's arc angles are degrees counter-clockwise; ours are radians clockwise.
double qtDegrees(double radians)
{
    // The sign flips the direction: our start at the top, -pi/2, becomes Qt's 90 degrees, and a
    // positive sweep becomes a negative one, which Qt draws clockwise.
    return -radians * 180.0 / std::numbers::pi;
}

// The largest centred square, shrunk by half the stroke on each side, because a pen paints on both
// sides of its path. A 168 by 168 area with a stroke of 20 gives a box of 148. With too little
// room the width drops to 0 or below, which callers check before drawing.
QRectF insetSquare(const QRectF& area, double stroke)
{
    const double side = std::min(area.width(), area.height());
    QRectF r(0, 0, side, side);
    r.moveCenter(area.center());
    return r.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
}

void strokeArc(QPainter* p, const QRectF& box, double start, double sweep, const QColor& color, double width)
{
    QPen pen(color, width);
    // Round caps reach half the pen width past both ends of the arc.
    pen.setCapStyle(Qt::RoundCap);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    QPainterPath path;
    // Without this move, arcTo() would first draw a line from the path's origin to the start of
    // the arc.
    path.arcMoveTo(box, qtDegrees(start));
    path.arcTo(box, qtDegrees(start), qtDegrees(sweep));
    p->drawPath(path);
}

void strokeCircle(QPainter* p, const QRectF& box, const QColor& color, double width)
{
    p->setPen(QPen(color, width));
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(box);
}

// Stores the value and tells whether it differed, so that setters can skip signals and repaints
// that would change nothing.
template <typename T>
bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

}  // namespace

// --- palette ------------------------------------------------------------------

EnergyPalette::EnergyPalette(QObject* parent) : QObject(parent) {}

void EnergyPalette::setKo(Ko* ko)
{
    if (ko_ == ko)
        return;
    // The old theme object must be let go before the pointer is replaced, or its changes would
    // keep triggering refresh().
    if (ko_)
        disconnect(ko_, nullptr, this, nullptr);
    ko_ = ko;
    if (ko_)
        connect(ko_, &Ko::changed, this, &EnergyPalette::refresh);
    refresh();
}

void EnergyPalette::refresh()
{
    // Without a theme object the palette is empty, and active() and standby() then return an
    // invalid colour.
    if (ko_) {
        colors_ = energySegmentColors(ko_->colors());
        track_ = energyTrackColor(ko_->colors());
    } else {
        colors_.clear();
        track_ = QColor();
    }
    emit changed();
}

QVariantList EnergyPalette::colors() const
{
    QVariantList out;
    for (const QColor& c : colors_)
        out.append(c);
    return out;
}

// --- donut --------------------------------------------------------------------

EnergyDonutRing::EnergyDonutRing(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(168, 168);
}

// Counts requests, not paintings: Qt may merge several update() calls into one paint.
void EnergyDonutRing::repaint()
{
    ++repaints_;
    update();
}

// changed() is emitted even when the arcs are equal, since labels may differ. The ring shows no
// labels, so only different arcs cause a repaint. Doubling each value, for instance, leaves the
// shares and the picture as they were.
void EnergyDonutRing::setSegments(const QVariantList& segments)
{
    segments_ = segments;
    QList<double> values;
    for (const QVariant& s : segments)
        values.append(s.toMap().value(QStringLiteral("value")).toDouble());
    const bool drawnChanged = assign(arcs_, energy_chart::donutArcs(values));
    emit changed();
    if (drawnChanged)
        repaint();
}

QVariantList EnergyDonutRing::palette() const
{
    QVariantList out;
    for (const QColor& c : palette_)
        out.append(c);
    return out;
}

void EnergyDonutRing::setPalette(const QVariantList& palette)
{
    QList<QColor> colors;
    for (const QVariant& v : palette)
        colors.append(v.value<QColor>());
    if (!assign(palette_, colors))
        return;
    emit changed();
    repaint();
}

void EnergyDonutRing::setTrackColor(const QColor& color)
{
    if (!assign(track_, color))
        return;
    emit changed();
    repaint();
}

void EnergyDonutRing::paint(QPainter* painter)
{
    const QRectF area(0, 0, width(), height());
    const double stroke = energy_chart::donutStroke(std::min(area.width(), area.height()));
    const QRectF box = insetSquare(area, stroke);
    if (box.width() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // The track goes first, as a full circle, and shows through the gaps between the arcs.
    strokeCircle(painter, box, track_, stroke);
    for (const energy_chart::Arc& a : arcs_) {
        // The index is wrapped again because the palette set from outside may hold fewer colours
        // than the arcs count on. With 3 colours, index 4 takes colour 1.
        const QColor color = palette_.isEmpty() ? QColor(Qt::gray) : palette_.value(a.colorIndex % palette_.size());
        strokeArc(painter, box, a.start, a.sweep, color, stroke);
    }
}

// --- ring badge -----------------------------------------------------------------

RingBadge::RingBadge(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(40, 40);
    // Setters here need only emit changed(); the repaint follows from it.
    connect(this, &RingBadge::changed, this, [this] { update(); });
}

void RingBadge::setFraction(qreal fraction)
{
    // Limited before the comparison: going from 1.4 to 2 stores 1 both times and emits nothing the
    // second time. Infinite values and NaN become 0.
    const qreal f = std::isfinite(fraction) ? std::clamp<qreal>(fraction, 0, 1) : 0;
    if (assign(fraction_, f))
        emit changed();
}

void RingBadge::setColor(const QColor& color)
{
    if (assign(color_, color))
        emit changed();
}

void RingBadge::setTrackColor(const QColor& color)
{
    if (assign(track_, color))
        emit changed();
}

void RingBadge::paint(QPainter* painter)
{
    const QRectF area(0, 0, width(), height());
    const double stroke = energy_chart::ringStroke(std::min(area.width(), area.height()));
    const QRectF box = insetSquare(area, stroke);
    if (box.width() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    strokeCircle(painter, box, track_, stroke);
    // There is no arc at fraction 0, so just the track is seen. Stroking an empty arc could still
    // leave a dot from its round caps.
    if (const std::optional<energy_chart::Arc> arc = energy_chart::ringArc(fraction_)) {
        // A full turn drawn as an arc would start and end on one point.
        if (fraction_ >= 1)
            strokeCircle(painter, box, color_, stroke);
        else
            strokeArc(painter, box, arc->start, arc->sweep, color_, stroke);
    }
}

// --- stacked bar ------------------------------------------------------------------

EnergyStackedBar::EnergyStackedBar(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitHeight(12);
    connect(this, &EnergyStackedBar::changed, this, [this] { update(); });
}

// Makes a setter that emits changed() only for a new value. The constructor's connection turns
// that signal into a repaint.
#define CASORU_BAR_SETTER(Name, field, Type)                                                                           \
    void EnergyStackedBar::set##Name(const Type& v)                                                                    \
    {                                                                                                                  \
        if (assign(field, v))                                                                                          \
            emit changed();                                                                                            \
    }
void EnergyStackedBar::setActive(qreal v)
{
    if (assign(active_, v))
        emit changed();
}
void EnergyStackedBar::setStandby(qreal v)
{
    if (assign(standby_, v))
        emit changed();
}
void EnergyStackedBar::setMaximum(qreal v)
{
    if (assign(maximum_, v))
        emit changed();
}
CASORU_BAR_SETTER(ActiveColor, activeColor_, QColor)
CASORU_BAR_SETTER(StandbyColor, standbyColor_, QColor)
CASORU_BAR_SETTER(TrackColor, track_, QColor)
#undef CASORU_BAR_SETTER

void EnergyStackedBar::paint(QPainter* painter)
{
    // The bar is 12 high whatever the item's height, and centred in it: an item of 20 starts it at
    // 4.
    const QRectF track(0, (height() - 12) / 2, width(), 12);
    if (track.width() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(track, 6, 6);
    painter->fillPath(shape, track_);
    // The fills below are plain rectangles. The clip gives them the track's rounded ends, so it
    // must be set before they are drawn.
    painter->setClipPath(shape);
    const energy_chart::BarFill fill = energy_chart::stackedBarFill(active_, standby_, maximum_, track.width());
    if (fill.active > 0)
        painter->fillRect(QRectF(track.left(), track.top(), fill.active, track.height()), activeColor_);
    // Starts where the active part ends, so the two parts touch without overlapping.
    if (fill.standby > 0)
        painter->fillRect(QRectF(track.left() + fill.active, track.top(), fill.standby, track.height()), standbyColor_);
}

}  // namespace casoru
