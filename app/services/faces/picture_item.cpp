/*
 * Reads picture records of loosely shaped JSON into PictureItem values and builds the region
 * object sent the other way. fromMap takes the plain texts first, then passes the region to
 * pictureItemRegion, which unwraps JSON text and picks a reader by the form it finds. The region
 * readers fill a copy of the item, so one that throws midway leaves no half-read region behind.
 * The record's own size keys are looked at last, because a size given by the region goes first.
 */
#include "app/services/faces/picture_item.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/core/json_depth.h"
#include "app/platform/app_config.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

using PictureItemNames = std::initializer_list<std::string_view>;

// The first key present (spelt exactly as listed), or nullptr.
const Json* pictureItemKey(const Json& obj, PictureItemNames names)
{
    if (!obj.is_object())
        return nullptr;
    // The order of the names is their priority. A key that is present wins even when its value is
    // null: with "id" null and "Id" set to 7, the null is returned and "Id" is not tried.
    for (std::string_view name : names) {
        const auto it = obj.find(std::string(name));
        if (it != obj.end())
            return &*it;
    }
    return nullptr;
}

QString pictureItemText(const Json& obj, PictureItemNames names)
{
    const Json* v = pictureItemKey(obj, names);
    if (!v || v->is_null())
        return {};
    return jsonread::asString(*v).value_or(QString());
}

// A number or a text holding one; never NaN or infinite.
std::optional<double> pictureItemNumber(const Json& v)
{
    const std::optional<double> d = jsonread::asDouble(v);
    if (!d || !std::isfinite(*d))
        return std::nullopt;
    return d;
}

std::optional<double> pictureItemNumberAt(const Json& obj, PictureItemNames names)
{
    const Json* v = pictureItemKey(obj, names);
    return v ? pictureItemNumber(*v) : std::nullopt;
}

// Entries that do not give two finite numbers are dropped and the others keep their order, so the
// result can be shorter than the list.
QList<Point> pictureItemPointList(const Json& list)
{
    QList<Point> out;
    if (!list.is_array())
        return out;
    for (const Json& e : list) {
        std::optional<double> x;
        std::optional<double> y;
        if (e.is_object()) {
            if (e.contains("x") && e.contains("y")) {
                x = pictureItemNumber(e.at("x"));
                y = pictureItemNumber(e.at("y"));
            } else if (e.contains("X") && e.contains("Y")) {
                x = pictureItemNumber(e.at("X"));
                y = pictureItemNumber(e.at("Y"));
            } else {
                const Json* left = pictureItemKey(e, {"left", "Left"});
                const Json* top = pictureItemKey(e, {"top", "Top"});
                if (left && top) {
                    x = pictureItemNumber(*left);
                    y = pictureItemNumber(*top);
                }
            }
        } else if (e.is_array() && e.size() >= 2) {
            // Elements after the second are ignored: [3, 4, 9] reads as the point (3, 4).
            x = pictureItemNumber(e.at(0));
            y = pictureItemNumber(e.at(1));
        }
        if (x && y)
            out.push_back({*x, *y});
    }
    return out;
}

// A word outside both groups keeps the current shape. This matters because the region's "type" key
// is also read as a shape word, and a value such as "face" there must change nothing.
QString pictureItemShapeWord(const QString& word, const QString& current)
{
    const QString w = word.trimmed().toLower();
    if (w == u"box" || w == u"rectangle" || w == u"rect" || w == u"bbox")
        return QStringLiteral("box");
    if (w == u"region" || w == u"polygon" || w == u"poly" || w == u"polyline" || w == u"mask")
        return QStringLiteral("region");
    return current;
}

