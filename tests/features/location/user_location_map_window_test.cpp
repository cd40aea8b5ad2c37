// The location map through the real window: the route opens it with the
// track of the last day on the map, the full-screen button opens the map
// over the page, and the back action closes it again and stays.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "app/core/service_registry.h"
#include "app/features/location/presentation/user_location_map_screen_state.h"
#include "app/services/map/map_tile_fetcher.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

QByteArray plainTile(bool odd)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(odd ? QColor(0xEC, 0xE8, 0xE0) : QColor(0xF2, 0xEF, 0xE9));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class LocationMapInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        backend->route("GET", "/tiles/*", [](const RecordedRequest& r) {
            return FakeResponse::text(200, plainTile(r.path.size() % 2), "image/png");
        });
        MapTileSettings tiles;
        tiles.urlTemplate = backend->baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
        tiles.attribution = QStringLiteral("Test tiles");
        ServiceRegistry::current().replace<MapTileFetcher>(std::make_unique<MapTileFetcher>(tiles, QString()));
        // Two walks an hour ago, ten minutes apart.
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
        Json fixes = Json::array();
        for (int i = 0; i < 30; ++i) {
            const int s = i * 30 + (i >= 15 ? 600 : 0);
            fixes.push_back({{"id", QStringLiteral("w%1").arg(i).toStdString()},
                             {"userId", "u1"},
                             {"latitude", 51.5073 + 0.0002 * i},
                             {"longitude", -0.1657 + 0.0004 * i - (i >= 15 ? 0.002 : 0)},
                             {"reportedAtUtc", toIsoUtc(start.addSecs(s)).toStdString()}});
        }
        backend->route("GET", "/UserLocation/history",
                       FakeResponse::envelope(Json{{"locations", fixes}, {"count", 30}}));
    }
};

TEST_F(LocationMapInTheWindow, FullScreenOpensOverThePageAndBackClosesIt)
{
    ASSERT_TRUE(openSignedIn());
    QQuickItem* page = push(QStringLiteral("/dashboard/location-tracking"), QVariantMap{}, "UserLocationMapScreen");
    ASSERT_NE(page, nullptr);
    auto* st = page->property("screenState").value<UserLocationMapScreenState*>();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return st->historyCount() == 30 && !st->loading(); }, 5000));
    EXPECT_EQ(st->segmentCount(), 2);
    EXPECT_EQ(st->connectorCount(), 1);
    EXPECT_TRUE(find(page, "trackStartMarker")->isVisible());
    EXPECT_TRUE(find(page, "trackEndMarker")->isVisible());
    EXPECT_EQ(textOf(page, "appBarTitle"), "Location Tracking");
    QQuickItem* map = find(page, "locationMap");
    ASSERT_NE(map, nullptr);
    // The map came to the newest fix.
    ASSERT_TRUE(
        window().waitFor([&] { return std::abs(map->property("centerLatitude").toDouble() - 51.5131) < 1e-6; }));
    EXPECT_DOUBLE_EQ(map->property("zoom").toDouble(), 13);
    window().waitFor([] { return false; }, 400);
    saveWindowShots(window(), "location_map_");

    click(find(page, "mapFullscreenButton"));
    ASSERT_TRUE(window().waitFor([&] { return find(page, "fullscreenMapOverlay")->isVisible(); }));
    EXPECT_TRUE(st->fullscreen());
    EXPECT_TRUE(find(page, "fullscreenPlaceholder")->isVisible());
    EXPECT_EQ(textOf(page, "fullscreenPlaceholder"), "Full screen map is open");
    // One map view at a time: the page's has gone.
    int maps = 0;
    QList<QQuickItem*> open{page};
    while (!open.isEmpty()) {
        QQuickItem* i = open.takeLast();
        maps += i->objectName() == QLatin1String("locationMap");
        open += i->childItems();
    }
    EXPECT_EQ(maps, 1);
    window().waitFor([] { return false; }, 400);
    saveWindowShots(window(), "location_map_fullscreen_");

    // The back action (Escape on the desktop) closes the full-screen map.
    QTest::keyClick(window().window(), Qt::Key_Escape);
    ASSERT_TRUE(window().waitFor([&] { return !st->fullscreen(); }));
    EXPECT_FALSE(find(page, "fullscreenMapOverlay")->isVisible());
    EXPECT_TRUE(topIs("UserLocationMapScreen")) << "the back action left the screen";
    EXPECT_TRUE(window().waitFor([&] { return find(page, "locationMap") != nullptr; }));
}

}  // namespace
