// The emblem repaints every frame; its drawing stays optimised in debug
// builds too, where it would otherwise take most of a frame.
#pragma GCC optimize("O2")
#include "app/design_system/ai_pulse.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QQmlEngine>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace casoru {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Clamped because callers compute the opacity from sums and products, and setAlphaF accepts only 0
// to 1.
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(static_cast<float>(std::clamp(a, 0.0, 1.0)));
    return c;
}

// A disc that fades out towards its rim. The outer stop keeps the same colour at zero opacity, so
// only the strength changes along the radius and no other hue creeps in.
void glow(QPainter* p, QPointF at, double radius, const QColor& c, double strength)
{
    if (radius <= 0)
        return;
    QRadialGradient g(at, radius);
    g.setColorAt(0, withAlpha(c, strength));
    g.setColorAt(1, withAlpha(c, 0));
    p->setPen(Qt::NoPen);
    p->setBrush(g);
    p->drawEllipse(at, radius, radius);
}

// Uses floor rather than truncation, so negative input also wraps into the loop: -0.25 gives 0.75.
double frac(double v)
{
    return v - std::floor(v);
}

}  // namespace

// Both palettes are function-local statics: built once, with initialisation the language makes
// thread-safe, which matters since painting may happen on the render thread. The returned
// reference stays valid between frames.
const AiPulsePalette& AiPulsePalette::of(AiPulseEngine engine)
{
    static const AiPulsePalette local{Qt::white,
                                      QColor("#BDFFF4"),
                                      {QColor("#19E6D0"), QColor("#2E9BFF"), QColor("#37F0A6")},
                                      QColor("#43E9FF"),
                                      QColor("#3FD6FF"),
                                      QColor("#28DCD2"),
                                      {QColor("#7DF9EC"), QColor("#5FB8FF"), QColor("#9AFFD0"), Qt::white},
                                      QStringLiteral("On-device AI")};
    static const AiPulsePalette claude{Qt::white,
                                       QColor("#FFD2BD"),
                                       {QColor("#D97757"), QColor("#E0568F"), QColor("#9A6BFF")},
                                       QColor("#F0916B"),
                                       QColor("#FF9D73"),
                                       QColor("#D97757"),
                                       {QColor("#FFB38F"), QColor("#F48FB8"), QColor("#C79BFF"), Qt::white},
                                       QStringLiteral("Claude AI")};
    return engine == AiPulseEngine::claude ? claude : local;
}

// Nearly all sizes are fractions of the shorter side, so the emblem keeps its proportions. A
// server emblem of 200 by 300 gets a = 200, an orb radius of 40, a sphere radius of 60 and a wave
// 212 wide, slightly wider than the square itself.
AiPulseLayout AiPulseLayout::compute(AiPulseRole role, double width, double height, bool showCaption, double phase)
{
    AiPulseLayout l;
    l.a = std::min(width, height);
    const double a = l.a;
    // With a caption the drawing moves up by 6% of the side to leave room below; captionTop is
    // measured from this shifted centre.
    l.centre = QPointF(width / 2, height / 2 - (showCaption ? 0.06 * a : 0));
    l.large = a >= 120;
    if (role == AiPulseRole::server) {
        l.orbRadius = 0.2 * a;
        l.sphere = l.large;
        l.sphereRadius = 0.3 * a;
        l.waveLines = l.large ? 4 : 3;
        l.waveAmplitude = 0.085 * a;
        l.waveWidth = 1.06 * a;
    } else {
        l.orbRadius = 0.22 * a;
        l.waveLines = 3;
        l.waveAmplitude = 0.055 * a;
        l.waveWidth = 0.66 * a;
    }
    l.captionTop = l.centre.y() + 0.3 * a;
    // The limits keep text readable on small emblems and modest on big ones: the size grows only
    // for sides between 260 and 600.
    l.captionSize = std::clamp(0.05 * a, 13.0, 30.0);
    l.labelSize = std::clamp(0.028 * a, 10.0, 16.0);
    // frac keeps the product below 3, so the count stays within 1 to 3. A phase of 0.5 gives
    // floor(1.5) + 1 = 2 dots.
    l.dots = static_cast<int>(std::floor(3 * frac(phase))) + 1;
    return l;
}

