// The privacy overview in the real root window against the fake backend: the
// push row before and after the settings answer, the device-control host,
// the location switch stopping tracking whatever the server does, the
// sharing count (also after the sharing page), the analytics switch, and the
// rows that open other pages.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QUrl>
#include <QtTest/QTest>

#include <memory>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/features/privacy/data/analytics_consent_gate.h"
#include "app/features/privacy/presentation/what_leaves_my_home_screen_state.h"
#include "app/features/settings/presentation/settings_screen_state.h"
#include "app/platform/app_config.h"
#include "app/platform/geo_source.h"
#include "app/platform/preferences_store.h"
#include "app/services/location_consent_gate.h"
#include "app/services/user_location_service.h"
#include "tests/features/location/scripted_permissions.h"
#include "tests/support/nmea_feed.h"
#include "tests/support/qml_input.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using testing::FakeHold;
using testing::FakeResponse;
using testing::Json;
using testing::RecordedRequest;
using State = WhatLeavesMyHomeScreenState;

// The fixture runs the real window with scripted permissions and a location service fed from a
// recorded NMEA track, so tracking can start without a device. The routes in SetUp are defaults: a
// test replaces them before it opens the page, or changes sharing_ and people_, which the sharing
// route reads at each request.
class WhatLeavesInTheWindow : public testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The registry takes ownership a few lines below. The raw pointer is kept only to reach
        // the scripted object and must not be deleted here.
        permission = new testing::ScriptedLocationPermission;
        permission->now = LocationPermission::Status::always;
        ServiceRegistry& r = ServiceRegistry::current();
        r.replace<LocationPermission>(std::unique_ptr<LocationPermission>(permission));
        r.replace<NotificationPermission>(std::make_unique<testing::ScriptedNotificationPermission>());
        // The service is built after the permission is replaced, because it receives that very
        // object along with the registry's consent gate. Its source factory captures the fixture
        // and hands out the address of the feed member, so the service must not outlive the
        // fixture.
        r.replace<UserLocationService>(std::make_unique<UserLocationService>(
            r.get<LocationConsentGate>(), *permission, [this] { return GeoSource::fromNmeaDevice(&feed); }));
        backend->route("GET", "/Setting/get", FakeResponse::envelope(Json{{"AllowPushNotification", true}}));
        backend->route("PUT", "/Setting/*", FakeResponse::envelope(true));
        backend->route("GET", "/orgs", FakeResponse::envelope(Json::array()));
        backend->route("POST", "/UserLocation/track", FakeResponse::envelope(Json::object()));
        // Evaluated at each request, so a test can change the people between two fetches without
        // setting the route again.
        backend->route("GET", "/location-share/state", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"sharingEnabled", sharing_}, {"consumers", people_}});
        });
        backend->route("GET", "/connections/list", FakeResponse::envelope(Json{{"data", Json::array()}}));
    }
    void TearDown() override
    {
        // The service reads the feed, which goes with this fixture.
        closeWindow();
        ServiceRegistry::current().reset<UserLocationService>();
        WindowTest::TearDown();
    }

    // Builds one entry of the consumers list. Without a second argument the expiry is JSON null,
    // meaning no end; otherwise it is counted from the app's own Clock: 3600 ends in an hour, -60
    // ended a minute ago.
    static Json person(const char* id, std::optional<qint64> expiresInSecs = std::nullopt)
    {
        Json p{{"userId", id}, {"displayName", id}, {"precision", "exact"}};
        p["expiresAtUtc"] = expiresInSecs
            ? Json(Clock::instance().now().addSecs(*expiresInSecs).toString(Qt::ISODateWithMs).toStdString())
            : Json(nullptr);
        return p;
    }

    // The page pushed over the dashboard; with settle, past its settings load.
    QQuickItem* openPage(bool settle = true)
    {
        // Signing in happens once per test. Later calls, as in the tests that loop over cases,
        // push a new page over the same dashboard. A failed sign-in leaves opened_ false and
        // returns null, which callers have to check.
        if (!opened_ && !(opened_ = openSignedIn()))
            return nullptr;
        window().navigator()->pushScreen(QStringLiteral("WhatLeavesMyHomeScreen"));
        if (!window().waitFor([&] { return topIs("WhatLeavesMyHomeScreen"); }, 4000)) {
            ADD_FAILURE() << "the privacy page did not show";
            return nullptr;
        }
        QQuickItem* page = window().topScreen();
        // A test that holds back the settings answer passes settle = false; with the default, this
        // wait would run out and report a failure.
        if (settle && !window().waitFor([&] { return stateOf(page)->settingsLoaded(); }, 4000)) {
            ADD_FAILURE() << "the privacy page kept checking";
            return nullptr;
        }
        window().waitForPagesShown();
        return page;
    }
    static State* stateOf(QQuickItem* page) { return page->property("screenState").value<State*>(); }
    static QString subtitleOf(QQuickItem* page, const char* row)
    {
        QQuickItem* r = find(page, QString::fromLatin1(row));
        // A missing row gives an empty string, so the caller's comparison fails with a readable
        // message instead of a crash on a null item.
        return r ? r->property("subtitle").toString() : QString();
    }
    static QString pushPill(QQuickItem* page)
    {
        return find(find(page, QStringLiteral("pushPill")), QStringLiteral("pillText"))->property("text").toString();
    }
    void clickInList(QQuickItem* page, const char* name)
    {
        QQuickItem* item = find(page, QString::fromLatin1(name));
        // ASSERT leaves only this helper: the failure is recorded, but the calling test goes on to
        // its next line.
        ASSERT_NE(item, nullptr) << name;
        testing::scrollIntoView(item);
        // The condition is never true, so this simply runs the event loop for 60 ms. The list can
        // settle after scrolling, and the click then lands where the item really is.
        window().waitFor([] { return false; }, 60);
        click(item);
    }
    // Turns the consent gate on first, then syncs the service with true, and waits because
    // tracking may begin only after both calls have returned. The result is false if it hasn't
    // begun within four seconds.
    bool startTracking()
    {
        runSync(ServiceRegistry::current().get<LocationConsentGate>().setEnabled(true));
        runSync(UserLocationService::instance().syncFromServer(true));
        return window().waitFor([] { return UserLocationService::instance().isTracking(); }, 4000);
    }

    bool opened_ = false;
    testing::ScriptedLocationPermission* permission = nullptr;
    // The location service reads from this object through a plain pointer, which is why TearDown
    // resets the service while the feed still exists.
    testing::NmeaFeed feed{testing::sourcePath("/tests/data/location_track.nmea")};
    bool sharing_ = false;
    Json people_ = Json::array();
};

