/*
 * Encodes a text into a small image with one pixel per module when the text changes, and scales
 * that image up on each paint. Resizing the item thus needs no new encoding.
 */
#include "app/features/settings/presentation/qr_code_item.h"

#include <QPainter>

#include <qrencode.h>

namespace casoru {

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    // Set before textChanged is emitted, because valid is read from this image and shares that
    // signal.
    modules_ = text.isEmpty() ? QImage() : encode(text);
    emit textChanged();
    update();
}

QImage QrCodeItem::encode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets libqrencode pick the smallest size that fits the text.
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    const int n = code->width;
    QImage image(n, n, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < n; ++y) {
        // Only the lowest bit of a module's byte tells dark from light; the others carry other
        // information.
        for (int x = 0; x < n; ++x)
            image.setPixel(x, y, (code->data[y * n + x] & 1) ? 1 : 0);
    }
    QRcode_free(code);
    return image;
}

void QrCodeItem::paint(QPainter* painter)
{
    const int side = static_cast<int>(std::min(width(), height()));
    painter->fillRect(QRectF(0, 0, width(), height()), Qt::white);
    if (modules_.isNull() || side <= 0)
        return;
    // Four modules of quiet zone on each side, whole pixels per module.
    const int n = modules_.width();
    // An item 220 wide and a code of 33 modules give 220 / 41 = 5 pixels per module.
    const int scale = std::max(1, side / (n + 8));
    const int drawn = n * scale;
    const int ox = static_cast<int>((width() - drawn) / 2);
    const int oy = static_cast<int>((height() - drawn) / 2);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QRect(ox, oy, drawn, drawn), modules_);
}

}  // namespace casoru
