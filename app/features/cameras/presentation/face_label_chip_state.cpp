#include "app/features/cameras/presentation/face_label_chip_state.h"

#include <QImage>

#include "app/core/debug_print.h"
#include "app/features/cameras/presentation/face_overlay.h"

namespace casoru {

FaceLabelChipState::FaceLabelChipState(QObject* parent) : QObject(parent) {}

void FaceLabelChipState::setPicture(const QVariantMap& picture)
{
    if (picture == picture_)
        return;
    picture_ = picture;
    emit pictureChanged();
}

bool FaceLabelChipState::hasImage() const
{
    return !picture_.value(QStringLiteral("imageBase64")).toString().isEmpty();
}

QColor FaceLabelChipState::regionColor() const
{
    return parseFaceColor(picture_.value(QStringLiteral("colorHex")).toString());
}

double FaceLabelChipState::regionOpacity() const
{
    return picture_.contains(QStringLiteral("opacity")) ? picture_.value(QStringLiteral("opacity")).toDouble() : 0.3;
}

QVariantList FaceLabelChipState::regionPoints() const
{
    return picture_.value(QStringLiteral("points")).toList();
}

double FaceLabelChipState::imageWidth() const
{
    bool ok = false;
    const double w = picture_.value(QStringLiteral("imageWidth")).toDouble(&ok);
    return ok && w > 0 ? w : 224;
}

double FaceLabelChipState::imageHeight() const
{
    bool ok = false;
    const double h = picture_.value(QStringLiteral("imageHeight")).toDouble(&ok);
    return ok && h > 0 ? h : 224;
}

bool FaceLabelChipState::openImage() const
{
    const std::optional<QByteArray> bytes =
        decodePictureBase64(picture_.value(QStringLiteral("imageBase64")).toString());
    if (!bytes || QImage::fromData(*bytes).isNull()) {
        debugPrint(QStringLiteral("[Cameras] Error showing the full picture of ") +
                   picture_.value(QStringLiteral("label")).toString() + QStringLiteral(": the image does not decode"));
        return false;
    }
    return true;
}

}  // namespace casoru
