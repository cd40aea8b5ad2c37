#pragma once
// A labelled training picture as the backend keeps it, and the pieces the
// picture screens and the mirror pass around: a region point, a label with
// its type, and a picture waiting for upload.
//
//   PictureItem item = PictureItem::fromMap(row);          // never throws
//   Json box = pictureRegionObject(points, "#00FF00", "box", "face", 640, 480, 0.3);
//
// Region shapes are the two words "box" (an axis-aligned rectangle, sent as
// its four corners with the first repeated) and "region" (a polygon, sent
// closed).

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace casoru {

using Json = nlohmann::ordered_json;

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct LabelType {
    QString label;
    QString type;
    bool operator==(const LabelType&) const = default;
};

struct PictureItem {
    QString id;
    QString label;
    QString type;
    QString imageBase64;  // may start with a data-URL prefix, which ends at the first comma
    QString imageUrl;     // local addresses already moved onto the API host
    QList<Point> points;
    QString shape = QStringLiteral("region");
    QString colorHex = QStringLiteral("#00FF00");
    double opacity = 0.3;
    std::optional<double> imageWidth;
    std::optional<double> imageHeight;

    // Reads a picture record leniently: camelCase or PascalCase keys, the
    // region as an object, a point list, a rectangle or JSON text (once or
    // twice encoded). A region that does not read leaves the defaults.
    static PictureItem fromMap(const Json& map);

    // An image address under the API base's scheme, on the API host when it
    // names this computer, on the API port when the base states one.
    static QString normalizeMediaUrl(const QString& url);
};

struct PendingUpload {
    QString label;
    QString type;
    QList<Point> points;
    QByteArray bytes;
    double imageWidth = 0;  // 0 or less: unknown
    double imageHeight = 0;
    QString shape;
    QString color = QStringLiteral("#00FF00");
    double opacity = 0.3;
};

// The region object that uploads and region updates send: rounded points
// shaped as a box or a closed region, the style, colour, opacity and shape,
// the size when both sides are known, and "normalized". A shape other than
// "box" or "region" becomes "box" for faces and "region" for anything else.
// Throws std::invalid_argument for a box without points.
Json pictureRegionObject(const QList<Point>& points, const QString& color, const QString& shape, const QString& type,
                         double imageWidth, double imageHeight, double opacity);

}  // namespace casoru
