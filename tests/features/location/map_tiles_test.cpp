// The tile layer's ground: the Web Mercator tile numbers, the tile address
// built from the setting, and the fetcher against a tile server on
// loopback (its headers, its disk cache, what it refuses).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include "app/services/map/map_projection.h"
#include "app/services/map/map_tile_fetcher.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Table of places with hand-checkable tiles, then a round trip through world pixels at a zoom that
// is not whole.
TEST(MapProjectionTiles, PlacesFallInTheirTiles)
{
    struct Case {
        double lat, lon;
        int zoom;
        MapTile tile;
    };
    // A tile is written as zoom, column, row. For 51.5, -0.12 at zoom 10 the column is (-0.12 +
    // 180) / 360 * 1024 = 511.66, so 511, and the row comes to 340.54, so 340. At zoom 3 the rows
    // run from 0 to 7, which is where the two polar cases end up. Longitude 180 at zoom 4 works
    // out as column 16, one past the last, and must come back as 0.
    const Case cases[] = {
        {0, 0, 0, {0, 0, 0}},
        {51.5, -0.12, 10, {10, 511, 340}},
        {20, 0, 2, {2, 2, 1}},
        {-33.86, 151.21, 12, {12, 3768, 2457}},
        // The poles beyond the square clamp to its edge rows; 180 east wraps.
        {89.9, 0, 3, {3, 4, 0}},
        {-89.9, 0, 3, {3, 4, 7}},
        {10, 180, 4, {4, 0, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapProjection::tileAt(c.lat, c.lon, c.zoom), c.tile) << c.lat << ", " << c.lon << " @" << c.zoom;

    // The inverse gives the place back, and the offset lies inside the tile.
    const QPointF p = MapProjection::worldPixel(51.5, -0.12, 10.5);
    // Latitude is read back from y and longitude from x. Both need the zoom that produced the
    // pixel, since the size of the world in pixels depends on it.
    EXPECT_NEAR(MapProjection::latitudeAt(p.y(), 10.5), 51.5, 1e-9);
    EXPECT_NEAR(MapProjection::longitudeAt(p.x(), 10.5), -0.12, 1e-9);
    // Column 511.66 and row 340.54 put this place about 169 pixels across and 139 down in its
    // tile. The upper bound is exclusive because 256 already belongs to the next tile.
    const QPointF in = MapProjection::offsetInTile(51.5, -0.12, 10);
    EXPECT_GE(in.x(), 0);
    EXPECT_LT(in.x(), 256);
    EXPECT_GE(in.y(), 0);
    EXPECT_LT(in.y(), 256);
}

// Encodes a plain picture in memory. The buffer writes through to bytes, so the finished PNG is in
// bytes once save returns.
QByteArray png(QSize size, QColor color = Qt::darkGreen)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Leaves the subdomains at their defaults, which the host checks for {s} below depend on.
MapTileSettings settingsFor(const QString& light, const QString& dark = {})
{
    MapTileSettings s;
    s.urlTemplate = light;
    s.darkUrlTemplate = dark;
    s.attribution = QStringLiteral("Test tiles");
    return s;
}

TEST(MapTileAddress, FollowsTheTemplateRatioSubdomainsAndBrightness)
{
    MapTileFetcher f(settingsFor(QStringLiteral("https://{s}.tiles.test/light/{z}/{x}/{y}{r}.png")), {});
    EXPECT_EQ(f.tileUrl({3, 1, 2}, false, 2.0).toString(), "https://d.tiles.test/light/3/1/2@2x.png");
    EXPECT_EQ(f.tileUrl({3, 1, 2}, false, 1.0).toString(), "https://d.tiles.test/light/3/1/2.png");
    // The expected hosts fit (x + y) mod 4 over a to d: column 4 in row 0 comes round to a, and
    // tile 1, 2 above gives 3, so d. A tile must keep its host, or its address would change
    // between requests.
    QStringList hosts;
    for (int x = 0; x < 5; ++x)
        hosts << f.tileUrl({3, x, 0}, false, 1.0).host();
    EXPECT_EQ(hosts, QStringList({"a.tiles.test", "b.tiles.test", "c.tiles.test", "d.tiles.test", "a.tiles.test"}));
    EXPECT_EQ(f.tileUrl({3, 1, 2}, false, 1.0), f.tileUrl({3, 1, 2}, false, 1.0)) << "one tile, one host";

    // No dark template: the light tiles under the dark brightness too.
    EXPECT_EQ(f.tileUrl({3, 1, 2}, true, 1.0), f.tileUrl({3, 1, 2}, false, 1.0));
    f.setSettings(settingsFor(QStringLiteral("https://tiles.test/light/{z}/{x}/{y}.png"),
                              QStringLiteral("https://tiles.test/dark/{z}/{x}/{y}.png")));
    EXPECT_EQ(f.tileUrl({3, 1, 2}, true, 1.0).toString(), "https://tiles.test/dark/3/1/2.png");
    EXPECT_EQ(f.tileUrl({3, 1, 2}, false, 1.0).toString(), "https://tiles.test/light/3/1/2.png");

    // Tiles outside the world, and addresses that are not https, give none.
    EXPECT_TRUE(f.tileUrl({3, 8, 0}, false, 1.0).isEmpty());
    // Zoom 3 has columns and rows 0 to 7, so column 8 is one past the end and row -1 one before
    // the start.
    EXPECT_TRUE(f.tileUrl({3, 0, -1}, false, 1.0).isEmpty());
    // Column 0 and row 0 exist at any zoom, so here it is the zoom of 20 itself that is refused.
    EXPECT_TRUE(f.tileUrl({20, 0, 0}, false, 1.0).isEmpty());
    f.setSettings(settingsFor(QStringLiteral("http://tiles.test/{z}/{x}/{y}.png")));
    EXPECT_TRUE(f.tileUrl({3, 1, 2}, false, 1.0).isEmpty());
}

TEST(MapTileAddress, TheDefaultIsTheOpenStreetMapStandardLayerWithItsCredit)
{
    const MapTileSettings d;
    EXPECT_EQ(d.urlTemplate, "https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    EXPECT_TRUE(d.darkUrlTemplate.isEmpty());
    EXPECT_EQ(d.attribution, QString::fromUtf8("\u00A9 OpenStreetMap contributors"));
    // The two templates are judged apart: the refused light one falls back to the default while
    // the dark one beside it is kept.
    const AppConfig c = AppConfig::fromJson(R"({"mapTiles": {"url": "http://plain.test/{z}/{x}/{y}.png",
                                               "darkUrl": "https://dark.test/{z}/{x}/{y}{r}.png"}})");
    EXPECT_EQ(c.mapTiles.urlTemplate, d.urlTemplate) << "an http template is refused";
    EXPECT_EQ(c.mapTiles.darkUrlTemplate, "https://dark.test/{z}/{x}/{y}{r}.png");
    QStringList problems;
    // The template has no {y} and the subdomain contains a dot; both must be reported rather than
    // just the first.
    AppConfig::fromJson(R"({"mapTiles": {"url": "https://t.test/{z}/{x}.png", "subdomains": ["a.b"]}})", &problems);
    EXPECT_EQ(problems.size(), 2) << problems.join("; ").toStdString();
}

// Runs real fetches against a loopback server. The route reads body and cacheControl when a
// request arrives, so a test can change them after SetUp and the next answer follows.
class MapTileFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cache.isValid());
        tiles.route("GET", "/t/*", [this](const RecordedRequest& r) {
            FakeResponse a = FakeResponse::text(200, body, "image/png");
            // An empty cacheControl leaves the header out instead of sending it blank.
            if (!cacheControl.isEmpty())
                a.headers.insert("Cache-Control", cacheControl);
            (void)r;
            return a;
        });
    }
    // Each call makes a new fetcher over the same cache directory, so what a later one knows about
    // earlier tiles has to come from disk.
    std::unique_ptr<MapTileFetcher> fetcher(QString tmpl = {})
    {
        if (tmpl.isEmpty())
            tmpl = tiles.baseUrl() + QStringLiteral("/t/{z}/{x}/{y}{r}.png");
        return std::make_unique<MapTileFetcher>(settingsFor(tmpl), cache.path());
    }
    int requests() const { return int(tiles.requests().size()); }

    FakeBackend tiles;
    QTemporaryDir cache;
    QByteArray body = png({256, 256});
    QByteArray cacheControl = "public, max-age=3600";
};

