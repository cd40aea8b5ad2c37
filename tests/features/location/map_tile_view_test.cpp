// The map view as a user meets it: tiles from the configured server fill
// it, a drag moves the centre, a wheel notch zooms one level, the grey
// ground stays where no tile came, and the tile service's credit shows.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QQuickItem>
#include <QtTest/QTest>

#include <cmath>

#include "app/core/service_registry.h"
#include "app/services/map/map_tile_fetcher.h"
#include "tests/support/async_test.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_backend.h"
#include "tests/support/qml_harness.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// A tile as a tile server draws one: two shades in a checkerboard, and its
// own "z/x/y" written on it.
QByteArray drawnTile(const QString& path, bool dark)
{
    QImage image(256, 256, QImage::Format_RGB32);
    // The shade depends on the length of the text: "10/511/340" has ten characters and takes the
    // even one.
    const int odd = path.size() % 2;
    // None of the four shades equals the ground grey of 224, 224, 224, so a single pixel can tell
    // a tile from bare ground.
    image.fill(dark ? (odd ? QColor(40, 44, 52) : QColor(30, 34, 40))
                    : (odd ? QColor(236, 232, 224) : QColor(220, 230, 214)));
    QPainter p(&image);
    p.setPen(dark ? QColor(150, 160, 170) : QColor(90, 90, 90));
    p.drawRect(0, 0, 255, 255);
    p.drawText(QRect(8, 8, 240, 24), Qt::AlignLeft, path);
    // Painting has to end before the image is saved below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The view under test uses a real MapTileFetcher, pointed at a local fake server and at a cache
// directory that belongs to one test, so no tile is left over from another. Tests steer the server
// through hold and broken, even while a map is showing.
class MapView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cache.isValid());
        // Both flags are read at each request, so changing them affects later tiles without a new
        // route.
        tiles.route("GET", "/t/*", [this](const RecordedRequest& r) {
            // The status and content type are those of a good tile; only the bytes fail to decode.
            // That exercises a picture error and not an HTTP one.
            if (broken)
                return FakeResponse::text(200, "not a picture", "image/png");
            const bool dark = r.path.startsWith(QStringLiteral("/t/dark/"));
            // For "/t/light/10/511/340.png" the part from field 3 on is "10/511/340.png", and
            // dropping four characters leaves "10/511/340".
            const QString zxy = r.path.section(u'/', 3).chopped(4);
            FakeResponse a = FakeResponse::text(200, drawnTile(zxy, dark), "image/png");
            return hold ? a.heldBy(hold) : a;
        });
        MapTileSettings s;
        s.urlTemplate = tiles.baseUrl() + QStringLiteral("/t/light/{z}/{x}/{y}{r}.png");
        s.darkUrlTemplate = tiles.baseUrl() + QStringLiteral("/t/dark/{z}/{x}/{y}{r}.png");
        s.attribution = QStringLiteral("Test tiles");
        // Has to happen before a map is created, so that its first tiles are already asked of the
        // fake server.
        ServiceRegistry::current().replace<MapTileFetcher>(std::make_unique<MapTileFetcher>(s, cache.path()));
    }
    void TearDown() override
    {
        // Runs even when an assertion ended the test early, so no answer is left waiting on the
        // hold.
        if (hold)
            hold->release();
    }
    QQuickItem* show(QmlHarness& h)
    {
        // The size fixes the centre at pixel (256, 192), which the tests use for grabbing colours
        // and for the wheel.
        QQuickItem* map = h.show("import QtQuick\nimport Casoru.Widgets\nMapTileView { }", {512, 384});
        if (map)
            QMetaObject::invokeMethod(map, "moveTo", Q_ARG(QVariant, 51.5), Q_ARG(QVariant, -0.12),
                                      Q_ARG(QVariant, 10));
        h.settle();
        return map;
    }
    // Walks the tree of visual children with a list as its stack. The order of the result means
    // nothing; callers use the count and the status of each tile.
    static QList<QQuickItem*> tileItems(QQuickItem* map)
    {
        QList<QQuickItem*> out;
        QList<QQuickItem*> open{map};
        while (!open.isEmpty()) {
            QQuickItem* i = open.takeLast();
            if (i->objectName() == QLatin1String("mapTile"))
                out << i;
            open += i->childItems();
        }
        return out;
    }
    // Every tile item has its picture (or its failure).
    static bool tilesSettled(QQuickItem* map, int wanted)
    {
        const auto items = tileItems(map);
        // Without this, a map that has not created its tiles yet would count as settled, because
        // the loop would find nothing to object to.
        if (items.isEmpty())
            return false;
        for (QQuickItem* i : items)
            if (i->property("status").toInt() != wanted)
                return false;
        return true;
    }

    DesignFixture design;
    FakeBackend tiles;
    QTemporaryDir cache;
    std::shared_ptr<FakeHold> hold;
    bool broken = false;
};