TEST_F(WhatLeavesInTheWindow, ThePushRowChecksFirstThenShowsWhatTheSettingsSay)
{
    struct Case {
        const char* name;
        FakeResponse answer;
        const char* subtitle;
        const char* pill;
        bool pillOn;
    };
    // A failed load is kept apart from off: the row gets its own text and the pill shows a dash,
    // because the real setting isn't known.
    const Case cases[] = {
        {"on", FakeResponse::envelope(Json{{"AllowPushNotification", true}}), State::kPushOn, "On", true},
        // On only for a JSON true.
        {"off", FakeResponse::envelope(Json{{"AllowPushNotification", "true"}}), State::kPushOff, "Off", false},
        {"load failed", FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}), State::kPushManaged,
         "\u2014", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto hold = std::make_shared<FakeHold>();
        // The hold keeps the answer back until release, which makes the short checking state last
        // long enough to be read. The route has to be in place before the page opens, as opening
        // it sends the request.
        backend->route("GET", "/Setting/get", c.answer.heldBy(hold));
        QQuickItem* page = openPage(false);
        ASSERT_NE(page, nullptr);
        // Once the backend is holding a request, the page is certainly between asking and knowing,
        // so the two checks below can't read a state from before the load.
        ASSERT_TRUE(window().waitFor([&] { return hold->waiting() >= 1; }, 4000));
        EXPECT_EQ(subtitleOf(page, "privacyPush"), QString::fromUtf8(State::kPushChecking));
        EXPECT_EQ(pushPill(page), QString::fromUtf8("\u2014"));
        hold->release();
        ASSERT_TRUE(window().waitFor([&] { return stateOf(page)->settingsLoaded(); }, 4000));
        EXPECT_EQ(subtitleOf(page, "privacyPush"), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(pushPill(page), QString::fromUtf8(c.pill));
        EXPECT_EQ(stateOf(page)->pushPillOn(), c.pillOn);
        if (std::string_view(c.name) == "load failed") {
            // Nothing else on the page depends on the settings.
            EXPECT_TRUE(find(page, "locationSwitch")->property("changeAction").isValid());
            EXPECT_TRUE(find(page, "analyticsSwitch")->property("changeAction").isValid());
        }
        // Each case needs a new page with its own settings load, so the old one has to be gone
        // before the next push; otherwise topIs would match it at once.
        window().navigator()->pop();
        ASSERT_TRUE(window().waitFor([&] { return !topIs("WhatLeavesMyHomeScreen"); }, 4000));
    }
}

