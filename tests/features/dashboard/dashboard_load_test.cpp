// The dashboard's load against the fake backend: the snapshot painted before
// the plug list and written after the families, a newer load winning over an
// older one, the failure texts and reports, the family loaders and their
// failed kinds, and what starts a load (the 3 s retry, the connection coming
// back, the return from the background), on virtual time.
#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/dashboard/presentation/dashboard_page_state.h"
#include "app/features/dashboard/presentation/dashboard_screen_state.h"
#include "app/platform/preferences_store.h"
#include "app/services/camera_frame_service.h"
#include "app/services/cameras/host_device_identity.h"
#include "app/services/cameras/local_camera_host_service.h"
#include "app/services/connectivity_controller.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/fake_signalr_hub.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// One plug as the backend lists it, with a single socket that is off. It carries hubLocalIp so the
// snapshot test can show that this field does not reach the cache.
Json plug(const char* id, const char* name)
{
    return Json{
        {"deviceId", id},           {"deviceName", name},
        {"isActive", true},         {"isAlive", true},
        {"hubLocalIp", "10.0.0.2"}, {"sockets", Json::array({{{"id", "1"}, {"name", "Lamp"}, {"status", false}}})}};
}

// Wraps rows under "extensions", the key the snapshot document uses for its plugs too.
FakeResponse plugs(Json rows)
{
    return FakeResponse::envelope(Json{{"extensions", std::move(rows)}});
}

// Keeps the order of the list, so comparing with it also checks the order in which the plugs are
// shown.
QStringList idsOf(const QList<ExtensionModel>& list)
{
    QStringList out;
    for (const ExtensionModel& x : list)
        out << x.deviceId;
    return out;
}

// The kinds of one family answer in any order; their devices are compared
// as a set.
template <typename Map>
QStringList keysOf(const Map& map)
{
    // Sorted here, so an expected list has to be written in sorted order too: "f1", "g1", "s1".
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

// A signed-in account u1 with two plugs on the fake backend. A test routes a path again to change
// its answer, runs a load through DashboardScreenState, then looks at the state, the requests the
// backend counted, the reports and the stored snapshot.
class DashboardLoad : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // Paths without a route of their own answer with an empty object. Families a test does not
        // care about therefore load as empty instead of failing and adding errors or reports.
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        // The id is part of the snapshot's key, "dashboard:u1"; the two names are expected back
        // joined, as "Ana Diaz".
        backend->route("GET", "/User/get",
                       FakeResponse::envelope(Json{{"id", "u1"}, {"firstName", "Ana"}, {"lastName", "Diaz"}}));
        backend->route("GET", "/extension/getByUserId", plugs(Json::array({plug("p1", "Desk"), plug("p2", "Hall")})));
        // The camera host the dashboard starts is on the backend's camera hub from the start.
        cameraHub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/CameraStreamHub"));
    }
    void TearDown() override
    {
        // tryGet, because a test may end without a camera host and none should be made just to be
        // disposed of. The host goes first, while the hub it may be connected to still exists; the
        // hub goes before the base teardown because it was built on the backend.
        if (auto* host = ServiceRegistry::current().tryGet<LocalCameraHostService>())
            runSync(host->dispose());
        cameraHub.reset();
        AccountFixture::TearDown();
    }
    std::unique_ptr<FakeSignalRHub> cameraHub;

    // Counts from the last clearRequests(). A request repeated after a token renewal counts again,
    // so one load can add two.
    int plugRequests() const { return int(backend->requestsTo("GET", "/extension/getByUserId").size()); }
    QStringList reportTags() const
    {
        QStringList out;
        for (const auto& t : on(QStringLiteral("report")))
            out << t.tag;
        return out;
    }
    // Writes a document with plugs and no other family, so tests that use it also load from a
    // snapshot whose remaining keys are absent. The key is fixed to u1, the user of the fixture.
    void storeSnapshotPlugs(Json rows)
    {
        runSync(AppDataCache::instance().writeJson("dashboard:u1", Json{{"extensions", std::move(rows)}}));
    }
    // Empty when nothing is stored under the key. Tests wait until a document is there before they
    // dereference the result.
    std::optional<Json> storedSnapshot() { return runSync(AppDataCache::instance().readJson("dashboard:u1")); }
};