constexpr int kReady = 1;  // Image.Ready
constexpr int kError = 3;  // Image.Error

TEST_F(MapView, TilesFillTheViewAndTheCreditShows)
{
    QmlHarness h;
    QQuickItem* map = show(h);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] {
            h.settle();
            return tilesSettled(map, kReady);
        },
        8000));
    // 512 × 384 at zoom 10 needs a 3 × 3 block of 256-pixel tiles at least.
    EXPECT_GE(tileItems(map).size(), 9);
    QStringList asked;
    for (const RecordedRequest& r : tiles.requests())
        asked << r.path;
    // The tile under the centre: longitude -0.12 gives 179.88 / 360 × 1024 = 511.66, so column
    // 511, and latitude 51.5 falls at 340.5 in the Mercator projection, so row 340.
    EXPECT_TRUE(asked.contains("/t/light/10/511/340.png")) << asked.join(", ").toStdString();

    const QImage shot = h.grab();
    EXPECT_NE(shot.pixelColor(256, 192), QColor(0xE0, 0xE0, 0xE0)) << "no tile under the centre";
    QQuickItem* credit = QmlHarness::find(map, "mapAttributionText");
    ASSERT_NE(credit, nullptr);
    EXPECT_EQ(credit->property("text").toString(), "Test tiles");
    EXPECT_TRUE(credit->isVisible());
    h.saveScreenshot("map_tile_view_light");

    // The dark brightness asks for the dark set.
    DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark);
    // A dark request has to be seen first. Right after the switch the light tiles may still be in
    // place and ready, and the status alone would end the wait too early.
    ASSERT_TRUE(waitUntil(
        [&] {
            h.settle();
            for (const RecordedRequest& r : tiles.requests())
                if (r.path.startsWith("/t/dark/10/"))
                    return tilesSettled(map, kReady);
            return false;
        },
        8000));
    h.settle();
    h.saveScreenshot("map_tile_view_dark");
}