TEST_F(WhatLeavesInTheWindow, TheDeviceControlRowNamesTheApiHostOnly)
{
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    const QString host = QUrl(apiBaseUrl()).host();
    // With an empty host the expected text would end in "Server: ." and a page that failed to name
    // the server could still match.
    ASSERT_FALSE(host.isEmpty());
    EXPECT_EQ(subtitleOf(page, "privacyDeviceControl"),
              "Needed to control your devices and sync between phones. Server: " + host + ".");
    saveWindowShots(window(), "what_leaves_my_home_");
    testing::scrollIntoView(find(page, "privacyClosing"));
    window().waitForPagesShown();
    saveWindowShots(window(), "what_leaves_my_home_end_");
}

TEST(WhatLeavesHost, IsTheHostOfTheBaseOrTheTextAsWritten)
{
    struct Case {
        const char* base;
        const char* shown;
    };
    // The port and path are dropped when a host can be parsed. "api.example.test/v1" has no
    // scheme, so QUrl sees only a path and no host, and the blank in "exa mple.test" makes the
    // address invalid; both are shown as written.
    const Case cases[] = {
        {"https://api.example.test/v1", "api.example.test"},
        {"https://api.example.test:8443", "api.example.test"},
        {"not a url", "not a url"},
        {"api.example.test/v1", "api.example.test/v1"},
        {"https://exa mple.test/", "https://exa mple.test/"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(State::hostOf(QString::fromUtf8(c.base)), QString::fromUtf8(c.shown)) << c.base;
}

TEST_F(WhatLeavesInTheWindow, TheLocationSwitchStopsTrackingAtOnceWhateverTheServerDoes)
{
    struct Case {
        const char* name;
        FakeResponse settings;
        FakeResponse save;
        bool saveSent;
        const char* notice;  // empty: none
    };
    // The third case has no loaded settings, and then no save is sent at all; tracking must still
    // stop. In the second the save fails, which brings a notice but doesn't turn tracking back on.
    const Case cases[] = {
        {"saved", FakeResponse::envelope(Json{{"TrackUserLocation", true}}), FakeResponse::envelope(true), true, ""},
        {"save refused", FakeResponse::envelope(Json{{"TrackUserLocation", true}}),
         FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}), true,
         "Failed to update location preference"},
        {"no settings", FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}),
         FakeResponse::envelope(true), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend->route("GET", "/Setting/get", c.settings);
        backend->route("PUT", "/Setting/*", c.save);
        QQuickItem* page = openPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(startTracking());
        // The switch has to show on before it is clicked, or the click could turn tracking on
        // instead of off.
        ASSERT_TRUE(window().waitFor([&] { return subtitleOf(page, "privacyLocation") == State::kLocationOn; }, 2000));
        // Opening the page and starting to track may leave requests and notices behind. Clearing
        // both here means that the single PUT and the notice checked below belong to this click.
        backend->clearRequests();
        notices.clear();

        clickInList(page, "locationSwitch");
        // Stopped before any answer could have come.
        ASSERT_TRUE(window().waitFor([] { return !UserLocationService::instance().isTracking(); }, 2000));
        EXPECT_EQ(subtitleOf(page, "privacyLocation"), QString::fromUtf8(State::kLocationOff));
        EXPECT_FALSE(find(page, "locationSwitch")->property("value").toBool());
        if (c.saveSent) {
            ASSERT_TRUE(window().waitFor(
                [&] { return backend->requestsTo("PUT", "/Setting/update-track-user-location-option").size() == 1; },
                4000));
            // The fallback is true, so a body that lacks the key fails the check just as a wrong
            // value would.
            EXPECT_EQ(backend->requestsTo("PUT", "/Setting/update-track-user-location-option")[0].json.value(
                          "trackUserLocation", true),
                      false);
        }
        // A fixed pause, because the absence of a request can't be waited for: an unwanted save
        // gets 200 ms to show up before the next check expects none.
        window().waitFor([] { return false; }, 200);
        if (!c.saveSent) {
            EXPECT_TRUE(backend->requestsTo("PUT", "/Setting/update-track-user-location-option").isEmpty());
        }
        if (*c.notice) {
            EXPECT_TRUE(window().waitFor([&] { return notices.contains(QString::fromUtf8(c.notice)); }, 4000))
                << notices.join('|').toStdString();
        }
        // The local choice holds whatever the server answered.
        EXPECT_FALSE(ServiceRegistry::current().get<LocationConsentGate>().isOn());
        EXPECT_FALSE(UserLocationService::instance().isTracking());
        // The loop goes on with a new page, and startTracking turns the consent on again, so the
        // off state left here doesn't carry over into the next case.
        window().navigator()->pop();
        ASSERT_TRUE(window().waitFor([&] { return !topIs("WhatLeavesMyHomeScreen"); }, 4000));
    }
}

