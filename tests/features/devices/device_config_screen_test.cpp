// The device configuration screen's loading half and its deep-sleep card,
// through the real view on the offscreen platform, against the fake backend
// and the fake device hub on loopback: which family a route word picks,
// what the records give, the placeholder, ownership, live events and saving.
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/core/clock.h"
#include "app/features/devices/domain/device_owner.h"
#include "app/features/devices/presentation/device_config_screen_state.h"
#include "tests/features/devices/device_screen_fixture.h"
#include "tests/support/fake_signalr_hub.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using Family = DeviceConfigType;

// Adds a live-event hub to the device screen fixture, on the same fake backend that answers the
// list requests. A test can thus load a device over HTTP and then push events at it.
class DeviceConfig : public DeviceScreenFixture {
protected:
    void SetUp() override
    {
        DeviceScreenFixture::SetUp();
        hub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/SignalRConnectionHub"));
    }
    void TearDown() override
    {
        // The hub was built on a reference to the backend, so it has to go before the base class
        // takes its own parts down.
        hub.reset();
        DeviceScreenFixture::TearDown();
    }
    // Answers a list request with the rows under the given key, since the families name their
    // lists differently. Calling it again for the same path replaces the earlier answer, which the
    // table of records below depends on.
    void listOf(const char* path, const char* key, Json rows)
    {
        backend->route("GET", path, FakeResponse::envelope(Json{{key, std::move(rows)}}));
    }
    std::unique_ptr<FakeSignalRHub> hub;
};

TEST_F(DeviceConfig, RouteWordsPickTheFamily)
{
    // Words are trimmed and compared without regard to case. A voice hub has its own family
    // although its word ends in "hub". A word that names no special family, or no word at all,
    // falls to the extension family.
    const std::pair<std::optional<QString>, Family> cases[] = {
        {QStringLiteral("Hub"), Family::hub},
        {QStringLiteral("HubLite"), Family::hub},
        {QStringLiteral("MAINCONTROLLERHUB"), Family::hub},
        {QStringLiteral(" raspberryHub "), Family::hub},
        {QStringLiteral("mainhub"), Family::hub},
        {QStringLiteral("maincontroller"), Family::hub},
        {QStringLiteral("GarageDoor"), Family::garageDoor},
        {QStringLiteral(" garagedoor "), Family::garageDoor},
        {QStringLiteral("cameras"), Family::camera},
        {QStringLiteral("VoiceHub"), Family::voiceHub},
        {QStringLiteral("SmokeDetector"), Family::smokeDetector},
        {QStringLiteral("sensor"), Family::extension},
        {QStringLiteral("extension"), Family::extension},
        {QStringLiteral("motion"), Family::extension},
        {std::nullopt, Family::extension},
    };
    for (const auto& [word, family] : cases)
        EXPECT_EQ(DeviceConfigScreenState::deviceTypeFromArg(word), family) << word.value_or("<none>").toStdString();
}

