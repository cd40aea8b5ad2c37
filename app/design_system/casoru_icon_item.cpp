/*
 * Turns an asset path into a resource path, renders the vector file at device resolution, tints it
 * and keeps the result in a shared cache. Painting then only centres that picture in the item.
 */
#include "app/design_system/casoru_icon_item.h"

#include <QCache>
#include <QFile>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QUrl>

namespace casoru {

CasoruIconItem::CasoruIconItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QString CasoruIconItem::resourcePath(const QString& source)
{
    // Cutting from the colon turns "qrc:/assets/x.svg" into ":/assets/x.svg", the form QFile and
    // QSvgRenderer open.
    if (QUrl(source).scheme() == QLatin1String("qrc"))
        return source.mid(source.indexOf(QLatin1Char(':')));
    if (source.startsWith(QLatin1String(":/")))
        return source;
    return QStringLiteral(":/") + source;
}

bool CasoruIconItem::valid() const
{
    return !source_.isEmpty() && QFile::exists(resourcePath(source_));
}

QImage CasoruIconItem::render(const QString& source, QSize pixels, const QColor& color)
{
    if (pixels.isEmpty() || source.isEmpty())
        return {};
    static QCache<QString, QImage> cache(200);
    // The colour is written with its alpha, so the same tint at two opacities gets two entries.
    const QString key = QStringLiteral("%1|%2x%3|%4")
                            .arg(source)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(color.name(QColor::HexArgb));
    if (QImage* hit = cache.object(key))
        return *hit;
    QSvgRenderer svg(resourcePath(source));
    // A failed load is not cached, so the next paint tries the file again.
    if (!svg.isValid())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // Source-in keeps the alpha already drawn and replaces the colour, so antialiased edges
        // stay soft.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    // The cache owns the allocated copy and may evict it; callers hold their own QImage, whose
    // pixels are implicitly shared.
    cache.insert(key, new QImage(image));
    return image;
}

void CasoruIconItem::paint(QPainter* painter)
{
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const qreal side = std::min(width(), height());
    // Rendering uses device pixels while the target rectangle stays in item units: side 24 at
    // ratio 1.5 renders 36 by 36 pixels, drawn into 24 by 24 units.
    const QSize pixels(qRound(side * dpr), qRound(side * dpr));
    const QImage image = render(source_, pixels, color_);
    if (image.isNull())
        return;
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    painter->drawImage(target, image);
}

void CasoruIconItem::setSource(const QString& s)
{
    if (s == source_)
        return;
    source_ = s;
    emit sourceChanged();
    update();
}

void CasoruIconItem::setColor(const QColor& c)
{
    if (c == color_)
        return;
    color_ = c;
    emit colorChanged();
    update();
}

}  // namespace casoru
