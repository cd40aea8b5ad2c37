// Background presence: the statuses each permission answer shows, the
// 48-hour silence of the pre-prompts on the virtual clock, and the
// desktop's own answers (no position source, notifications allowed, no
// settings page to open).
#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/location/presentation/background_presence_section_state.h"
#include "app/features/location/presentation/permission_preprompt_state.h"
#include "app/platform/preferences_store.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/features/location/scripted_permissions.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Checks how permission answers become texts, buttons and prompts. The fixture puts scripted
// permissions into the service registry, so the section and prompt states created later in a test
// pick them up; tests change the script through the pointers kept here and then refresh or ask
// again. The prompt tests add a virtual clock and the preferences store, which holds the time of
// the last "not now". The desktop tests at the end leave the scripts out and question the
// permission classes themselves.
class Presence : public AuthFixture {
protected:
    void SetUp() override
    {
        AuthFixture::SetUp();
        location = new ScriptedLocationPermission;
        push = new ScriptedNotificationPermission;
        // The registry takes ownership. The raw pointers stay usable only while these two entries
        // are in place.
        ServiceRegistry::current().replace<LocationPermission>(std::unique_ptr<LocationPermission>(location));
        ServiceRegistry::current().replace<NotificationPermission>(std::unique_ptr<NotificationPermission>(push));
    }
    ScriptedLocationPermission* location = nullptr;
    ScriptedNotificationPermission* push = nullptr;
};

// The table also fixes which answer wins. A failed query hides even a granted status behind a
// dash, and switched-off location services come before the permission, so always and denied both
// read "Location off".
TEST_F(Presence, EachLocationAnswerHasItsTextAndNextStep)
{
    using S = LocationPermission::Status;
    struct Case {
        bool service;
        S status;
        bool fails;
        const char* text;
        const char* pill;
        const char* button;
        const char* action;
        bool banner;
    };
    // The banner belongs to the while-in-use case alone: presence works there, but not in the
    // background.
    const Case cases[] = {
        {true, S::always, true, "—", "Off", "", "", false},
        {true, S::always, false, "Always on", "On", "", "", false},
        {true, S::whileInUse, false, "While in use only", "", "Enable always", "request", true},
        {true, S::denied, false, "Not granted", "", "Allow location", "request", false},
        {true, S::deniedForever, false, "Permanently denied", "", "Open Settings", "settings", false},
        {false, S::always, false, "Location off", "", "Open Settings", "settings", false},
        {false, S::denied, false, "Location off", "", "Open Settings", "settings", false},
    };
    for (const Case& c : cases) {
        location->service = c.service;
        location->now = c.status;
        location->fails = c.fails;
        // A fresh state for each case, so no text can be left over from the row before.
        BackgroundPresenceSectionState s;
        runSync(s.refreshNow());
        SCOPED_TRACE(c.text);
        EXPECT_EQ(s.locationText(), QString::fromUtf8(c.text));
        EXPECT_EQ(s.locationPill(), c.pill);
        EXPECT_EQ(s.locationButton(), c.button);
        EXPECT_EQ(s.locationAction(), c.action);
        EXPECT_EQ(s.degraded(), c.banner);
    }
}

// Denied and not yet determined read the same, since asking is the next step for both. A permanent
// denial leads to the settings instead, and a failed query shows a dash even over a grant.
TEST_F(Presence, EachNotificationAnswerHasItsTextAndNextStep)
{
    using S = NotificationPermission::Status;
    struct Case {
        S status;
        bool fails;
        const char* text;
        const char* pill;
        const char* button;
    };
    const Case cases[] = {
        {S::granted, false, "Allowed", "On", ""},
        {S::denied, false, "Not granted", "", "Allow notifications"},
        {S::notDetermined, false, "Not granted", "", "Allow notifications"},
        {S::deniedForever, false, "Permanently denied", "", "Open Settings"},
        {S::granted, true, "—", "Off", ""},
    };
    for (const Case& c : cases) {
        push->now = c.status;
        push->fails = c.fails;
        BackgroundPresenceSectionState s;
        runSync(s.refreshNow());
        SCOPED_TRACE(c.text);
        EXPECT_EQ(s.pushText(), QString::fromUtf8(c.text));
        EXPECT_EQ(s.pushPill(), c.pill);
        EXPECT_EQ(s.pushButton(), c.button);
    }
}

