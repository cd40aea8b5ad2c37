#include "app/design_system/casoru_box_shadow.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <vector>

namespace casoru {
namespace {

// One horizontal then one vertical running-sum pass of width 2r+1 over the
// alpha channel. Both walk the image row by row: the vertical pass keeps one
// running sum per column instead of striding down each column, which took
// most of a shadow's first paint (painted while the UI thread waits on the
// frame).
void boxBlur(QImage& img, int r)
{
    if (r <= 0)
        return;
    const int w = img.width(), h = img.height();
    const int div = 2 * r + 1;
    std::vector<int> line(w);
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < w; ++x)
            line[x] = row[x * 4 + 3];
        int sum = 0;
        for (int i = 0; i <= r && i < w; ++i)
            sum += line[i];
        for (int x = 0; x < w; ++x) {
            row[x * 4 + 3] = static_cast<uchar>(sum / div);
            const int out = x - r, in = x + r + 1;
            sum += (in < w ? line[in] : 0) - (out >= 0 ? line[out] : 0);
        }
    }
    // The rows as they were before this pass: sums leave by the row r above.
    std::vector<uchar> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* row = img.constScanLine(y);
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * size_t(w) + size_t(x)] = row[x * 4 + 3];
    }
    auto at = [&](int y) { return &alpha[size_t(y) * size_t(w)]; };
    std::vector<int> sums(w, 0);
    for (int y = 0; y <= r && y < h; ++y) {
        const uchar* a = at(y);
        for (int x = 0; x < w; ++x)
            sums[x] += a[x];
    }
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < w; ++x)
            row[x * 4 + 3] = static_cast<uchar>(sums[x] / div);
        const int out = y - r, in = y + r + 1;
        if (in < h) {
            const uchar* a = at(in);
            for (int x = 0; x < w; ++x)
                sums[x] += a[x];
        }
        if (out >= 0) {
            const uchar* a = at(out);
            for (int x = 0; x < w; ++x)
                sums[x] -= a[x];
        }
    }
}

}  // namespace

CasoruBoxShadow::CasoruBoxShadow(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &CasoruBoxShadow::changed, this, [this] { update(); });
}

QImage CasoruBoxShadow::mask(QSize box, qreal radius, qreal blurRadius, int* margin)
{
    // The blur radius of the design maps to a Gaussian sigma; three box
    // passes of about sigma each come close to it.
    const qreal sigma = blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
    const int pad = static_cast<int>(std::ceil(sigma * 3));
    *margin = pad;
    if (box.isEmpty())
        return {};
    static QCache<QString, QImage> cache(64);
    const QString key = QStringLiteral("%1x%2|%3|%4").arg(box.width()).arg(box.height()).arg(radius).arg(blurRadius);
    if (QImage* hit = cache.object(key))
        return *hit;
    QImage img(box + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const qreal r = std::min<qreal>(radius, std::min(box.width(), box.height()) / 2.0);
        p.drawRoundedRect(QRectF(pad, pad, box.width(), box.height()), r, r);
    }
    const int passRadius = static_cast<int>(std::round(sigma * 0.9));
    for (int i = 0; i < 3; ++i)
        boxBlur(img, passRadius);
    cache.insert(key, new QImage(img));
    return img;
}

qreal CasoruBoxShadow::margin() const
{
    int m = 0;
    mask(QSize(), 0, shadow_.value(QStringLiteral("blur")).toReal(), &m);
    return m;
}

void CasoruBoxShadow::paint(QPainter* painter)
{
    if (shadow_.isEmpty())
        return;
    const QColor color = shadow_.value(QStringLiteral("color")).value<QColor>();
    if (color.alpha() == 0)
        return;
    const qreal blur = shadow_.value(QStringLiteral("blur")).toReal();
    const qreal spread = shadow_.value(QStringLiteral("spread")).toReal();
    const int pad = static_cast<int>(margin());
    const QSize box(qRound(width()) - 2 * pad, qRound(height()) - 2 * pad);
    int unused = 0;
    QImage m = mask(box, std::max<qreal>(radius_ + spread, 0), blur, &unused);
    if (m.isNull())
        return;
    QImage tinted = m.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), color);
    }
    painter->drawImage(QPointF(0, 0), tinted);
}

void CasoruBoxShadow::setShadow(const QVariantMap& s)
{
    if (s == shadow_)
        return;
    shadow_ = s;
    emit changed();
}

void CasoruBoxShadow::setRadius(qreal r)
{
    if (qFuzzyCompare(r, radius_))
        return;
    radius_ = r;
    emit changed();
}

}  // namespace casoru
