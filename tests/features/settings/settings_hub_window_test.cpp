// The settings hub in the real root window against the fake backend: what an
// opening asks and applies, saving a switch (and a refused save), the rows
// that come and go, the focused open on the virtual clock, the switches whose
// outcome decides where they stand, and every row opening its own page.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtTest/QTest>

#include <memory>

#include "app/core/service_registry.h"
#include "app/features/settings/presentation/settings_screen_state.h"
#include "app/platform/location_permission.h"
#include "app/platform/notification_permission.h"
#include "app/services/user_location_service.h"
#include "app/shared/services/secure_credentials.h"
#include "app/shared/services/user_service.h"
#include "tests/features/location/scripted_permissions.h"
#include "tests/support/qml_input.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using testing::FakeHold;
using testing::FakeResponse;
using testing::Json;

// Fixture for the hub. It scripts the settings, the organisations and both permissions, and opens
// the dashboard window once with the hub pushed on top. Tests change an answer by routing it again
// or by setting the location status, then tap switches and compare three things: where the switch
// stands, what was sent and which notice came up.
class SettingsHubInTheWindow : public testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The registry takes ownership of this object two lines below. The raw pointer is kept
        // only so that a test can change the status midway, and it must not be deleted here.
        location = new testing::ScriptedLocationPermission;
        location->now = LocationPermission::Status::always;
        ServiceRegistry::current().replace<LocationPermission>(std::unique_ptr<LocationPermission>(location));
        ServiceRegistry::current().replace<NotificationPermission>(
            std::make_unique<testing::ScriptedNotificationPermission>());
        // The routes come after WindowTest::SetUp() because they need the backend. An empty
        // settings object leaves the saved switches off, so the first tap on one of them sends
        // true.
        settingsAre(Json::object());
        backend->route("GET", "/orgs", FakeResponse::envelope(Json::array()));
        // The pattern covers the save address of every switch. Tests route the same pattern again
        // with a 500 to make later saves fail.
        backend->route("PUT", "/Setting/*", FakeResponse::envelope(true));
    }
    void settingsAre(Json settings)
    {
        backend->route("GET", "/Setting/get", FakeResponse::envelope(std::move(settings)));
    }
    static Json failure() { return Json{{"success", false}, {"message", "Server exploded"}}; }

    // The signed-in window on the dashboard, opened once per test.
    bool ensureOpen(QSize size = {})
    {
        // Once the window is open, the size of a later call is ignored. A test that needs a
        // certain size calls this first, and openHub() then reuses that window.
        if (!opened_)
            opened_ = openSignedIn(QStringLiteral("/dashboard"), size);
        return opened_;
    }
    // The hub pushed over the dashboard (with screen arguments when given),
    // once it is past its load.
    QQuickItem* openHub(const QVariantMap& args = {})
    {
        if (!ensureOpen())
            return nullptr;
        window().navigator()->pushScreen(QStringLiteral("SettingsScreen"), args);
        if (!window().waitFor([&] { return topIs("SettingsScreen"); }, 4000)) {
            ADD_FAILURE() << "the settings hub did not show";
            return nullptr;
        }
        QQuickItem* page = window().topScreen();
        // Past the load and its cross-fade.
        if (!window().waitFor(
                [&] {
                    // Leaving Loading means either Loaded or Failed, so openHub() also returns a
                    // page whose load failed. The spinner is checked as well because it is still
                    // fading when the phase changes.
                    return stateOf(page)->phase() != SettingsScreenState::Loading && !shows(page, "settingsSpinner");
                },
                4000)) {
            ADD_FAILURE() << "the settings hub kept loading";
            return nullptr;
        }
        window().waitForPagesShown();
        return page;
    }
    static SettingsScreenState* stateOf(QQuickItem* page)
    {
        // The cast gives null when the page's state is of another type.
        return qobject_cast<SettingsScreenState*>(page->property("screenState").value<QObject*>());
    }
    static bool shows(QQuickItem* page, const char* name)
    {
        QQuickItem* i = find(page, QString::fromLatin1(name));
        // A row can be folded away by its height while it still counts as visible, so the height
        // is part of the test.
        return i && i->isVisible() && i->height() > 0;
    }
    static bool switchOn(QQuickItem* page, const char* name)
    {
        // This is the position the switch displays, which is what the user sees, and not the value
        // held by the page's state.
        return find(page, QString::fromLatin1(name))->property("value").toBool();
    }
    // Scrolls the list to the item, then clicks it.
    void clickInList(QQuickItem* page, const char* name)
    {
        QQuickItem* item = find(page, QString::fromLatin1(name));
        // A failed ASSERT leaves only this helper; the calling test carries on, with the failure
        // recorded.
        ASSERT_NE(item, nullptr) << name;
        testing::scrollIntoView(item);
        // The condition is never true, so this simply runs events for 60 ms and lets the scroll
        // settle before the click point is taken.
        window().waitFor([] { return false; }, 60);
        click(item);
    }
    bool backToHub()
    {
        window().navigator()->pop();
        // The same hub page is on top again after the pop, so pointers to it remain usable.
        return window().waitFor([&] { return topIs("SettingsScreen"); }, 4000);
    }

    testing::ScriptedLocationPermission* location = nullptr;

