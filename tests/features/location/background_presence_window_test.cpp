// Background presence in the real root window: the settings hub's section
// with its pre-prompts (tapped away, then accepted), the notice where no
// settings page exists, a fresh read on each return to the foreground, and
// the dashboard's location pin following tracking.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include "app/core/service_registry.h"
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

using namespace casoru;
using namespace casoru::testing;

namespace {

// Drives the real root window over a fake backend and scripted permissions, and judges the outcome
// by what the QML scene shows. The settings tests swap both permissions in the service registry,
// open the hub and read its rows; they steer the permissions through `now` and count the system
// requests in `requests`. The dashboard test runs the tracking service on a recorded NMEA track
// instead. Both fixtures put their doubles and routes in place before a window is opened. The
// scene changes some time after a click or a status change, so the steps wait for a condition
// before they assert.
class PresenceInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The registry takes ownership below. These raw pointers are only handles for the tests,
        // good for as long as the registry keeps the two objects.
        location = new ScriptedLocationPermission;
        push = new ScriptedNotificationPermission;
        ServiceRegistry::current().replace<LocationPermission>(std::unique_ptr<LocationPermission>(location));
        ServiceRegistry::current().replace<NotificationPermission>(std::unique_ptr<NotificationPermission>(push));
        // The settings hub lists its sections once the user's settings came.
        backend->route("GET", "/Setting/get", FakeResponse::envelope(Json::object()));
    }
    // Opens the hub by its route as a signed-in user and brings the section into view, so that
    // clicks on its rows land inside the window. Returns null when the sign-in or the hub itself
    // fails, so callers assert on the result before they use it.
    QQuickItem* openSection()
    {
        if (!openSignedIn(QStringLiteral("/dashboard/settings")))
            return nullptr;
        if (!window().waitFor([&] { return topIs("SettingsScreen"); }, 4000)) {
            ADD_FAILURE() << "the settings hub did not show";
            return nullptr;
        }
        window().waitForPagesShown();
        QQuickItem* section = nullptr;
        // The lookup is repeated on each poll because the section is not in the scene until the
        // list is built. Being found is not enough: it must be visible too.
        if (!window().waitFor(
                [&] {
                    section = findInScene("settingsBackgroundPresence");
                    return section && section->isVisible();
                },
                4000))
            ADD_FAILURE() << "the hub's list did not show";
        // The section stands below the fold of the hub's list.
        scrollIntoView(section);
        return section;
    }
    // A row that is not there reads as an empty text, so a wait for a certain subtitle simply goes
    // on polling.
    QString subtitleOf(QQuickItem* section, const char* row) const
    {
        QQuickItem* r = find(section, QString::fromLatin1(row));
        return r ? r->property("subtitle").toString() : QString();
    }
    // Both rows hold an item named "button", so the search starts from the row's own trailing
    // item. A search by that name from the section could give the other row's button.
    QQuickItem* buttonOf(QQuickItem* section, const char* trailing) const
    {
        return find(find(section, QString::fromLatin1(trailing)), QStringLiteral("button"));
    }
    ScriptedLocationPermission* location = nullptr;
    ScriptedNotificationPermission* push = nullptr;
};

// Two prompts are told apart here: the application's own sheet, and the permission request behind
// it. `requests` must stay at 0 through the dismissal and the silenced tap, and reach exactly 1
// after the yes.
TEST_F(PresenceInTheWindow, ThePrePromptSilencesItselfWhenTappedAwayAndItsYesGrants)
{
    QQuickItem* section = openSection();
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return subtitleOf(section, "presenceLocation") == "Not granted"; }, 3000));
    EXPECT_EQ(subtitleOf(section, "presencePush"), "Allowed");
    EXPECT_EQ(buttonOf(section, "presenceLocationTrailing")->property("text").toString(), "Allow location");
    saveWindowShots(window(), "background_presence_");

    click(buttonOf(section, "presenceLocationTrailing"));
    ASSERT_TRUE(window().waitFor([&] { return findInScene("prepromptYes") != nullptr; }, 3000));
    EXPECT_EQ(findInScene("prepromptTitle")->property("text").toString(), "Allow location access?");
    window().waitForPagesShown();
    saveWindowShots(window(), "location_preprompt_");
    // A tap outside the sheet counts as "Not now".
    QTest::mouseClick(window().window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 80));
    ASSERT_TRUE(window().waitFor([&] { return findInScene("prepromptYes") == nullptr; }, 3000));
    // The dismissal is stored as a time. Only its presence is checked, since the value depends on
    // when the test runs.
    EXPECT_TRUE(PreferencesStore::instance().getInt("location_preprompt_not_now_ts").has_value());
    EXPECT_EQ(location->requests, 0);

    // Silenced now: the button shows nothing and asks nothing.
    click(buttonOf(section, "presenceLocationTrailing"));
    // The condition never holds, so this is a plain pause of 300 ms. Without it the sheet would be
    // looked for before it had time to appear, and the check below would pass for nothing.
    window().waitFor([] { return false; }, 300);
    EXPECT_EQ(findInScene("prepromptYes"), nullptr);
    EXPECT_EQ(location->requests, 0);

    // With the stored time gone the same button asks again, which shows that this preference is
    // what kept it silent.
    PreferencesStore::instance().remove("location_preprompt_not_now_ts");
    click(buttonOf(section, "presenceLocationTrailing"));
    ASSERT_TRUE(window().waitFor([&] { return findInScene("prepromptYes") != nullptr; }, 3000));
    // Being in the scene does not mean the sheet has reached its final place, and a tap aimed too
    // early could miss the button.
    tapInSceneOnceLaidOut(QStringLiteral("prepromptYes"));
    ASSERT_TRUE(window().waitFor([&] { return subtitleOf(section, "presenceLocation") == "Always on"; }, 3000));
    EXPECT_EQ(location->requests, 1);
    EXPECT_EQ(find(find(section, "presenceLocationTrailing"), "pill")->property("visible").toBool(), true);
}