CasoruAiPulse::CasoruAiPulse(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    loop_.setStartValue(0.0);
    loop_.setEndValue(1.0);
    loop_.setDuration(kLoopMs);
    loop_.setLoopCount(-1);
    // Every tick goes through setPhase, so the animation and a phase set from outside share one
    // path for wrapping, notifying and repainting.
    connect(&loop_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPhase(v.toDouble()); });
    connect(&loop_, &QAbstractAnimation::stateChanged, this, &CasoruAiPulse::runningChanged);
    // The setters emit changed only when a value really differs. The repaint is requested even
    // when the loop cannot start, so a hidden or windowless item does not keep an old picture.
    connect(this, &CasoruAiPulse::changed, this, [this] {
        // New arguments restart a loop that is not running.
        if (isVisible() && window() && !running())
            loop_.start();
        update();
    });
}

const QList<AiPulsePoint>& CasoruAiPulse::sphere()
{
    static const QList<AiPulsePoint> points = [] {
        QList<AiPulsePoint> list;
        list.reserve(90);
        for (int i = 0; i < 90; ++i) {
            const double y = 1 - 2.0 * i / 89;
            // Rounding could push 1 - y * y just below zero at the poles; the max keeps the root
            // from giving NaN.
            const double rho = std::sqrt(std::max(0.0, 1 - y * y));
            const double phi = 2.399963 * i;
            list.append({std::cos(phi) * rho, y, std::sin(phi) * rho, frac(std::sin(127.1 * i + 311.7) * 43758.5453)});
        }
        return list;
    }();
    return points;
}

QString CasoruAiPulse::roleName() const
{
    return role_ == AiPulseRole::sender ? "sender" : "server";
}
void CasoruAiPulse::setRoleName(const QString& r)
{
    // Any text other than "sender" selects the server role, so an unknown name is accepted
    // silently.
    const AiPulseRole v = r == QLatin1String("sender") ? AiPulseRole::sender : AiPulseRole::server;
    if (v == role_)
        return;
    role_ = v;
    emit changed();
}
QString CasoruAiPulse::engineName() const
{
    return engine_ == AiPulseEngine::claude ? "claude" : "local";
}
void CasoruAiPulse::setEngineName(const QString& e)
{
    const AiPulseEngine v = e == QLatin1String("claude") ? AiPulseEngine::claude : AiPulseEngine::local;
    if (v == engine_)
        return;
    engine_ = v;
    emit changed();
}
void CasoruAiPulse::setShowCaption(bool on)
{
    if (on == showCaption_)
        return;
    showCaption_ = on;
    emit changed();
}
void CasoruAiPulse::setCaption(const QString& c)
{
    if (c == caption_)
        return;
    caption_ = c;
    emit changed();
}
void CasoruAiPulse::setBackdrop(const QColor& c)
{
    if (c == backdrop_)
        return;
    backdrop_ = c;
    emit changed();
}
void CasoruAiPulse::setPhase(qreal p)
{
    // Wrapped before the comparison, so 1.0 and 0.0 count as the same position and the loop's end
    // value does not notify as a separate phase.
    p = frac(p);
    if (p == phase_)
        return;
    phase_ = p;
    emit phaseChanged();
    update();
}
// Stopping leaves phase_ where it was, so the emblem freezes on its current frame; starting again
// runs the loop from its beginning.
void CasoruAiPulse::setRunning(bool on)
{
    if (on && !running())
        loop_.start();
    else if (!on)
        loop_.stop();
}

void CasoruAiPulse::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    // Released when it leaves the screen; shown again, it starts again.
    if (change == ItemSceneChange && !value.window) {
        loop_.stop();
        // Clearing the flag is what lets the next paint, after the item joins a window again,
        // start the loop.
        started_ = false;
    }
}

