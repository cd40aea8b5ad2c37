// The location map's logic against the fake backend and its device hub:
// opening loads the last 24 hours and listens live, fixes merge by the
// range's rules, the camera follows the newest fix at most once per turn,
// and bad ranges and failed loads lose nothing.
#include <gtest/gtest.h>

#include "app/features/location/presentation/user_location_map_screen_state.h"
#include "app/shared/services/user_service.h"
#include "app/shared/widgets/map_viewport.h"
#include "tests/shared/services/hub_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The fixed present of these tests. The clock is set to it in SetUp, and fixes and ranges are
// given relative to it.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);

// A positive offset lies in the past and a negative one in the future: 300 is 11:55:00 and -60 is
// 12:01:00.
Json fixAt(const char* id, qint64 secondsBeforeNow, double lat, double lon)
{
    return Json{{"id", id},
                {"userId", "U1"},
                {"latitude", lat},
                {"longitude", lon},
                {"reportedAtUtc", toIsoUtc(kNow.addSecs(-secondsBeforeNow)).toStdString()}};
}

// Holds one screen state, a camera without a window, and a count of camera moves. A test normally
// calls open(), then pushes fixes through the hub with live() or changes the backend's next answer
// with answer().
class LocationMapState : public HubFixture {
protected:
    // The clock is set first, so whatever reads the time during setup or opening sees kNow. The
    // default answer has two fixes but a count of 40, which keeps the listed number and the stored
    // number apart in the checks.
    void SetUp() override
    {
        clock.setNow(kNow);
        HubFixture::SetUp();
        answer(Json{{"locations", Json::array({fixAt("a", 600, 51.50, -0.12), fixAt("b", 300, 51.51, -0.11)})},
                    {"count", 40}});
        camera.setViewWidth(400);
        camera.setViewHeight(300);
        QObject::connect(&camera, &MapViewport::cameraChanged, &camera, [this] { ++moves; });
    }
    // The state is destroyed while the backend and hub still exist, since it may hold a live
    // connection to them.
    void TearDown() override
    {
        state.reset();
        HubFixture::TearDown();
    }
    void answer(const Json& data) { backend->route("GET", "/UserLocation/history", FakeResponse::envelope(data)); }
    int historyRequests() const { return int(backend->requestsTo("GET", "/UserLocation/history").size()); }
    // Waits for the load and the hub connection separately, as either may finish first. Requiring
    // one request keeps the wait from passing before the load has begun. The checks are EXPECT
    // because gtest's ASSERT macros need a function that returns void. It suits just the first
    // state of a test: a second would bring the request count to 2.
    UserLocationMapScreenState& open()
    {
        state = std::make_unique<UserLocationMapScreenState>();
        state->open();
        EXPECT_TRUE(waitUntil([&] { return historyRequests() == 1 && !state->loading(); }));
        EXPECT_TRUE(waitUntil([&] { return device().connectedCount() == 1; }));
        return *state;
    }
    FakeSignalRHub& device() { return hub(QStringLiteral("/SignalRConnectionHub")); }
    // Sends the fix as the server would and lets the event loop run, so its effects can be checked
    // right after the call.
    void live(const Json& fix)
    {
        device().invokeClient(QStringLiteral("userLocationUpdated"), Json::array({fix}));
        settle();
    }

    std::unique_ptr<UserLocationMapScreenState> state;
    MapViewport camera;
    int moves = 0;
};

