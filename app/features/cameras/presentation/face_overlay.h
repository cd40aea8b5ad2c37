#pragma once
// The arithmetic and readers behind the face views of the camera screens:
// faces read from the recogniser's form or from QML, where a face's box and
// its label go, the colour of a labelled region, and where a face is cut out
// of its labelled picture. The painters and views only draw what these say.
//
//   FaceDetectionResult f = readFaceDetection(QVariantMap{{"bbox", ...}, {"label", "Ann"}});
//   QRectF box = faceBoxRect(f, QSizeF(400, 300));            // (100, 150) 200 x 150
//   QString tag = liveFaceTag(f);                              // "Ann (88%)"
//   QColor c = parseFaceColor("0x8000FF00");                   // half-transparent green

#include <QColor>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/picture_item.h"

namespace casoru {

// One face from {"bbox": {"x1", "y1", "x2", "y2"}, "label", "confidence",
// "isMatch"}, as a QML object or map gives it: missing or unreadable numbers
// are 0, a blank or missing label is none, isMatch only for a true value.
FaceDetectionResult readFaceDetection(const QVariantMap& map);
// Every entry of a list that is a map.
QList<FaceDetectionResult> readFaceDetections(const QVariantList& list);
QVariantMap faceDetectionToVariant(const FaceDetectionResult& face);

// The live viewers' box: the fractions times the view's size, no mirroring.
QRectF faceBoxRect(const FaceDetectionResult& face, QSizeF view);
// The live viewers' tag: the label (or "Unknown"), a blank and the
// confidence in per cent, rounded, in brackets: "Ann (88%)".
QString liveFaceTag(const FaceDetectionResult& face);
// How far above the box the live tag sits.
constexpr double kLiveFaceTagHeight = 22;

// The stream painter's label: the label (or "Unknown"), and for a matched
// face a blank and its confidence held to 0..100 %: "Ann 100%".
QString streamFaceLabel(const FaceDetectionResult& face);
// Where the stream painter's label background goes for a box and a text of
// textSize: at the box's left, text plus 10 x 6 padding, just above the box
// but never above the canvas's top or below its bottom.
QRectF streamLabelRect(const QRectF& box, QSizeF textSize, QSizeF canvas);

// The default colour of a region: the material green.
constexpr QRgb kFaceDefaultColor = 0xFF4CAF50;
// "#RRGGBB", "RRGGBB", "0xAARRGGBB" and "#AARRGGBB" (blanks around
// ignored); anything else is kFaceDefaultColor.
QColor parseFaceColor(const QString& text);

// The bounding box of a region's points (image pixels) drawn over an image
// of imageSize fitted inside canvas (contain, centred). Nothing for fewer
// than two points or a size that is not positive.
std::optional<QRectF> regionRect(const QList<Point>& points, QSizeF imageSize, QSizeF canvas);

// The face's part of an image of w x h pixels: the points' bounding box held
// inside the image, in whole pixels. Nothing when no point or no room is left
// (a region starting at or beyond the right or bottom edge).
std::optional<QRect> faceCropRect(const QList<Point>& points, int w, int h);

// A labelled picture as QML holds it, and back.
QVariantMap pictureToVariant(const PictureItem& picture);
PictureItem pictureFromVariant(const QVariantMap& map);

// The bytes of a picture's base64 text (a data-URL prefix dropped); nothing
// when it is empty or not valid base64.
std::optional<QByteArray> decodePictureBase64(const QString& text);

}  // namespace casoru
