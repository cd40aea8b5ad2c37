// Reading picture records leniently and writing the region object.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/platform/app_config.h"
#include "app/services/faces/picture_item.h"

namespace {

using casoru::Json;
using casoru::PictureItem;
using casoru::Point;

// Checks how loosely shaped JSON records become PictureItem values, how image addresses are
// rewritten, and how a region is written back as a JSON object. The functions under test are
// called directly with literal input, so no backend takes part. Address rewriting reads the
// installed app configuration, which the tests share, so the fixture installs a fixed API base
// before each test and puts the built-in defaults back afterwards. A test that needs another base
// must call useBase before the calls that depend on it.
class PictureItemTest : public ::testing::Test {
protected:
    void SetUp() override { useBase(QStringLiteral("https://api.casoru.test")); }
    void TearDown() override { casoru::installAppConfig(casoru::AppConfig::builtInDefaults()); }
    static void useBase(const QString& base)
    {
        // Starting from the built-in defaults leaves the base address as the only setting that
        // differs.
        casoru::AppConfig config = casoru::AppConfig::builtInDefaults();
        config.production.apiBaseUrl = base;
        casoru::installAppConfig(config);
    }
};

struct ReadCase {
    const char* name;
    const char* record;
    // Compared as a whole list, so the order and a repeated closing point count too.
    QList<Point> points;
    QString shape;
    double opacity;
};

TEST_F(PictureItemTest, RegionReadingTable)
{
    // Rows that give no usable shape or opacity expect "region" and 0.3. The first row's region is
    // a string holding a JSON string holding the object, so it takes two more parses after the
    // record's own. In the rectangle row the right edge is 10 + 30 = 40 and the bottom is 20 + 40
    // = 60, and the corners end where they began.
    const ReadCase cases[] = {
        {"point list as text encoding a JSON string",
         R"({"boundingBox": "\"{\\\"points\\\":[{\\\"x\\\":1,\\\"y\\\":2}]}\""})",
         {{1, 2}},
         "region",
         0.3},
        {"rectangle by width and height",
         R"({"BoundingBox": {"x": 10, "y": 20, "width": 30, "height": 40}})",
         {{10, 20}, {40, 20}, {40, 60}, {10, 60}, {10, 20}},
         "box",
         0.3},
        {"polygon type",
         R"({"boundingBox": {"type": "polygon", "points": [[1, 2], [3, 4]]}})",
         {{1, 2}, {3, 4}},
         "region",
         0.3},
        {"unknown shape word keeps the default",
         R"({"boundingBox": {"shape": "blob", "points": [{"X": 5, "Y": "6"}]}})",
         {{5, 6}},
         "region",
         0.3},
        {"opacity as text", R"({"boundingBox": {"opacity": "0.75", "points": []}})", {}, "region", 0.75},
        {"opacity clamped", R"({"boundingBox": {"opacity": 4}})", {}, "region", 1.0},
        {"first polygon of a list of polygons",
         R"({"boundingBoxes": [[[1, 1], [2, 2]], [[9, 9]]]})",
         {{1, 1}, {2, 2}},
         "region",
         0.3},
        {"first region object of a list",
         R"({"boundingBoxes": [{"Points": [{"left": 3, "top": 4}], "shape": "rect"}]})",
         {{3, 4}},
         "box",
         0.3},
        {"unreadable points skipped",
         R"({"boundingBox": [{"x": "a", "y": 1}, {"x": 7, "y": 8}, "junk"]})",
         {{7, 8}},
         "region",
         0.3},
        {"region text that is no JSON leaves the defaults", R"({"boundingBox": "{nope"})", {}, "region", 0.3},
        {"blank region text", R"({"boundingBox": "   "})", {}, "region", 0.3},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Json::parse throws on bad text, so the record itself has to be valid JSON. Only the
        // region text inside it may be broken.
        const PictureItem item = PictureItem::fromMap(Json::parse(c.record));
        EXPECT_EQ(item.points, c.points);
        EXPECT_EQ(item.shape, c.shape);
        EXPECT_DOUBLE_EQ(item.opacity, c.opacity);
    }
}

TEST_F(PictureItemTest, FieldsInEitherCaseAndSizes)
{
    // Key case and value types are mixed on purpose: the id is a number and the width is text, so
    // one record covers both lookup and conversion.
    const PictureItem item = PictureItem::fromMap(Json::parse(
        R"({"Id": 42, "Label": "Ann", "type": "face", "ImageBase64": "data:image/png;base64,AAAA",
            "Width": "640", "imageHeight": 0,
            "boundingBox": {"color": "#FF0000", "points": [{"x": 1, "y": 1}]}})"));
    EXPECT_EQ(item.id, "42");
    EXPECT_EQ(item.label, "Ann");
    EXPECT_EQ(item.type, "face");
    EXPECT_EQ(item.imageBase64, "data:image/png;base64,AAAA");
    EXPECT_EQ(item.colorHex, "#FF0000");
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(item.imageWidth);
    EXPECT_DOUBLE_EQ(*item.imageWidth, 640);
    // Outside the region a size of 0 is taken as it stands.
    ASSERT_TRUE(item.imageHeight);
    EXPECT_DOUBLE_EQ(*item.imageHeight, 0);

    // The region's drawWidth of 320 wins over the record's own width of 10, and the height is
    // found in the region alone.
    const PictureItem sized = PictureItem::fromMap(
        Json::parse(R"({"width": 10, "boundingBox": {"drawWidth": 320, "drawHeight": 240, "points": []}})"));
    // With value_or a missing size shows up as -1 instead of dereferencing an empty optional.
    EXPECT_DOUBLE_EQ(sized.imageWidth.value_or(-1), 320);
    EXPECT_DOUBLE_EQ(sized.imageHeight.value_or(-1), 240);

    // Not an object at all: every default.
    const PictureItem none = PictureItem::fromMap(Json::parse("[1, 2]"));
    EXPECT_TRUE(none.id.isEmpty());
    EXPECT_EQ(none.colorHex, "#00FF00");
}