TEST_F(LocationMapState, OpensOnTheLastDayAndFollowsTheNewestFix)
{
    UserLocationMapScreenState& s = open();
    const RecordedRequest r = backend->requestsTo("GET", "/UserLocation/history").at(0);
    EXPECT_EQ(r.query.queryItemValue("from", QUrl::FullyDecoded), "2026-02-28T12:00:00.000Z");
    EXPECT_EQ(r.query.queryItemValue("to", QUrl::FullyDecoded), "2026-03-01T12:00:00.000Z");
    EXPECT_EQ(s.historyCount(), 2);
    EXPECT_EQ(s.totalCount(), 40);
    // The fixes are from 11:50 and 11:55. Each stands alone on its side of the gap, so there is no
    // segment to draw, just the connector across it.
    EXPECT_EQ(s.segmentCount(), 0) << "300 s apart is a gap";
    EXPECT_EQ(s.connectorCount(), 1);

    // The map view's readiness brings the camera to the newest fix at 13.
    s.mapViewReady(&camera);
    // The camera is checked after the event loop has run, because moves are gathered and carried
    // out once per turn.
    settle();
    EXPECT_DOUBLE_EQ(camera.centerLatitude(), 51.51);
    EXPECT_DOUBLE_EQ(camera.zoom(), 13);

    // Following raises the zoom to 13 if it is lower and otherwise leaves it alone: 5 becomes 13,
    // while 13.5 and 16 stay.
    struct Case {
        double zoomBefore;
        double zoomAfter;
    };
    int i = 0;
    for (const Case c : {Case{16, 16}, Case{5, 13}, Case{13.5, 13.5}}) {
        // Moved far away first, so that finding the camera on the fix proves it followed.
        camera.moveTo(40, 10, c.zoomBefore);
        // i is raised here, before the id is built, so the ids are live-1 to live-3 with latitudes
        // 51.520 to 51.522. The three share the report time kNow, and the one that arrives last is
        // still followed.
        const double lat = 51.52 + 0.001 * i++;
        // Reported within the range: the clock has not moved since opening.
        live(fixAt(QByteArray("live-").append(char('0' + i)).constData(), 0, lat, -0.1));
        EXPECT_DOUBLE_EQ(camera.centerLatitude(), lat) << c.zoomBefore;
        EXPECT_DOUBLE_EQ(camera.zoom(), c.zoomAfter) << c.zoomBefore;
    }

    // Many fixes in one turn move the camera once.
    moves = 0;
    // Applied directly, without the event loop running in between, so the five fall in one turn.
    // They are reported 10 to 6 seconds before kNow, earlier than the live fixes above, yet the
    // camera must end on the last one applied: 51.6 + 0.004 = 51.604.
    for (int k = 0; k < 5; ++k) {
        UserLocation f;
        f.latitude = 51.6 + 0.001 * k;
        f.longitude = -0.1;
        f.reportedAtUtc = kNow.addSecs(-10 + k);
        s.applyFix(f);
    }
    settle();
    EXPECT_EQ(moves, 1);
    EXPECT_DOUBLE_EQ(camera.centerLatitude(), 51.604);
}

TEST_F(LocationMapState, MergesKeepTheRangesRules)
{
    UserLocationMapScreenState& s = open();
    // A live fix with a listed id replaces it; the count stays.
    live(fixAt("b", 300, 51.515, -0.11));
    // Had the fix been added instead of replacing b, the list would hold 3.
    EXPECT_EQ(s.historyCount(), 2);
    EXPECT_EQ(s.totalCount(), 40);
    EXPECT_DOUBLE_EQ(s.history().last().latitude, 51.515);
    EXPECT_TRUE(s.hasLive());

    // Reported after the range's end: the live dot moves, not the track.
    live(fixAt("c", -60, 51.53, -0.10));
    EXPECT_EQ(s.historyCount(), 2);
    EXPECT_EQ(s.totalCount(), 40);
    // The two positions part here: the live one is from 12:01, while the track still ends at b,
    // because the range ends at 12:00.
    EXPECT_DOUBLE_EQ(s.liveLatitude(), 51.53);
    EXPECT_DOUBLE_EQ(s.endLatitude(), 51.515);

    // A reload that ends after live merges replaces the merged list.
    s.setRange(kNow.addSecs(-3600), kNow.addSecs(3600));
    // With the range now 11:00 to 13:00, a fix from 12:00:30 falls inside it and joins the list.
    live(fixAt("d", -30, 51.54, -0.09));
    EXPECT_EQ(s.historyCount(), 3);
    // The total is the larger of the two counts: 3 listed against the 40 reported by the backend.
    EXPECT_EQ(s.totalCount(), 40) << "the backend's count is larger";
    answer(Json{{"locations", Json::array({fixAt("a", 600, 51.50, -0.12)})}, {"count", 1}});
    runSync(s.loadHistory());
    // b and d are not in the new answer and must be gone, along with the old total of 40.
    EXPECT_EQ(s.historyCount(), 1);
    EXPECT_EQ(s.totalCount(), 1);
}

TEST_F(LocationMapState, BadRangesAndFailedLoadsLoseNothing)
{
    UserLocationMapScreenState& s = open();
    // Start 12:00, end 11:59. Setting such a range is allowed; it is loading that refuses it.
    s.setRange(kNow, kNow.addSecs(-60));
    runSync(s.loadHistory());
    EXPECT_EQ(s.error(), "Start time must be before end time.");
    EXPECT_EQ(historyRequests(), 1) << "an inverted range was asked for";
    EXPECT_EQ(s.historyCount(), 2);

    // A valid range this time, so the load gets as far as the server and the failure is the
    // server's.
    s.setRange(kNow.addSecs(-60), kNow);
    backend->route("GET", "/UserLocation/history",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "History is down"}}));
    // The failure does not come out of the task as an exception; it ends up in error(), and
    // loading must be false again.
    runSync(s.loadHistory());
    EXPECT_TRUE(s.error().contains("History is down")) << s.error().toStdString();
    EXPECT_FALSE(s.loading());
    EXPECT_EQ(s.historyCount(), 2) << "the fixes shown went";

    // A fix off the globe is no live dot and no camera target.
    s.mapViewReady(&camera);
    settle();
    const double before = camera.centerLatitude();
    // Latitude 95 is beyond the pole, but the time, 11:59:55, lies inside the range of 11:59 to
    // 12:00. The fix is therefore listed, making 3, while the track still ends at b's 51.51.
    live(Json{{"id", "x"},
              {"userId", "U1"},
              {"latitude", 95},
              {"longitude", 0},
              {"reportedAtUtc", toIsoUtc(kNow.addSecs(-5)).toStdString()}});
    EXPECT_FALSE(s.hasLive());
    EXPECT_DOUBLE_EQ(camera.centerLatitude(), before);
    EXPECT_EQ(s.historyCount(), 3) << "kept in the list, left out of the layers";
    EXPECT_DOUBLE_EQ(s.endLatitude(), 51.51);
}