TEST_F(MapTileFetch, NamesTheApplicationAndKeepsTilesOnDisk)
{
    auto f = fetcher();
    const QImage first = runSync(f->fetch({2, 1, 1}, false, 2.0));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(256, 256));
    // Fatal on purpose: the lines below index the first recorded request.
    ASSERT_EQ(requests(), 1);
    EXPECT_EQ(tiles.requests().at(0).path, "/t/2/1/1@2x.png");
    EXPECT_TRUE(tiles.requests().at(0).header("user-agent").startsWith("casoru/"))
        << tiles.requests().at(0).header("user-agent").toStdString();

    // A fresh fetcher (an application started again) finds it on disk.
    f.reset();
    f = fetcher();
    EXPECT_FALSE(runSync(f->fetch({2, 1, 1}, false, 2.0)).isNull());
    // The tile was sent with max-age=3600, so it is still fresh and the count must stay at 1.
    EXPECT_EQ(requests(), 1) << "a fresh tile came from the network again";
}

TEST_F(MapTileFetch, ATileThatMayNotBeKeptIsAskedForAgain)
{
    cacheControl = "no-store";
    auto f = fetcher();
    ASSERT_FALSE(runSync(f->fetch({2, 1, 1}, false, 1.0)).isNull());
    // With a new fetcher the second picture could come from disk or from the server; the count of
    // 2 shows it was the server.
    f = fetcher();
    ASSERT_FALSE(runSync(f->fetch({2, 1, 1}, false, 1.0)).isNull());
    EXPECT_EQ(requests(), 2);
}

