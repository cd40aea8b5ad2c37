// The tracking service over a recorded NMEA track paced on the virtual
// clock, the fake backend's "/UserLocation/track" and a scripted permission
// layer: when tracking starts and stops, the upload throttle, the bodies,
// and the user's own switch with its notices.
#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/platform/geo_source.h"
#include "app/platform/location_permission.h"
#include "app/services/location_consent_gate.h"
#include "app/services/user_location.h"
#include "app/services/user_location_service.h"
#include "app/shared/services/auth_storage.h"
#include "tests/support/api_fixture.h"
#include "tests/support/nmea_feed.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

const QDateTime kTrackStart = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);

// The permission layer with answers a test scripts.
class ScriptedPermission : public LocationPermission {
public:
    ScriptedPermission() : LocationPermission([] { return true; }) {}
    bool serviceEnabled() override { return service; }
    Status status() override { return now; }
    QCoro::Task<Status> request() override
    {
        ++requests;
        if (!answers.isEmpty())
            now = answers.takeFirst();
        co_return now;
    }
    bool service = true;
    Status now = Status::always;
    QList<Status> answers;
    int requests = 0;
};

// The notice on screen now.
bool shown(const QString& text)
{
    return MessageService::instance()->text() == text;
}

struct Upload {
    QDateTime at;  // virtual time the request arrived
    Json body;
};

class Tracking : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        clock.setNow(kTrackStart);
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"), 24LL * 3600 * 1000);
        backend->route("POST", "/UserLocation/track", [this](const RecordedRequest& r) {
            uploads.push_back({Clock::instance().now(), r.json});
            return hold ? answer.heldBy(hold) : answer;
        });
        runSync(consent().setEnabled(true));
        MessageService::instance()->attachHost(&noticeHost);
    }
    void TearDown() override
    {
        MessageService::instance()->attachHost(nullptr);
        if (hold)
            hold->release();
        service.reset();
        ApiFixture::TearDown();
    }
    LocationConsentGate& consent() { return ServiceRegistry::current().get<LocationConsentGate>(); }
    // The service over the recorded track; the source is already running and
    // has seen `primed` fixes before tracking starts (its last known position
    // is the one before the last of them: a fix is complete once the next
    // one begins).
    UserLocationService& make(int primed = 2)
    {
        service = std::make_unique<UserLocationService>(consent(), permission, [this, primed] {
            ++sourcesMade;
            std::unique_ptr<GeoSource> source = GeoSource::fromNmeaDevice(&feed);
            if (primed > 0) {
                source->startUpdates();
                for (int i = 0; i < primed; ++i)
                    feed.pushNext();
                QCoreApplication::processEvents();
            }
            return source;
        });
        // An upload begins as its fix is published.
        QObject::connect(service.get(), &UserLocationService::latestChanged, service.get(),
                         [this] { starts.push_back(clock.now()); });
        return *service;
    }
    // Time moves on and the next fix of the recording arrives (if any).
    void nextFix(qint64 ms = 5000)
    {
        clock.advance(ms);
        feed.pushNext();
        // The source reads what arrived in its own time: wait until it has.
        ASSERT_TRUE(waitUntil([&] { return feed.bytesAvailable() == 0; }));
        QCoreApplication::processEvents();
    }
    void settle()
    {
        ASSERT_TRUE(waitUntil([&] { return !service->isUploading(); }));
    }

    VirtualClock clock;
    QObject noticeHost;
    NmeaFeed feed{sourcePath("/tests/data/location_track.nmea")};
    ScriptedPermission permission;
    std::unique_ptr<UserLocationService> service;
    std::vector<Upload> uploads;
    std::vector<QDateTime> starts;  // virtual time each upload began
    FakeResponse answer = FakeResponse::envelope(Json::object());
    std::shared_ptr<FakeHold> hold;
    int sourcesMade = 0;
};

