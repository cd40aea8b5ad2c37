// The location page through the real window: the drawer leads to it with the
// track of the last day on the map and its summary below, the range fields
// pick a bound as a day and a time, the range buttons wait for a running
// load, the tracking banner follows the tracking service, the full-screen
// button opens the map over the page, and the back action closes it again.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "app/core/service_registry.h"
#include "app/features/location/presentation/user_location_map_screen_state.h"
#include "app/platform/geo_source.h"
#include "app/services/location_consent_gate.h"
#include "app/services/map/map_tile_fetcher.h"
#include "app/services/user_location_service.h"
#include "tests/features/location/scripted_permissions.h"
#include "tests/support/nmea_feed.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// One of two light shades, so that neighbouring tiles can be told apart in the saved pictures.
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

// Sets up the routes and the tile fetcher before a test opens the window, so the page finds them
// when it loads. The walk is placed relative to the real time, because the page asks for the last
// 24 hours.
class LocationMapInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The shade follows the length of the path: /tiles/2/1/1.png has 16 characters and gets
        // the lighter one, /tiles/10/1/1.png has 17 and gets the darker one.
        backend->route("GET", "/tiles/*", [](const RecordedRequest& r) {
            return FakeResponse::text(200, plainTile(r.path.size() % 2), "image/png");
        });
        MapTileSettings tiles;
        tiles.urlTemplate = backend->baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
        tiles.attribution = QStringLiteral("Test tiles");
        // Replaces the registered fetcher so that the map draws from the fake backend and no tile
        // is asked for outside the test.
        ServiceRegistry::current().replace<MapTileFetcher>(std::make_unique<MapTileFetcher>(tiles, QString()));
        // Two walks an hour ago, ten minutes apart.
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
        Json fixes = Json::array();
        for (int i = 0; i < 30; ++i) {
            // Fixes come every 30 seconds, with 600 more from the sixteenth on. Number 14 is at
            // 420 s and number 15 at 1050 s, a gap of 630 s that splits the track in two. The last
            // is at 1470 s, still well before now.
            const int s = i * 30 + (i >= 15 ? 600 : 0);
            fixes.push_back({{"id", QStringLiteral("w%1").arg(i).toStdString()},
                             {"userId", "u1"},
                             {"latitude", 51.5073 + 0.0002 * i},
                             {"longitude", -0.1657 + 0.0004 * i - (i >= 15 ? 0.002 : 0)},
                             {"reportedAtUtc", toIsoUtc(start.addSecs(s)).toStdString()}});
        }
        history = FakeResponse::envelope(Json{{"locations", fixes}, {"count", 30}});
        backend->route("GET", "/UserLocation/history", history);
    }
    int historyRequests() const { return int(backend->requestsTo("GET", "/UserLocation/history").size()); }
    // The page once its first load has answered.
    UserLocationMapScreenState* loaded(QQuickItem* page)
    {
        // Accepts a null page, so a failed push is reported here instead of crashing.
        auto* st = page ? page->property("screenState").value<UserLocationMapScreenState*>() : nullptr;
        if (!st || !window().waitFor([&] { return st->historyCount() == 30 && !st->loading(); }, 5000)) {
            // ADD_FAILURE records the failure without returning, which works in a function with a
            // result. The caller still has to check for null.
            ADD_FAILURE() << "the page did not load its fixes";
            return nullptr;
        }
        return st;
    }
    // The picker's control named name, once it shows.
    QQuickItem* shown(const char* name)
    {
        QQuickItem* item = nullptr;
        // The scene is searched again on each try, because a popup's items may not exist until it
        // opens. After three seconds the result is whatever the last search found: null, or an
        // item that is still hidden.
        window().waitFor(
            [&] {
                item = findInScene(QString::fromLatin1(name));
                return item && item->isVisible();
            },
            3000);
        return item;
    }

    FakeResponse history;
};

