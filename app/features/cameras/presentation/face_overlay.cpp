#include "app/features/cameras/presentation/face_overlay.h"

#include <algorithm>
#include <cmath>

namespace casoru {
namespace {

double faceOverlayNumber(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

QString faceOverlayLabelOrUnknown(const FaceDetectionResult& face)
{
    return face.label && !face.label->isEmpty() ? *face.label : QStringLiteral("Unknown");
}

}  // namespace

FaceDetectionResult readFaceDetection(const QVariantMap& map)
{
    FaceDetectionResult face;
    const QVariantMap bbox = map.value(QStringLiteral("bbox")).toMap();
    face.x1 = faceOverlayNumber(bbox.value(QStringLiteral("x1")));
    face.y1 = faceOverlayNumber(bbox.value(QStringLiteral("y1")));
    face.x2 = faceOverlayNumber(bbox.value(QStringLiteral("x2")));
    face.y2 = faceOverlayNumber(bbox.value(QStringLiteral("y2")));
    face.confidence = faceOverlayNumber(map.value(QStringLiteral("confidence")));
    const QVariant label = map.value(QStringLiteral("label"));
    if (label.isValid() && !label.isNull() && !label.toString().isEmpty())
        face.label = label.toString();
    const QVariant match = map.value(QStringLiteral("isMatch"));
    face.isMatch = match.typeId() == QMetaType::Bool && match.toBool();
    return face;
}

QList<FaceDetectionResult> readFaceDetections(const QVariantList& list)
{
    QList<FaceDetectionResult> out;
    for (const QVariant& v : list) {
        if (v.canConvert<QVariantMap>())
            out.append(readFaceDetection(v.toMap()));
    }
    return out;
}

QVariantMap faceDetectionToVariant(const FaceDetectionResult& face)
{
    QVariantMap map{{QStringLiteral("bbox"),
                     QVariantMap{{QStringLiteral("x1"), face.x1},
                                 {QStringLiteral("y1"), face.y1},
                                 {QStringLiteral("x2"), face.x2},
                                 {QStringLiteral("y2"), face.y2}}},
                    {QStringLiteral("confidence"), face.confidence},
                    {QStringLiteral("isMatch"), face.isMatch}};
    if (face.label)
        map.insert(QStringLiteral("label"), *face.label);
    return map;
}

QRectF faceBoxRect(const FaceDetectionResult& face, QSizeF view)
{
    return QRectF(face.x1 * view.width(), face.y1 * view.height(), (face.x2 - face.x1) * view.width(),
                  (face.y2 - face.y1) * view.height());
}

QString liveFaceTag(const FaceDetectionResult& face)
{
    return faceOverlayLabelOrUnknown(face) + QStringLiteral(" (%1%)").arg(std::lround(face.confidence * 100));
}

QString streamFaceLabel(const FaceDetectionResult& face)
{
    QString text = faceOverlayLabelOrUnknown(face);
    if (face.isMatch)
        text += QStringLiteral(" %1%").arg(std::lround(std::clamp(face.confidence, 0.0, 1.0) * 100));
    return text;
}

QRectF streamLabelRect(const QRectF& box, QSizeF textSize, QSizeF canvas)
{
    const double w = textSize.width() + 10;
    const double h = textSize.height() + 6;
    const double top = std::clamp(box.top() - h, 0.0, std::max(0.0, canvas.height() - h));
    return QRectF(box.left(), top, w, h);
}

QColor parseFaceColor(const QString& text)
{
    QString hex = text.trimmed();
    if (hex.isEmpty())
        return QColor::fromRgba(kFaceDefaultColor);
    hex.remove(QLatin1Char('#'));
    if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        hex = hex.mid(2);
    if (hex.size() != 6 && hex.size() != 8)
        return QColor::fromRgba(kFaceDefaultColor);
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok || hex.startsWith(QLatin1Char('+')) || hex.startsWith(QLatin1Char('-')))
        return QColor::fromRgba(kFaceDefaultColor);
    return QColor::fromRgba(hex.size() == 6 ? (0xFF000000u | value) : value);
}

std::optional<QRectF> regionRect(const QList<Point>& points, QSizeF imageSize, QSizeF canvas)
{
    if (points.size() < 2 || imageSize.width() <= 0 || imageSize.height() <= 0)
        return std::nullopt;
    const double s = std::min(canvas.width() / imageSize.width(), canvas.height() / imageSize.height());
    const double ox = (canvas.width() - imageSize.width() * s) / 2;
    const double oy = (canvas.height() - imageSize.height() * s) / 2;
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const Point& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return QRectF(QPointF(minX * s + ox, minY * s + oy), QPointF(maxX * s + ox, maxY * s + oy));
}

std::optional<QRect> faceCropRect(const QList<Point>& points, int w, int h)
{
    if (points.isEmpty() || w <= 0 || h <= 0)
        return std::nullopt;
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const Point& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY))
        return std::nullopt;
    const int x = int(std::clamp(minX, 0.0, double(w)));
    const int y = int(std::clamp(minY, 0.0, double(h)));
    // A region starting at the right or bottom edge leaves no room: the
    // upper limit falls below the lower one and nothing is cut.
    if (w - x < 1 || h - y < 1)
        return std::nullopt;
    const int cw = int(std::clamp(maxX - minX, 1.0, double(w - x)));
    const int ch = int(std::clamp(maxY - minY, 1.0, double(h - y)));
    if (cw <= 0 || ch <= 0)
        return std::nullopt;
    return QRect(x, y, cw, ch);
}