TEST_F(WhatLeavesInTheWindow, SignedOutTheSwitchChangesOnlyTheLocalFlag)
{
    // No stored session: the page stands where no one is signed in.
    State st;
    // With no session the load still ends as loaded, so the row doesn't stay on checking. It shows
    // the same text as after a failed load, and the request check at the end shows that nothing
    // was asked.
    runSync(st.loadNow());
    EXPECT_TRUE(st.settingsLoaded());
    EXPECT_EQ(st.pushSubtitle(), QString::fromUtf8(State::kPushManaged));
    EXPECT_TRUE(st.pushPillUnknown());

    runSync(st.setLocationTrackingNow(true));
    EXPECT_TRUE(ServiceRegistry::current().get<LocationConsentGate>().isOn());
    EXPECT_EQ(st.locationSubtitle(), QString::fromUtf8(State::kLocationOn));
    runSync(st.setLocationTrackingNow(false));
    EXPECT_FALSE(ServiceRegistry::current().get<LocationConsentGate>().isOn());
    // Calling first() on an empty list would be invalid, but gtest evaluates the streamed text
    // only when the check fails, and then the list has at least one entry.
    EXPECT_TRUE(backend->requests().isEmpty()) << backend->requests().first().path.toStdString();
    EXPECT_TRUE(notices.isEmpty()) << notices.join('|').toStdString();
}