TEST_F(LocationMapInTheWindow, FullScreenOpensOverThePageAndBackClosesIt)
{
    // Tall enough that the map's buttons show below the page's header and filters.
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(1280, 1200)));
    QQuickItem* page = push(QStringLiteral("/dashboard/location-tracking"), QVariantMap{}, "UserLocationMapScreen");
    ASSERT_NE(page, nullptr);
    auto* st = page->property("screenState").value<UserLocationMapScreenState*>();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return st->historyCount() == 30 && !st->loading(); }, 5000));
    // The gap between the walks gives two segments and one connector joining them.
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
    // The last fix is number 29, at 51.5073 + 29 * 0.0002 = 51.5131, the latitude waited for
    // above.
    EXPECT_DOUBLE_EQ(map->property("zoom").toDouble(), 13);
    // The condition is never true, so this just lets the window run for 400 ms and gives tiles and
    // animations time to settle before the picture is saved. The same idiom is used further down.
    window().waitFor([] { return false; }, 400);
    saveWindowShots(window(), "location_map_");

    click(find(page, "mapFullscreenButton"));
    ASSERT_TRUE(window().waitFor([&] { return find(page, "fullscreenMapOverlay")->isVisible(); }));
    EXPECT_TRUE(st->fullscreen());
    EXPECT_TRUE(find(page, "fullscreenPlaceholder")->isVisible());
    EXPECT_EQ(textOf(page, "fullscreenPlaceholder"), "Full screen map is open");
    // One map view at a time: the page's has gone.
    int maps = 0;
    // Walks the whole item tree under the page, hidden items included. A count of 1 therefore
    // means the page's own map was removed and not merely hidden behind the overlay.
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
    // The key must be used up by closing the map. The check on the top screen below shows that it
    // did not also go back a page.
    ASSERT_TRUE(window().waitFor([&] { return !st->fullscreen(); }));
    EXPECT_FALSE(find(page, "fullscreenMapOverlay")->isVisible());
    EXPECT_TRUE(topIs("UserLocationMapScreen")) << "the back action left the screen";
    EXPECT_TRUE(window().waitFor([&] { return find(page, "locationMap") != nullptr; }));
}

