// The local backend keeps each user's uploaded fixes as the application
// sends them, and refuses a body without a usable position; it reads them
// back by range (the demo account starts with a walk), pushes each upload
// to the user's live map, and draws the map's tiles itself.
#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>

#include "app/core/service_registry.h"
#include "app/features/location/data/user_location_repository.h"
#include "app/features/location/data/user_location_stream_service.h"
#include "app/features/location/presentation/user_location_map_screen_state.h"
#include "app/services/map/map_tile_fetcher.h"
#include "app/services/user_location.h"
#include "tests/support/api_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/qml_harness.h"
#include "tests/support/window_shots.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Checks the path of a location fix through the local server: uploaded over the API, kept in the
// store per user, read back by range, pushed over the hub and shown on the map page. The fixture
// signs the demo account in, so requests carry its session and the server can tell whose fix it
// is. Some tests look straight into the server's store or hub to compare both ends. Map tiles take
// their addresses from the server's configuration, so those tests build their own fetcher from it.
class DevServerUserLocation : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    static ApiRequestOptions post(Json body)
    {
        ApiRequestOptions o;
        o.method = QStringLiteral("POST");
        o.body = std::move(body);
        return o;
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerUserLocation, FixesAreKeptPerUserAndBadOnesRefused)
{
    UserLocation fix;
    fix.latitude = 51.5079;
    fix.longitude = -0.0877;
    fix.accuracyMeters = 4;
    fix.reportedAtUtc = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    fix.platform = QStringLiteral("linux");
    runSync(ApiClient::request(QStringLiteral("/UserLocation/track"), post(fix.trackBody())));

    const Json& kept = server.store().areas["user_locations"][demo.userId.toStdString()];
    ASSERT_EQ(kept.size(), 1u);
    // The upload set neither an id nor a user, so both come from the server. The altitude was left
    // unset and must come back absent, not as 0.
    const UserLocation back = UserLocation::fromMap(kept[0]);
    EXPECT_EQ(back.userId, demo.userId);
    EXPECT_FALSE(back.id.isEmpty());
    EXPECT_DOUBLE_EQ(back.latitude, 51.5079);
    EXPECT_EQ(back.accuracyMeters, 4);
    EXPECT_FALSE(back.altitudeMeters.has_value());
    EXPECT_EQ(back.reportedAtUtc, fix.reportedAtUtc);
    EXPECT_EQ(back.platform, "linux");

    // Each body has one defect and is otherwise usable: a latitude beyond 90, a latitude sent as
    // text, and a time that cannot be parsed. A refusal therefore points to that one check.
    for (const Json& bad : {Json{{"latitude", 91}, {"longitude", 0}, {"reportedAtUtc", "2026-03-01T12:00:00Z"}},
                            Json{{"latitude", "51.5"}, {"longitude", 0}, {"reportedAtUtc", "2026-03-01T12:00:00Z"}},
                            Json{{"latitude", 51.5}, {"longitude", 0}, {"reportedAtUtc", "soon"}}}) {
        EXPECT_THROW(runSync(ApiClient::request(QStringLiteral("/UserLocation/track"), post(bad))), ApiException)
            << bad.dump();
    }
    // The refused bodies left nothing behind; the first fix is still the only one.
    EXPECT_EQ(server.store().areas["user_locations"][demo.userId.toStdString()].size(), 1u);
}

TEST_F(DevServerUserLocation, TheDemoWalkComesBackByRangeWithItsGap)
{
    const UserLocationHistoryResult all = runSync(UserLocationRepository::history());
    ASSERT_EQ(all.locations.size(), 120);
    EXPECT_EQ(all.count, 120);
    // Neighbouring fixes are compared, 119 pairs for 120 fixes. A step above 180 seconds counts as
    // a gap, far more than the walk's usual 30, and a step of zero or less means the order is
    // wrong.
    int gaps = 0;
    for (qsizetype i = 1; i < all.locations.size(); ++i) {
        const qint64 step = all.locations.at(i - 1).reportedAtUtc.secsTo(all.locations.at(i).reportedAtUtc);
        EXPECT_GT(step, 0) << "not oldest first at " << i;
        gaps += step > 180;
    }
    EXPECT_EQ(gaps, 1);
    // Age is measured on the server's clock, from the newest fix.
    const qint64 ago = all.locations.last().reportedAtUtc.secsTo(server.store().now());
    EXPECT_GT(ago, 12 * 3600);
    EXPECT_LT(ago, 24 * 3600) << "the walk is not in the map's first range";
    EXPECT_EQ(all.locations.first().userId, demo.userId);

    // The first ten minutes: one fix every 30 s, both ends included.
    const QDateTime start = all.locations.first().reportedAtUtc;
    const UserLocationHistoryResult part = runSync(UserLocationRepository::history(start, start.addSecs(600)));
    // 600 / 30 gives 20 steps, hence 21 fixes. The count follows the requested range and is not
    // the stored total of 120.
    EXPECT_EQ(part.locations.size(), 21);
    EXPECT_EQ(part.count, 21);
    // Read again, the walk is not added twice.
    EXPECT_EQ(runSync(UserLocationRepository::history()).locations.size(), 120);
}