TEST_F(LocationMapState, WithoutAnyFixTheMapOpensOnTheWorld)
{
    // Replaces the answer from SetUp, so it has to come before open().
    answer(Json{{"locations", Json::array()}, {"count", 0}});
    UserLocationMapScreenState& s = open();
    EXPECT_FALSE(s.hasLatest());
    EXPECT_DOUBLE_EQ(s.initialLatitude(), 20);
    EXPECT_DOUBLE_EQ(s.initialLongitude(), 0);
    EXPECT_DOUBLE_EQ(s.initialZoom(), 2);
    EXPECT_TRUE(s.nothingToShow());
    s.mapViewReady(&camera);
    settle();
    // The opening view is given by the initial values alone; with no fix to go to, the camera
    // itself must not be moved.
    EXPECT_EQ(moves, 0);
}

TEST_F(LocationMapState, LayersAreWorkedOutOncePerChangeOfTheFixes)
{
    UserLocationMapScreenState& s = open();
    s.setShowHeatmap(true);
    const int revision = s.layersRevision();
    // The address shows that the same object is handed out, and the revision below shows that it
    // was not rebuilt in place.
    const TrackLayout* track = &s.track();
    EXPECT_EQ(&s.track(), track);
    EXPECT_EQ(s.heatCells().size(), 2);
    EXPECT_EQ(s.layersRevision(), revision) << "reading rebuilt the layers";
    s.setShowTrack(false);
    EXPECT_EQ(s.connectorCount(), 0);
    EXPECT_TRUE(s.hasEndpoints()) << "the markers stay without the track";
    EXPECT_TRUE(s.segmentsPath(13, 0, 0).isEmpty());
    s.setShowTrack(true);
    // The connector between the two fixes comes back from the fixes already held, with no new
    // load.
    EXPECT_FALSE(s.connectorsPath(13, 0, 0).isEmpty());
}