TEST_F(LocationMapInTheWindow, TheDrawerLeadsToThePageAndItsRangeFieldsPickABound)
{
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(1280, 1500)));
    QQuickItem* menu = nullptr;
    // The button is looked up anew on each try, since the top screen may still be building.
    ASSERT_TRUE(window().waitFor(
        [&] {
            menu = find(window().topScreen(), QStringLiteral("menuButton"));
            return menu && menu->isVisible();
        },
        30000));
    click(menu);
    QQuickItem* entry = shown("item:/dashboard/location-tracking");
    ASSERT_NE(entry, nullptr);
    // The entry can be visible before the drawer has finished opening, so the click waits for
    // that.
    ASSERT_TRUE(waitUntilPopupOpened(entry));
    click(entry);
    ASSERT_TRUE(window().waitFor([&] { return topIs("UserLocationMapScreen"); }, 4000));
    QQuickItem* page = window().topScreen();
    UserLocationMapScreenState* st = loaded(page);
    ASSERT_NE(st, nullptr);

    EXPECT_EQ(textOf(page, "locationHeaderTitle"), "Live User Location");
    // At 1280 wide, header and filters lie side by side; the narrow test below expects them
    // stacked at 560.
    EXPECT_FALSE(find(page, "locationHeader")->property("stacked").toBool());
    EXPECT_FALSE(find(page, "locationFilters")->property("stacked").toBool());
    EXPECT_EQ(textOf(find(page, "privacyNote"), "noteText"), UserLocationMapScreenState::privacyText());
    EXPECT_EQ(textOf(find(page, "trackingBanner"), "noteText"),
              "Tracking is disabled. Enable \"Track User Location\" in settings to resume.");
    // The profile has its own request, so the menu may appear later than the fixes.
    ASSERT_TRUE(window().waitFor([&] { return find(page, "userMenu")->isVisible(); }));
    EXPECT_EQ(textOf(find(page, "userMenu"), "dropdownValue"), "Anna X");
    EXPECT_EQ(textOf(page, "latestCountLine"), "Showing 30 of 30 stored points in this range.");
    // The last fix's 51.5131, shown with five decimals.
    EXPECT_EQ(textOf(find(page, "latestTile:Latitude"), "tileValue"), "51.51310");
    EXPECT_EQ(find(page, "latestTile:Speed"), nullptr) << "the walk has no speeds";
    EXPECT_EQ(textOf(find(page, "latestDetail:Location ID"), "latestDetailValue"), "w29");
    EXPECT_FALSE(find(page, "latestEmpty")->isVisible());
    // Kept as the reference for the rest of the test: the cancelled pick and the reset to 24 hours
    // must both lead back to it.
    const QString from = st->fromText();
    EXPECT_EQ(find(page, "rangeFromField")->property("text").toString(), from);
    const QDateTime opened = st->rangeEnd().value_or(QDateTime());
    EXPECT_EQ(from, opened.addDays(-1).toString("yyyy-MM-dd HH:mm"));
    window().waitFor([] { return false; }, 400);
    saveWindowShots(window(), "location_page_");

    // The menu: the name heads it and cannot be chosen; "Focus on live map" keeps the name shown.
    click(find(find(page, "userMenu"), "dropdownValue"));
    QQuickItem* heading = shown("dropdownItem0");
    ASSERT_NE(heading, nullptr);
    EXPECT_FALSE(heading->isEnabled());
    window().waitFor([] { return false; }, 300);
    saveWindowShots(window(), "location_page_user_menu_");
    int focuses = 0;
    // The page is the context object, so the connection ends with the page.
    QObject::connect(st, &UserLocationMapScreenState::focusMapSection, page, [&] { ++focuses; });
    click(shown("dropdownItem1"));
    ASSERT_TRUE(window().waitFor([&] { return focuses == 1; }));
    EXPECT_EQ(st->selectedUser(), "user");
    EXPECT_EQ(textOf(find(page, "userMenu"), "dropdownValue"), "Anna X");
    window().waitFor([] { return false; }, 300);

    // A day picked, then the time picker cancelled: the start stays.
    const QDate yesterday = opened.date().addDays(-1);
    // Day cells are named by their ISO date, which lets the test find the right one without
    // knowing how the month is laid out.
    const QString startDay = yesterday.toString(Qt::ISODate);
    click(find(page, "rangeFromField"));
    QQuickItem* day = shown(("datePickerDay:" + startDay.toStdString()).c_str());
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(shown("datePickerHeading")->property("text").toString(), "From");
    click(day);
    click(shown("datePickerConfirm"));
    QQuickItem* hours = shown("timePickerHours");
    ASSERT_NE(hours, nullptr);
    // The wheel is turned before cancelling, so there is a real change to throw away. If
    // cancelling kept anything, the start would read 03 for the hour.
    hours->setProperty("currentIndex", 3);
    click(shown("timePickerCancel"));
    // Waits until the picker is gone, so that the next click reaches the field and not a closing
    // popup.
    ASSERT_TRUE(window().waitFor([&] {
        QQuickItem* wheel = findInScene("timePickerHours");
        return !wheel || !wheel->isVisible();
    }));
    EXPECT_EQ(st->fromText(), from);
    EXPECT_EQ(find(page, "rangeFromField")->property("text").toString(), from);

    // A start after the end, then "Apply": the error and no request.
    const QDate tomorrow = opened.date().addDays(1);
    const QString laterDay = tomorrow.toString(Qt::ISODate);
    click(find(page, "rangeFromField"));
    ASSERT_NE(shown("datePickerMonthTitle"), nullptr);
    // The picker opens on the start's month; tomorrow may lie in the next.
    if (tomorrow.month() != yesterday.month())
        click(shown("datePickerNextMonth"));
    click(shown(("datePickerDay:" + laterDay.toStdString()).c_str()));
    click(shown("datePickerConfirm"));
    ASSERT_NE(shown("timePickerHours"), nullptr);
    // The index on each wheel equals its value, so 6 and 45 give 06:45. The range ends today, so
    // tomorrow at 06:45 is after it at whatever hour the test runs.
    shown("timePickerHours")->setProperty("currentIndex", 6);
    shown("timePickerMinutes")->setProperty("currentIndex", 45);
    click(shown("timePickerOk"));
    ASSERT_TRUE(window().waitFor([&] { return st->fromText() == laterDay + " 06:45"; }));
    EXPECT_EQ(find(page, "rangeFromField")->property("text").toString(), laterDay + " 06:45");
    // The one request is the page's first load; picking changes the field and leaves loading to
    // the buttons.
    EXPECT_EQ(historyRequests(), 1) << "picking loaded";
    click(find(page, "rangeApplyButton"));
    ASSERT_TRUE(window().waitFor([&] { return find(page, "locationErrorCard")->isVisible(); }));
    EXPECT_EQ(textOf(page, "locationError"), "Start time must be before end time.");
    // A refused range should send nothing, so the window runs a little longer to let a wrong
    // request show itself.
    window().waitFor([] { return false; }, 200);
    EXPECT_EQ(historyRequests(), 1);
    click(find(page, "locationErrorClose"));
    ASSERT_TRUE(window().waitFor([&] { return !find(page, "locationErrorCard")->isVisible(); }));

    // While a load runs, both buttons do nothing.
    auto hold = std::make_shared<FakeHold>();
    // The held response keeps the load unfinished until release, so the buttons can be tried at a
    // known moment instead of racing the answer.
    backend->route("GET", "/UserLocation/history", history.heldBy(hold));
    click(find(page, "rangeLast24Button"));
    // Waits until the request has reached the server and is being held there.
    ASSERT_TRUE(window().waitFor([&] { return hold->waiting() == 1; }));
    EXPECT_TRUE(st->loading());
    EXPECT_EQ(st->fromText(), from) << "the last day again";
    click(find(page, "rangeApplyButton"));
    click(find(page, "rangeLast24Button"));
    window().waitFor([] { return false; }, 200);
    // The first load and the held one; the two clicks made meanwhile added nothing.
    EXPECT_EQ(historyRequests(), 2);
    hold->release();
    ASSERT_TRUE(window().waitFor([&] { return !st->loading(); }));
    // Checked again after the release, because clicks saved up during the load would send their
    // request now.
    EXPECT_EQ(historyRequests(), 2);
}