QString CasoruAiPulse::captionLine() const
{
    const QString text = !caption_.isEmpty() ? caption_
        : role_ == AiPulseRole::server       ? QStringLiteral("AI is thinking")
                                             : QStringLiteral("Sending to AI");
    // The dots depend only on the phase, so a dummy 1 by 1 area is enough here. In the server role
    // with no caption, a phase of 0.7 gives "AI is thinking...".
    const int dots = AiPulseLayout::compute(role_, 1, 1, showCaption_, phase_).dots;
    return text + QString(dots, QLatin1Char('.'));
}

QString CasoruAiPulse::engineLine() const
{
    return QStringLiteral("\u2022  ") + AiPulsePalette::of(engine_).label + QStringLiteral("  \u2022");
}

void CasoruAiPulse::paint(QPainter* painter)
{
    // The loop starts when the emblem is first shown; paint may run on the
    // render thread, so the start is handed to the item's own thread.
    if (!started_) {
        // Set before the call is queued, so frames painted before it is delivered do not queue
        // further starts.
        started_ = true;
        // Passing the item as context also makes Qt drop the queued call if the item is destroyed
        // first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The item may have left its window between the paint and this call; starting then
                // would run the loop with nothing to show.
                if (window())
                    loop_.start();
            },
            Qt::QueuedConnection);
    }
    paintFrame(painter, size());
}