TEST_F(DashboardLoad, SnapshotPaintsBeforeThePlugListAndIsWrittenAfterTheFamilies)
{
    storeSnapshotPlugs(Json::array({plug("snap", "From last time")}));
    // The hold keeps the plug list's answer back until release(), and waiting() tells how many
    // answers it is holding. That gives the test a stable moment between the snapshot and the
    // list.
    auto hold = std::make_shared<FakeHold>();
    // The reverse of the usual order, so the checks below show that the backend's order is kept
    // both on screen and in the stored document.
    backend->route("GET", "/extension/getByUserId",
                   plugs(Json::array({plug("p2", "Hall"), plug("p1", "Desk")})).heldBy(hold));
    DashboardScreenState st;
    bool done = false;
    // Started without waiting: runSync would not return here, since the load cannot end before the
    // release further down. The lambda uses st and done by reference, so the test waits for done
    // before they go out of scope.
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await st.loadNow();
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    EXPECT_EQ(idsOf(st.extensions()), QStringList{"snap"});
    EXPECT_TRUE(st.loading());
    EXPECT_EQ(st.userName(), "Ana Diaz");
    // Plugs painted from the snapshot do not count as loaded. The three-second retry depends on
    // that difference, as it asks whether the backend's list has arrived.
    EXPECT_FALSE(st.extensionsLoaded());
    hold->release();
    ASSERT_TRUE(eventually([&] { return done; }));
    EXPECT_FALSE(st.loading());
    EXPECT_TRUE(st.extensionsLoaded());
    EXPECT_EQ(idsOf(st.extensions()), (QStringList{"p2", "p1"}));

    // Written without the load waiting; a fresh cache reads it from its file.
    ASSERT_TRUE(eventually([&] {
        // Two rows tell the new document from the one stored at the start, which has one; waiting
        // for just any document would end at once.
        const auto doc = storedSnapshot();
        return doc && doc->value("extensions", Json::array()).size() == 2;
    }));
    AppDataCache::resetInstance();
    const Json doc = *storedSnapshot();
    EXPECT_EQ(doc["extensions"][0]["deviceId"], "p2");
    EXPECT_EQ(doc["extensions"][1]["deviceId"], "p1");
    EXPECT_FALSE(doc["extensions"][0].contains("hubLocalIp"));
    EXPECT_EQ(doc["userName"], "Ana Diaz");
}

TEST_F(DashboardLoad, ANewerLoadWinsOverAnOlderOneStillWaiting)
{
    auto hold = std::make_shared<FakeHold>();
    int calls = 0;
    // The first request is held and the second answered at once, so the older load gets its list
    // after the newer one has finished.
    backend->route("GET", "/extension/getByUserId", [&](const RecordedRequest&) {
        return ++calls == 1 ? plugs(Json::array({plug("old", "Old")})).heldBy(hold)
                            : plugs(Json::array({plug("new", "New")}));
    });
    DashboardScreenState st;
    bool firstDone = false;
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await st.loadNow();
        firstDone = true;
    });
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    // Runs to its end while the first load still waits, and makes the generation 2. When the first
    // load then receives "old", it belongs to generation 1 and its list must be dropped.
    runSync(st.loadNow());
    EXPECT_EQ(idsOf(st.extensions()), QStringList{"new"});
    hold->release();
    ASSERT_TRUE(eventually([&] { return firstDone; }));
    EXPECT_EQ(idsOf(st.extensions()), QStringList{"new"});
    EXPECT_FALSE(st.loading());
    EXPECT_EQ(st.loadGeneration(), 2);
}