// The same page with a working tracking service: permission is scripted as granted, consent is
// switched on, and positions come from a recorded feed. The profile request fails, which the
// narrow test uses to check that the menu stays away.
class LocationPageWhileTracking : public LocationMapInTheWindow {
protected:
    void SetUp() override
    {
        LocationMapInTheWindow::SetUp();
        // The registry takes ownership below; the plain pointer is kept to set the answer and to
        // hand the service a reference. The permission has to stay registered for as long as the
        // service uses it.
        auto* permission = new ScriptedLocationPermission;
        permission->now = LocationPermission::Status::always;
        ServiceRegistry& r = ServiceRegistry::current();
        r.replace<LocationPermission>(std::unique_ptr<LocationPermission>(permission));
        // The service gets its position source from the function passed here, which reads the
        // fixture's feed instead of a device.
        r.replace<UserLocationService>(std::make_unique<UserLocationService>(
            r.get<LocationConsentGate>(), *permission, [this] { return GeoSource::fromNmeaDevice(&feed); }));
        runSync(r.get<LocationConsentGate>().setEnabled(true));
        backend->route("POST", "/UserLocation/track", FakeResponse::envelope(Json::object()));
        backend->route("GET", "/User/get", FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    }
    // Goes from user to used: first the window, then the service, then the base fixture.
    void TearDown() override
    {
        // The service reads the feed, which goes with this fixture.
        closeWindow();
        ServiceRegistry::current().reset<UserLocationService>();
        LocationMapInTheWindow::TearDown();
    }
    NmeaFeed feed{sourcePath("/tests/data/location_track.nmea")};
};

TEST_F(LocationPageWhileTracking, NarrowItStacksAndTheBannerFollowsTrackingAtOnce)
{
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(560, 1100)));
    QQuickItem* page = push(QStringLiteral("/dashboard/location-tracking"), QVariantMap{}, "UserLocationMapScreen");
    UserLocationMapScreenState* st = loaded(page);
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(find(page, "locationHeader")->property("stacked").toBool());
    EXPECT_TRUE(find(page, "locationFilters")->property("stacked").toBool());
    // Stacked means that the start field fills the whole width of the filters and sits above the
    // end field.
    EXPECT_EQ(find(page, "rangeFromField")->width(), find(page, "locationFilters")->width());
    EXPECT_LT(find(page, "rangeFromField")->y(), find(page, "rangeToField")->y());
    // Gives the failed profile request time to be handled; checking at once could pass merely
    // because the menu had not appeared yet.
    window().waitFor([] { return false; }, 300);
    EXPECT_FALSE(find(page, "userMenu")->isVisible()) << "a failed profile load showed the menu";
    EXPECT_FALSE(st->tracking());

    // Tracking switched on elsewhere (the server's setting applied): the banner changes at once.
    runSync(UserLocationService::instance().syncFromServer(true));
    ASSERT_TRUE(window().waitFor([&] { return UserLocationService::instance().isTracking(); }, 5000));
    EXPECT_EQ(textOf(find(page, "trackingBanner"), "noteText"),
              "Live tracking is active. Location updates are sent at most every 20 seconds.");
    // Tracking alone gives no position. The first live fix arrives once the feed delivers data.
    feed.pushNext();
    ASSERT_TRUE(window().waitFor([&] { return st->hasLive(); }, 3000));
    const QVariantList details = st->latestDetails();
    bool platform = false;
    // Looks for the row by label and value, so the order of the details does not matter.
    for (const QVariant& d : details)
        platform = platform || (d.toMap()["label"] == "Platform" && d.toMap()["value"] == "Linux");
    EXPECT_TRUE(platform) << "the fix made here names its platform";
    // The page now describes the live fix, which carries no id from the backend, so the row seen
    // for stored fixes is missing.
    EXPECT_EQ(find(page, "latestDetail:Location ID"), nullptr);
    window().waitFor([] { return false; }, 400);
    saveWindowShots(window(), "location_page_narrow_");

    // The header's focus button brings the map section into view.
    QQuickItem* scroller = find(page, "locationScroller");
    // Starts at the top, so that a position above 0 at the end proves the button scrolled.
    ASSERT_EQ(scroller->property("contentY").toDouble(), 0);
    click(find(page, "focusLiveButton"));
    // A tenth below the top, or as far as the page scrolls.
    const double bottom = scroller->property("contentHeight").toDouble() - scroller->height();
    // The section's top is measured in the scroller's own coordinates, within one pixel: for a
    // scroller 1000 high it should come to rest at 100. On a page too short for that, reaching the
    // bottom counts as well.
    ASSERT_TRUE(window().waitFor([&] {
        const QPointF top = find(page, "mapSection")->mapToItem(scroller, QPointF(0, 0));
        return std::abs(top.y() - scroller->height() * 0.1) < 1 ||
            std::abs(scroller->property("contentY").toDouble() - bottom) < 1;
    }));
    EXPECT_GT(scroller->property("contentY").toDouble(), 0);
}

}  // namespace
