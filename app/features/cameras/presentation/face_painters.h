#pragma once
// The painted face layers of the camera views.
//
// FaceBoxPainter: the boxes over a snapshot frame of the stream face overlay,
// green rounded outlines for known people and orange for others, each with
// its label on a filled tag above it, kept inside the canvas.
//
// FaceBoundingBoxPainter: a labelled picture's region (the bounding box of
// its points, in image pixels) over the picture fitted inside the item,
// filled at the region's opacity and outlined 3 pixels wide.
//
//   FaceBoxPainter { anchors.fill: frame; faces: overlay.faces }
//   FaceBoundingBoxPainter { points: pic.points; color: "#00FF00"; fillOpacity: 0.3; imageWidth: 224; imageHeight: 224 }

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/picture_item.h"

namespace casoru {

class FaceBoxPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Faces in the recogniser's form ({"bbox": {...}, "label", "confidence", "isMatch"}).
    Q_PROPERTY(QVariantList faces READ faces WRITE setFaces NOTIFY facesChanged)
public:
    explicit FaceBoxPainter(QQuickItem* parent = nullptr);

    QVariantList faces() const { return facesVariant_; }
    void setFaces(const QVariantList& faces);
    void setFaceList(const QList<FaceDetectionResult>& faces);
    const QList<FaceDetectionResult>& faceList() const { return faces_; }
    // How often the painter has been asked to repaint (a changed face list only).
    int repaints() const { return repaints_; }

    static QColor boxColor(const FaceDetectionResult& face);
    // Paints faces over a canvas of size (also for images the tests look at).
    static void paintFaces(QPainter* painter, const QList<FaceDetectionResult>& faces, QSizeF canvas);

    void paint(QPainter* painter) override;

signals:
    void facesChanged();

private:
    QVariantList facesVariant_;
    QList<FaceDetectionResult> faces_;
    int repaints_ = 0;
};

class FaceBoundingBoxPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Each {"x", "y"} in image pixels.
    Q_PROPERTY(QVariantList points READ points WRITE setPoints NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double fillOpacity READ fillOpacity WRITE setFillOpacity NOTIFY changed)
    Q_PROPERTY(double imageWidth READ imageWidth WRITE setImageWidth NOTIFY changed)
    Q_PROPERTY(double imageHeight READ imageHeight WRITE setImageHeight NOTIFY changed)
public:
    explicit FaceBoundingBoxPainter(QQuickItem* parent = nullptr);

    QVariantList points() const { return pointsVariant_; }
    void setPoints(const QVariantList& points);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    double fillOpacity() const { return opacity_; }
    void setFillOpacity(double opacity);
    double imageWidth() const { return imageWidth_; }
    void setImageWidth(double w);
    double imageHeight() const { return imageHeight_; }
    void setImageHeight(double h);

    static void paintRegion(QPainter* painter, const QList<Point>& points, QColor color, double opacity,
                            QSizeF imageSize, QSizeF canvas);

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    void changedInput();

    QVariantList pointsVariant_;
    QList<Point> points_;
    QColor color_ = QColor::fromRgba(0xFF4CAF50);
    double opacity_ = 0.3;
    double imageWidth_ = 224;
    double imageHeight_ = 224;
};

}  // namespace casoru
