/*
 * Draws a soft coloured glow along the item's border as one blurred image stretched over the item.
 * A change of colour, intensity or size only schedules work: the polish step then renders the
 * image, and the paint step uploads it as a texture. The cached image and its stale flag carry the
 * result from one step to the other, so a repaint with unchanged inputs neither blurs nor uploads
 * again.
 */
#include "app/features/voice_ai/presentation/vek_ai_edge_glow.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace casoru {

namespace {

// The blur runs on a copy scaled so that its sigma is about this many
// pixels: a blurred outline loses nothing a person sees when drawn larger,
// and the work shrinks with the square of the scale.
constexpr qreal kGlowBlurPixels = 4.0;
// The floor is reached at a sigma of 32 (4 / 32 = 0.125); beyond that the scaled sigma grows past
// 4 pixels.
constexpr qreal kGlowMinScale = 0.125;

// Three box blurs in a row approach a normal blur of sigma: their widths.
std::array<int, 3> glowBoxWidths(qreal sigma)
{
    // Worked for a sigma of exactly 4: ideal is sqrt(65), about 8.06, so lower is 7 and upper 9; m
    // is -48 / -32 = 1.5, rounded to 2, which gives the widths 7, 7 and 9.
    const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    // Widths must be odd so that a box has a centre pixel and a whole radius on both sides.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m = std::round((12 * sigma * sigma - 3 * lower * lower - 4 * 3 * lower - 3 * 3) / (-4 * lower - 4));
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i)
        widths[size_t(i)] = std::max(1, i < m ? lower : upper);
    return widths;
}

// One box blur of radius r along rows (stride 1) or columns, edges held at 0.
void glowBoxPass(const std::vector<float>& in, std::vector<float>& out, int w, int h, int r, bool rows)
{
    const int lines = rows ? h : w;
    const int length = rows ? w : h;
    const int step = rows ? 1 : w;
    const float scale = 1.0f / float(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        const int base = rows ? line * w : line;
        float sum = 0;
        // Holds the window around pixel 0; from there one pixel enters and one leaves per step, so
        // the cost does not grow with r.
        for (int k = 0; k <= std::min(r, length - 1); ++k)
            sum += in[size_t(base + k * step)];
        for (int i = 0; i < length; ++i) {
            out[size_t(base + i * step)] = sum * scale;
            const int enter = i + r + 1;
            const int leave = i - r;
            if (enter < length)
                sum += in[size_t(base + enter * step)];
            if (leave >= 0)
                sum -= in[size_t(base + leave * step)];
        }
    }
}

}  // namespace

// For 400 x 800 at intensity 1: stroke 18, inset 7.2, radius 48, sigma 16.2. The corner radius
// ignores intensity.
EdgeGlowGeometry EdgeGlowGeometry::of(qreal width, qreal height, qreal intensity)
{
    const qreal shorter = std::min(width, height);
    EdgeGlowGeometry g;
    g.thickness = std::max<qreal>(10, 0.045 * shorter);
    g.stroke = g.thickness * intensity;
    g.inset = 0.4 * g.stroke;
    g.radius = 0.12 * shorter;
    g.sigma = 0.9 * g.stroke;
    return g;
}

VekAiEdgeGlow::VekAiEdgeGlow(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void VekAiEdgeGlow::setColor(const QColor& color)
{
    if (color_ == color)
        return;
    color_ = color;
    emit colorChanged();
    invalidate();
}

void VekAiEdgeGlow::setIntensity(qreal intensity)
{
    // qFuzzyCompare is relative and useless near 0, hence the 1 added to both sides.
    if (qFuzzyCompare(intensity_ + 1, intensity + 1))
        return;
    intensity_ = intensity;
    emit intensityChanged();
    invalidate();
}

void VekAiEdgeGlow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        invalidate();
}

void VekAiEdgeGlow::invalidate()
{
    polish();
    update();
}

QImage VekAiEdgeGlow::render(const QColor& color, qreal intensity, QSizeF size, qreal* scaleOut)
{
    // The null image means there is nothing to draw; scaleOut is then left untouched.
    if (intensity <= 0 || size.width() < 1 || size.height() < 1 || !color.isValid())
        return {};
    const EdgeGlowGeometry g = EdgeGlowGeometry::of(size.width(), size.height(), intensity);
    const qreal scale = std::clamp(kGlowBlurPixels / std::max<qreal>(g.sigma, 1e-3), kGlowMinScale, qreal(1));
    if (scaleOut)
        *scaleOut = scale;
    const int w = std::max(1, int(std::ceil(size.width() * scale)));
    const int h = std::max(1, int(std::ceil(size.height() * scale)));

    QImage outline(w, h, QImage::Format_Alpha8);
    outline.fill(0);
    {
        // The scope ends the painter before the pixels are read below.
        QPainter p(&outline);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        QPen pen(Qt::black);
        pen.setWidthF(g.stroke);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF rect = QRectF(QPointF(0, 0), size).adjusted(g.inset, g.inset, -g.inset, -g.inset);
        p.drawRoundedRect(rect, g.radius, g.radius);
    }

    std::vector<float> a(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* line = outline.constScanLine(y);
        for (int x = 0; x < w; ++x)
            a[size_t(y * w + x)] = float(line[x]) / 255.0f;
    }
    std::vector<float> b(a.size());
    for (int box : glowBoxWidths(g.sigma * scale)) {
        const int r = (box - 1) / 2;
        if (r <= 0)
            continue;
        // Rows go from a to b and columns back, so the result is in a after every round, skipped
        // ones included.
        glowBoxPass(a, b, w, h, r, true);
        glowBoxPass(b, a, w, h, r, false);
    }

    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const float cr = float(color.redF()), cg = float(color.greenF()), cb = float(color.blueF());
    const float alpha = float(color.alphaF()) * 0.9f;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The format wants colour already multiplied by alpha: opaque red at coverage 0.5
            // gives v = 0.45, stored as red 115, alpha 115. The clamp catches rounding drift of
            // the running sums.
            const float v = std::clamp(a[size_t(y * w + x)], 0.0f, 1.0f) * alpha;
            line[x] = qRgba(int(std::lround(cr * v * 255)), int(std::lround(cg * v * 255)),
                            int(std::lround(cb * v * 255)), int(std::lround(v * 255)));
        }
    }
    return out;
}

void VekAiEdgeGlow::updatePolish()
{
    const QSizeF size(width(), height());
    if (color_ == imageColor_ && qFuzzyCompare(intensity_ + 1, imageIntensity_ + 1) && size == imageSize_)
        return;
    imageColor_ = color_;
    imageIntensity_ = intensity_;
    imageSize_ = size;
    image_ = render(color_, intensity_, size);
    textureStale_ = true;
    if (!image_.isNull()) {
        ++renderCount_;
        emit rendered();
    }
}

QSGNode* VekAiEdgeGlow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // Returning null after deleting the old node takes the glow off the screen.
    if (image_.isNull() || !window()) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = window()->createImageNode();
        // The node frees its texture when it is replaced or the node dies.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A fresh node has no texture, so it needs an upload even when the image has not changed.
        textureStale_ = true;
    }
    if (textureStale_) {
        node->setTexture(window()->createTextureFromImage(image_));
        textureStale_ = false;
    }
    node->setRect(boundingRect());
    return node;
}

}  // namespace casoru
