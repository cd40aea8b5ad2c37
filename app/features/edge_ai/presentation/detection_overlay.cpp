/*
 * Paints a picture with labelled boxes over it. QML hands the boxes over as maps, which setBoxes
 * parses once; paint then has layoutDetectionBox turn each box's fractions into item coordinates
 * at the current size. The setters store a value, signal it and request a repaint, while paint
 * itself changes no member.
 */
#include "app/features/edge_ai/presentation/detection_overlay.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace casoru {

QVariantMap DetectionBox::toVariant() const
{
    return {{QStringLiteral("x1"), x1},       {QStringLiteral("y1"), y1},
            {QStringLiteral("x2"), x2},       {QStringLiteral("y2"), y2},
            {QStringLiteral("color"), color}, {QStringLiteral("radius"), radius},
            {QStringLiteral("label"), label}, {QStringLiteral("labelColor"), labelColor}};
}

// A missing key gives 0, an empty text or an invalid colour instead of a failure.
DetectionBox DetectionBox::fromVariant(const QVariantMap& map)
{
    DetectionBox b;
    b.x1 = map.value(QStringLiteral("x1")).toDouble();
    b.y1 = map.value(QStringLiteral("y1")).toDouble();
    b.x2 = map.value(QStringLiteral("x2")).toDouble();
    b.y2 = map.value(QStringLiteral("y2")).toDouble();
    b.color = map.value(QStringLiteral("color")).value<QColor>();
    b.radius = map.value(QStringLiteral("radius")).toDouble();
    b.label = map.value(QStringLiteral("label")).toString();
    b.labelColor = map.value(QStringLiteral("labelColor")).value<QColor>();
    return b;
}

DetectionBoxLayout layoutDetectionBox(const DetectionBox& box, QSizeF canvas, QSizeF labelSize)
{
    const double w = canvas.width();
    const double h = canvas.height();
    DetectionBoxLayout out;
    out.box = QRectF(QPointF(box.x1 * w, box.y1 * h), QPointF(box.x2 * w, box.y2 * h));
    // Above the box, but never off the picture: a box at the top edge gets
    // its label inside its top.
    const double upper = std::max(0.0, h - labelSize.height() - 4);
    // On a canvas 200 high with a label 16 high, y1 = 0.5 gives 100 - 16 - 4 = 80, and y1 = 0.05
    // gives -10, raised to 0. The upper limit is held at 0 or more because std::clamp needs its
    // bounds in order.
    const double top = std::clamp(box.y1 * h - labelSize.height() - 4, 0.0, upper);
    // The chip is 4 wider than the label on each side and 2 higher above and below, and the text
    // starts at that inset. Its extra height of 4 is the 4 taken off in top, so an unclamped chip
    // ends exactly on the box's upper edge.
    out.chip = QRectF(box.x1 * w, top, labelSize.width() + 8, labelSize.height() + 4);
    out.text = QPointF(box.x1 * w + 4, top + 2);
    return out;
}

QFont DetectionOverlay::labelFont()
{
    QFont font;
    font.setPixelSize(kLabelPixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

DetectionOverlay::DetectionOverlay(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DetectionOverlay::setPicture(const QImage& picture)
{
    // The cache key stands for the image's contents without comparing pixels: a shared copy has
    // the same key, while an equal picture loaded anew has another and is repainted.
    if (picture.cacheKey() == picture_.cacheKey())
        return;
    picture_ = picture;
    emit pictureChanged();
    update();
}

void DetectionOverlay::setBoxes(const QVariantList& boxes)
{
    QList<DetectionBox> parsed;
    parsed.reserve(boxes.size());
    for (const QVariant& b : boxes)
        parsed << DetectionBox::fromVariant(b.toMap());
    if (parsed == boxes_)
        return;
    // Both forms change together: the parsed list is painted, the variant list is what QML reads
    // back.
    boxes_ = std::move(parsed);
    boxesVariant_ = boxes;
    emit boxesChanged();
    update();
}

void DetectionOverlay::setCrop(bool crop)
{
    if (crop == crop_)
        return;
    crop_ = crop;
    emit lookChanged();
    update();
}

void DetectionOverlay::setCornerRadius(double radius)
{
    // qFuzzyCompare is of no use when one side is 0, the default radius, so both sides are shifted
    // by 1.
    if (qFuzzyCompare(radius + 1, cornerRadius_ + 1))
        return;
    cornerRadius_ = radius;
    emit lookChanged();
    update();
}

void DetectionOverlay::paint(QPainter* painter)
{
    const QSizeF canvas = size();
    if (canvas.isEmpty())
        return;
    const QRectF whole(QPointF(0, 0), canvas);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (cornerRadius_ > 0) {
        QPainterPath rounded;
        rounded.addRoundedRect(whole, cornerRadius_, cornerRadius_);
        // Set before anything is drawn, so the rounded corners cut the boxes and chips as well as
        // the picture.
        painter->setClipPath(rounded);
    }
    if (!picture_.isNull()) {
        QRectF from(QPointF(0, 0), QSizeF(picture_.size()));
        if (crop_) {
            // The middle part of the picture with the item's proportions.
            const QSizeF cut = canvas.scaled(from.size(), Qt::KeepAspectRatio);
            // A 100 x 100 item and a 400 x 200 picture give a cut of 200 x 200 starting at (100,
            // 0).
            from = QRectF(QPointF((from.width() - cut.width()) / 2, (from.height() - cut.height()) / 2), cut);
        }
        painter->drawImage(whole, picture_, from);
    }
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    painter->setFont(font);
    for (const DetectionBox& b : boxes_) {
        const QSizeF labelSize(metrics.horizontalAdvance(b.label), metrics.height());
        const DetectionBoxLayout at = layoutDetectionBox(b, canvas, labelSize);
        // Set anew for each box, since the label below leaves its own pen colour behind.
        painter->setPen(QPen(b.color, kStrokeWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(at.box, b.radius, b.radius);
        painter->fillRect(at.chip, b.color);
        painter->setPen(b.labelColor);
        painter->drawText(QRectF(at.text, labelSize), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, b.label);
    }
}

}  // namespace casoru
