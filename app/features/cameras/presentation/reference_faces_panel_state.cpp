/*
 * Builds the panel's rows by joining two maps: selected labels by camera key, and pictures by
 * label. The setters store changed input and emit changed(); labels() and rows() look everything
 * up afresh on each read, so the order in which the inputs arrive does not matter.
 */
#include "app/features/cameras/presentation/reference_faces_panel_state.h"

#include <QImage>

#include "app/features/cameras/presentation/face_overlay.h"
#include "app/services/cameras/ai_config_storage.h"

namespace casoru {

ReferenceFacesPanelState::ReferenceFacesPanelState(QObject* parent) : QObject(parent) {}

void ReferenceFacesPanelState::setCameraKey(const QString& key)
{
    if (key == cameraKey_)
        return;
    cameraKey_ = key;
    emit changed();
}

void ReferenceFacesPanelState::setSelectedLabels(const QVariantMap& selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    emit changed();
}

void ReferenceFacesPanelState::setReferences(const QVariantMap& references)
{
    if (references == references_)
        return;
    references_ = references;
    emit changed();
}

QStringList ReferenceFacesPanelState::labels() const
{
    if (cameraKey_.isEmpty())
        return {};
    // The settings keep cameras by their normalised id; a screen may hold
    // them under the key it shows.
    QVariant list = selected_.value(cameraKey_);
    // The fallback needs the key to be absent: an empty list stored under the key as given is
    // still valid and ends the search.
    if (!list.isValid())
        list = selected_.value(AIConfigStorage::normalizeCameraId(cameraKey_));
    return list.toStringList();
}

QVariantList ReferenceFacesPanelState::rows() const
{
    QVariantList out;
    for (const QString& label : labels()) {
        const QVariant ref = references_.value(label);
        const QVariantMap picture = ref.toMap();
        // A label whose entry is missing, empty or not a map still gets its row, with hasPicture
        // false.
        const bool hasPicture = ref.isValid() && !picture.isEmpty();
        const QString image = picture.value(QStringLiteral("imageBase64")).toString();
        bool valid = false;
        if (!image.isEmpty()) {
            const std::optional<QByteArray> bytes = decodePictureBase64(image);
            // Checks that the text decodes and loads as an image, so text that is not valid base64
            // gives hasImage true but imageValid false. The optional is tested first because it
            // may be empty.
            valid = bytes && !QImage::fromData(*bytes).isNull();
        }
        out.append(QVariantMap{{QStringLiteral("label"), label},
                               {QStringLiteral("hasPicture"), hasPicture},
                               {QStringLiteral("hasImage"), !image.isEmpty()},
                               {QStringLiteral("imageValid"), valid},
                               {QStringLiteral("picture"), picture}});
    }
    return out;
}

}  // namespace casoru