TEST_F(MapView, ADragMovesTheCentreAndAWheelNotchZoomsOneLevel)
{
    QmlHarness h;
    QQuickItem* map = show(h);
    ASSERT_NE(map, nullptr);
    const double lon0 = map->property("centerLongitude").toDouble();
    const double lat0 = map->property("centerLatitude").toDouble();
    EXPECT_NEAR(lon0, -0.12, 1e-9);

    QQuickWindow* w = &h.window();
    QTest::mousePress(w, Qt::LeftButton, {}, {300, 200});
    // Ten moves of 10 × 5 pixels end at (400, 250), where the button is released. The full 100
    // pixels must count, with no starting distance lost: 100 / 262144 × 360 is about 0.137
    // degrees, taking the longitude from -0.12 to about -0.257.
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(w, QPoint(300 + 10 * i, 200 + 5 * i));
    QTest::mouseRelease(w, Qt::LeftButton, {}, {400, 250});
    h.settle();
    // 100 pixels east at zoom 10 is 100 / (256 × 2^10) of the world west.
    EXPECT_NEAR(map->property("centerLongitude").toDouble(), lon0 - 100.0 / (256 * 1024) * 360, 1e-6);
    // Only the direction is checked, since in this projection the degrees of latitude per pixel
    // change with the latitude.
    EXPECT_GT(map->property("centerLatitude").toDouble(), lat0) << "dragging down shows what lies north";
    EXPECT_DOUBLE_EQ(map->property("zoom").toDouble(), 10);

    // A notch at the centre zooms in one level and keeps the centre.
    const double lon1 = map->property("centerLongitude").toDouble();
    // An angle delta of 120 is one notch of a common wheel. With the pointer exactly on the
    // centre, zooming around the pointer must leave the centre where it was.
    QWheelEvent notch(QPointF(256, 192), w->mapToGlobal(QPointF(256, 192)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &notch);
    h.settle();
    EXPECT_DOUBLE_EQ(map->property("zoom").toDouble(), 11);
    EXPECT_NEAR(map->property("centerLongitude").toDouble(), lon1, 1e-9);
    // Away from the centre the place under the pointer stays put.
    const QVariant before = map->property("camera").value<QObject*>()->property("zoom");
    QVariant place;
    // Remembers which place lies under (100, 80) before zooming out from 11 to 10. Afterwards
    // pointFor has to put that same place back at (100, 80), to within a hundredth of a pixel.
    QMetaObject::invokeMethod(map, "coordinateAt", Q_RETURN_ARG(QVariant, place), Q_ARG(QVariant, 100),
                              Q_ARG(QVariant, 80));
    QWheelEvent out(QPointF(100, 80), w->mapToGlobal(QPointF(100, 80)), {}, QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &out);
    h.settle();
    EXPECT_DOUBLE_EQ(map->property("zoom").toDouble(), before.toDouble() - 1);
    QVariant point;
    const QVariantMap p = place.toMap();
    QMetaObject::invokeMethod(map, "pointFor", Q_RETURN_ARG(QVariant, point), Q_ARG(QVariant, p["latitude"]),
                              Q_ARG(QVariant, p["longitude"]));
    EXPECT_NEAR(point.toPointF().x(), 100, 0.01);
    EXPECT_NEAR(point.toPointF().y(), 80, 0.01);
}

TEST_F(MapView, GroundStaysGreyUntilATileArrivesAndForABrokenOne)
{
    // Set before the map is shown, so that the very first tiles are held back.
    hold = std::make_shared<FakeHold>();
    QmlHarness h;
    QQuickItem* map = show(h);
    ASSERT_NE(map, nullptr);
    // A waiting request proves that the map has asked and got nothing yet; grey before that would
    // say little.
    ASSERT_TRUE(waitUntil([&] {
        h.settle();
        return hold->waiting() > 0;
    }));
    EXPECT_EQ(h.grab().pixelColor(256, 192), QColor(0xE0, 0xE0, 0xE0));
    hold->release();
    ASSERT_TRUE(waitUntil(
        [&] {
            h.settle();
            return tilesSettled(map, kReady);
        },
        8000));

    // Somewhere new, every tile answered is not a picture: grey, no crash.
    broken = true;
    // Both the place and the zoom are new, so these tiles cannot come from the cache filled above
    // and have to be asked of the server, which now sends broken ones.
    QMetaObject::invokeMethod(map, "moveTo", Q_ARG(QVariant, -33.86), Q_ARG(QVariant, 151.21), Q_ARG(QVariant, 12));
    ASSERT_TRUE(waitUntil(
        [&] {
            h.settle();
            // Every tile must have reached the error state before the grab; a tile still loading
            // would show grey as well.
            return tilesSettled(map, kError);
        },
        8000));
    EXPECT_EQ(h.grab().pixelColor(256, 192), QColor(0xE0, 0xE0, 0xE0));
}

}  // namespace
