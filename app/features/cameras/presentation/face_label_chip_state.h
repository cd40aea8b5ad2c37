#pragma once
// The logic of one face label chip (FaceLabelChip.qml): whether its avatar
// shows the label's face, and the full-image dialog's inputs: the region's
// colour, opacity, points and the picture's size (224 for a side it lacks).
// A picture that does not decode opens no dialog; that is only logged.
//
//   FaceLabelChipState { id: chip; picture: preview }
//   if (chip.openImage()) dialog.open()

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class FaceLabelChipState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap picture READ picture WRITE setPicture NOTIFY pictureChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY pictureChanged)
    Q_PROPERTY(QColor regionColor READ regionColor NOTIFY pictureChanged)
    Q_PROPERTY(double regionOpacity READ regionOpacity NOTIFY pictureChanged)
    Q_PROPERTY(QVariantList regionPoints READ regionPoints NOTIFY pictureChanged)
    Q_PROPERTY(double imageWidth READ imageWidth NOTIFY pictureChanged)
    Q_PROPERTY(double imageHeight READ imageHeight NOTIFY pictureChanged)
public:
    explicit FaceLabelChipState(QObject* parent = nullptr);

    QVariantMap picture() const { return picture_; }
    void setPicture(const QVariantMap& picture);
    bool hasImage() const;
    QColor regionColor() const;
    double regionOpacity() const;
    QVariantList regionPoints() const;
    double imageWidth() const;
    double imageHeight() const;

    // Whether the dialog may open: the picture's image decodes.
    Q_INVOKABLE bool openImage() const;

signals:
    void pictureChanged();

private:
    QVariantMap picture_;
};

}  // namespace casoru
