/*
 * Draws two overlay layers, face boxes and a labelled region, from lists handed over by QML. The
 * setters store changed input, ask for a repaint with update() and emit a signal; Qt later calls
 * paint(), which passes the stored values and the item's size to a static routine. The static
 * routines read no item state, so they work with whatever painter and canvas size they are given.
 * Label texts, tag positions and the region's rectangle come from the face_overlay helpers, while
 * the face boxes are scaled here.
 */
#include "app/features/cameras/presentation/face_painters.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/features/cameras/presentation/face_overlay.h"

namespace casoru {

FaceBoxPainter::FaceBoxPainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void FaceBoxPainter::setFaces(const QVariantList& faces)
{
    if (faces == facesVariant_)
        return;
    // The two forms are replaced together: facesVariant_ is what QML reads back and the comparison
    // above uses, faces_ is what paint() draws.
    facesVariant_ = faces;
    faces_ = readFaceDetections(faces);
    ++repaints_;
    update();
    emit facesChanged();
}

void FaceBoxPainter::setFaceList(const QList<FaceDetectionResult>& faces)
{
    // Going through the variant form gives typed callers the same comparison, repaint count and
    // signal as QML.
    QVariantList list;
    for (const FaceDetectionResult& f : faces)
        list.append(faceDetectionToVariant(f));
    setFaces(list);
}

QColor FaceBoxPainter::boxColor(const FaceDetectionResult& face)
{
    return face.isMatch ? QColor(0x4C, 0xAF, 0x50) : QColor(0xFF, 0x98, 0x00);
}

void FaceBoxPainter::paintFaces(QPainter* painter, const QList<FaceDetectionResult>& faces, QSizeF canvas)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont font = painter->font();
    // A fixed text scale: the label keeps its size whatever the desktop's text setting.
    font.setPixelSize(12);
    font.setBold(true);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    for (const FaceDetectionResult& face : faces) {
        // The corners are fractions of the canvas: x1 = 0.25 and x2 = 0.75 on a canvas 400 wide
        // give edges at 100 and 300.
        const QRectF box(QPointF(face.x1 * canvas.width(), face.y1 * canvas.height()),
                         QPointF(face.x2 * canvas.width(), face.y2 * canvas.height()));
        const QColor colour = boxColor(face);
        // Set again for each face, because drawing the previous label leaves the pen dark.
        painter->setPen(QPen(colour, 3));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, 8, 8);
        const QString text = streamFaceLabel(face);
        const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
        const QRectF tag = streamLabelRect(box, textSize, canvas);
        painter->fillRect(tag, colour);
        painter->setPen(QColor(0x12, 0x12, 0x12));
        // The insets take back the 10 x 6 padding of streamLabelRect: a text of 60 x 15 has a tag
        // of 70 x 21, and 60 x 15 is left for the text.
        painter->drawText(tag.adjusted(5, 3, -5, -3), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter->restore();
}

void FaceBoxPainter::paint(QPainter* painter)
{
    paintFaces(painter, faces_, size());
}

FaceBoundingBoxPainter::FaceBoundingBoxPainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void FaceBoundingBoxPainter::changedInput()
{
    update();
    emit changed();
}

void FaceBoundingBoxPainter::setPoints(const QVariantList& points)
{
    // Compared by identity in spirit: a new list always repaints.
    pointsVariant_ = points;
    points_.clear();
    for (const QVariant& v : points) {
        const QVariantMap p = v.toMap();
        bool okX = false;
        bool okY = false;
        const double x = p.value(QStringLiteral("x")).toDouble(&okX);
        const double y = p.value(QStringLiteral("y")).toDouble(&okY);
        // A point lacking a readable x or y is dropped; taken as 0 it would stretch the bounding
        // box to the image's edge.
        if (okX && okY)
            points_.append(Point{x, y});
    }
    changedInput();
}

void FaceBoundingBoxPainter::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    changedInput();
}

void FaceBoundingBoxPainter::setFillOpacity(double opacity)
{
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    changedInput();
}

void FaceBoundingBoxPainter::setImageWidth(double w)
{
    if (w == imageWidth_)
        return;
    imageWidth_ = w;
    changedInput();
}

void FaceBoundingBoxPainter::setImageHeight(double h)
{
    if (h == imageHeight_)
        return;
    imageHeight_ = h;
    changedInput();
}

void FaceBoundingBoxPainter::paintRegion(QPainter* painter, const QList<Point>& points, QColor color, double opacity,
                                         QSizeF imageSize, QSizeF canvas)
{
    const std::optional<QRectF> rect = regionRect(points, imageSize, canvas);
    if (!rect)
        return;
    painter->save();
    QColor fill = color;
    // Only the fill takes the opacity, the outline keeps the colour's own alpha. The setter stores
    // the value as given, so the range is held here: 1.5 fills as 1.0.
    fill.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    painter->fillRect(*rect, fill);
    painter->setPen(QPen(color, 3));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(*rect);
    painter->restore();
}

void FaceBoundingBoxPainter::paint(QPainter* painter)
{
    paintRegion(painter, points_, color_, opacity_, QSizeF(imageWidth_, imageHeight_), size());
}

}  // namespace casoru