TEST_F(DashboardLoad, FailuresOfThePlugList)
{
    // One row per kind of failure, with and without known plugs. With no plugs to show, the
    // failure becomes the load error of the page; with plugs from the snapshot, the page keeps
    // them, has no error and shows a passing notice. The failed request is reported in all four
    // rows, but "dashboard.load" just for a server error with nothing to show.
    struct Case {
        const char* name;
        FakeResponse answer;
        bool snapshot;
        std::optional<QString> error;
        QString notice;
        bool loadReported;
    } cases[] = {
        {"no connection", FakeResponse{.close = true}, false, "No connection \u2014 we couldn't load your devices.", "",
         false},
        {"no connection, plugs known", FakeResponse{.close = true}, true, std::nullopt,
         "No connection \u2014 dashboard could not be refreshed.", false},
        {"server error", FakeResponse::json(500, Json{{"success", false}, {"message", "boom"}}), false,
         "Couldn't load your dashboard. Please try again.", "", true},
        {"server error, plugs known", FakeResponse::json(500, Json{{"success", false}, {"message", "boom"}}), true,
         std::nullopt, "Could not refresh the dashboard. Please try again.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one cache. Without this, the snapshot stored for row two would still be
        // there in row three, which would then keep its plugs instead of showing an error.
        runSync(AppDataCache::instance().clearAll());
        ApiClient::resetState();
        if (c.snapshot)
            storeSnapshotPlugs(Json::array({plug("snap", "Known")}));
        // Emptied per row as well: the "dashboard.load" report of row three would otherwise be
        // found in row four, which expects none.
        tapped.clear();
        shown.clear();
        backend->route("GET", "/extension/getByUserId", c.answer);
        DashboardScreenState st;
        runSync(st.loadNow());
        EXPECT_EQ(st.loadError(), c.error);
        EXPECT_FALSE(st.loading());
        EXPECT_EQ(idsOf(st.extensions()), c.snapshot ? QStringList{"snap"} : QStringList{});
        if (!c.notice.isEmpty()) {
            EXPECT_TRUE(shown.contains(c.notice)) << shown.join(" | ").toStdString();
        }
        const QStringList tags = reportTags();
        EXPECT_TRUE(tags.contains("dashboard.getExtensions"));
        EXPECT_EQ(tags.contains("dashboard.load"), c.loadReported);
        const auto plugReports = on(QStringLiteral("report"), QStringLiteral("dashboard.getExtensions"));
        // Fatal, because front() on an empty list in the next line would be undefined.
        ASSERT_FALSE(plugReports.empty());
        EXPECT_EQ(plugReports.front().extras.at("userId"), "u1");
    }
}

TEST_F(DashboardLoad, ARefusedTokenThatRecoversStartsAFreshLoad)
{
    int calls = 0;
    backend->route("GET", "/extension/getByUserId", [&](const RecordedRequest&) {
        // The request and its repetition after the renewal are both refused.
        return ++calls <= 2 ? FakeResponse::json(401, Json{{"success", false}, {"message", "no"}})
                            : plugs(Json::array({plug("p1", "Desk")}));
    });
    // The renewal succeeds, so call 1 is refused with the old token and call 2 with the new one.
    // Call 3, the first to be accepted, can come from nothing but a second load.
    backend->route("POST", "/token/refresh",
                   FakeResponse::envelope(Json{{"token", "access-2"},
                                               {"refreshToken", "refresh-2"},
                                               {"expireDate", isoIn(3600 * 1000).toStdString()}}));
    DashboardScreenState st;
    runSync(st.loadNow());
    // The fresh load waits a moment rather than following at once.
    EXPECT_EQ(st.loadGeneration(), 1);
    // The wait is two seconds of virtual time; the next test shows that 1999 ms are not enough.
    // The second load then raises the generation from 1 to 2.
    clock.advance(2000);
    ASSERT_TRUE(eventually([&] { return st.extensionsLoaded() && !st.loading(); }));
    EXPECT_EQ(idsOf(st.extensions()), QStringList{"p1"});
    EXPECT_EQ(st.loadGeneration(), 2);
    EXPECT_FALSE(st.hasLoadError());
}

TEST_F(DashboardLoad, ATokenRefusedAfterEveryRenewalGivesUpAfterOneRetry)
{
    // Renewals succeed but the list stays refused, so a load cannot recover. Without a limit on
    // the retries this would go on for ever.
    backend->route("GET", "/extension/getByUserId", FakeResponse::json(401, Json{{"success", false}}));
    backend->route("POST", "/token/refresh",
                   FakeResponse::envelope(Json{{"token", "access-2"},
                                               {"refreshToken", "refresh-2"},
                                               {"expireDate", isoIn(3600 * 1000).toStdString()}}));
    DashboardScreenState st;
    // start() and not loadNow(), so that the retry after three seconds is in play as well. Both
    // retries could ask again here, and the counts below show that one of them does.
    st.start();
    // Each load sends the request and its repetition after the renewal.
    ASSERT_TRUE(eventually([&] { return plugRequests() == 2 && !st.loading(); }));
    // No error yet, because the automatic retry is still to come; the error appears once that has
    // failed too.
    EXPECT_FALSE(st.hasLoadError());
    // The camera host the load started is not what this test looks at: once
    // on its hub it is let go, or its link would reconnect (and renew the
    // token) through every skipped minute below.
    ASSERT_TRUE(eventually([&] { return LocalCameraHostService::instance().initialized(); }));
    runSync(LocalCameraHostService::instance().dispose());
    // One millisecond short of the retry. The count goes from 2 to 4 at 2000 ms, two requests for
    // each of the two loads.
    clock.advance(1999);
    EXPECT_EQ(plugRequests(), 2);
    // The one retry, which the three-second retry of the start does not double.
    clock.advance(1);
    ASSERT_TRUE(eventually([&] { return st.hasLoadError() && !st.loading(); }));
    EXPECT_EQ(st.loadErrorText(), "Couldn't load your dashboard. Please try again.");
    EXPECT_EQ(plugRequests(), 4);
    for (int minute = 0; minute < 10; ++minute) {
        clock.advance(60000);
        // This wait is meant to run out: it gives a wrongly started load the time to reach the
        // backend before the next minute is skipped.
        ASSERT_FALSE(waitUntil([&] { return plugRequests() > 4; }, 50));
    }
    // The first load and its one retry. A load that had started in the ten minutes would have
    // raised this even without asking for the plug list.
    EXPECT_EQ(st.loadGeneration(), 2);

    // The user's own retry gets the same single chance again.
    backend->clearRequests();
    // A retry by the user restores the automatic one that was used up. From the cleared count: 2
    // requests at once, 2 more after 2000 ms, then the error again.
    st.retry();
    ASSERT_TRUE(eventually([&] { return plugRequests() == 2 && !st.loading(); }));
    clock.advance(2000);
    ASSERT_TRUE(eventually([&] { return st.hasLoadError() && plugRequests() == 4 && !st.loading(); }));
}

TEST_F(DashboardLoad, ADamagedSnapshotIsRemovedAndTheLoadGoesOn)
{
    // Damaged by its shape and not by its syntax: "temps" is an array where the load itself writes
    // an object. Painting it fails, which is reported once and must not stop the load.
    runSync(AppDataCache::instance().writeJson("dashboard:u1", Json{{"temps", Json::array()}}));
    DashboardScreenState st;
    runSync(st.loadNow());
    EXPECT_FALSE(st.hasLoadError());
    EXPECT_EQ(idsOf(st.extensions()), (QStringList{"p1", "p2"}));
    EXPECT_EQ(on(QStringLiteral("report"), QStringLiteral("dashboard.snapshot")).size(), 1u);
    // The next document is the load's own.
    ASSERT_TRUE(eventually([&] {
        const auto doc = storedSnapshot();
        // The type of "temps" shows whose document this is: an array is the damaged one, an object
        // the one the load wrote.
        return doc && (*doc)["temps"].is_object();
    }));
}

// Two loads on the same state. The first fills the families; the second mixes failed, empty and
// changed answers to show which devices stay, which go and which are replaced.
TEST_F(DashboardLoad, FamiliesLoadTogetherAndAFailedKindKeepsItsDevices)
{
    backend->route(
        "GET", "/FlameDetector/getByUserId",
        FakeResponse::envelope(Json{{"flameDetectors", Json::array({{{"id", "f1"}, {"DeviceName", "Kitchen"}}})}}));
    backend->route("GET", "/GasDetector/getByUserId",
                   FakeResponse::envelope(Json{{"gasDetectors", Json::array({{{"id", "g1"}}})}}));
    backend->route("GET", "/SmokeDetector/getByUserId",
                   FakeResponse::envelope(Json{{"smokeDetectors", Json::array({{{"id", "s1"}, {"isAlive", true}}})}}));
    // t1 has all its values and t2 just an id. Both become sensors, but t2 adds no entry to the
    // names. lastSeen is in seconds: 1714557600 is 10:00 UTC on 1 May 2024, as checked below.
    backend->route(
        "GET", "/Temperature/getByUserId",
        FakeResponse::envelope(Json{
            {"temperatures",
             Json::array(
                 {{{"id", "t1"}, {"lastTemperatureC", 20.5}, {"temperatureName", "Bedroom"}, {"lastSeen", 1714557600}},
                  {{"id", "t2"}}})}}));
    backend->route("GET", "/Curtain/getByUserId",
                   FakeResponse::envelope(Json{{"curtains", Json::array({{{"id", "c1"}, {"lastPosition", 40}}})}}));
    backend->route("GET", "/AirQuality/getByUserId",
                   FakeResponse::envelope(Json{{"airQualitys", Json::array({{{"id", "a1"}}})}}));
    backend->route("GET", "/VoiceHub/getByUserId",
                   FakeResponse::envelope(Json{{"voiceHubs", Json::array({{{"id", "v1"}}})}}));
    // A numeric id and a null label: the id is read as the text "7", and the label falls back to
    // "IR Device".
    backend->route("GET", "/IR/devices", FakeResponse::envelope(Json::parse(R"({"items":[{"Id":7,"Label":null}]})")));
    backend->route("GET", "/cameras", FakeResponse::envelope(Json{{"cameras", Json::array()}}));

    DashboardScreenState st;
    runSync(st.loadNow());
    // Flame, gas and smoke detectors come from three requests but share one map keyed by id, so a
    // refresh of one kind has to leave the entries of the others alone.
    EXPECT_EQ(keysOf(st.detectors()), (QStringList{"f1", "g1", "s1"}));
    EXPECT_EQ(st.detectors().at("f1").name, "Kitchen");
    EXPECT_EQ(st.detectors().at("s1").kind, DetectorKind::smoke);
    EXPECT_EQ(keysOf(st.temps()), (QStringList{"t1", "t2"}));
    EXPECT_EQ(st.temps().at("t1").temperatureC, 20.5);
    EXPECT_EQ(st.temps().at("t1").lastUpdateUtc, QDateTime::fromString("2024-05-01T10:00:00Z", Qt::ISODate));
    EXPECT_EQ(keysOf(st.tempNames()), QStringList{"t1"});
    // The backend's lastPosition becomes "position" in the reading. The default of 0 differs from
    // 40, so a missing value would fail here.
    EXPECT_EQ(st.covers().at("c1").reading.value("position", 0), 40);
    EXPECT_EQ(st.sensors().at("a1").kind, SensorKind::airQuality);
    EXPECT_EQ(keysOf(st.voiceHubs()), QStringList{"v1"});
    ASSERT_EQ(st.irDevices().size(), 1);
    EXPECT_EQ(st.irDevices()[0].id, "7");
    EXPECT_EQ(st.irDevices()[0].label, "IR Device");
    // Every kind of the three per-kind families is asked once, with the user.
    EXPECT_EQ(backend->requestsTo("GET", "/LivestockCollar/getByUserId").size(), 1);
    EXPECT_EQ(backend->requestsTo("GET", "/Blind/getByUserId").at(0).query.queryItemValue("userId"), "u1");
    // An empty camera list connects no frame feed.
    EXPECT_EQ(CameraFrameService::instance().connectAttempts(), 0);

    // The smoke detectors' request fails: they stay; flame and gas refresh.
    backend->route("GET", "/SmokeDetector/getByUserId",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "boom"}}));
    backend->route("GET", "/FlameDetector/getByUserId",
                   FakeResponse::envelope(Json{{"flameDetectors", Json::array({{{"id", "f9"}}})}}));
    // An empty list is a valid answer and removes g1, while the failed request for smoke detectors
    // keeps s1. With f1 replaced by f9, the map ends as f9 and s1.
    backend->route("GET", "/GasDetector/getByUserId", FakeResponse::envelope(Json{{"gasDetectors", Json::array()}}));
    backend->route("GET", "/Temperature/getByUserId", FakeResponse::envelope(Json{{"temperatures", Json::array()}}));
    backend->route("GET", "/IR/devices", FakeResponse::json(500, Json{{"success", false}}));
    backend->route("GET", "/cameras",
                   FakeResponse::envelope(Json{{"cameras", Json::array({{{"id", "cam1"}, {"name", "Door"}}})}}));
    runSync(st.loadNow());
    EXPECT_EQ(keysOf(st.detectors()), (QStringList{"f9", "s1"}));
    EXPECT_TRUE(st.detectors().at("s1").isAlive);
    EXPECT_TRUE(st.temps().isEmpty());
    // The name of t1 has to go with its sensor; names are kept in a map of their own and would
    // otherwise outlive it.
    EXPECT_TRUE(st.tempNames().isEmpty());
    EXPECT_EQ(st.irDevices().size(), 1);  // its failed request keeps the list
    ASSERT_EQ(st.cameras().size(), 1);
    EXPECT_EQ(st.cameras()[0].name, "Door");
    // The first load had no cameras and made no attempt, so this one belongs to the camera that
    // has just appeared.
    EXPECT_EQ(CameraFrameService::instance().connectAttempts(), 1);
    // Failed families leave the page without a load error, since the plug list itself arrived.
    EXPECT_FALSE(st.hasLoadError());
}