TEST_F(DeviceConfig, RecordsGiveTheDeepSleepValuesAndBatteryCapability)
{
    // The first four members set up the reply, the others are the values expected after loading.
    // Defaults are 30 minutes of sleep and a threshold of 5.
    struct Case {
        const char* type;
        const char* path;
        // The name the list has in the reply. "Temperatures" with a capital has to be found just
        // as "curtains" is.
        const char* listKey;
        Json record;
        // Expected for the capability and for the card's visibility alike. The two agree here
        // because each case opens as owner.
        bool battery;
        bool enabled;
        int wake;
        int threshold;
        // True when the wake interval, after it has been limited, matches none of the minute
        // chips.
        bool custom;
    };
    // Sleep is limited to 5 through 1440 minutes and the threshold to 1 through 120: 0 becomes 5,
    // 5000 becomes 1440, 500 becomes 120. The fraction of 45.9 is cut off. The chips are compared
    // after limiting, so 0 ends on the 5 chip and isn't custom, while 1440 is. The text "true"
    // doesn't count as switched on.
    const Case cases[] = {
        // The service's false hides the card even for a curtain.
        {"curtain",
         "/Curtain/getByUserId",
         "curtains",
         {{"id", "D1"}, {"batteryCapable", false}},
         false,
         false,
         30,
         5,
         false},
        {"Temperature", "/Temperature/getByUserId", "Temperatures", {{"deviceId", "D1"}}, true, false, 30, 5, false},
        // 45 is no chip: custom mode.
        {"blind",
         "/Blind/getByUserId",
         "blinds",
         {{"Id", "D1"}, {"DeepSleepEnabled", true}, {"sleepIntervalMinutes", 45.9}, {"offlineThresholdMinutes", 7}},
         true,
         true,
         45,
         7,
         true},
        {"window",
         "/Window/getByUserId",
         "windows",
         {{"id", "D1"}, {"SleepIntervalMinutes", 0}, {"OfflineThresholdMinutes", 500}},
         true,
         false,
         5,
         120,
         false},
        {"window",
         "/Window/getByUserId",
         "windows",
         {{"id", "D1"}, {"sleepIntervalMinutes", 5000}, {"offlineThresholdMinutes", 0}, {"deepSleepEnabled", "true"}},
         true,
         false,
         1440,
         1,
         true},
        // Texts are not numbers; a plug is battery-capable only when the service says so.
        {"extension",
         "/extension/getByUserId",
         "extensions",
         {{"deviceId", "D1"}, {"deviceName", "Plug"}, {"sleepIntervalMinutes", "15"}},
         false,
         false,
         30,
         5,
         false},
        {"extension",
         "/extension/getByUserId",
         "extensions",
         {{"deviceId", "D1"}, {"deviceName", "Plug"}, {"BatteryCapable", true}},
         true,
         false,
         30,
         5,
         false},
        // A motion sensor comes from the plugs' list and is battery-capable by its word.
        {"motion",
         "/extension/getByUserId",
         "extensions",
         {{"deviceId", "D1"}, {"deviceName", "Hall"}},
         true,
         false,
         30,
         5,
         false},
        {"VoiceHub",
         "/VoiceHub/getByUserId",
         "voiceHubs",
         {{"id", "D1"}, {"deepSleepEnabled", true}},
         false,
         true,
         30,
         5,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Another device with its own interval of 60 comes first, so a load that took the first
        // row instead of matching the id would show up in the values.
        listOf(c.path, c.listKey, Json::array({{{"id", "other"}, {"sleepIntervalMinutes", 60}}, c.record}));
        DeviceConfigScreenState st;
        runSync(st.openNow(QVariantMap{{"deviceId", "D1"}, {"deviceType", c.type}, {"isOwner", true}}));
        EXPECT_FALSE(st.loading());
        ASSERT_TRUE(st.hasDevice());
        EXPECT_EQ(st.device()->deviceId, "D1");
        EXPECT_EQ(st.isBatteryCapable(), c.battery);
        EXPECT_EQ(st.showBattery(), c.battery);
        EXPECT_EQ(st.deepSleepEnabled(), c.enabled);
        EXPECT_EQ(st.wakeInterval(), c.wake);
        EXPECT_EQ(st.offlineThreshold(), c.threshold);
        EXPECT_EQ(st.customMode(), c.custom);
        // The text field follows the interval even outside custom mode, so it already holds the
        // current number when Custom is chosen.
        EXPECT_EQ(st.customText(), QString::number(c.wake));
        // Limiting a value while loading isn't an edit. A record with 5000 opens as 1440 and still
        // offers nothing to save.
        EXPECT_FALSE(st.canSave());
    }
    EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();
}

TEST_F(DeviceConfig, HubsComeFromTheUsersHubsAndAMissingDeviceIsAPlaceholder)
{
    // The users' hubs come as a bare array, not under a key, so listOf can't be used here.
    backend->route("GET", "/device/getByUserId",
                   FakeResponse::envelope(Json::array({{{"deviceId", "H1"},
                                                        {"deviceType", "HubLite"},
                                                        {"deviceName", "Attic hub"},
                                                        {"isOnline", true},
                                                        {"frameworkVersion", "2.1"}}})));
    DeviceConfigScreenState hubState;
    // The route word and the record's own "HubLite" differ, and the record is still found: the
    // word picks the list and the id picks the row.
    runSync(hubState.openNow(QVariantMap{{"deviceId", "H1"}, {"deviceType", "MainControllerHub"}}));
    ASSERT_TRUE(hubState.hasDevice());
    EXPECT_EQ(hubState.family(), Family::hub);
    EXPECT_EQ(hubState.device()->deviceName, "Attic hub");
    // A hub's record says isOnline where the device has isAlive, and its frameworkVersion is what
    // the screen gives as the firmware version.
    EXPECT_TRUE(hubState.device()->isAlive);
    EXPECT_EQ(hubState.firmwareVersion(), "2.1");
    EXPECT_FALSE(hubState.isBatteryCapable());

    // The list loads but holds a different curtain. That isn't an error: the screen gets a
    // placeholder built from the route arguments.
    listOf("/Curtain/getByUserId", "curtains", Json::array({{{"id", "C9"}}}));
    DeviceConfigScreenState missing;
    runSync(missing.openNow(QVariantMap{{"deviceId", "C1"}, {"deviceType", "curtain"}, {"deviceName", ""}}));
    ASSERT_TRUE(missing.hasDevice());
    // The name argument is empty, so the id takes its place. The placeholder is offline, has no
    // sockets, and starts with automatic updates on at hour 2.
    EXPECT_EQ(missing.device()->deviceName, "C1");
    EXPECT_FALSE(missing.device()->isAlive);
    EXPECT_TRUE(missing.device()->sockets.isEmpty());
    EXPECT_TRUE(missing.autoUpdateEnabled());
    EXPECT_EQ(missing.autoUpdateHour(), 2);
    EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();

    // The same device, but now the request itself fails. No placeholder is made, because the real
    // record may well exist, and the user gets a notice instead.
    backend->route("GET", "/Curtain/getByUserId", FakeResponse::json(500, Json{{"success", false}}));
    DeviceConfigScreenState failed;
    runSync(failed.openNow(QVariantMap{{"deviceId", "C1"}, {"deviceType", "curtain"}}));
    EXPECT_FALSE(failed.hasDevice());
    EXPECT_FALSE(failed.loading());
    // The list was still empty before this load, so the one notice comes from the failure and not
    // from the missing device.
    EXPECT_EQ(shown, QStringList{"Failed to load device"});
}

TEST_F(DeviceConfig, OwnershipFromTheArgumentOrElseOwnedUnlessTheRecordNamesAnother)
{
    // The signed-in user is u1. The three plugs are owned by that user, owned by somebody else,
    // and without a named owner.
    listOf("/extension/getByUserId", "extensions",
           Json::array({{{"deviceId", "P1"}, {"deviceName", "Mine"}, {"userId", "u1"}},
                        {{"deviceId", "P2"}, {"deviceName", "Theirs"}, {"userId", "u7"}},
                        {{"deviceId", "P3"}, {"deviceName", "Unsaid"}}}));
    struct Case {
        QVariantMap args;
        bool owner;
    };
    // An isOwner argument decides whenever it is given, even against the record, as with P2. It
    // must be a real boolean: the text "true" gives false for P1 although the record names u1.
    // Without the argument, only a record naming another user takes ownership away.
    const Case cases[] = {
        {{{"deviceId", "P1"}}, true},
        {{{"deviceId", "P2"}}, false},
        {{{"deviceId", "P3"}}, true},
        {{{"deviceId", "P4"}}, true},  // the placeholder: the backend decides
        {{{"deviceId", "P2"}, {"isOwner", true}}, true},
        {{{"deviceId", "P1"}, {"isOwner", "true"}}, false},
        {{{"deviceId", "P1"}, {"isOwner", false}}, false},
    };
    for (const Case& c : cases) {
        DeviceConfigScreenState st;
        runSync(st.openNow(c.args));
        EXPECT_EQ(st.isOwner(), c.owner) << QJsonDocument::fromVariant(c.args).toJson().toStdString();
    }
    // The Configuration list's rule is the same one.
    EXPECT_TRUE(ownsDevice(QString(), "u1"));
    // An owner id equal to the user's, or an empty one, counts as owned. Just a different id
    // doesn't.
    EXPECT_TRUE(ownsDevice("u1", "u1"));
    EXPECT_FALSE(ownsDevice("u7", "u1"));

    // A detector whose record names no owner, opened from the dashboard
    // without the argument: the owner's Battery card stays.
    listOf("/GasDetector/getByUserId", "gasDetectors", Json::array({{{"id", "G1"}, {"gasDetectorName", "Boiler"}}}));
    DeviceConfigScreenState detector;
    runSync(detector.openNow(QVariantMap{{"deviceId", "G1"}, {"deviceType", "GasDetector"}}));
    EXPECT_TRUE(detector.isOwner());
    // The card needs both ownership and a battery-capable type. The record mentions neither, so
    // the first comes from the default and the second from the route word.
    EXPECT_TRUE(detector.showBattery());
}

TEST_F(DeviceConfig, ARenameIsGivenThePlugsOwnSocketCount)
{
    // Two sockets are set up on each plug while the counts given are 4, "3" and none, so a count
    // taken from the list's length would be noticed.
    const Json twoConfigured = Json::array({{{"id", "1"}, {"name", "Lamp"}}, {{"id", "2"}, {"name", "Fan"}}});
    listOf("/extension/getByUserId", "extensions",
           Json::array({{{"deviceId", "P1"}, {"socketCount", 4}, {"sockets", twoConfigured}},
                        {{"deviceId", "P2"}, {"SocketCount", "3"}, {"sockets", twoConfigured}},
                        {{"deviceId", "P3"}, {"sockets", twoConfigured}}}));
    // The count may be a number or text, and its key may be capitalised: 4 stays 4 and "3" becomes
    // 3. P3 gives no count and P9 isn't in the list, so both give 0. For P3 it must not become 2,
    // the number of sockets that happen to be set up.
    for (auto [id, count] : {std::pair{"P1", 4}, std::pair{"P2", 3}, std::pair{"P3", 0}, std::pair{"P9", 0}}) {
        DeviceConfigScreenState st;
        runSync(st.openNow(QVariantMap{{"deviceId", id}}));
        EXPECT_EQ(st.settingsSocketCount(), count) << id;
    }
}

TEST_F(DeviceConfig, LiveEventsForTheShownDeviceOnly)
{
    // Starts offline with its socket off, so that each event has a visible change to make.
    Json plug{{"deviceId", "P1"},
              {"deviceName", "Desk"},
              {"isAlive", false},
              {"sockets", Json::array({{{"id", "1"}, {"status", false}}})}};
    listOf("/extension/getByUserId", "extensions", Json::array({plug}));
    DeviceConfigScreenState st;
    runSync(st.openNow(QVariantMap{{"deviceId", "P1"}, {"isOwner", true}}));
    // An event sent before the connection stands would reach nobody, and the waits below would
    // then run out.
    ASSERT_TRUE(eventually([&] { return hub->connectedCount() == 1; }));
    // The settings half's waits for a socket's confirmation.
    QStringList expired;
    // A wait is keyed by device and socket id joined with a dash. P9-1 has the same socket id as
    // P1-1, so a match on the socket alone would end the wrong wait. The callback copies key,
    // since the loop variable is gone by the time it runs.
    for (const char* key : {"P1-1", "P9-1"})
        st.pending().start(QString::fromLatin1(key), 3000, [&expired, key] { expired << key; });
    // The events for the other device go first and P1's alive event last. Events on one connection
    // arrive in order, so once P1 is alive the earlier two have been handled, and the checks that
    // nothing else changed mean something.
    hub->invokeClient("updateSocketStatusInfo",
                      Json::array({{{"deviceId", "P9"}, {"socketId", "1"}, {"status", true}}}));
    hub->invokeClient("updateExtensionAliveStatusInfo", Json::array({{{"deviceId", "P9"}, {"status", true}}}));
    hub->invokeClient("updateExtensionAliveStatusInfo", Json::array({{{"deviceId", "P1"}, {"status", true}}}));
    ASSERT_TRUE(eventually([&] { return st.isAlive(); }));
    // P9's event named socket "1" as well. The shown plug's socket must stay off, and an alive
    // event must not end a wait for a socket.
    EXPECT_FALSE(st.device()->sockets[0].status);
    EXPECT_TRUE(st.pending().contains("P1-1"));
    EXPECT_TRUE(st.pending().contains("P9-1"));

    hub->invokeClient("updateSocketStatusInfo",
                      Json::array({{{"deviceId", "P1"}, {"socketId", "1"}, {"status", true}}}));
    ASSERT_TRUE(eventually([&] { return st.device()->sockets[0].status; }));
    // The socket's own event confirms the change and ends its wait, so the timeout callback for it
    // never runs.
    EXPECT_FALSE(st.pending().contains("P1-1"));
    // Moves the test clock instead of sleeping. P9-1 expires at its 3000 ms, while P1-1, already
    // confirmed, adds nothing to the list.
    clock.advance(3000);
    EXPECT_EQ(expired, QStringList{"P9-1"});
}

TEST_F(DeviceConfig, TheBatteryCardSavesThroughTheView)
{
    casoru::testing::DesignFixture design;
    // A voice hub isn't battery-capable by its word, so without the explicit flag the card
    // wouldn't be there. 45 matches no chip and brings up custom mode.
    listOf("/VoiceHub/getByUserId", "voiceHubs",
           Json::array({{{"id", "V1"},
                         {"voiceHubName", "Kitchen speaker"},
                         {"batteryCapable", true},
                         {"sleepIntervalMinutes", 45}}}));
    backend->route("PUT", "/Device/VoiceHub/updateDeepSleep", FakeResponse::envelope(nullptr));
    QQuickItem* page =
        openWith("DeviceConfigScreen", QVariantMap{{"deviceId", "V1"}, {"deviceType", "VoiceHub"}, {"isOwner", true}},
                 {1000, 1500});
    auto* st = stateOf<DeviceConfigScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    // The family's own name key names the device.
    EXPECT_EQ(textOf(page, "appBarTitle"), "Kitchen speaker");
    EXPECT_TRUE(isShown(page, "deepSleepCard"));
    // The detail stays hidden while deep sleep is off, and Save is disabled because the values
    // equal the loaded ones.
    EXPECT_FALSE(isShown(page, "deepSleepDetail"));
    EXPECT_TRUE(find(page, "deepSleepSave")->property("disabled").toBool());

    harness().tap(find(page, "deepSleepSwitch"));
    harness().settle();
    // Switching on is an edit by itself, so Save becomes available before any number is touched.
    ASSERT_TRUE(eventually([&] { return isShown(page, "deepSleepDetail") && st->canSave(); }));
    // 45 opens in custom mode: no minute chip selected.
    for (const QVariant& chip : st->chips()) {
        // Each chip's selected mark must equal whether it is the Custom chip, which checks in one
        // line that Custom is selected and the others aren't.
        const QVariantMap m = chip.toMap();
        EXPECT_EQ(m["selected"].toBool(), m["label"] == "Custom") << m["label"].toString().toStdString();
    }
    EXPECT_TRUE(isShown(page, "customInterval"));
    // The value is trimmed and limited to 1440, but the typed text stays as it is, so the field
    // isn't rewritten under the user's hands.
    st->editCustom(" 9000 ");
    EXPECT_EQ(st->wakeInterval(), 1440);
    EXPECT_EQ(st->customText(), " 9000 ");
    st->editCustom("abc");
    // Text that is no number leaves the last good value in place rather than falling back to the
    // default of 30.
    EXPECT_EQ(st->wakeInterval(), 1440);
    harness().tap(find(page, "chip:15 min"));
    EXPECT_EQ(st->wakeInterval(), 15);
    EXPECT_FALSE(st->customMode());
    // Picking a chip leaves custom mode and also replaces the leftover "abc" in the text field
    // with the chip's number.
    EXPECT_EQ(st->customText(), "15");
    st->editThreshold("0");
    // A threshold of 0 is raised to the lowest allowed value, 1.
    EXPECT_EQ(st->offlineThreshold(), 1);
    st->editThreshold("12");
    harness().settle();
    // The sentence names the interval chosen a moment ago, 15 minutes, and not the 45 that was
    // loaded.
    EXPECT_EQ(textOf(page, "deepSleepExplanation"),
              "When on, the device sleeps to save battery and wakes every 15 minutes to report. It won't respond to "
              "real-time commands while asleep; it's shown offline if it misses its report window.");
    screenshots("device_config_battery_");

    // A 500: the failure notice, values kept, Save still offered.
    backend->route("PUT", "/Device/VoiceHub/updateDeepSleep", FakeResponse::json(500, Json{{"success", false}}));
    harness().tap(find(page, "deepSleepSave"));
    // Waits for the notice and for saving to end. The next tap on Save could be ignored if the
    // first save were still running.
    ASSERT_TRUE(eventually([&] { return shown.contains("Could not save deep sleep settings") && !st->saving(); }));
    // A failed save must not move the saved copy forward. Otherwise the values would look stored
    // and Save would be disabled.
    EXPECT_TRUE(st->canSave());
    EXPECT_EQ(st->wakeInterval(), 15);

    backend->route("PUT", "/Device/VoiceHub/updateDeepSleep", FakeResponse::envelope(nullptr));
    // Forgets the failed PUT, so that the count below covers the second tap alone.
    backend->clearRequests();
    harness().tap(find(page, "deepSleepSave"));
    ASSERT_TRUE(eventually([&] { return shown.contains("Deep sleep settings saved") && !st->saving(); }));
    const auto puts = backend->requestsTo("PUT", "/Device/VoiceHub/updateDeepSleep");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(queryOf(puts[0], "userId"), "u1");
    EXPECT_EQ(queryOf(puts[0], "deviceId"), "V1");
    // The three values travel together in the body, the ids in the query. Custom mode isn't sent,
    // since it follows from the interval on the next load.
    EXPECT_EQ(puts[0].json,
              (Json{{"DeepSleepEnabled", true}, {"SleepIntervalMinutes", 15}, {"OfflineThresholdMinutes", 12}}));
    EXPECT_FALSE(st->canSave());
    // Changing a value back to its saved copy offers nothing to save.
    st->pickInterval(30);
    // The comparison is with the values last saved, 15 and not the loaded 45, so going to 30 and
    // back to 15 ends with nothing to save.
    EXPECT_TRUE(st->canSave());
    st->pickInterval(15);
    EXPECT_FALSE(st->canSave());
    // Catches errors raised while the view ran that none of the checks above would have noticed.
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();
}

TEST_F(DeviceConfig, SavingUsesTheRouteWordOrTheFamilysWordAndRefusesUnknownWords)
{
    listOf("/Temperature/getByUserId", "temperatures", Json::array({{{"id", "T1"}}}));
    listOf("/extension/getByUserId", "extensions",
           Json::array({{{"deviceId", "M1"}, {"deviceName", "Hall"}}, {{"deviceId", "X1"}, {"deviceName", "Odd"}}}));
    // Gives the route arguments, the path that must receive the PUT, and the single notice
    // expected at the end.
    struct Case {
        QVariantMap args;
        const char* path;  // nullptr: nothing sent
        const char* notice;
    };
    // The small-letter word "temperature" still leads to the path's own spelling, "Temperature".
    // "motion" is enough to make a device battery-capable, but no save path belongs to it, so the
    // save has to fail before a request goes out.
    const Case cases[] = {
        {{{"deviceId", "T1"}, {"deviceType", "temperature"}},
         "/Device/Temperature/updateDeepSleep",
         "Deep sleep settings saved"},
        // A battery-capable word that names no device family sends nothing.
        {{{"deviceId", "M1"}, {"deviceType", "motion"}}, nullptr, "Could not save deep sleep settings"},
    };
    backend->route("PUT", "/Device/Temperature/updateDeepSleep", FakeResponse::envelope(nullptr));
    for (const Case& c : cases) {
        // Both records are emptied in each round, or the notice and the PUT of the first case
        // would be counted in the second.
        shown.clear();
        backend->clearRequests();
        QVariantMap args = c.args;
        args["isOwner"] = true;
        DeviceConfigScreenState st;
        runSync(st.openNow(args));
        // Makes a change to save, since both records load with deep sleep off.
        st.setDeepSleepEnabled(true);
        runSync(st.saveDeepSleepNow());
        // Counts PUTs to whatever path, so that a save sent to a wrong address is noticed too.
        // Looking just at the expected path would miss it, and the refused word has no path to
        // look at.
        int puts = 0;
        for (const RecordedRequest& r : backend->requests())
            puts += r.method == "PUT";
        EXPECT_EQ(puts, c.path ? 1 : 0);
        if (c.path) {
            EXPECT_EQ(backend->requestsTo("PUT", c.path).size(), 1);
        }
        // Exactly one notice is expected. The refused word gets the same failure text as a server
        // error, so the user isn't left without an answer.
        EXPECT_EQ(shown, QStringList{c.notice});
    }
}

}  // namespace