// What ./scripts/run shows on the location page at first, in the real root
// window: yesterday's walk on the devserver's tiles, counted, with the demo
// user's name in the header's menu.
TEST_F(DevServerUserLocation, TheLocationPageOpensOnTheDemoWalk)
{
    const Json config = server.appConfig();
    MapTileSettings tiles;
    tiles.urlTemplate = QString::fromStdString(config["mapTiles"]["url"].get<std::string>());
    tiles.darkUrlTemplate = QString::fromStdString(config["mapTiles"]["darkUrl"].get<std::string>());
    // The fetcher is swapped before the window exists, so the page finds this one when it is
    // built.
    ServiceRegistry::current().replace<MapTileFetcher>(std::make_unique<MapTileFetcher>(tiles, QString()));
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.window()->resize(1280, 1300);
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard/location-tracking"));
    UserLocationMapScreenState* page = nullptr;
    // The screen is looked up again on every pass because it may not exist yet after the
    // navigation. The user menu is part of the condition since the name is checked right after;
    // the pointer found last is used for the rest of the test.
    ASSERT_TRUE(w.waitFor(
        [&] {
            QQuickItem* screen = QmlHarness::find(w.topScreen(), QStringLiteral("UserLocationMapScreen"));
            page = screen ? screen->property("screenState").value<UserLocationMapScreenState*>() : nullptr;
            return page && page->totalCount() >= 0 && !page->loading() && page->userMenuShown();
        },
        8000));
    EXPECT_EQ(page->summaryLine(), "Showing 120 of 120 stored points in this range.");
    EXPECT_EQ(page->displayName(), "Demo User");
    // One gap cuts the 120 fixes into two stretches.
    EXPECT_EQ(page->segmentCount(), 2) << "the walk and its gap";
    QStringList shown;
    for (const QVariant& t : page->latestTiles())
        shown << t.toMap()["label"].toString();
    EXPECT_EQ(shown, (QStringList{"Latitude", "Longitude", "Speed", "Battery"}));
    QStringList details;
    for (const QVariant& d : page->latestDetails())
        details << d.toMap()["label"].toString() + ": " + d.toMap()["value"].toString();
    EXPECT_TRUE(details.contains("Platform: Android")) << details.join(" | ").toStdString();
    // Ids count from 0, so 119 is the last of the 120 fixes: the details describe the newest one.
    EXPECT_TRUE(details.contains("Location ID: demo-walk-119")) << details.join(" | ").toStdString();
    w.waitForPagesShown();
    // The condition can't come true, so this just keeps the window running for 600 ms before the
    // pictures are taken.
    w.waitFor([] { return false; }, 600);
    saveWindowShots(w, QStringLiteral("location_demo_"));
}

TEST_F(DevServerUserLocation, EachUploadReachesTheLiveMap)
{
    UserLocationStreamService live;
    std::vector<UserLocation> seen;
    QObject::connect(&live, &UserLocationStreamService::fixReceived, &live,
                     [&](const UserLocation& f) { seen.push_back(f); });
    runSync(live.start());
    FakeSignalRHub& hub = server.hub(QStringLiteral("/SignalRConnectionHub"));
    // The upload has to wait for the connection, because a fix pushed before the hub has a
    // listener would not reach this service.
    ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 1; }));

    UserLocation fix;
    fix.latitude = 51.51;
    fix.longitude = -0.09;
    fix.reportedAtUtc = server.store().now().toUTC();
    fix.platform = QStringLiteral("linux");
    runSync(ApiClient::request(QStringLiteral("/UserLocation/track"), post(fix.trackBody())));
    // The push arrives separately from the upload's own answer, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.at(0).userId, demo.userId);
    EXPECT_DOUBLE_EQ(seen.at(0).latitude, 51.51);
    EXPECT_FALSE(seen.at(0).id.isEmpty());
    // The live connection is closed while the server is still there to take part.
    runSync(live.dispose());
}

TEST_F(DevServerUserLocation, DrawsTheMapTilesTheRunConfigurationNames)
{
    const Json config = server.appConfig();
    MapTileSettings s;
    s.urlTemplate = QString::fromStdString(config["mapTiles"]["url"].get<std::string>());
    s.darkUrlTemplate = QString::fromStdString(config["mapTiles"]["darkUrl"].get<std::string>());
    MapTileFetcher tiles(s, {});
    // The same tile is fetched three ways: light, dark, and light at double scale, where 256
    // pixels a side become 512.
    const QImage light = runSync(tiles.fetch({3, 1, 2}, false, 1.0));
    const QImage dark = runSync(tiles.fetch({3, 1, 2}, true, 1.0));
    const QImage sharp = runSync(tiles.fetch({3, 1, 2}, false, 2.0));
    ASSERT_EQ(light.size(), QSize(256, 256));
    ASSERT_EQ(sharp.size(), QSize(512, 512));
    ASSERT_EQ(dark.size(), QSize(256, 256));
    // Grey runs from 0 to 255, so these two bounds show that the light and dark addresses give
    // different pictures.
    EXPECT_GT(qGray(light.pixel(128, 128)), 180);
    EXPECT_LT(qGray(dark.pixel(128, 128)), 80);
    // The label "3/1/2" is drawn in the corner.
    int ink = 0;
    // The box is 60 by 15 pixels, 900 in all. Pixels darker than 140 count as ink, and more than
    // 40 are needed, so a few stray dark ones don't pass for a label.
    for (int y = 10; y < 25; ++y)
        for (int x = 10; x < 70; ++x)
            ink += qGray(light.pixel(x, y)) < 140;
    EXPECT_GT(ink, 40);
    // Zoom 3 has 2^3 = 8 columns, numbered 0 to 7. Column 8 lies outside the map and gives a null
    // image, not an exception.
    EXPECT_TRUE(runSync(tiles.fetch({3, 8, 0}, false, 1.0)).isNull());
    EXPECT_TRUE(s.urlTemplate.startsWith("https://"));
}

}  // namespace