TEST_F(DashboardLoad, TheNextStartPaintsEveryCountedFamilyFromTheSnapshotSoTheCountsDoNotChange)
{
    backend->route("GET", "/SmokeDetector/getByUserId",
                   FakeResponse::envelope(Json{{"smokeDetectors", Json::array({{{"id", "s1"}, {"isAlive", true}}})}}));
    backend->route(
        "GET", "/Temperature/getByUserId",
        FakeResponse::envelope(Json{{"temperatures", Json::array({{{"id", "t1"}, {"lastTemperatureC", 21}}})}}));
    backend->route("GET", "/Curtain/getByUserId",
                   FakeResponse::envelope(Json{{"curtains", Json::array({{{"id", "c1"}, {"lastPosition", 40}}})}}));
    backend->route("GET", "/AirQuality/getByUserId",
                   FakeResponse::envelope(Json{{"airQualitys", Json::array({{{"id", "a1"}, {"isAlive", true}}})}}));
    backend->route("GET", "/VoiceHub/getByUserId",
                   FakeResponse::envelope(Json{{"voiceHubs", Json::array({{{"id", "v1"}}})}}));
    backend->route("GET", "/IR/devices", FakeResponse::envelope(Json::parse(R"({"items":[{"Id":7}]})")));
    // The stream address and the token are there to be looked for in the stored document, where
    // neither may appear.
    backend->route("GET", "/cameras",
                   FakeResponse::envelope(Json{{"cameras",
                                                Json::array({{{"id", "cam1"},
                                                              {"name", "Door"},
                                                              {"isAlive", true},
                                                              {"streamUrl", "rtsp://admin:pw@10.0.0.9/live"},
                                                              {"streamToken", "st-1"}}})}}));
    QStringList firstCards;
    QString firstSummary;
    int firstCount = 0;
    {
        // The first state and its page end with this block, so the next start cannot take anything
        // from them. What is compared later is copied to the variables outside.
        DashboardScreenState first;
        runSync(first.loadNow());
        DashboardPageState page;
        page.setDashboard(&first);
        firstCount = first.deviceCount();
        firstSummary = page.summary();
        for (const QVariant& card : page.statCards())
            firstCards << card.toMap().value("value").toString();
        ASSERT_EQ(firstCount, 9);  // two plugs and one device of each of seven families
        // The load does not wait for its snapshot to be written. The rest of the test reads that
        // document, so it has to be complete before this block ends.
        ASSERT_TRUE(eventually([&] {
            const auto doc = storedSnapshot();
            return doc && doc->value("cameras", Json::array()).size() == 1;
        }));
    }
    // The whole document is searched as text, so a leaked value is found under whatever key it was
    // stored.
    const std::string stored = storedSnapshot()->dump();
    EXPECT_EQ(stored.find("st-1"), std::string::npos) << "no camera token in the cache";
    EXPECT_EQ(stored.find("admin:pw"), std::string::npos) << "no stream address in the cache";

    // The next start, with the plug list still on its way: the snapshot alone
    // shows what the finished load showed.
    AppDataCache::resetInstance();
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/extension/getByUserId",
                   plugs(Json::array({plug("p1", "Desk"), plug("p2", "Hall")})).heldBy(hold));
    DashboardScreenState next;
    DashboardPageState page;
    page.setDashboard(&next);
    bool done = false;
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await next.loadNow();
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    // Reads the cards anew at each call: once while the plug list is held, with just the snapshot
    // to draw on, and once after the load has ended.
    const auto cards = [&] {
        QStringList out;
        for (const QVariant& card : page.statCards())
            out << card.toMap().value("value").toString();
        return out;
    };
    EXPECT_EQ(next.deviceCount(), firstCount);
    EXPECT_EQ(page.summary(), firstSummary);
    EXPECT_EQ(cards(), firstCards);
    // The kind has to be stored with the device: all detectors share one map, and an id alone does
    // not tell smoke from gas.
    EXPECT_EQ(next.detectors().at("s1").kind, DetectorKind::smoke);
    EXPECT_EQ(next.covers().at("c1").reading.value("position", 0), 40);
    ASSERT_EQ(next.cameras().size(), 1);
    EXPECT_EQ(next.cameras()[0].name, "Door");
    hold->release();
    ASSERT_TRUE(eventually([&] { return done; }));
    EXPECT_EQ(page.summary(), firstSummary);
    EXPECT_EQ(cards(), firstCards);
}