private:
    bool opened_ = false;
};

TEST_F(SettingsHubInTheWindow, OpeningLoadsTheUsersSettingsAndTheTrackingServiceFollowsThem)
{
    // The values differ in kind to show how each is read. Push accepts only a JSON true, so the
    // text "true" leaves it off, while 1 and " Yes " with its blanks turn the other two on.
    settingsAre(Json{{"UseVekAiAgentHistory", true},
                     {"AllowPushNotification", "true"},  // on only for a JSON true
                     {"ShowVoiceButton", 1},
                     {"AllowChatNotification", " Yes "},
                     {"TrackUserLocation", true}});
    // Opened on its own: the dashboard below would load the settings too.
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/settings")));
    QQuickItem* page = window().topScreen();
    ASSERT_TRUE(window().waitFor([&] { return stateOf(page)->phase() == SettingsScreenState::Loaded; }, 4000));
    const auto gets = backend->requestsTo("GET", "/Setting/get");
    // Exactly one request, so opening the page must not load the settings twice.
    ASSERT_EQ(gets.size(), 1);
    EXPECT_EQ(gets[0].query.queryItemValue("userId"), "u1");
    // No switch was touched: loading TrackUserLocation=true is enough to start the service's
    // server side.
    EXPECT_TRUE(UserLocationService::instance().serverEnabled());

    EXPECT_TRUE(switchOn(page, "aiHistorySwitch"));
    EXPECT_FALSE(switchOn(page, "pushSwitch"));
    EXPECT_TRUE(switchOn(page, "voiceButtonSwitch"));
    EXPECT_TRUE(switchOn(page, "chatNotificationSwitch"));
    EXPECT_TRUE(switchOn(page, "trackLocationSwitch"));
    EXPECT_TRUE(window().waitFor([&] { return !shows(page, "settingsSpinner"); }, 2000)) << "the spinner fades out";
    EXPECT_FALSE(shows(page, "settingsError"));
    // The fixture's organisation list is empty, so there are no phone lines to offer.
    EXPECT_FALSE(shows(page, "settingsPhoneLines"));
    saveWindowShots(window(), "settings_hub_");
    QQuickItem* list = find(page, QStringLiteral("settingsList"));
    // Content height minus view height is the furthest the list can scroll, so the second picture
    // shows its end.
    list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
    saveWindowShots(window(), "settings_hub_bottom_");
}