// regionGaveWidth reports the width alone; a height given here is recognised later by
// item.imageHeight being set.
void pictureItemRegionObject(const Json& obj, PictureItem& item, bool& regionGaveWidth)
{
    if (const Json* pts = pictureItemKey(obj, {"points", "Points"}); pts && pts->is_array())
        item.points = pictureItemPointList(*pts);
    // The rectangle keys count only when no point was read, which includes a point list that is
    // empty or has no readable entry.
    if (item.points.isEmpty()) {
        const auto left = pictureItemNumberAt(obj, {"left", "Left", "x1", "X1", "x", "X"});
        const auto top = pictureItemNumberAt(obj, {"top", "Top", "y1", "Y1", "y", "Y"});
        auto right = pictureItemNumberAt(obj, {"right", "Right", "x2", "X2"});
        auto bottom = pictureItemNumberAt(obj, {"bottom", "Bottom", "y2", "Y2"});
        const auto width = pictureItemNumberAt(obj, {"width", "Width"});
        const auto height = pictureItemNumberAt(obj, {"height", "Height"});
        if (left && top) {
            // If either far edge is missing, both are worked out from the size: left 10, top 20,
            // width 30 and height 40 give right 40 and bottom 60.
            if ((!right || !bottom) && width && height) {
                right = *left + *width;
                bottom = *top + *height;
            }
            if (right && bottom) {
                // Four corners with the first repeated, the same closed form pictureRegionObject
                // sends. The shape is set before the shape key is read below, so a recognised word
                // there still overrides it.
                item.points = {{*left, *top}, {*right, *top}, {*right, *bottom}, {*left, *bottom}, {*left, *top}};
                item.shape = QStringLiteral("box");
            }
        }
    }
    if (const Json* shape = pictureItemKey(obj, {"shape", "Shape", "type", "Type"}); shape && !shape->is_null())
        item.shape = pictureItemShapeWord(jsonread::asString(*shape).value_or(QString()), item.shape);
    if (const Json* color = pictureItemKey(obj, {"color", "Color", "colorHex", "ColorHex"}); color && !color->is_null())
        item.colorHex = jsonread::asString(*color).value_or(item.colorHex);
    if (const Json* opacity = pictureItemKey(obj, {"opacity", "Opacity"})) {
        if (const std::optional<double> o = pictureItemNumber(*opacity))
            item.opacity = std::clamp(*o, 0.0, 1.0);
    }
    // The image keys come before the plain width and height, which the rectangle reading above
    // takes as the box's own extent. A rectangle that also states imageWidth therefore gets its
    // image size from that key.
    const auto w = pictureItemNumberAt(obj, {"imageWidth", "ImageWidth", "drawWidth", "DrawWidth", "width", "Width"});
    const auto h =
        pictureItemNumberAt(obj, {"imageHeight", "ImageHeight", "drawHeight", "DrawHeight", "height", "Height"});
    if (w && *w > 0) {
        item.imageWidth = *w;
        regionGaveWidth = true;
    }
    if (h && *h > 0)
        item.imageHeight = *h;
}

void pictureItemRegion(const Json& region, PictureItem& item, bool& regionGaveWidth)
{
    // Works on its own copy, since a text is replaced below by what it parses to.
    Json value = region;
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (QString::fromStdString(text).trimmed().isEmpty())
            return;
        value = parseJsonBounded(std::string_view(text));
        if (value.is_discarded())
            return;
        // A text that parses to another text was encoded twice. If the inner one does not parse,
        // value stays a text, matches neither branch below and leaves the item as it was.
        if (value.is_string()) {
            const Json again = parseJsonBounded(std::string_view(value.get<std::string>()));
            if (!again.is_discarded())
                value = again;
        }
    }
    // The first element decides how the array is read. A nested list is taken as the first
    // polygon, an object with points as the first region, and later ones are ignored in both
    // cases. Otherwise the array itself is the list of points.
    if (value.is_array()) {
        if (value.empty())
            return;
        const Json& first = value.at(0);
        if (first.is_array())
            item.points = pictureItemPointList(first);
        else if (first.is_object() && (first.contains("points") || first.contains("Points")))
            pictureItemRegionObject(first, item, regionGaveWidth);
        else
            item.points = pictureItemPointList(value);
    } else if (value.is_object()) {
        pictureItemRegionObject(value, item, regionGaveWidth);
    }
}

}  // namespace

QString PictureItem::normalizeMediaUrl(const QString& url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    // Strict parsing refuses malformed addresses. Those, and relative ones without a scheme, go
    // back trimmed but otherwise unchanged.
    QUrl u(trimmed, QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty())
        return trimmed;
    const QUrl base(apiBaseUrl());
    if (!base.isValid() || base.scheme().isEmpty())
        return trimmed;
    const QString host = u.host().toLower();
    u.setScheme(base.scheme());
    if (host == u"localhost" || host == u"127.0.0.1")
        u.setHost(base.host());
    // A port stated by the base replaces the address's port on any host, not just on local ones.
    if (base.port() != -1) {
        u.setPort(base.port());
    } else {
        // With no port in the base, an explicit port is dropped only when it is the default of the
        // new scheme: 443 goes under https, while 5000 stays.
        const int defaultPort = base.scheme() == u"https" ? 443 : base.scheme() == u"http" ? 80 : -1;
        if (u.port() == defaultPort)
            u.setPort(-1);
    }
    return u.toString(QUrl::FullyEncoded);
}