// Draws back to front: backdrop, then the sphere or the rings, then the orb, the wave and the
// caption. It changes no member, so a frame follows from the item's properties, the phase and the
// area alone.
void CasoruAiPulse::paintFrame(QPainter* p, QSizeF area) const
{
    const AiPulsePalette& pal = AiPulsePalette::of(engine_);
    const AiPulseLayout l = AiPulseLayout::compute(role_, area.width(), area.height(), showCaption_, phase_);
    const double a = l.a, t = kTwoPi * phase_, r = l.orbRadius;
    const double cx = l.centre.x(), cy = l.centre.y();
    p->setRenderHint(QPainter::Antialiasing);

    // Has to come before the switch to additive mode: the backdrop is painted normally and
    // everything after it adds light on top.
    if (backdrop_.isValid()) {
        p->setPen(Qt::NoPen);
        p->setBrush(backdrop_);
        p->drawRoundedRect(QRectF(QPointF(0, 0), area), 0.18 * a, 0.18 * a);
    }
    p->setCompositionMode(QPainter::CompositionMode_Plus);

    auto orb = [&] {
        glow(p, l.centre, 2.6 * r, pal.glow, 0.2);
        const double d = 0.42 * r;
        for (int i = 0; i < 3; ++i) {
            // The blobs sit a third of a turn apart. The bracketed factor swings between 0.35 and
            // 0.85, so each centre drifts in and out but stays within about 0.36 r of the middle
            // on either axis.
            const double alpha = i * kTwoPi / 3 + t;
            const QPointF c(cx + std::cos(alpha) * d * (0.25 * std::sin(2 * t + i) + 0.6),
                            cy + std::sin(1.3 * alpha) * d * (0.25 * std::cos(i + t) + 0.6));
            glow(p, c, 0.95 * r, pal.blobs[i], 0.55);
        }
        // The core breathes between 0.76 r and 0.88 r, twice per loop.
        const double coreR = r * (0.82 + 0.06 * std::sin(2 * t));
        QRadialGradient g(l.centre, coreR);
        g.setColorAt(0, withAlpha(pal.coreInner, 0.95));
        g.setColorAt(0.35, withAlpha(pal.coreOuter, 0.9));
        g.setColorAt(1, withAlpha(pal.coreOuter, 0));
        p->setPen(Qt::NoPen);
        p->setBrush(g);
        p->drawEllipse(l.centre, coreR, coreR);
    };

    // The wave lines are drawn normally into a scratch layer and the layer
    // is added once: antialiased strokes with additive blending have no
    // fast path in the raster engine.
    auto wave = [&](int n, double amp, double w) {
        // Room for strokes that reach past the curve. The widest halo is 3 + 3 * 2.5 = 10.5 px, so
        // 5.25 px to either side, and the three sines can exceed amp by at most 3%.
        const double margin = 6 + 4 * 2.5;
        const QRectF box(cx - w / 2 - margin, cy - amp - margin, w + 2 * margin, 2 * amp + 2 * margin);
        // Kept between frames to avoid an allocation each time, and one per thread so that
        // painters on different threads never share pixels. It is replaced only when the size
        // changes, so it must be cleared on each use.
        static thread_local QImage layer;
        const QSize layerSize(qCeil(box.width()), qCeil(box.height()));
        if (layer.size() != layerSize)
            layer = QImage(layerSize, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        QPainter lp(&layer);
        // Lets the points below use the emblem's own coordinates although the layer starts at the
        // box's corner.
        lp.translate(-box.topLeft());
        for (int i = 0; i < n; ++i) {
            // Later lines are lower, thinner and fainter. With four lines e runs 1, 0.75, 0.5,
            // 0.25, which gives widths of 3, 2.5, 2 and 1.5.
            const double e = 1.0 - static_cast<double>(i) / n;
            QPolygonF line;
            for (double f = 0; f <= w; f += 4) {
                const double g = f / w;
                // The sin(pi * g) envelope is zero at both ends, which pins the line to the centre
                // height there; the time terms move the three ripples at different speeds.
                const double y = cy +
                    std::sin(M_PI * g) * amp * e *
                        (0.55 * std::sin(14 * g + 2 * t + i) + 0.3 * std::sin(26 * g - 3 * t + 1.7 * i) +
                         0.18 * std::sin(40 * g + 4 * t));
                line << QPointF(cx - w / 2 + f, y);
            }
            const double alpha = 0.5 * e + 0.18;
            const double width = 2 * e + 1;
            const double sigma = 2.5 * e;
            // A soft blur of the stroke: a wide faint pass under the line,
            // soft enough to need no antialiasing.
            lp.setRenderHint(QPainter::Antialiasing, false);
            QPen halo(withAlpha(pal.wave, alpha * 0.25), width + 3 * sigma);
            halo.setCapStyle(Qt::FlatCap);
            halo.setJoinStyle(Qt::BevelJoin);
            lp.setPen(halo);
            lp.drawPolyline(line);
            lp.setRenderHint(QPainter::Antialiasing, true);
            // Points 4 px apart on a smooth curve: bevel joins look the same
            // as round ones and stroke far faster.
            QPen pen(withAlpha(pal.wave, alpha), width);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::BevelJoin);
            lp.setPen(pen);
            lp.drawPolyline(line);
        }
        // Painting on the layer has to finish before the layer is itself drawn; the painter's
        // destructor would run only after that.
        lp.end();
        p->drawImage(box.topLeft(), layer);
    };

    if (role_ == AiPulseRole::server) {
        if (l.sphere) {
            const double R = l.sphereRadius;
            struct Node {
                QPointF at;
                double depth, seed;
            };
            // The size has to match the number of points sphere() makes, since the loops below
            // index both with the same counter.
            std::array<Node, 90> nodes;
            // Each point is turned about the vertical axis by t, one full turn per loop, and then
            // tipped by a fixed 0.42 radians so the poles are not seen edge-on.
            const double st = std::sin(t), ct = std::cos(t), s42 = std::sin(0.42), c42 = std::cos(0.42);
            const QList<AiPulsePoint>& pts = sphere();
            for (int j = 0; j < 90; ++j) {
                const AiPulsePoint& q = pts[j];
                const double z1 = q.x * st + q.z * ct;
                const double x1 = q.x * ct - q.z * st;
                const double depth = q.y * s42 + z1 * c42;
                const double y1 = q.y * c42 - z1 * s42;
                // Perspective: a point at depth 1 is scaled by 1 / 1.2 = 0.83 and one at depth -1
                // by 1 / 2.4 = 0.42, so near points spread twice as far from the centre.
                const double k = 1 / (1.8 - 0.6 * depth);
                nodes[j] = {QPointF(cx + x1 * R * k, cy + y1 * R * k), depth, q.seed};
            }
            // Up to 4005 faint links a frame: antialiased QPainter lines with
            // additive blending cost tens of milliseconds, so they are
            // splatted into a scratch layer and added in one go.
            const double reach = 0.62 * R;
            // The scale above never exceeds about 0.84, so every node lies well inside this 1.6 R
            // half-width.
            const QRectF box(cx - R * 1.6, cy - R * 1.6, R * 3.2, R * 3.2);
            static thread_local QImage layer;
            const QSize layerSize(qCeil(box.width()) + 2, qCeil(box.height()) + 2);
            if (layer.size() != layerSize)
                layer = QImage(layerSize, QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            const int lw = layer.width(), lh = layer.height();
            auto* bits = reinterpret_cast<QRgb*>(layer.bits());
            // Rows are addressed in pixels, not bytes: this format has 4 bytes per pixel.
            const int stride = static_cast<int>(layer.bytesPerLine() / 4);
            const int gr = pal.glow.red(), gg = pal.glow.green(), gb = pal.glow.blue();
            // Adds the glow colour at weight w (0..1) to one pixel.
            auto add = [&](int x, int y, float w) {
                // The cast turns a negative coordinate into a huge number, so one comparison per
                // axis rejects both sides.
                if (static_cast<unsigned>(x) >= static_cast<unsigned>(lw) ||
                    static_cast<unsigned>(y) >= static_cast<unsigned>(lh))
                    return;
                uchar* px = reinterpret_cast<uchar*>(bits + y * stride + x);  // B, G, R, A
                // The weight becomes a fixed-point share of 256, so 0.5 is 128 and a channel of
                // 220 adds 110. Alpha grows by the same weight, as premultiplied pixels require,
                // and sums stop at 255 instead of wrapping round.
                const int wi = static_cast<int>(w * 256);
                px[0] = static_cast<uchar>(std::min(255, px[0] + ((gb * wi) >> 8)));
                px[1] = static_cast<uchar>(std::min(255, px[1] + ((gg * wi) >> 8)));
                px[2] = static_cast<uchar>(std::min(255, px[2] + ((gr * wi) >> 8)));
                px[3] = static_cast<uchar>(std::min(255, px[3] + ((255 * wi) >> 8)));
            };
            for (int j = 0; j < 90; ++j) {
                const QPointF from = nodes[j].at - box.topLeft();
                // Links fade with the depth of their first node, from 0.088 at the back to 0.22 at
                // the front.
                const double depthShare = 0.22 * ((nodes[j].depth + 1) * 0.3 + 0.4);
                // Starting at j + 1 visits each pair once; drawing both directions would double
                // the brightness.
                for (int m = j + 1; m < 90; ++m) {
                    const double dx = nodes[m].at.x() - nodes[j].at.x();
                    const double dy = nodes[m].at.y() - nodes[j].at.y();
                    const double d2 = dx * dx + dy * dy;
                    // Comparing squares spares the root for pairs that are too far apart. It also
                    // keeps 1 - dist / reach positive below, so a link fades out smoothly as its
                    // nodes reach the limit.
                    if (d2 >= reach * reach)
                        continue;
                    const double dist = std::sqrt(d2);
                    const float alpha = static_cast<float>(std::clamp((1 - dist / reach) * depthShare, 0.0, 1.0));
                    // A 1 px antialiased line: one step per pixel along the
                    // major axis, shared between the two pixels across it.
                    const bool steep = std::abs(dy) > std::abs(dx);
                    const double major = steep ? dy : dx;
                    // At least one step, so two nodes less than a pixel apart do not cause a
                    // division by zero.
                    const int steps = std::max(1, static_cast<int>(std::abs(major)));
                    const double sx = dx / steps, sy = dy / steps;
                    double fx = from.x(), fy = from.y();
                    for (int k = 0; k <= steps; ++k, fx += sx, fy += sy) {
                        if (steep) {
                            const int ix = static_cast<int>(std::floor(fx));
                            // The fraction decides the split: at fx = 10.3 column 10 gets 70% of
                            // the weight and column 11 gets 30%.
                            const float f = static_cast<float>(fx - ix);
                            const int iy = static_cast<int>(fy);
                            add(ix, iy, alpha * (1 - f));
                            add(ix + 1, iy, alpha * f);
                        } else {
                            const int iy = static_cast<int>(std::floor(fy));
                            const float f = static_cast<float>(fy - iy);
                            const int ix = static_cast<int>(fx);
                            add(ix, iy, alpha * (1 - f));
                            add(ix, iy + 1, alpha * f);
                        }
                    }
                }
            }
            p->drawImage(box.topLeft(), layer);
            p->setPen(Qt::NoPen);
            for (int j = 0; j < 90; ++j) {
                // Brightness swings between 0.2 and 1 twice per loop; the seed shifts each node's
                // moment so they do not blink together.
                const double s = 0.6 + 0.4 * std::sin(kTwoPi * nodes[j].seed + 2 * t);
                // Nearer nodes are larger, and the floor of 0.6 px keeps small or dimmed ones
                // visible. With r = 40 the nearest node at full brightness has a radius of 0.8 +
                // 0.48 = 1.28 px.
                const double radius = std::max(0.6, s * (0.01 * r * (nodes[j].depth + 1) + 0.012 * r));
                p->setBrush(withAlpha(pal.nodes[j % 4], ((nodes[j].depth + 1) * 0.325 + 0.35) * s));
                p->drawEllipse(nodes[j].at, radius, radius);
            }
        }
        orb();
        wave(l.waveLines, l.waveAmplitude, l.waveWidth);
    } else {
        // Orbit ring: 64 arcs by angle, every other one drawn as a dash.
        p->save();
        p->translate(l.centre);
        // QPainter takes degrees, so t is converted; the ring turns once per loop. The rotation
        // applies to the already flattened ellipse, so its long axis turns as well.
        p->rotate(t * 180 / M_PI);
        p->setPen(QPen(withAlpha(pal.accent, 0.5), 2));
        const double rx = 1.7 * r, ry = 0.34 * 1.7 * r;
        for (int k = 0; k < 64; k += 2) {
            const double a0 = kTwoPi * k / 64, a1 = kTwoPi * (k + 1) / 64;
            p->drawLine(QPointF(rx * std::cos(a0), ry * std::sin(a0)), QPointF(rx * std::cos(a1), ry * std::sin(a1)));
        }
        p->restore();
        // Without this the ellipses below would be filled with whatever brush was set last, such
        // as the backdrop's.
        p->setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            // Three rings a third of a loop apart: at phase 0.5 they stand at 0.5, 0.83 and 0.17.
            // Each grows from 0.9 r to 2.7 r while its opacity falls from 0.5 to 0, so it has
            // faded out by the time it jumps back to the start.
            const double m = frac(i / 3.0 + phase_);
            p->setPen(QPen(withAlpha(pal.accent, 0.5 * (1 - m)), 2));
            const double rr = r * (0.9 + 1.8 * m);
            p->drawEllipse(l.centre, rr, rr);
        }
        orb();
        wave(3, l.waveAmplitude, l.waveWidth);
    }

    if (showCaption_) {
        QFont first(QStringLiteral("Inter"));
        first.setPixelSize(qRound(l.captionSize));
        first.setWeight(QFont::DemiBold);
        const QFontMetricsF fm1(first);
        const QString line1 = captionLine();
        p->setFont(first);
        p->setPen(withAlpha(Qt::white, 0.92));
        const QRectF r1(0, l.captionTop, area.width(), fm1.height());
        p->drawText(r1, Qt::AlignHCenter | Qt::AlignTop, line1);
        QFont second(QStringLiteral("Inter"));
        second.setPixelSize(qRound(l.labelSize));
        second.setWeight(QFont::Medium);
        const QFontMetricsF fm2(second);
        p->setFont(second);
        p->setPen(withAlpha(pal.accent, 0.75));
        // Placed from the measured height of the first line, so the gap stays 6 px at any caption
        // size.
        p->drawText(QRectF(0, r1.bottom() + 6, area.width(), fm2.height()), Qt::AlignHCenter | Qt::AlignTop,
                    engineLine());
    }
}

}  // namespace casoru