TEST_F(SettingsHubInTheWindow, ASwitchSavesAtOnceAndARefusedSaveLeavesItWhereTheUserPutIt)
{
    QQuickItem* page = openHub();
    ASSERT_NE(page, nullptr);
    clickInList(page, "aiHistorySwitch");
    ASSERT_TRUE(window().waitFor(
        [&] { return backend->requestsTo("PUT", "/Setting/update-ai-agent-History-option").size() == 1; }, 4000));
    const auto put = backend->requestsTo("PUT", "/Setting/update-ai-agent-History-option")[0];
    // The user goes into the query and the switch into the body, with its key as the only member.
    EXPECT_EQ(put.query.queryItemValue("userId"), "u1");
    EXPECT_EQ(put.json, (Json{{"UseVekAiAgentHistory", true}}));
    // A late notice would slip past an immediate check, so the test gives it 150 ms before it
    // claims that there is none.
    window().waitFor([] { return false; }, 150);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(switchOn(page, "aiHistorySwitch"));

    // Each of the other plain switches goes to its own address.
    struct Case {
        const char* toggle;
        const char* path;
        const char* key;
    };
    for (const Case& c :
         {Case{"voiceButtonSwitch", "/Setting/update-voice-button-option", "ShowVoiceButton"},
          Case{"chatNotificationSwitch", "/Setting/update-chat-notification-option", "AllowChatNotification"},
          Case{"pushSwitch", "/Setting/update-push-notification-option", "AllowPushNotification"}}) {
        SCOPED_TRACE(c.toggle);
        clickInList(page, c.toggle);
        // Each address must have been called exactly once, so a switch that saves to a neighbour's
        // address fails in one round or another. All of them start off, hence true in every body.
        ASSERT_TRUE(window().waitFor([&] { return backend->requestsTo("PUT", c.path).size() == 1; }, 4000));
        EXPECT_EQ(backend->requestsTo("PUT", c.path)[0].json, (Json{{c.key, true}}));
        EXPECT_TRUE(switchOn(page, c.toggle));
    }

    // Push off also tells the backend this device takes no more pushes;
    // the session itself stays (no refresh token goes with it).
    clickInList(page, "pushSwitch");
    ASSERT_TRUE(window().waitFor([&] { return backend->requestsTo("POST", "/token/logout").size() == 1; }, 4000));
    const Json logout = backend->requestsTo("POST", "/token/logout")[0].json;
    EXPECT_EQ(logout.value("userId", ""), "u1");
    EXPECT_FALSE(logout.contains("refreshToken"));
    // Index 1 is the second save to this address: the loop above turned push on, and this tap
    // turned it off.
    EXPECT_EQ(backend->requestsTo("PUT", "/Setting/update-push-notification-option")[1].json,
              (Json{{"AllowPushNotification", false}}));

    // From here on saves fail. The history switch was turned on at the start of the test, so the
    // next tap turns it off.
    backend->route("PUT", "/Setting/*", FakeResponse::json(500, failure()));
    clickInList(page, "aiHistorySwitch");
    // Read right after the tap, so the switch must move without waiting for the server.
    EXPECT_FALSE(switchOn(page, "aiHistorySwitch")) << "the switch moves at once";
    ASSERT_TRUE(window().waitFor([&] { return !notices.isEmpty(); }, 4000));
    EXPECT_EQ(notices.last(), "Failed to update setting");
    // The refused save shows a notice but leaves the switch off. The tracking switch, tested
    // further down, behaves the other way.
    EXPECT_FALSE(switchOn(page, "aiHistorySwitch")) << "no rollback";
    EXPECT_EQ(backend->requestsTo("PUT", "/Setting/update-ai-agent-History-option")[1].json,
              (Json{{"UseVekAiAgentHistory", false}}));
}

TEST_F(SettingsHubInTheWindow, PhoneLinesAppearsWhileTheHubIsOpenWhenTheUserTurnsOutToHaveACompany)
{
    // The hold keeps the organisations answer back until release(), which freezes the moment when
    // the hub is open and the company is not yet known.
    auto hold = std::make_shared<FakeHold>();
    backend->route(
        "GET", "/orgs",
        FakeResponse::envelope(Json{{"value", Json::array({Json{{"id", "org-1"}, {"name", "Acme"}}})}}).heldBy(hold));
    QQuickItem* page = openHub();
    ASSERT_NE(page, nullptr);
    // The request must already be waiting, or the missing row would only show that nobody had
    // asked yet.
    ASSERT_TRUE(window().waitFor([&] { return hold->waiting() >= 1; }, 4000));
    EXPECT_FALSE(shows(page, "settingsPhoneLines"));
    // The other rows are there already, so the hub does not wait for the organisations before it
    // shows itself.
    EXPECT_TRUE(shows(page, "settingsAiProvider"));
    hold->release();
    ASSERT_TRUE(window().waitFor([&] { return shows(page, "settingsPhoneLines"); }, 4000));
    clickInList(page, "settingsPhoneLines");
    EXPECT_TRUE(window().waitFor([&] { return topIs("PhoneLinesScreen"); }, 4000));
}