TEST_F(PictureItemTest, LocalImageAddressesMoveOntoTheApiHost)
{
    // Blanks are trimmed and the scheme and host follow the base, but port 5000 stays because this
    // base states no port.
    EXPECT_EQ(PictureItem::normalizeMediaUrl(" http://localhost:5000/media/a.jpg "),
              "https://api.casoru.test:5000/media/a.jpg");
    EXPECT_EQ(PictureItem::normalizeMediaUrl("http://127.0.0.1/media/a.jpg"), "https://api.casoru.test/media/a.jpg");
    // A host that is not local is kept, and only its scheme changes to https.
    EXPECT_EQ(PictureItem::normalizeMediaUrl("http://cdn.example.com/a.jpg"), "https://cdn.example.com/a.jpg");
    // 443 is the default port of https, so it is dropped from the result.
    EXPECT_EQ(PictureItem::normalizeMediaUrl("https://cdn.example.com:443/a.jpg"), "https://cdn.example.com/a.jpg");
    // Text without a scheme and host comes back unchanged.
    EXPECT_EQ(PictureItem::normalizeMediaUrl("relative/path.jpg"), "relative/path.jpg");
    EXPECT_EQ(PictureItem::normalizeMediaUrl(""), "");

    // A base that states its port gives every address that port.
    useBase(QStringLiteral("https://localhost:8443"));
    // Here 5000 gives way to 8443, unlike the first address in this test.
    EXPECT_EQ(PictureItem::normalizeMediaUrl("http://localhost:5000/m.jpg"), "https://localhost:8443/m.jpg");
    // Reading a record applies the same rewriting to its image address.
    EXPECT_EQ(PictureItem::fromMap(Json::parse(R"({"imageURL": "http://127.0.0.1:5000/x.png"})")).imageUrl,
              "https://localhost:8443/x.png");
}

TEST_F(PictureItemTest, RegionObjectShapes)
{
    // Two opposite corners in no fixed order are enough for a box. Rounding gives (30, 11) and (5,
    // 50), so x runs from 5 to 30 and y from 11 to 50.
    const Json box = casoru::pictureRegionObject({{30.4, 10.6}, {5, 50}}, "#00FF00", "box", "face", 640, 480, 0.3);
    EXPECT_EQ(box["points"],
              Json::parse(R"([{"x":5,"y":11},{"x":30,"y":11},{"x":30,"y":50},{"x":5,"y":50},{"x":5,"y":11}])"));
    // Comparing the dumped text checks the order of the keys as well as their values.
    EXPECT_EQ(box.dump(),
              R"({"points":[{"x":5,"y":11},{"x":30,"y":11},{"x":30,"y":50},{"x":5,"y":50},{"x":5,"y":11}],)"
              R"("style":"photoshop","color":"#00FF00","opacity":0.3,"shape":"box","imageWidth":640,)"
              R"("imageHeight":480,"width":640,"height":480,"normalized":false})");

    // A width of 0 makes the size unknown even though the height is 100: no sizes are written and
    // normalized turns true. The open outline of three points gains a copy of its first.
    const Json open = casoru::pictureRegionObject({{0, 0}, {10, 0}, {5, 5}}, "#FF0000", "region", "cat", 0, 100, 0.5);
    EXPECT_EQ(open["points"].size(), 4u);
    EXPECT_EQ(open["points"][3], Json::parse(R"({"x":0,"y":0})"));
    EXPECT_TRUE(open["normalized"].get<bool>());
    EXPECT_FALSE(open.contains("imageWidth"));
    EXPECT_FALSE(open.contains("width"));

    // This outline already ends on its first point, so nothing is appended.
    const Json closed = casoru::pictureRegionObject({{0, 0}, {10, 0}, {0, 0}}, "#FF0000", "region", "cat", 1, 1, 0.5);
    EXPECT_EQ(closed["points"].size(), 3u);

    // An unknown shape follows the type.
    EXPECT_EQ(casoru::pictureRegionObject({{1, 1}}, "#000000", "", "Face", 0, 0, 1)["shape"], "box");
    EXPECT_EQ(casoru::pictureRegionObject({{1, 1}}, "#000000", "blob", "dog", 0, 0, 1)["shape"], "region");
    // A region without points is refused with an exception, not written as an empty list.
    EXPECT_THROW(casoru::pictureRegionObject({}, "#000000", "box", "face", 0, 0, 1), std::invalid_argument);
}

}  // namespace
