#include "app/features/cameras/presentation/cropped_face_image.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QPainter>

#include "app/core/debug_print.h"
#include "app/features/cameras/presentation/cameras_screen.h"
#include "app/features/cameras/presentation/face_overlay.h"

namespace casoru {

CroppedFaceImage::CroppedFaceImage(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void CroppedFaceImage::setPicture(const QVariantMap& picture)
{
    if (picture == picture_)
        return;
    picture_ = picture;
    refresh();
    emit pictureChanged();
}

void CroppedFaceImage::setCropToRegion(bool crop)
{
    if (crop == crop_)
        return;
    crop_ = crop;
    refresh();
    emit pictureChanged();
}

void CroppedFaceImage::setFit(Fit fit)
{
    if (fit == fit_)
        return;
    fit_ = fit;
    update();
    emit pictureChanged();
}

void CroppedFaceImage::refresh()
{
    const bool wasPlaceholder = placeholder();
    QImage next = faceOf(pictureFromVariant(picture_), crop_).image;
    // A picture that cannot be had keeps nothing of the previous one.
    image_ = std::move(next);
    update();
    if (wasPlaceholder != placeholder() || !placeholder())
        emit imageChanged();
}

QString CroppedFaceImage::fullImageKey(const PictureItem& picture)
{
    const QByteArray hash =
        QCryptographicHash::hash(picture.imageBase64.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return picture.id + QLatin1Char('_') + QString::fromLatin1(hash);
}

CroppedFaceImage::Result CroppedFaceImage::faceOf(const PictureItem& picture, bool cropToRegion)
{
    Result out;
    const QString fullKey = fullImageKey(picture);
    QHash<QString, QByteArray>& full = CamerasScreen::pictureCache();
    auto it = full.constFind(fullKey);
    QByteArray bytes;
    if (it != full.constEnd()) {
        bytes = *it;
    } else {
        const std::optional<QByteArray> decoded = decodePictureBase64(picture.imageBase64);
        if (!decoded)
            return out;
        bytes = *decoded;
        full.insert(fullKey, bytes);
    }
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return out;
    if (!cropToRegion || picture.points.isEmpty()) {
        out.image = image;
        return out;
    }
    const std::optional<QRect> crop = faceCropRect(picture.points, image.width(), image.height());
    if (!crop)
        return out;
    const QString cropKey =
        fullKey + QStringLiteral("_%1_%2_%3_%4").arg(crop->x()).arg(crop->y()).arg(crop->width()).arg(crop->height());
    QHash<QString, QByteArray>& crops = CamerasScreen::cropCache();
    QByteArray png = crops.value(cropKey);
    if (png.isEmpty()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.copy(*crop).save(&buffer, "PNG")) {
            out.image = image;
            return out;
        }
        crops.insert(cropKey, png);
    }
    const QImage face = QImage::fromData(png, "PNG");
    out.image = face.isNull() ? image : face;
    out.cropped = !face.isNull();
    return out;
}

void CroppedFaceImage::paint(QPainter* painter)
{
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF box = size();
    const QSizeF scaled =
        QSizeF(image_.size()).scaled(box, fit_ == Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter->save();
    painter->setClipRect(QRectF(QPointF(0, 0), box));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image_);
    painter->restore();
}

}  // namespace casoru