TEST_F(PresenceInTheWindow, OpenSettingsSaysWhereToGoAndTheForegroundRereadsTheStatuses)
{
    // Set before the hub opens, so that the first read of the status already finds it.
    location->now = LocationPermission::Status::whileInUse;
    QQuickItem* section = openSection();
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return subtitleOf(section, "presenceLocation") == "While in use only"; }, 3000));
    QQuickItem* banner = find(section, "degradedLocationBanner");
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    saveWindowShots(window(), "background_presence_degraded_");
    click(find(banner, "degradedFix"));
    ASSERT_TRUE(window().waitFor([&] { return !notices.isEmpty(); }, 3000));
    EXPECT_EQ(notices.last(), QString::fromUtf8("Open Settings → CaSORU to update permissions"));

    // Changed in the system settings meanwhile: seen on return, without a tap.
    location->now = LocationPermission::Status::deniedForever;
    push->now = NotificationPermission::Status::denied;
    // A trip to the background and back. The short pause lets the minimised state take effect
    // before the window is restored, and the activation is asked for because a window that is
    // shown again need not have the focus.
    window().window()->showMinimized();
    window().waitFor([] { return false; }, 100);
    window().window()->showNormal();
    window().window()->requestActivate();
    ASSERT_TRUE(
        window().waitFor([&] { return subtitleOf(section, "presenceLocation") == "Permanently denied"; }, 3000));
    EXPECT_EQ(subtitleOf(section, "presencePush"), "Not granted");
    // The banner belongs to the half-granted state. With the location denied altogether it hides,
    // though the item found earlier stays in place.
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(buttonOf(section, "presencePushTrailing")->property("text").toString(), "Allow notifications");
}

// Tracking needs three things here: the permission, the local consent and the server's
// `trackUserLocation`. All are on before the sign-in, so tracking starts without a tap.
class IndicatorInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        auto* permission = new ScriptedLocationPermission;
        permission->now = LocationPermission::Status::always;
        ServiceRegistry& r = ServiceRegistry::current();
        r.replace<LocationPermission>(std::unique_ptr<LocationPermission>(permission));
        // The service borrows the gate and the permission by reference, so the registry must hold
        // both for as long as the service lives. The callback captures the fixture, because the
        // source it makes reads `feed`.
        r.replace<UserLocationService>(std::make_unique<UserLocationService>(
            r.get<LocationConsentGate>(), *permission, [this] { return GeoSource::fromNmeaDevice(&feed); }));
        runSync(r.get<LocationConsentGate>().setEnabled(true));
        backend->route("GET", "/Setting/get", FakeResponse::envelope(Json{{"trackUserLocation", true}}));
        backend->route("POST", "/UserLocation/track", FakeResponse::envelope(Json::object()));
        backend->route("GET", "/location-share/state",
                       FakeResponse::envelope(Json{{"sharingEnabled", true}, {"consumers", Json::array()}}));
    }
    void TearDown() override
    {
        // The service reads the feed, which goes with this fixture.
        closeWindow();
        // The window is closed before this, as its pin follows the service. `feed` is destroyed
        // only after TearDown, so the service never outlives it.
        ServiceRegistry::current().reset<UserLocationService>();
        WindowTest::TearDown();
    }
    NmeaFeed feed{sourcePath("/tests/data/location_track.nmea")};
};

TEST_F(IndicatorInTheWindow, ThePinFollowsTrackingAndOpensTheSharingPage)
{
    ASSERT_TRUE(openSignedIn());
    QQuickItem* dashboard = window().topScreen();
    // Waited for apart from the pin, so a failure tells whether tracking did not start or the pin
    // did not follow it.
    ASSERT_TRUE(window().waitFor([&] { return UserLocationService::instance().isTracking(); }, 5000));
    QQuickItem* pin = nullptr;
    ASSERT_TRUE(window().waitFor(
        [&] {
            pin = findInScene("locationIndicator");
            return pin && pin->isVisible();
        },
        5000));
    EXPECT_EQ(pin->property("tooltip").toString(),
              QString::fromUtf8("Location tracking active — tap to manage sharing"));
    feed.pushNext();
    window().waitForPagesShown();
    saveWindowShots(window(), "location_indicator_");

    // Consent taken back stops tracking: the pin goes, the page stays.
    runSync(ServiceRegistry::current().get<LocationConsentGate>().setEnabled(false));
    ASSERT_TRUE(window().waitFor([&] { return !pin->isVisible(); }, 3000));
    // No width, so no gap is left where the pin stood.
    EXPECT_EQ(pin->width(), 0);
    EXPECT_EQ(findInScene("locationIndicator"), pin);
    EXPECT_EQ(window().topScreen(), dashboard);

    // The server's wish is taken down before consent returns and put up again after it, so
    // tracking restarts with both in place.
    runSync(UserLocationService::instance().syncFromServer(false));
    runSync(ServiceRegistry::current().get<LocationConsentGate>().setEnabled(true));
    runSync(UserLocationService::instance().syncFromServer(true));
    ASSERT_TRUE(window().waitFor([&] { return pin->isVisible(); }, 3000));
    click(pin);
    ASSERT_TRUE(window().waitFor([&] { return topIs("LocationSharingSettingsScreen"); }, 4000));
    EXPECT_EQ(findInScene("consentUnderstood"), nullptr);
}

}  // namespace