TEST_F(WhatLeavesInTheWindow, TheSharingRowCountsThePeopleWhoCanSeeTheUser)
{
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    // Past the page's own fetch of the sharing state, which would land last.
    ASSERT_TRUE(window().waitFor([&] { return !backend->requestsTo("GET", "/location-share/state").isEmpty(); }, 4000));
    // The wait above ends when the request is recorded, not when its answer is applied. These 150
    // ms let the answer arrive, so it can't overwrite the state published in the first case.
    window().waitFor([] { return false; }, 150);
    struct Case {
        const char* name;
        bool enabled;
        Json people;
        const char* shown;
    };
    // Only grants that are still running count: no expiry and an expiry in an hour both do, which
    // gives 3, while one that ended a minute ago gives the off text. With sharing disabled the
    // list doesn't matter, even with one valid person in it.
    const Case cases[] = {
        {"one", true, Json::array({person("u-mia")}), "1 person can see your location."},
        {"three, one ending later", true, Json::array({person("u-a"), person("u-b", 3600), person("u-c")}),
         "3 people can see your location."},
        {"nobody active", true, Json::array({person("u-old", -60)}), State::kSharingOff},
        {"off", false, Json::array({person("u-mia")}), State::kSharingOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Published by another page while this one is open.
        UserLocationService::instance().setSharingState(
            LocationShareApi::readState(Json{{"sharingEnabled", c.enabled}, {"consumers", c.people}}));
        // Read without any wait: the row has to follow setSharingState within the same call.
        EXPECT_EQ(subtitleOf(page, "privacySharing"), QString::fromUtf8(c.shown));
    }
}

TEST_F(WhatLeavesInTheWindow, ComingBackFromTheSharingPageCountsTheNewGrant)
{
    // Both values are set before the page opens, so its first fetch already brings one person.
    sharing_ = true;
    people_ = Json::array({person("u-mia")});
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(window().waitFor(
        [&] { return subtitleOf(page, "privacySharing") == "1 person can see your location."; }, 4000));

    clickInList(page, "privacySharing");
    // The one-time explanation first.
    ASSERT_TRUE(window().waitFor([&] { return findInScene("consentUnderstood") != nullptr; }, 3000));
    // The button is tapped only after it has been laid out; finding it in the scene doesn't mean
    // it has its final position yet.
    tapInSceneOnceLaidOut(QStringLiteral("consentUnderstood"));
    ASSERT_TRUE(window().waitFor([&] { return topIs("LocationSharingSettingsScreen"); }, 4000));
    // A grant made there.
    people_.push_back(person("u-noor"));
    // The privacy page stayed on the stack below, so page still points to the same item after the
    // pop. Its row has to go from 1 to 2 by itself, without the page being opened again.
    window().navigator()->pop();
    ASSERT_TRUE(window().waitFor([&] { return topIs("WhatLeavesMyHomeScreen"); }, 4000));
    EXPECT_TRUE(window().waitFor(
        [&] { return subtitleOf(page, "privacySharing") == "2 people can see your location."; }, 4000));
}

TEST_F(WhatLeavesInTheWindow, TurningAnalyticsOnRedrawsTheRowAndStoresTheConsent)
{
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    // The starting point matters: consent is off until the user chooses, so the click below is
    // what turns it on.
    EXPECT_EQ(subtitleOf(page, "privacyAnalytics"), QString::fromUtf8(State::kAnalyticsOff));
    clickInList(page, "analyticsSwitch");
    ASSERT_TRUE(window().waitFor(
        [&] { return subtitleOf(page, "privacyAnalytics") == QString::fromUtf8(State::kAnalyticsOn); }, 2000));
    EXPECT_TRUE(find(page, "analyticsSwitch")->property("value").toBool());
    // getBool returns an optional, so this tells a stored true from a preference that was never
    // written. A redrawn row alone wouldn't prove that the choice was saved.
    EXPECT_EQ(PreferencesStore::instance().getBool(QString::fromLatin1(AnalyticsConsentGate::kPreferenceKey)),
              std::optional<bool>(true));
    // This build sends no analytics, so the row must not claim it does.
    EXPECT_FALSE(subtitleOf(page, "privacyAnalytics").contains("sent"));
}

TEST_F(WhatLeavesInTheWindow, ThePushRowOpensTheHubOnPushAndTheAiRowTheProviderPage)
{
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    clickInList(page, "privacyPush");
    ASSERT_TRUE(window().waitFor([&] { return topIs("SettingsScreen"); }, 4000));
    // The page type alone isn't enough here: the hub also has to receive which section to focus,
    // and its state holds that name.
    auto* hub = window().topScreen()->property("screenState").value<SettingsScreenState*>();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->focusName(), "push");
    window().navigator()->pop();
    // The second click needs the privacy page on top again; without this wait it could go to the
    // hub while that is still closing.
    ASSERT_TRUE(window().waitFor([&] { return topIs("WhatLeavesMyHomeScreen"); }, 4000));

    clickInList(page, "privacyAi");
    // If another page opens instead, the message gives its name, which a plain timeout would not.
    ASSERT_TRUE(window().waitFor([&] { return topIs("AiProviderScreen"); }, 4000))
        << window().topScreen()->objectName().toStdString();
}

}  // namespace
}  // namespace casoru