TEST_F(SettingsHubInTheWindow, AFailedOrUnreadableLoadShowsOnlyItsErrorText)
{
    struct Case {
        FakeResponse answer;
        QString error;
    };
    // The first case is a refusal, whose own message is shown. The other two succeed but carry a
    // list or a plain text where an object of settings is expected, and both give the same fixed
    // text.
    const Case cases[] = {
        {FakeResponse::json(500, failure()), QStringLiteral("Server exploded")},
        {FakeResponse::envelope(Json::array({Json{{"TrackUserLocation", true}}})),
         QString::fromUtf8(SettingsService::kUnreadableAnswer)},
        {FakeResponse::envelope("on"), QString::fromUtf8(SettingsService::kUnreadableAnswer)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        // The new answer is in place before the hub opens again, and each round builds a fresh
        // page over the same dashboard.
        backend->route("GET", "/Setting/get", c.answer);
        QQuickItem* page = openHub();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(stateOf(page)->phase(), SettingsScreenState::Failed);
        // The list may still be fading when the phase is Failed, so its absence is awaited before
        // the single items are checked.
        ASSERT_TRUE(window().waitFor([&] { return !shows(page, "settingsList"); }, 2000));
        EXPECT_TRUE(shows(page, "settingsError"));
        EXPECT_EQ(textOf(page, "settingsError"), c.error);
        EXPECT_FALSE(shows(page, "settingsSpinner"));
        EXPECT_FALSE(shows(page, "settingsTwoFactor"));
        EXPECT_FALSE(shows(page, "aiHistorySwitch"));
        // Comparing addresses picks out the first round, so the error page is pictured once.
        if (&c == &cases[0])
            saveWindowShots(window(), "settings_hub_failed_");
        window().navigator()->pop();
        // Depth 1 means that only the dashboard is left, so the next hub does not end up on top of
        // the old one.
        ASSERT_TRUE(window().waitFor([&] { return window().navigator()->depth() == 1; }, 4000));
    }
    // The second answer did contain TrackUserLocation=true, but inside a list. An answer that
    // cannot be read must not start the tracking.
    EXPECT_FALSE(UserLocationService::instance().serverEnabled());
}

TEST_F(SettingsHubInTheWindow, AFocusedOpenSlidesThePushRowToAThirdOfTheViewAndFlashesIt)
{
    ASSERT_TRUE(ensureOpen(QSize(1100, 720)));
    // The clock is taken over before the push, so the slide and the flash of the new page run on
    // it and move only with advance().
    testing::VirtualClock clock;
    window().navigator()->pushScreen(QStringLiteral("SettingsScreen"), {{QStringLiteral("focus"), "push"}});
    ASSERT_TRUE(window().waitFor([&] { return topIs("SettingsScreen"); }, 4000));
    QQuickItem* page = window().topScreen();
    SettingsScreenState* st = stateOf(page);
    ASSERT_TRUE(window().waitFor([&] { return st->scrolling(); }, 4000)) << "the slide starts after the load";
    QQuickItem* list = find(page, QStringLiteral("settingsList"));
    QQuickItem* row = find(page, QStringLiteral("settingsPushFocus"));
    // Where the top of the row stands in the view: 0 is the upper edge of the list and 1 the
    // lower.
    const auto share = [&] { return row->mapToItem(list, QPointF(0, 0)).y() / list->height(); };
    ASSERT_GT(share(), 0.5) << "the row starts below the fold";

    // 349 + 1 ms pins the length of the slide at 350 ms. The same last millisecond ends the
    // scrolling and starts the highlight, so the row never flashes while it is still moving.
    clock.advance(349);
    EXPECT_TRUE(st->scrolling());
    EXPECT_FALSE(st->pushHighlighted());
    clock.advance(1);
    EXPECT_FALSE(st->scrolling());
    EXPECT_NEAR(share(), 0.3, 0.005);
    EXPECT_TRUE(st->pushHighlighted());
    EXPECT_TRUE(row->property("tinted").toBool());
    EXPECT_FALSE(find(page, QStringLiteral("settingsLocationFocus"))->property("tinted").toBool());
    // This wait is in real time, so the tint can appear for the picture without using up any of
    // the highlight's own time.
    window().waitFor([] { return false; }, 400);
    saveWindowShots(window(), "settings_hub_focused_");
    // The highlight lasts 1400 ms: it is still on after 1399 and gone one millisecond later.
    clock.advance(1399);
    EXPECT_TRUE(st->pushHighlighted());
    clock.advance(1);
    EXPECT_FALSE(st->pushHighlighted());
    EXPECT_FALSE(row->property("tinted").toBool());
    EXPECT_NEAR(share(), 0.3, 0.005) << "the list stays where the slide left it";
}

// The target is the row's top less 0.3 of the view, kept between 0 and the furthest scroll. With a
// view of 600 that takes off 180: 900 gives 720, 100 would give -80 and becomes 0, and 2500 would
// give 2320 and becomes 2000. A list shorter than its view has a negative maximum, here -40, and
// the lower bound wins, so the result is 0.
TEST(SettingsFocusSlide, TheRowStandsAtAThirdOfTheViewAsFarAsTheListGoes)
{
    struct Case {
        qreal rowTop, viewport, most, contentY;
    };
    for (const Case& c :
         {Case{900, 600, 2000, 720}, Case{100, 600, 2000, 0}, Case{2500, 600, 2000, 2000}, Case{900, 600, -40, 0}}) {
        EXPECT_DOUBLE_EQ(SettingsScreenState::scrollTarget(c.rowTop, c.viewport, c.most), c.contentY) << c.rowTop;
    }
    EXPECT_EQ(settingsFocusFromName(QStringLiteral("push")), SettingsFocus::push);
    EXPECT_EQ(settingsFocusFromName(QStringLiteral("location")), SettingsFocus::location);
    // Names are matched with their case. An unknown one gives no focus at all rather than a
    // default row.
    EXPECT_EQ(settingsFocusFromName(QStringLiteral("Push")), std::nullopt);
}

TEST_F(SettingsHubInTheWindow, APlainOpenNeitherSlidesNorFlashes)
{
    ASSERT_TRUE(ensureOpen(QSize(1100, 720)));
    testing::VirtualClock clock;
    QQuickItem* page = openHub();
    ASSERT_NE(page, nullptr);
    SettingsScreenState* st = stateOf(page);
    // Starting the spy after the load misses nothing: a flash follows a 350 ms slide, and the
    // clock has not moved yet.
    QSignalSpy flashes(st, &SettingsScreenState::highlightChanged);
    window().waitFor([] { return false; }, 300);
    // 2000 ms is longer than a slide and its highlight together, 350 + 1400 = 1750, so either one
    // would have shown by now.
    clock.advance(2000);
    EXPECT_EQ(flashes.count(), 0);
    EXPECT_FALSE(st->scrolling());
    EXPECT_EQ(find(page, QStringLiteral("settingsList"))->property("contentY").toReal(), 0);
}

TEST_F(SettingsHubInTheWindow, TrackUserLocationMovesOnlyWithWhatWentThrough)
{
    // The permission is refused before the hub opens, so the first tap meets it.
    location->now = LocationPermission::Status::deniedForever;
    QQuickItem* page = openHub();
    ASSERT_NE(page, nullptr);
    clickInList(page, "trackLocationSwitch");
    ASSERT_TRUE(window().waitFor([&] { return !notices.isEmpty(); }, 4000));
    // The switch gets a moment in which it could still move, so the check below sees where it
    // settles and not only where it began.
    window().waitFor([] { return false; }, 150);
    EXPECT_FALSE(switchOn(page, "trackLocationSwitch")) << "refused permission: stays off";
    // The permission is asked before the server is, so a refusal sends nothing.
    EXPECT_TRUE(backend->requestsTo("PUT", "/Setting/update-track-user-location-option").isEmpty());

    // On, saved and applied; then off with the server refusing: stays on.
    location->now = LocationPermission::Status::always;
    clickInList(page, "trackLocationSwitch");
    // The switch moves only after the permission and the save have gone through, so its position
    // is awaited here and not read at once.
    ASSERT_TRUE(window().waitFor([&] { return switchOn(page, "trackLocationSwitch"); }, 4000));
    // The key in this body starts with a small letter, unlike TrackUserLocation in the loaded
    // settings.
    EXPECT_EQ(backend->requestsTo("PUT", "/Setting/update-track-user-location-option")[0].json,
              (Json{{"trackUserLocation", true}}));
    backend->route("PUT", "/Setting/*", FakeResponse::json(500, failure()));
    // The first part of the test already left a notice, so only a growing count shows that a new
    // one has come.
    const qsizetype before = notices.size();
    clickInList(page, "trackLocationSwitch");
    ASSERT_TRUE(window().waitFor([&] { return notices.size() > before; }, 4000));
    EXPECT_EQ(notices.last(), "Failed to update location preference");
    window().waitFor([] { return false; }, 150);
    // The server still holds "on", and the switch stays with it.
    EXPECT_TRUE(switchOn(page, "trackLocationSwitch"));
}

TEST_F(SettingsHubInTheWindow, FaceIdLoginShowsTheStoreAndOnlyAPasswordSignInTurnsItOn)
{
    QQuickItem* page = openHub();
    ASSERT_NE(page, nullptr);
    window().waitFor([] { return false; }, 150);
    EXPECT_FALSE(switchOn(page, "faceIdSwitch"));
    // Counts every request that is not a GET, whatever its address, so a save sent to an
    // unexpected place is noticed too.
    const auto saves = [&] {
        qsizetype n = 0;
        for (const testing::RecordedRequest& r : backend->requests())
            n += r.method != "GET" ? 1 : 0;
        return n;
    };
    // Taken after the hub has opened, so requests made by the sign-in itself do not count.
    const qsizetype before = saves();
    clickInList(page, "faceIdSwitch");
    // Each answer goes through the Secret Service, a process of its own
    // that a busy machine can hold up for seconds.
    ASSERT_TRUE(window().waitFor([&] { return !notices.isEmpty(); }, 15000));
    EXPECT_EQ(notices.last(), "Please login with password once to enable Face ID");
    window().waitFor([] { return false; }, 150);
    EXPECT_FALSE(switchOn(page, "faceIdSwitch"));
    // Turning the login on concerns only this device, so no save may reach the server. On failure
    // the last request is printed to help find the stray one.
    EXPECT_EQ(saves(), before) << backend->requests().last().method.toStdString() << " "
                               << backend->requests().last().path.toStdString();

    // Saved by a sign-in: the next rebuild reads it; off deletes them.
    runSync(SecureCredentials::saveForUser(QStringLiteral("u1"), QStringLiteral("anna@x.com"), QStringLiteral("pw")));
    // The voice switch serves here only to bring about that rebuild; the test does not look at its
    // own save.
    clickInList(page, "voiceButtonSwitch");
    ASSERT_TRUE(window().waitFor([&] { return switchOn(page, "faceIdSwitch"); }, 15000));
    clickInList(page, "faceIdSwitch");
    ASSERT_TRUE(window().waitFor([&] { return !switchOn(page, "faceIdSwitch"); }, 15000));
    // The switch being off is not enough: the saved name and password must be gone from the store
    // as well.
    EXPECT_FALSE(runSync(SecureCredentials::hasSavedCredentials()));
}

TEST_F(SettingsHubInTheWindow, EveryRowOpensItsOwnPage)
{
    // One organisation brings out the phone lines row, so every row in the table exists. The list
    // comes bare here, without the "value" key that the phone lines test uses, and the hub reads
    // both forms.
    backend->route("GET", "/orgs", FakeResponse::envelope(Json::array({Json{{"id", "org-1"}, {"name", "Acme"}}})));
    QQuickItem* hub = openHub();
    ASSERT_NE(hub, nullptr);
    // That row appears only after the organisations have answered, so the loop must not start
    // before it does.
    ASSERT_TRUE(window().waitFor([&] { return shows(hub, "settingsPhoneLines"); }, 4000));
    struct Case {
        const char* row;
        const char* page;  // a page not built yet is the placeholder named after it
    };
    const Case cases[] = {
        {"settingsTwoFactor", "TwoFactorScreen"},
        {"settingsPasskeys", "PasskeyScreen"},
        {"settingsMcpAccess", "McpAccessScreen"},
        {"settingsAiProvider", "placeholder:SetupAiScreen"},
        {"settingsPhoneLines", "PhoneLinesScreen"},
        {"settingsRingtone", "CallRingtoneScreen"},
        {"settingsAutoDownload", "ChatAutoDownloadScreen"},
        {"settingsClearCache", "ClearCacheScreen"},
        {"settingsBottomBar", "NavCustomizeScreen"},
        {"settingsWhatLeaves", "WhatLeavesMyHomeScreen"},
        {"settingsBlockedUsers", "BlockedUsersScreen"},
        {"settingsShortcuts", "ShortcutsScreen"},
        {"settingsWhatsNew", "WhatsNewScreen"},
        {"settingsPrivacyPolicy", "PrivacyScreen"},
        {"settingsTerms", "TermsScreen"},
        // Last: following it puts the notice away.
        {"analyticsNoticeLearnMore", "WhatLeavesMyHomeScreen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // The row is scrolled into view first, since the list is longer than the window and the
        // previous round may have left it elsewhere.
        clickInList(hub, c.row);
        ASSERT_TRUE(window().waitFor([&] { return topIs(c.page); }, 4000))
            << "on top: " << window().topScreen()->objectName().toStdString();
        // The next row can be clicked only when the hub is on top again, so a page that does not
        // close ends the test here.
        ASSERT_TRUE(backToHub());
    }
    EXPECT_FALSE(shows(hub, "analyticsFirstRunNotice"));
}

}  // namespace
}  // namespace casoru
