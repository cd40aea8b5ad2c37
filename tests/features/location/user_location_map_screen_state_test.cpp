// The location map's logic against the fake backend and its device hub:
// opening loads the last 24 hours and listens live, fixes merge by the
// range's rules, the camera follows the newest fix at most once per turn,
// and bad ranges and failed loads lose nothing.
#include <gtest/gtest.h>

#include "app/features/location/presentation/user_location_map_screen_state.h"
#include "app/shared/widgets/map_viewport.h"
#include "tests/shared/services/hub_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);

Json fixAt(const char* id, qint64 secondsBeforeNow, double lat, double lon)
{
    return Json{{"id", id},
                {"userId", "U1"},
                {"latitude", lat},
                {"longitude", lon},
                {"reportedAtUtc", toIsoUtc(kNow.addSecs(-secondsBeforeNow)).toStdString()}};
}

class LocationMapState : public HubFixture {
protected:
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
    void TearDown() override
    {
        state.reset();
        HubFixture::TearDown();
    }
    void answer(const Json& data) { backend->route("GET", "/UserLocation/history", FakeResponse::envelope(data)); }
    int historyRequests() const { return int(backend->requestsTo("GET", "/UserLocation/history").size()); }
    UserLocationMapScreenState& open()
    {
        state = std::make_unique<UserLocationMapScreenState>();
        state->open();
        EXPECT_TRUE(waitUntil([&] { return historyRequests() == 1 && !state->loading(); }));
        EXPECT_TRUE(waitUntil([&] { return device().connectedCount() == 1; }));
        return *state;
    }
    FakeSignalRHub& device() { return hub(QStringLiteral("/SignalRConnectionHub")); }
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
    EXPECT_EQ(s.segmentCount(), 0) << "300 s apart is a gap";
    EXPECT_EQ(s.connectorCount(), 1);

    // The map view's readiness brings the camera to the newest fix at 13.
    s.mapViewReady(&camera);
    settle();
    EXPECT_DOUBLE_EQ(camera.centerLatitude(), 51.51);
    EXPECT_DOUBLE_EQ(camera.zoom(), 13);

    struct Case {
        double zoomBefore;
        double zoomAfter;
    };
    int i = 0;
    for (const Case c : {Case{16, 16}, Case{5, 13}, Case{13.5, 13.5}}) {
        camera.moveTo(40, 10, c.zoomBefore);
        const double lat = 51.52 + 0.001 * i++;
        // Reported within the range: the clock has not moved since opening.
        live(fixAt(QByteArray("live-").append(char('0' + i)).constData(), 0, lat, -0.1));
        EXPECT_DOUBLE_EQ(camera.centerLatitude(), lat) << c.zoomBefore;
        EXPECT_DOUBLE_EQ(camera.zoom(), c.zoomAfter) << c.zoomBefore;
    }

    // Many fixes in one turn move the camera once.
    moves = 0;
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
    EXPECT_EQ(s.historyCount(), 2);
    EXPECT_EQ(s.totalCount(), 40);
    EXPECT_DOUBLE_EQ(s.history().last().latitude, 51.515);
    EXPECT_TRUE(s.hasLive());

    // Reported after the range's end: the live dot moves, not the track.
    live(fixAt("c", -60, 51.53, -0.10));
    EXPECT_EQ(s.historyCount(), 2);
    EXPECT_EQ(s.totalCount(), 40);
    EXPECT_DOUBLE_EQ(s.liveLatitude(), 51.53);
    EXPECT_DOUBLE_EQ(s.endLatitude(), 51.515);

    // A reload that ends after live merges replaces the merged list.
    s.setRange(kNow.addSecs(-3600), kNow.addSecs(3600));
    live(fixAt("d", -30, 51.54, -0.09));
    EXPECT_EQ(s.historyCount(), 3);
    EXPECT_EQ(s.totalCount(), 40) << "the backend's count is larger";
    answer(Json{{"locations", Json::array({fixAt("a", 600, 51.50, -0.12)})}, {"count", 1}});
    runSync(s.loadHistory());
    EXPECT_EQ(s.historyCount(), 1);
    EXPECT_EQ(s.totalCount(), 1);
}

TEST_F(LocationMapState, BadRangesAndFailedLoadsLoseNothing)
{
    UserLocationMapScreenState& s = open();
    s.setRange(kNow, kNow.addSecs(-60));
    runSync(s.loadHistory());
    EXPECT_EQ(s.error(), "Start time must be before end time.");
    EXPECT_EQ(historyRequests(), 1) << "an inverted range was asked for";
    EXPECT_EQ(s.historyCount(), 2);

    s.setRange(kNow.addSecs(-60), kNow);
    backend->route("GET", "/UserLocation/history",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "History is down"}}));
    runSync(s.loadHistory());
    EXPECT_TRUE(s.error().contains("History is down")) << s.error().toStdString();
    EXPECT_FALSE(s.loading());
    EXPECT_EQ(s.historyCount(), 2) << "the fixes shown went";

    // A fix off the globe is no live dot and no camera target.
    s.mapViewReady(&camera);
    settle();
    const double before = camera.centerLatitude();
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
    answer(Json{{"locations", Json::array()}, {"count", 0}});
    UserLocationMapScreenState& s = open();
    EXPECT_FALSE(s.hasLatest());
    EXPECT_DOUBLE_EQ(s.initialLatitude(), 20);
    EXPECT_DOUBLE_EQ(s.initialLongitude(), 0);
    EXPECT_DOUBLE_EQ(s.initialZoom(), 2);
    EXPECT_TRUE(s.nothingToShow());
    s.mapViewReady(&camera);
    settle();
    EXPECT_EQ(moves, 0);
}

TEST_F(LocationMapState, LayersAreWorkedOutOncePerChangeOfTheFixes)
{
    UserLocationMapScreenState& s = open();
    s.setShowHeatmap(true);
    const int revision = s.layersRevision();
    const TrackLayout* track = &s.track();
    EXPECT_EQ(&s.track(), track);
    EXPECT_EQ(s.heatCells().size(), 2);
    EXPECT_EQ(s.layersRevision(), revision) << "reading rebuilt the layers";
    s.setShowTrack(false);
    EXPECT_EQ(s.connectorCount(), 0);
    EXPECT_TRUE(s.hasEndpoints()) << "the markers stay without the track";
    EXPECT_TRUE(s.segmentsPath(13, 0, 0).isEmpty());
    s.setShowTrack(true);
    EXPECT_FALSE(s.connectorsPath(13, 0, 0).isEmpty());
}

}  // namespace