QVariantMap pictureToVariant(const PictureItem& picture)
{
    QVariantList points;
    for (const Point& p : picture.points)
        points.append(QVariantMap{{QStringLiteral("x"), p.x}, {QStringLiteral("y"), p.y}});
    QVariantMap map{{QStringLiteral("id"), picture.id},
                    {QStringLiteral("label"), picture.label},
                    {QStringLiteral("type"), picture.type},
                    {QStringLiteral("imageBase64"), picture.imageBase64},
                    {QStringLiteral("imageUrl"), picture.imageUrl},
                    {QStringLiteral("points"), points},
                    {QStringLiteral("shape"), picture.shape},
                    {QStringLiteral("colorHex"), picture.colorHex},
                    {QStringLiteral("opacity"), picture.opacity}};
    if (picture.imageWidth)
        map.insert(QStringLiteral("imageWidth"), *picture.imageWidth);
    if (picture.imageHeight)
        map.insert(QStringLiteral("imageHeight"), *picture.imageHeight);
    return map;
}

PictureItem pictureFromVariant(const QVariantMap& map)
{
    PictureItem p;
    p.id = map.value(QStringLiteral("id")).toString();
    p.label = map.value(QStringLiteral("label")).toString();
    p.type = map.value(QStringLiteral("type")).toString();
    p.imageBase64 = map.value(QStringLiteral("imageBase64")).toString();
    p.imageUrl = map.value(QStringLiteral("imageUrl")).toString();
    for (const QVariant& v : map.value(QStringLiteral("points")).toList()) {
        if (!v.canConvert<QVariantMap>())
            continue;
        const QVariantMap pt = v.toMap();
        p.points.append(
            Point{faceOverlayNumber(pt.value(QStringLiteral("x"))), faceOverlayNumber(pt.value(QStringLiteral("y")))});
    }
    if (map.contains(QStringLiteral("shape")))
        p.shape = map.value(QStringLiteral("shape")).toString();
    if (map.contains(QStringLiteral("colorHex")))
        p.colorHex = map.value(QStringLiteral("colorHex")).toString();
    if (map.contains(QStringLiteral("opacity")))
        p.opacity = faceOverlayNumber(map.value(QStringLiteral("opacity")));
    bool ok = false;
    const double w = map.value(QStringLiteral("imageWidth")).toDouble(&ok);
    if (ok && std::isfinite(w))
        p.imageWidth = w;
    const double h = map.value(QStringLiteral("imageHeight")).toDouble(&ok);
    if (ok && std::isfinite(h))
        p.imageHeight = h;
    return p;
}

std::optional<QByteArray> decodePictureBase64(const QString& text)
{
    QString body = text.trimmed();
    if (body.startsWith(QLatin1String("data:"))) {
        const qsizetype comma = body.indexOf(QLatin1Char(','));
        body = comma < 0 ? QString() : body.mid(comma + 1);
    }
    if (body.isEmpty())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (*decoded).isEmpty())
        return std::nullopt;
    return *decoded;
}

}  // namespace casoru