TEST_F(DashboardLoad, CamerasAreReadAsEveryOtherScreenReadsThem)
{
    // The backend names a camera's id "cameraId"; a row without any id
    // cannot be a tile.
    backend->route(
        "GET", "/cameras",
        FakeResponse::envelope(
            Json{{"cameras",
                  Json::array({{{"cameraId", "c1"}, {"name", "Porch"}, {"cameraType", "Network"}, {"isAlive", true}},
                               {{"Id", "c2"}, {"Name", "Yard"}},
                               {{"name", "no id"}}})}}));
    DashboardScreenState st;
    runSync(st.loadNow());
    // Three rows give two cameras, as the one without an id is dropped. The others show that
    // "cameraId" and "Id" both serve as the id, that the type "Network" is read as "ip", and that
    // a row without isAlive counts as not alive.
    ASSERT_EQ(st.cameras().size(), 2);
    EXPECT_EQ(st.cameras()[0].id, "c1");
    EXPECT_EQ(st.cameras()[0].name, "Porch");
    EXPECT_EQ(st.cameras()[0].cameraType, "ip");
    EXPECT_TRUE(st.cameras()[0].isAlive);
    EXPECT_EQ(st.cameras()[1].id, "c2");
    EXPECT_EQ(st.cameras()[1].name, "Yard");
    EXPECT_FALSE(st.cameras()[1].isAlive);
}