PictureItem PictureItem::fromMap(const Json& map)
{
    PictureItem item;
    if (!map.is_object())
        return item;
    item.id = pictureItemText(map, {"id", "Id"});
    item.label = pictureItemText(map, {"label", "Label"});
    item.type = pictureItemText(map, {"type", "Type"});
    item.imageBase64 = pictureItemText(map, {"imageBase64", "ImageBase64"});
    item.imageUrl = normalizeMediaUrl(pictureItemText(map, {"imageUrl", "ImageUrl", "imageURL"}));

    bool regionGaveWidth = false;
    if (const Json* region = pictureItemKey(map, {"boundingBox", "BoundingBox", "boundingBoxes", "BoundingBoxes"})) {
        // The region is read into a copy that replaces item only after the whole read succeeds.
        // Reading straight into item could leave new points beside an old shape when something
        // throws.
        PictureItem read = item;
        bool gave = false;
        try {
            pictureItemRegion(*region, read, gave);
            item = read;
            regionGaveWidth = gave;
        } catch (...) {
            // A region that does not read keeps the defaults.
        }
    }
    // Here a size of 0 or less is taken as it stands.
    if (!regionGaveWidth)
        item.imageWidth = pictureItemNumberAt(map, {"imageWidth", "ImageWidth", "width", "Width"});
    // Width and height fall back separately, so a region that gave only a height keeps it while
    // the width comes from the record.
    if (!item.imageHeight)
        item.imageHeight = pictureItemNumberAt(map, {"imageHeight", "ImageHeight", "height", "Height"});
    return item;
}

Json pictureRegionObject(const QList<Point>& points, const QString& color, const QString& shape, const QString& type,
                         double imageWidth, double imageHeight, double opacity)
{
    // Rounding comes before shaping, so the corners and the closing test work on whole numbers.
    // Halves go away from zero: 10.5 becomes 11 and -10.5 becomes -11.
    QList<QPair<qint64, qint64>> rounded;
    rounded.reserve(points.size());
    for (const Point& p : points)
        rounded.push_back({std::llround(p.x), std::llround(p.y)});
    const bool sized = imageWidth > 0 && imageHeight > 0;

    // The shape words are compared exactly, so "Box" is not accepted and the type decides instead;
    // the type is compared without regard to case.
    QString kind = shape;
    if (kind != u"box" && kind != u"region")
        kind = type.toLower() == u"face" ? QStringLiteral("box") : QStringLiteral("region");

    QList<QPair<qint64, qint64>> shaped;
    // A box is the bounding rectangle of all its points, in whatever order they were drawn: (30,
    // 5) and (10, 25) give (10, 5), (30, 5), (30, 25), (10, 25), (10, 5).
    if (kind == u"box") {
        if (rounded.isEmpty())
            throw std::invalid_argument("a box needs at least one point");
        qint64 minX = rounded.first().first, maxX = minX;
        qint64 minY = rounded.first().second, maxY = minY;
        for (const auto& p : rounded) {
            minX = std::min(minX, p.first);
            maxX = std::max(maxX, p.first);
            minY = std::min(minY, p.second);
            maxY = std::max(maxY, p.second);
        }
        shaped = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}, {minX, minY}};
    } else {
        // Closes the polygon only if it is still open after rounding. A single point equals its
        // own last point and is not repeated, and an empty list stays empty.
        shaped = rounded;
        if (!shaped.isEmpty() && shaped.first() != shaped.last())
            shaped.push_back(shaped.first());
    }

    Json pts = Json::array();
    for (const auto& p : shaped)
        pts.push_back(Json{{"x", p.first}, {"y", p.second}});
    Json box{{"points", pts},
             {"style", "photoshop"},
             {"color", color.toStdString()},
             {"opacity", opacity},
             {"shape", kind.toStdString()}};
    // The rounded size is written under both pairs of names, and left out entirely unless both
    // sides are above 0.
    if (sized) {
        const qint64 w = std::llround(imageWidth);
        const qint64 h = std::llround(imageHeight);
        box["imageWidth"] = w;
        box["imageHeight"] = h;
        box["width"] = w;
        box["height"] = h;
    }
    box["normalized"] = !sized;
    return box;
}

}  // namespace casoru
