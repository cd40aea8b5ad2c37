#pragma once
// A labelled picture's face: the part of the picture inside its region's
// bounding box (or the whole picture when it has no region), drawn cover or
// contain. Decoded pictures and PNG crops stay in the cameras screen's two
// caches for the whole run (CamerasScreen::pictureCache, cropCache), keyed
// by the picture id and a hash of its image text, so a picture whose image
// changes gets new entries. When nothing can be shown, `placeholder` turns
// true and the view shows its face icon instead.
//
//   CroppedFaceImage { picture: preview; cropToRegion: true; fit: CroppedFaceImage.Cover }
//   const CroppedFaceImage::Result r = CroppedFaceImage::faceOf(item);   // r.image, r.cropped

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/services/faces/picture_item.h"

namespace casoru {

class CroppedFaceImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap picture READ picture WRITE setPicture NOTIFY pictureChanged)
    Q_PROPERTY(bool cropToRegion READ cropToRegion WRITE setCropToRegion NOTIFY pictureChanged)
    Q_PROPERTY(Fit fit READ fit WRITE setFit NOTIFY pictureChanged)
    Q_PROPERTY(bool placeholder READ placeholder NOTIFY imageChanged)
public:
    enum Fit { Cover, Contain };
    Q_ENUM(Fit)

    explicit CroppedFaceImage(QQuickItem* parent = nullptr);

    QVariantMap picture() const { return picture_; }
    void setPicture(const QVariantMap& picture);
    bool cropToRegion() const { return crop_; }
    void setCropToRegion(bool crop);
    Fit fit() const { return fit_; }
    void setFit(Fit fit);
    bool placeholder() const { return image_.isNull(); }
    const QImage& image() const { return image_; }

    struct Result {
        QImage image;  // null: show the placeholder
        bool cropped = false;
    };
    // The face of a picture through the caches: its region's crop, the whole
    // picture without a region (or when the crop cannot be shown), or
    // nothing when the picture does not decode or the region leaves no room.
    static Result faceOf(const PictureItem& picture, bool cropToRegion = true);
    // The cache keys: picture id "_" hash of the image text, and that key
    // followed by "_" x "_" y "_" width "_" height.
    static QString fullImageKey(const PictureItem& picture);

    void paint(QPainter* painter) override;

signals:
    void pictureChanged();
    void imageChanged();

private:
    void refresh();

    QVariantMap picture_;
    bool crop_ = true;
    Fit fit_ = Cover;
    QImage image_;
};

}  // namespace casoru