TEST_F(Tracking, ForcedUploadsAtStartThenOneEveryTwentySecondsAtMost)
{
    // Three fixes seen: the last known one is the second, which has no altitude.
    UserLocationService& s = make(3);
    runSync(s.syncFromServer(true));
    ASSERT_TRUE(s.isTracking());
    settle();
    while (clock.now() < kTrackStart.addSecs(70)) {
        nextFix();
        settle();
    }
    QStringList seen;
    for (const QDateTime& t : starts)
        seen << t.toString(Qt::ISODate);
    ASSERT_EQ(uploads.size(), starts.size());
    ASSERT_GE(uploads.size(), 4u) << seen.join(' ').toStdString();
    // Forced: the last known fix at once, then the current one as soon as
    // the source has it, before the 20 s would let a stream fix through.
    EXPECT_EQ(starts[0], kTrackStart);
    EXPECT_EQ(uploads[0].body["reportedAtUtc"], "2026-03-01T12:00:05.000Z");
    EXPECT_TRUE(uploads[0].body["altitudeMeters"].is_null());
    EXPECT_LT(starts[0].secsTo(starts[1]), 20);
    EXPECT_TRUE(uploads[1].body["altitudeMeters"].is_number());
    for (std::size_t i = 2; i < starts.size(); ++i)
        EXPECT_GE(starts[i - 1].secsTo(starts[i]), 20) << seen.join(' ').toStdString();
    // Every fix of the stream after the throttle is taken: none is skipped
    // for more than the 5 s between fixes.
    for (std::size_t i = 2; i < starts.size(); ++i)
        EXPECT_LE(starts[i - 1].secsTo(starts[i]), 25) << seen.join(' ').toStdString();
    for (const Upload& u : uploads) {
        EXPECT_TRUE(u.body.contains("batteryLevelPercent") && u.body["batteryLevelPercent"].is_null());
        EXPECT_EQ(u.body["platform"], "linux");
        EXPECT_TRUE(u.body["latitude"].is_number() && u.body["longitude"].is_number());
    }
    ASSERT_TRUE(s.latest().has_value());
    EXPECT_EQ(s.latest()->platform, "linux");
    EXPECT_EQ(s.latest()->createdAtUtc, starts.back());
    EXPECT_EQ(sourcesMade, 1);
}

TEST_F(Tracking, AFixDuringADelayedUploadIsDroppedEvenWhenForced)
{
    UserLocationService& s = make();
    runSync(s.syncFromServer(true));
    settle();
    nextFix();
    settle();
    ASSERT_TRUE(waitUntil([&] { return uploads.size() == 2; }));  // last known, current
    hold = std::make_shared<FakeHold>();
    nextFix(20000);  // a stream fix past the throttle: held in flight
    ASSERT_TRUE(waitUntil([&] { return uploads.size() == 3; }));
    ASSERT_TRUE(s.isUploading());
    s.didChangeAppLifecycleState(Qt::ApplicationActive);
    nextFix();  // forced, but an upload is in flight
    nextFix();
    QCoreApplication::processEvents();
    EXPECT_EQ(uploads.size(), 3u);
    EXPECT_EQ(starts.size(), 3u);
    hold->release();
    hold.reset();
    settle();
    nextFix(10000);  // 20 s after the held upload began
    settle();
    ASSERT_TRUE(waitUntil([&] { return uploads.size() == 4; }));
    EXPECT_EQ(starts[2].secsTo(starts[3]), 20);
}

TEST_F(Tracking, A401StopsTrackingUntilTheNextSyncAndA500DoesNot)
{
    UserLocationService& s = make();
    answer = FakeResponse::json(500, Json{{"success", false}, {"message", "busy"}});
    runSync(s.syncFromServer(true));
    settle();
    nextFix();
    settle();
    ASSERT_TRUE(waitUntil([&] { return uploads.size() == 2; }));
    EXPECT_TRUE(s.isTracking());

    answer = FakeResponse::json(401, Json{{"success", false}});
    backend->route("POST", "/token/refresh", FakeResponse::json(401, Json{{"success", false}}));
    // Past the throttle; the source may hold a fix back one step.
    const std::size_t before = starts.size();
    for (int i = 0; i < 3 && starts.size() == before; ++i) {
        nextFix(i == 0 ? 20000 : 5000);
        settle();
    }
    ASSERT_EQ(starts.size(), before + 1);
    EXPECT_FALSE(s.isTracking());
    EXPECT_FALSE(s.serverEnabled());
    const std::size_t refused = uploads.size();
    for (int i = 0; i < 3; ++i)
        nextFix(20000);
    EXPECT_EQ(uploads.size(), refused);  // the subscription is gone

    signIn(QStringLiteral("u1"), QStringLiteral("access-2"), QStringLiteral("refresh-2"), 24LL * 3600 * 1000);
    answer = FakeResponse::envelope(Json::object());
    runSync(s.syncFromServer(true));
    EXPECT_TRUE(s.isTracking());
}

TEST_F(Tracking, NoConsentNoPositionCallAndOverlappingStartsSubscribeOnce)
{
    UserLocationService& s = make();
    runSync(consent().setEnabled(false));
    runSync(s.syncFromServer(true));
    EXPECT_FALSE(s.isTracking());
    EXPECT_EQ(sourcesMade, 0);
    EXPECT_TRUE(uploads.empty());

    runSync(consent().setEnabled(true));
    hold = std::make_shared<FakeHold>();  // the first start waits on its upload
    spawnGuarded(s.syncFromServer(true));
    spawnGuarded(s.syncFromServer(true));
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return uploads.size() == 1; }));
    hold->release();
    hold.reset();
    ASSERT_TRUE(waitUntil([&] { return s.isTracking(); }));
    settle();
    nextFix();
    settle();
    EXPECT_EQ(sourcesMade, 1);
    // One start went through: one forced upload of the current position.
    ASSERT_TRUE(waitUntil([&] { return uploads.size() == 2; }));
    for (int i = 0; i < 3; ++i)
        nextFix();
    EXPECT_EQ(uploads.size(), 2u);
}