TEST_F(DashboardLoad, WithoutASessionNothingIsAskedAndTheLoadStillEnds)
{
    runSync(api_deps::clearSession());
    AuthStorage::resetForTest();
    // Cleared after the session has ended, so the count of 0 below concerns the load alone.
    backend->clearRequests();
    DashboardScreenState st;
    runSync(st.loadNow());
    EXPECT_FALSE(st.loading());
    EXPECT_TRUE(st.extensions().isEmpty());
    EXPECT_EQ(plugRequests(), 0);
    EXPECT_FALSE(LocalCameraHostService::instance().initialized());
}

TEST_F(DashboardLoad, TheCameraHostIdentityIsMadeOnceAndKept)
{
    DashboardScreenState st;
    runSync(st.loadNow());
    LocalCameraHostService& host = LocalCameraHostService::instance();
    // The host may still be starting when loadNow() returns, so its values are read after it
    // reports itself initialized.
    ASSERT_TRUE(eventually([&] { return host.initialized(); }));
    const QString id = PreferencesStore::instance().getString("device_id").value_or("");
    // "linux_", the host name and a random version 4 UUID, whose third group begins with 4 and
    // whose fourth begins with 8, 9, a or b. The host name is escaped because a character such as
    // the dot in "pc.local" would otherwise match anything.
    const QRegularExpression shape("^linux_" + QRegularExpression::escape(QSysInfo::machineHostName()) +
                                   "_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(PreferencesStore::instance().getString("device_name"), "linux - " + QSysInfo::machineHostName());
    EXPECT_EQ(host.hostDeviceId(), id);
    EXPECT_EQ(host.userId(), "u1");
    // A second load must neither make a new identity nor initialize the host again; the call count
    // of 1 at the end covers both loads.
    runSync(st.loadNow());
    EXPECT_EQ(DashboardScreenState::getDeviceId(), id);
    // The camera host, the dashboard and the camera screens name this computer alike.
    EXPECT_EQ(HostDeviceIdentity::deviceId(), id);
    EXPECT_EQ(HostDeviceIdentity::deviceName(), host.hostDeviceName());
    EXPECT_EQ(DashboardScreenState::getDeviceName(), host.hostDeviceName());
    EXPECT_EQ(host.initializeCalls(), 1);
}

// --- what starts a load --------------------------------------------------------

TEST_F(DashboardLoad, OneRetryWhenNoPlugListArrivedWithinThreeSeconds)
{
    // The route keeps this hold, so the retry's request is held like the first and no list can
    // arrive until the release.
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/extension/getByUserId", plugs(Json::array({plug("p1", "Desk")})).heldBy(hold));
    {
        DashboardScreenState st;
        st.start();
        ASSERT_TRUE(eventually([&] { return plugRequests() == 1; }));
        clock.advance(2999);
        EXPECT_EQ(plugRequests(), 1);
        clock.advance(1);
        ASSERT_TRUE(eventually([&] { return plugRequests() == 2; }));
        // Ten more seconds without a list bring no third request: the retry happens once and does
        // not repeat every three seconds.
        clock.advance(10000);
        EXPECT_EQ(plugRequests(), 2);
        hold->release();
        ASSERT_TRUE(eventually([&] { return st.extensionsLoaded() && !st.loading(); }));
    }
    // A list in time prevents the retry.
    backend->clearRequests();
    backend->route("GET", "/extension/getByUserId", plugs(Json::array({plug("p1", "Desk")})));
    DashboardScreenState st;
    st.start();
    ASSERT_TRUE(eventually([&] { return st.extensionsLoaded() && !st.loading(); }));
    // Passes the moment at which the retry would have come. The count stays at 1 because the list
    // had arrived by then.
    clock.advance(3000);
    EXPECT_EQ(plugRequests(), 1);
}

// Adds a connectivity controller whose network and reachability the test decides, so that it can
// go offline and come back on demand.
class DashboardTriggers : public DashboardLoad {
protected:
    void SetUp() override
    {
        DashboardLoad::SetUp();
        auto owned = std::make_unique<FakeNetworkMonitor>();
        // The pointer is taken before the monitor moves into the controller, which owns it from
        // then on. It may be used as long as that controller exists.
        net = owned.get();
        ServiceRegistry::current().replace<ConnectivityController>(std::make_unique<ConnectivityController>(
            std::move(owned), [this]() -> QCoro::Task<bool> { co_return reachable; }));
        runSync(ConnectivityController::instance().start());
    }
    // The network goes and the backend with it, or both come back.
    void setMode(bool online)
    {
        // Set before the network changes, because the change can make the controller ask at once
        // whether the backend is reachable, and it would get the old answer.
        reachable = online;
        net->set({online ? NetworkType::Ethernet : NetworkType::None});
        const ConnMode want = online ? ConnMode::online : ConnMode::offline;
        // A fatal failure in a helper leaves just the helper; the calling test goes on, though it
        // is marked as failed.
        ASSERT_TRUE(eventually([&] { return ConnectivityController::instance().mode() == want; }));
    }
    // Starts a state and waits until its first load has ended.
    void startLoaded(DashboardScreenState& st)
    {
        st.start();
        ASSERT_TRUE(eventually([&] { return st.extensionsLoaded() && !st.loading(); }));
        // Drops the requests of the first load, so the tests that follow count from 0.
        backend->clearRequests();
    }

    FakeNetworkMonitor* net = nullptr;
    bool reachable = true;
};

// With 0 as the moment of the first loss, the connection returns at 500 ms, goes at 1000 and
// returns at 1500. Two seconds after the first return, at 2500, nothing loads; the wait counts
// from the last return, so the load comes at 3500.
TEST_F(DashboardTriggers, ReturnsToOnlineWithinTwoSecondsLoadOnce)
{
    DashboardScreenState st;
    startLoaded(st);
    setMode(false);
    EXPECT_EQ(st.lastConnMode(), ConnMode::offline);
    clock.advance(500);
    setMode(true);
    clock.advance(500);
    setMode(false);
    clock.advance(500);
    setMode(true);
    clock.advance(1999);
    EXPECT_EQ(plugRequests(), 0);
    clock.advance(1);
    ASSERT_TRUE(eventually([&] { return plugRequests() == 1; }));
    ASSERT_TRUE(eventually([&] { return !st.loading(); }));
    clock.advance(5000);
    EXPECT_EQ(plugRequests(), 1);

    // Going offline right after the return still loads 2 s after it.
    setMode(false);
    setMode(true);
    clock.advance(100);
    setMode(false);
    // 100 and 1900 ms make the two seconds since the return. The load is sent although the
    // connection has gone again meanwhile, so a loss does not cancel it.
    clock.advance(1900);
    ASSERT_TRUE(eventually([&] { return plugRequests() == 2; }));
}

TEST_F(DashboardTriggers, TheRealtimeLinkCardFollowsTheConnectionBannerOffline)
{
    DashboardScreenState st;
    startLoaded(st);
    DashboardPageState page;
    page.setDashboard(&st);
    const auto link = [&] {
        // The link's card is read as the last of the page's cards, and its value and pill are
        // joined to be compared in one go: "Offline|" means an empty pill.
        const QVariantMap card = page.statCards().last().toMap();
        return card.value("value").toString() + QLatin1Char('|') + card.value("pill").toString();
    };
    EXPECT_EQ(link(), "Online|On");
    EXPECT_EQ(page.banner(), "");
    // The banner says offline at once, before any link has noticed: so does the card.
    setMode(false);
    EXPECT_NE(page.banner(), "");
    EXPECT_EQ(link(), "Offline|");
    setMode(true);
    EXPECT_EQ(page.banner(), "");
    EXPECT_EQ(link(), "Online|On");
}

TEST_F(DashboardTriggers, BackFromTheBackgroundOrAnotherAccountLoads)
{
    DashboardScreenState st;
    startLoaded(st);
    st.onLifecycleChanged(AppLifecycleState::resumed);
    st.onLifecycleChanged(AppLifecycleState::inactive);
    st.onLifecycleChanged(AppLifecycleState::resumed);
    // Runs what is due now, so a load that had been queued would show in the count. Resuming from
    // inactive, or without having left, starts none; the app must have been hidden.
    clock.runDue();
    EXPECT_EQ(plugRequests(), 0);
    st.onLifecycleChanged(AppLifecycleState::hidden);
    st.onLifecycleChanged(AppLifecycleState::resumed);
    ASSERT_TRUE(eventually([&] { return plugRequests() == 1 && !st.loading(); }));

    // The same account announced again does nothing; another one loads.
    AccountStore::activeChanged().setValue(" u1 ");
    clock.runDue();
    EXPECT_EQ(plugRequests(), 1);
    AccountStore::activeChanged().setValue("u2");
    ASSERT_TRUE(eventually([&] { return plugRequests() == 2; }));
}

}  // namespace