TEST_F(MapTileFetch, RefusesWhatIsNoTile)
{
    struct Case {
        const char* what;
        QByteArray body;
    };
    // The wide picture is 4000 by 8, or 32,000 pixels, fewer than the 65,536 of a 256 by 256 tile.
    // Its refusal therefore cannot rest on the pixel count alone.
    const Case cases[] = {
        {"not an image", QByteArray("<html>rate limited</html>")},
        {"above the size cap", QByteArray(MapTileFetcher::kMaxTileBytes + 1000, 'x')},
        {"a picture far larger than a tile", png({4000, 8}, Qt::white)},
    };
    // The zoom rises with each case, giving tiles 3/0/0, 4/0/0 and 5/0/0. The cases share one
    // cache directory, so no case may ask for a tile an earlier one has already asked for.
    int z = 3;
    for (const Case& c : cases) {
        body = c.body;
        auto f = fetcher();
        EXPECT_TRUE(runSync(f->fetch({z, 0, 0}, false, 1.0)).isNull()) << c.what;
        ++z;
    }
    // Counted after the loop, so that the check below sees just what the plain http fetcher adds.
    // That fetcher points at the port of the same server, where a request would be recorded.
    const int asked = requests();
    auto plain = fetcher(QStringLiteral("http://localhost:%1/t/{z}/{x}/{y}.png").arg(tiles.port()));
    EXPECT_TRUE(runSync(plain->fetch({2, 0, 0}, false, 1.0)).isNull());
    EXPECT_EQ(requests(), asked) << "an http template reached the server";
}

}  // namespace
