#pragma once
// The picture of a detection page with what the recogniser found drawn over
// it: each box stroked in its colour with rounded corners, and its label on
// a chip of the same colour above the box (kept inside the picture when the
// box touches its top edge). Box corners are fractions of the picture, so
// the boxes follow the item's size.
//
//   DetectionOverlay { picture: st.picture; boxes: st.boxes; width: ...; height: width / st.aspect }
//
// The item repaints only when it is handed another picture or a list that
// differs from the one it holds. With `crop` the picture fills the item and
// is cut at its edges instead of being stretched, and `cornerRadius` rounds
// the item's corners (painted, so every scene graph backend shows it).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace casoru {

struct DetectionBox {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    QColor color;
    double radius = 0;
    QString label;
    QColor labelColor;

    QVariantMap toVariant() const;
    static DetectionBox fromVariant(const QVariantMap& map);
    bool operator==(const DetectionBox&) const = default;
};

// Where one box, its label chip and the label's text go on a canvas.
struct DetectionBoxLayout {
    QRectF box;
    QRectF chip;
    QPointF text;  // the label's top-left corner
};

// labelSize: the laid-out label's width and height.
DetectionBoxLayout layoutDetectionBox(const DetectionBox& box, QSizeF canvas, QSizeF labelSize);

class DetectionOverlay : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A QImage (QML has no type of its own for one).
    Q_PROPERTY(QVariant picture READ pictureVariant WRITE setPictureVariant NOTIFY pictureChanged)
    // DetectionBox::toVariant maps, painted in list order.
    Q_PROPERTY(QVariantList boxes READ boxes WRITE setBoxes NOTIFY boxesChanged)
    Q_PROPERTY(bool crop READ crop WRITE setCrop NOTIFY lookChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY lookChanged)
public:
    static constexpr double kStrokeWidth = 2.5;
    static constexpr int kLabelPixelSize = 12;
    // The label's font: 12 pixels whatever the text scale, semi-bold.
    static QFont labelFont();

    explicit DetectionOverlay(QQuickItem* parent = nullptr);

    QImage picture() const { return picture_; }
    void setPicture(const QImage& picture);
    QVariant pictureVariant() const { return QVariant::fromValue(picture_); }
    void setPictureVariant(const QVariant& picture) { setPicture(picture.value<QImage>()); }
    QVariantList boxes() const { return boxesVariant_; }
    void setBoxes(const QVariantList& boxes);
    bool crop() const { return crop_; }
    void setCrop(bool crop);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    void paint(QPainter* painter) override;

signals:
    void pictureChanged();
    void boxesChanged();
    void lookChanged();

private:
    QImage picture_;
    QVariantList boxesVariant_;
    QList<DetectionBox> boxes_;
    bool crop_ = false;
    double cornerRadius_ = 0;
};

}  // namespace casoru