TEST_F(Tracking, ConsentTakenBackStopsTrackingAtOnceWhateverTheServerSays)
{
    UserLocationService& s = make();
    runSync(s.syncFromServer(true));
    ASSERT_TRUE(s.isTracking());
    backend->route("PUT", "/Setting/update-track-user-location-option",
                   FakeResponse::json(500, Json{{"success", false}}));
    runSync(consent().setEnabled(false));
    EXPECT_FALSE(s.isTracking());
    EXPECT_FALSE(runSync(s.setTrackingEnabledByUser(false)));
    const std::size_t before = uploads.size();
    nextFix(20000);
    nextFix(20000);
    EXPECT_EQ(uploads.size(), before);
}

TEST_F(Tracking, TheUsersSwitchAsksTwiceForAlwaysAccessThenSaves)
{
    backend->route("PUT", "/Setting/update-track-user-location-option", FakeResponse::envelope(true));
    UserLocationService& s = make();
    permission.now = LocationPermission::Status::denied;
    permission.answers = {LocationPermission::Status::whileInUse, LocationPermission::Status::whileInUse};
    EXPECT_TRUE(runSync(s.setTrackingEnabledByUser(true)));
    EXPECT_EQ(permission.requests, 2);
    EXPECT_TRUE(shown("Allow \"Always\" location access for reliable background tracking."));
    const auto puts = backend->requestsTo("PUT", "/Setting/update-track-user-location-option");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].json, Json({{"trackUserLocation", true}}));
    EXPECT_TRUE(s.isTracking());

    backend->route("PUT", "/Setting/update-track-user-location-option",
                   FakeResponse::json(500, Json{{"success", false}}));
    EXPECT_FALSE(runSync(s.setTrackingEnabledByUser(false)));
    EXPECT_TRUE(shown("Failed to update location preference"));
    EXPECT_TRUE(s.isTracking());

    permission.now = LocationPermission::Status::denied;
    permission.answers = {LocationPermission::Status::denied};
    EXPECT_FALSE(runSync(s.setTrackingEnabledByUser(true)));
    EXPECT_TRUE(shown("Location permission was denied"));
}

TEST_F(Tracking, WithoutAUserIdNothingIsSaved)
{
    runSync(AuthStorage::clear());
    UserLocationService& s = make();
    EXPECT_FALSE(runSync(s.setTrackingEnabledByUser(true)));
    EXPECT_TRUE(shown("Please login again to update location settings"));
    EXPECT_TRUE(backend->requestsTo("PUT", "/Setting/update-track-user-location-option").empty());
    EXPECT_EQ(permission.requests, 0);
}

TEST_F(Tracking, TheSharingStateIsReloadedAndKeptWhenTheLoadFails)
{
    UserLocationService& s = make();
    EXPECT_EQ(s.sharingState(), LocationSharingState::defaultState());
    backend->route(
        "GET", "/location-share/state",
        FakeResponse::envelope(Json{{"sharingEnabled", true}, {"consumers", Json::array({{{"userId", "a"}}})}}));
    int changes = 0;
    QObject::connect(&s, &UserLocationService::sharingStateChanged, &s, [&] { ++changes; });
    runSync(s.refreshSharingState());
    EXPECT_TRUE(s.sharingState().sharingEnabled);
    EXPECT_EQ(changes, 1);
    backend->route("GET", "/location-share/state", FakeResponse::json(500, Json{{"success", false}}));
    runSync(s.refreshSharingState());
    EXPECT_TRUE(s.sharingState().sharingEnabled);
    EXPECT_EQ(s.sharingState().consumers.size(), 1);
    EXPECT_EQ(changes, 1);
}

TEST(LocationPermissionLayer, NoPositionSourceMeansTheServiceIsOff)
{
    LocationPermission none([] { return GeoSource::fromQt(nullptr)->serviceEnabled(); });
    EXPECT_FALSE(none.serviceEnabled());
    LocationPermission throwing([]() -> bool { throw std::runtime_error("no D-Bus"); });
    EXPECT_FALSE(throwing.serviceEnabled());
    std::unique_ptr<GeoSource> source = GeoSource::fromQt(nullptr);
    EXPECT_FALSE(source->lastKnown().has_value());
    EXPECT_FALSE(source->startUpdates());
}

}  // namespace