// Walks one prompt through time, stored values and permission changes. Later steps build on the
// clock and the preferences left by earlier ones, so their order cannot be changed freely.
TEST_F(Presence, NotNowSilencesTheSheetForFortyEightWholeHours)
{
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-05-01T08:00:00.000Z"), Qt::ISODateWithMs);
    VirtualClock clock(start);
    PermissionPrepromptState prompt;
    prompt.setKind(QStringLiteral("location"));
    EXPECT_TRUE(runSync(prompt.mayShow()));
    prompt.suppress();
    // The moment is stored as milliseconds since the epoch, taken from the virtual clock.
    EXPECT_EQ(PreferencesStore::instance().getInt("location_preprompt_not_now_ts"), start.toMSecsSinceEpoch());
    // 47 h 59 min are 172,740,000 ms, one minute short. The next step reaches 172,800,000 exactly,
    // and the prompt may show again at that limit, not just after it.
    clock.advance((47 * 60 + 59) * 60 * 1000LL);
    EXPECT_FALSE(runSync(prompt.mayShow()));
    clock.advance(60 * 1000LL);  // 48 h
    EXPECT_TRUE(runSync(prompt.mayShow()));
    // Asking whether the sheet may show must not trigger the permission request itself.
    EXPECT_EQ(location->requests, 0);

    // A moment ahead of now keeps it silent; one that is no number is none.
    PreferencesStore::instance().setInt("location_preprompt_not_now_ts", clock.nowMs() + 3600 * 1000LL);
    EXPECT_FALSE(runSync(prompt.mayShow()));
    // Overwrites the number under the same key with text; a value that cannot be read as a time
    // must not silence the prompt.
    PreferencesStore::instance().setString("location_preprompt_not_now_ts", QStringLiteral("abc"));
    EXPECT_TRUE(runSync(prompt.mayShow()));

    // Already given: nothing to ask.
    location->now = LocationPermission::Status::always;
    EXPECT_FALSE(runSync(prompt.mayShow()));
    // While-in-use still leaves something to ask for, so the sheet may show again, unlike after a
    // full grant.
    location->now = LocationPermission::Status::whileInUse;
    EXPECT_TRUE(runSync(prompt.mayShow()));

    // The notification sheet keeps a silence of its own.
    PermissionPrepromptState pushPrompt;
    pushPrompt.setKind(QStringLiteral("push"));
    EXPECT_FALSE(runSync(pushPrompt.mayShow()));  // granted already
    push->now = NotificationPermission::Status::denied;
    EXPECT_TRUE(runSync(pushPrompt.mayShow()));
    pushPrompt.suppress();
    EXPECT_FALSE(runSync(pushPrompt.mayShow()));
    // The silence just set for notifications does not reach the location prompt, so the two kinds
    // must keep separate keys.
    EXPECT_TRUE(runSync(prompt.mayShow()));
    // The request goes through although the sheet is silenced: the silence governs mayShow, not
    // request.
    runSync(pushPrompt.request());
    EXPECT_EQ(push->requests, 1);
}

// The callback tells the permission whether a position source exists. Without one the status is
// disabled, which is a different answer from denied.
TEST(DesktopPermissions, TheDesktopAnswersForItself)
{
    // No position source: location services are off, whatever was granted.
    LocationPermission none([] { return false; });
    EXPECT_EQ(BackgroundPresenceSectionState::resolveLocationStatus(none),
              BackgroundPresenceSectionState::LocationStatus::disabled);
    // False tells the caller that no settings page was opened, so it has to inform the user in
    // another way.
    EXPECT_FALSE(none.openAppSettings());
    NotificationPermission notifications;
    EXPECT_EQ(BackgroundPresenceSectionState::resolvePushStatus(notifications),
              BackgroundPresenceSectionState::PushStatus::granted);
}

// Uses the plain fixture without the scripted permissions, because here the permission's own
// storing of the grant is under test.
class DesktopPermission : public AuthFixture {};

TEST_F(DesktopPermission, AYesToThePrePromptIsTheGrant)
{
    LocationPermission permission([] { return true; });
    // With a position source but no stored answer the status starts as denied, so the grant below
    // is a real change.
    EXPECT_EQ(BackgroundPresenceSectionState::resolveLocationStatus(permission),
              BackgroundPresenceSectionState::LocationStatus::denied);
    // The desktop shows no second dialog of its own, so accepting the pre-prompt leads straight to
    // always, without while-in-use in between.
    EXPECT_EQ(runSync(permission.requestAfterPrePrompt()), LocationPermission::Status::always);
    EXPECT_EQ(BackgroundPresenceSectionState::resolveLocationStatus(permission),
              BackgroundPresenceSectionState::LocationStatus::always);
    // Stored for this computer: the next start still has it.
    LocationPermission nextStart([] { return true; });
    // A second object has no memory of the first, so the grant it reports must come from storage.
    EXPECT_EQ(nextStart.status(), LocationPermission::Status::always);
    // Nothing to open: the section says where to go.
    BackgroundPresenceSectionState s;
    s.openAppSettings();
    // The list is compared whole, so the call must give exactly one notice.
    EXPECT_EQ(notices, QStringList{QString::fromUtf8("Open Settings → CaSORU to update permissions")});
}

}  // namespace