TEST_F(LocationMapState, TheUserMenuNamesTheSignedInUserAndGoesWhenTheProfileFails)
{
    backend->route("GET", "/User/get", FakeResponse::envelope(Json{{"id", "U1"}, {"userName", " ada "}}));
    UserLocationMapScreenState& s = open();
    // open() waits for the history and the hub but not for the profile, so the menu needs its own
    // wait.
    ASSERT_TRUE(waitUntil([&] { return s.userMenuShown(); }));
    EXPECT_EQ(backend->requestsTo("GET", "/User/get").at(0).query.queryItemValue("userId"), "U1");
    const QVariantList items = s.userMenuItems();
    ASSERT_EQ(items.size(), 2);
    const QVariantMap name = items[0].toMap();
    EXPECT_EQ(name["label"].toString(), "ada");
    EXPECT_EQ(name["value"].toString(), "user");
    EXPECT_FALSE(name["enabled"].toBool()) << "the name is a heading, not a choice";
    EXPECT_TRUE(name["bold"].toBool());
    EXPECT_EQ(items[1].toMap()["value"].toString(), "focus");

    // "Focus on live map" brings the map into view and the name stays shown.
    int focuses = 0;
    QObject::connect(&s, &UserLocationMapScreenState::focusMapSection, &s, [&] { ++focuses; });
    // "focus" is an action rather than a selection: it sends the signal, and selectedUser stays at
    // "user".
    s.chooseUser(QStringLiteral("focus"));
    EXPECT_EQ(focuses, 1);
    EXPECT_EQ(s.selectedUser(), "user");

    // A failed load hides the menu; the rest of the page loads as usual.
    state.reset();
    // Without this the second state could take the profile from the cache, and the failing route
    // would not be asked.
    UserService::clearCachedProfile();
    backend->route("GET", "/User/get", FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    state = std::make_unique<UserLocationMapScreenState>();
    UserLocationMapScreenState& again = *state;
    again.open();
    // The first state made one request of each kind, so the second brings both counts to 2. This
    // is also why the open() helper, which waits for one, is not used.
    ASSERT_TRUE(waitUntil([&] {
        return backend->requestsTo("GET", "/User/get").size() == 2 && historyRequests() == 2 && !again.loading();
    }));
    settle();
    EXPECT_FALSE(again.userMenuShown());
    EXPECT_TRUE(again.userMenuItems().isEmpty());
    EXPECT_EQ(again.historyCount(), 2);
    EXPECT_EQ(again.error(), "") << "a profile failure shows nothing";
}

TEST_F(LocationMapState, TheRangeButtonsWaitForTheRunningLoad)
{
    // Built here rather than with open(), which returns after the load has finished. The local
    // state is destroyed at the end of the test body, before TearDown takes the backend away.
    auto loading = std::make_unique<UserLocationMapScreenState>();
    loading->open();
    ASSERT_TRUE(loading->loading());
    EXPECT_EQ(loading->summaryLine(), "") << "no count before the first answer";
    loading->apply();
    loading->resetRange();
    ASSERT_TRUE(waitUntil([&] { return !loading->loading(); }));
    // Gives a request that was wrongly queued by the buttons time to go out before the count is
    // checked.
    settle();
    EXPECT_EQ(historyRequests(), 1) << "a button acted while a load ran";
    EXPECT_EQ(loading->summaryLine(), "Showing 2 of 40 stored points in this range.");

    // "Last 24 hours" after time moved on: the range ends now and loads.
    loading->setRange(kNow.addDays(-3), kNow.addDays(-2));
    clock.setNow(kNow.addSecs(1800));
    loading->resetRange();
    ASSERT_TRUE(waitUntil([&] { return historyRequests() == 2 && !loading->loading(); }));
    // The clock stands at 12:30, so the range becomes 12:30 the day before to 12:30, and nothing
    // is left of the older range set above.
    EXPECT_EQ(loading->rangeEnd(), kNow.addSecs(1800));
    EXPECT_EQ(loading->rangeStart(), kNow.addSecs(1800 - 24 * 3600));
    EXPECT_EQ(loading->toText(), kNow.addSecs(1800).toLocalTime().toString("yyyy-MM-dd HH:mm"));
}

TEST_F(LocationMapState, PickingABoundTakesADayThenATimeAndNeverLoads)
{
    UserLocationMapScreenState& s = open();
    const QString fromBefore = s.fromText();
    // The picker works in local time. The expected values are converted from kNow in the same way,
    // so the test does not depend on the machine's time zone.
    const QDateTime localNow = kNow.toLocalTime();
    const QDateTime start = kNow.addSecs(-24 * 3600).toLocalTime();

    // True picks the start of the range and false the end.
    s.beginPick(true);
    EXPECT_EQ(s.pickInitialDay(), start.date().toString(Qt::ISODate));
    EXPECT_EQ(s.pickHour(), start.time().hour());
    EXPECT_EQ(s.pickMinute(), start.time().minute());
    EXPECT_EQ(s.firstPickDay(), localNow.date().addDays(-365).toString(Qt::ISODate));
    EXPECT_EQ(s.lastPickDay(), localNow.date().addDays(1).toString(Qt::ISODate));

    // A day picked and the time picker cancelled: the start stays.
    s.pickDay(QStringLiteral("2026-02-20"));
    s.cancelPick();
    // Comes after the cancel, so there is no pick in progress for it to complete and it must
    // change nothing.
    s.pickTime(8, 30);
    EXPECT_EQ(s.fromText(), fromBefore);

    s.beginPick(true);
    s.pickDay(QStringLiteral("2026-02-20"));
    s.pickTime(8, 30);
    EXPECT_EQ(s.fromText(), "2026-02-20 08:30");
    EXPECT_EQ(s.rangeStart(), QDateTime(QDate(2026, 2, 20), QTime(8, 30)));

    // The end past "now": picking it keeps what was picked, and nothing loads.
    s.beginPick(false);
    EXPECT_EQ(s.pickInitialDay(), localNow.date().toString(Qt::ISODate));
    // 2 March is a day after kNow, which the picker allows as its last day where the local date is
    // 1 March.
    s.pickDay(QStringLiteral("2026-03-02"));
    s.pickTime(23, 59);
    EXPECT_EQ(s.toText(), "2026-03-02 23:59");
    settle();
    EXPECT_EQ(historyRequests(), 1);

    // A start after the end is refused by "Apply" before any request.
    s.beginPick(true);
    // Midnight on 3 March is one minute after the end picked above, 23:59 on 2 March.
    s.pickDay(QStringLiteral("2026-03-03"));
    s.pickTime(0, 0);
    s.apply();
    settle();
    EXPECT_EQ(s.error(), "Start time must be before end time.");
    EXPECT_EQ(historyRequests(), 1);
    s.clearError();
    EXPECT_EQ(s.error(), "");
}

}  // namespace
