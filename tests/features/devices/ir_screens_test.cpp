// The infrared device list and the infrared settings screen through their
// real views on the offscreen platform, against the fake backend and the
// fake device hub on loopback: which codes are kept, logged and offered,
// learning a key from opening the sheet to assigning and closing, listening,
// the pad's keys, closing the screen, and the list's grid.
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/features/devices/presentation/ir_device_settings_screen_state.h"
#include "app/features/devices/presentation/ir_devices_screen_state.h"
#include "app/shared/services/signalr_service.h"
#include "tests/features/devices/device_screen_fixture.h"
#include "tests/support/fake_signalr_hub.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

const QDateTime kIrScreensNow = QDateTime::fromString(QStringLiteral("2024-03-05T08:04:09.000Z"), Qt::ISODateWithMs);

class IrScreens : public DeviceScreenFixture {
protected:
    void SetUp() override
    {
        DeviceScreenFixture::SetUp();
        clock.setNow(kIrScreensNow);  // 09:04:09 in Berlin
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        hub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/SignalRConnectionHub"));
        for (const char* target : {"IRListenStart", "IRListenStop"})
            hub->onInvoke(target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        device(Json{{"id", "IR1"},
                    {"controllerId", "HUB1"},
                    {"label", "Lounge TV"},
                    {"keys", Json::array({"Power", "Vol_Up", "pwr", "Mute"})}});
    }
    void TearDown() override
    {
        hub.reset();
        DeviceScreenFixture::TearDown();
    }
    void device(Json data) { backend->route("GET", "/IR/device", FakeResponse::envelope(std::move(data))); }
    // The hub's invocations of target, their argument text each.
    QStringList invoked(const char* target) const
    {
        QStringList out;
        for (const auto& inv : hub->invocations())
            if (inv.target == QLatin1String(target))
                out << QString::fromStdString(inv.arguments.dump());
        return out;
    }
    // An event from the hub, then a marker behind it, so an event that does
    // nothing is seen to have arrived.
    void push(IRDeviceSettingsScreenState& st, const char* event, Json payload)
    {
        const int before = int(st.log().size());
        hub->invokeClient(event, Json::array({std::move(payload)}));
        hub->invokeClient("updateIrAck", Json::array({{{"deviceId", "marker"}, {"ok", false}}}));
        ASSERT_TRUE(eventually(
            [&] { return st.log().size() > before && st.log().first().endsWith(QLatin1String("FAIL for marker")); }));
        markerless.clear();
        for (const QString& line : st.log())
            if (!line.endsWith(QLatin1String("FAIL for marker")))
                markerless << line;
    }
    static Json code(const char* from, const char* protocol, const char* hex, int nbits)
    {
        return Json{{"deviceId", from}, {"protocol", protocol}, {"dataHex", hex}, {"nbits", nbits}};
    }

    std::unique_ptr<FakeSignalRHub> hub;
    QStringList markerless;
};

TEST_F(IrScreens, CodesFromTheControllerAreNormalisedAndTheRestDropped)
{
    IRDeviceSettingsScreenState st;
    runSync(st.openNow(QVariantMap{{"irId", "IR1"}}));
    ASSERT_TRUE(eventually([&] { return hub->connectedCount() == 1; }));
    EXPECT_EQ(st.controllerId(), "HUB1");
    EXPECT_EQ(queryOf(backend->requestsTo("GET", "/IR/device")[0], "id"), "IR1");

    struct Case {
        Json event;
        const char* kept;  // nullptr: dropped
    };
    const Case cases[] = {
        {code("HUB1", "NEC", "A1B2", 32), "0xa1b2"},    {code("HUB1", "NEC", "0XA1B2", 32), "0xa1b2"},
        {code("HUB1", "Sony", "0xBEEF", 12), "0xbeef"}, {code("HUB1", "NEC", "FFFFFFFFFFFFFFFF", 32), nullptr},
        {code("HUB1", "UnKnown", "A1", 32), nullptr},   {code("HUB1", "NEC", "", 32), nullptr},
        {code("HUB1", "NEC", "A1", 0), nullptr},        {code("OTHER", "NEC", "A1", 32), nullptr},
    };
    for (const Case& c : cases) {
        const int learned = int(st.learnedCodes().size());
        push(st, "irLearned", c.event);
        if (!c.kept) {
            EXPECT_EQ(st.learnedCodes().size(), learned) << c.event.dump();
            EXPECT_EQ(markerless.size(), learned) << c.event.dump();
            continue;
        }
        ASSERT_EQ(st.learnedCodes().size(), learned + 1);
        EXPECT_EQ(st.learnedCodes().first().hex, c.kept);
        EXPECT_EQ(markerless.first(),
                  QStringLiteral("09:04:09 LEARNED: %1 %2")
                      .arg(QString::fromStdString(c.event["protocol"].get<std::string>()), c.kept));
    }
    // Without an open sheet nothing is offered.
    EXPECT_TRUE(st.candidateCodes().isEmpty());
    // An acknowledgement from any hub is logged.
    hub->invokeClient("updateIrAck", Json::array({{{"deviceId", "SOMEHUB"}, {"ok", true}}}));
    ASSERT_TRUE(eventually([&] { return st.log().first() == "09:04:09 ACK: OK for SOMEHUB"; }));
}

TEST_F(IrScreens, LearningAKeyFromOpeningToAssigning)
{
    casoru::testing::DesignFixture design;
    backend->route("PUT", "/IR/devices/IR1/learned", FakeResponse::envelope(nullptr));
    QQuickItem* page = openWith("IRDeviceSettingsScreen", QVariantMap{{"irId", "IR1"}});
    auto* st = stateOf<IRDeviceSettingsScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading() && hub->connectedCount() == 1; }));
    harness().settle();
    EXPECT_EQ(textOf(page, "appBarTitle"), "IR \u2014 Lounge TV");
    EXPECT_EQ(st->selectedKey(), "Power");

    // The pad: Power on the round button; VOL_UP, PWR and MUTE on keys.
    EXPECT_EQ(st->powerKey(), "Power");
    QStringList labels;
    QStringList icons;
    for (const QVariant& k : st->padKeys()) {
        labels << k.toMap()["label"].toString();
        icons << k.toMap()["icon"].toString();
    }
    EXPECT_EQ(labels, (QStringList{"VOL_UP", "PWR", "MUTE"}));
    EXPECT_EQ(
        icons,
        (QStringList{"assets/icons/ui/volume_up.svg", "assets/icons/ui/power.svg", "assets/icons/ui/volume_off.svg"}));
    EXPECT_EQ(textOf(find(page, "irRemote"), "remoteTitle"), "Lounge TV");

    // The round button learns the power key: the controller is told to listen.
    harness().tap(find(page, "powerKey"));
    ASSERT_TRUE(eventually([&] { return st->sheetOpen(); }));
    EXPECT_EQ(invoked("IRListenStart"), QStringList{R"(["{\"deviceId\":\"HUB1\"}"])"});
    EXPECT_EQ(st->learningKey(), "Power");
    harness().settle();
    EXPECT_TRUE(page->property("learnSheet").value<QObject*>()->property("visible").toBool());

    // The same code twice: one candidate, two learned codes, two log lines.
    push(*st, "irLearned", code("HUB1", "NEC", "20DF10EF", 32));
    push(*st, "irLearned", code("HUB1", "nec", "0x20df10ef", 32));
    push(*st, "irLearned", code("HUB1", "RC5", "0x0C", 12));
    EXPECT_EQ(st->learnedCodes().size(), 3);
    ASSERT_EQ(st->candidateCodes().size(), 2);
    EXPECT_EQ(st->candidateCodes()[0].hex, "0x0c");
    EXPECT_EQ(st->candidateCodes()[1].hex, "0x20df10ef");
    EXPECT_EQ(markerless.filter("LEARNED").size(), 3);
    harness().settle();
    screenshots("ir_settings_learning_");

    // Assigning the older candidate stores it for the key, closes the sheet
    // (the listen stops) and reloads.
    backend->clearRequests();
    runSync(st->assignNow(1));
    const auto puts = backend->requestsTo("PUT", "/IR/devices/IR1/learned");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].json,
              (Json{{"key", "Power"}, {"protocol", "NEC"}, {"dataHex", "0x20df10ef"}, {"nbits", 32}, {"repeat", 0}}));
    EXPECT_TRUE(shown.contains("Assigned to Power"));
    ASSERT_TRUE(eventually([&] { return invoked("IRListenStop").size() == 1 && !st->sheetOpen(); }));
    EXPECT_EQ(invoked("IRListenStop"), QStringList{R"(["{\"deviceId\":\"HUB1\"}"])"});
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("GET", "/IR/device").size() == 1 && !st->loading(); }));
    EXPECT_TRUE(st->candidateCodes().isEmpty());
    EXPECT_EQ(st->learningKey(), "");
    // A code now is learned but offered to nobody.
    push(*st, "irLearned", code("HUB1", "NEC", "AB", 8));
    EXPECT_TRUE(st->candidateCodes().isEmpty());
    harness().settle();
    screenshots("ir_settings_");
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();
}

TEST_F(IrScreens, ASheetClosedByHandAndAFailedAssignment)
{
    IRDeviceSettingsScreenState st;
    runSync(st.openNow(QVariantMap{{"irId", "IR1"}}));
    ASSERT_TRUE(eventually([&] { return hub->connectedCount() == 1; }));
    runSync(st.openLearnForNow("Mute"));
    ASSERT_TRUE(st.sheetOpen());
    push(st, "irLearned", code("HUB1", "NEC", "01", 8));
    ASSERT_EQ(st.candidateCodes().size(), 1);
    runSync(st.closeSheetNow());
    EXPECT_EQ(invoked("IRListenStop").size(), 1);
    EXPECT_TRUE(st.candidateCodes().isEmpty());

    // Reopened, the same code is offered again.
    runSync(st.openLearnForNow("Mute"));
    push(st, "irLearned", code("HUB1", "NEC", "01", 8));
    ASSERT_EQ(st.candidateCodes().size(), 1);
    backend->route("PUT", "/IR/devices/IR1/learned", FakeResponse::json(500, Json{{"success", false}}));
    runSync(st.assignNow(0));
    EXPECT_TRUE(shown.contains("Failed to assign"));
    // The sheet stays open, empty and collecting nothing, until it is closed.
    EXPECT_TRUE(st.sheetOpen());
    EXPECT_TRUE(st.candidateCodes().isEmpty());
    push(st, "irLearned", code("HUB1", "NEC", "02", 8));
    EXPECT_TRUE(st.candidateCodes().isEmpty());

    // A hub that refuses to listen opens no sheet.
    runSync(st.closeSheetNow());
    hub->onInvoke("IRListenStart", [](const FakeSignalRHub::Invocation&) {
        return FakeSignalRHub::Reply::fail(QStringLiteral("busy"));
    });
    runSync(st.openLearnForNow("Mute"));
    EXPECT_FALSE(st.sheetOpen());
    EXPECT_EQ(st.learningKey(), "");
}

TEST_F(IrScreens, ListeningStoringAndClosingTheScreen)
{
    IRDeviceSettingsScreenState st;
    runSync(st.openNow(QVariantMap{{"irId", "IR1"}}));
    ASSERT_TRUE(eventually([&] { return hub->connectedCount() == 1; }));
    push(st, "irLearned", code("HUB1", "NEC", "01", 8));
    runSync(st.startListeningNow());
    EXPECT_TRUE(st.listening());
    EXPECT_TRUE(st.learnedCodes().isEmpty());  // listening starts a fresh list
    push(st, "irLearned", code("HUB1", "NEC", "0A", 16));
    EXPECT_EQ(st.storeKeys(), (QStringList{"Power", "Vol_Up", "pwr", "Mute"}));

    backend->route("PUT", "/IR/devices/IR1/learned", FakeResponse::envelope(nullptr));
    runSync(st.saveLearnedNow(0, "Mute"));
    EXPECT_TRUE(shown.contains("Saved Mute"));
    EXPECT_EQ(backend->requestsTo("PUT", "/IR/devices/IR1/learned")[0].json,
              (Json{{"key", "Mute"}, {"protocol", "NEC"}, {"dataHex", "0x0a"}, {"nbits", 16}, {"repeat", 0}}));
    backend->route("PUT", "/IR/devices/IR1/learned", FakeResponse::json(500, Json{{"success", false}}));
    runSync(st.saveLearnedNow(0, "Power"));
    EXPECT_TRUE(shown.contains("Failed to save"));

    // Closing the screen while listening stops the listen before the client goes.
    runSync(st.closeNow());
    EXPECT_EQ(invoked("IRListenStop").size(), 1);
    ASSERT_TRUE(eventually([&] { return hub->connectedCount() == 0; }));
}

// The pad is a remote: a key with a stored code sends it through the
// controller and opens nothing; only a key without one (or "Learn This Key")
// starts learning. Every key shows its label, and no event pane shows.
TEST_F(IrScreens, ALearnedKeySendsItsCodeAndOnlyAnUnlearnedKeyLearns)
{
    casoru::testing::DesignFixture design;
    device(Json{{"id", "IR1"},
                {"controllerId", "HUB1"},
                {"label", "Lounge TV"},
                {"keys", Json::array({"Power", "Vol_Up", "Mute"})},
                {"learned",
                 {{"Vol_Up", {{"protocol", "NEC"}, {"dataHex", "20DF40BF"}, {"nbits", 32}, {"repeat", 0}}},
                  {"Power", {{"protocol", "NEC"}, {"dataHex", "0x20df10ef"}, {"nbits", 32}}},
                  {"Mute", {{"protocol", "NEC"}, {"dataHex", ""}, {"nbits", 32}}}}}});
    hub->onInvoke("IRSend", [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    QQuickItem* page = openWith("IRDeviceSettingsScreen", QVariantMap{{"irId", "IR1"}});
    auto* st = stateOf<IRDeviceSettingsScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading() && hub->connectedCount() == 1; }));
    harness().settle();
    // A stored code without data is no code.
    EXPECT_EQ(st->learnedKeys(), (QStringList{"Vol_Up", "Power"}));
    EXPECT_EQ(find(page, "irEvents"), nullptr);
    EXPECT_EQ(textOf(find(page, "remoteKey0"), "keyLabel"), "VOL_UP");
    EXPECT_EQ(textOf(find(page, "remoteKey1"), "keyLabel"), "MUTE");
    EXPECT_FALSE(find(find(page, "remoteKey0"), "keyUnlearned")->isVisible());
    EXPECT_TRUE(find(find(page, "remoteKey1"), "keyUnlearned")->isVisible());
    screenshots("ir_remote_pad_");

    harness().tap(find(page, "remoteKey0"));
    ASSERT_TRUE(eventually([&] { return invoked("IRSend").size() == 1; }));
    EXPECT_EQ(invoked("IRSend")[0],
              QString::fromStdString(Json::array({Json{{"deviceId", "HUB1"},
                                                       {"irDeviceId", "IR1"},
                                                       {"key", "Vol_Up"},
                                                       {"protocol", "NEC"},
                                                       {"dataHex", "0x20df40bf"},
                                                       {"nbits", 32},
                                                       {"repeat", 0}}
                                                      .dump()})
                                         .dump()));
    EXPECT_FALSE(st->sheetOpen());
    EXPECT_TRUE(invoked("IRListenStart").isEmpty());
    // The round button sends the learned power code too.
    harness().tap(find(page, "powerKey"));
    ASSERT_TRUE(eventually([&] { return invoked("IRSend").size() == 2; }));
    EXPECT_FALSE(st->sheetOpen());

    // A key without a code learns.
    harness().tap(find(page, "remoteKey1"));
    ASSERT_TRUE(eventually([&] { return st->sheetOpen(); }));
    EXPECT_EQ(st->learningKey(), "Mute");
    EXPECT_EQ(invoked("IRSend").size(), 2);
    runSync(st->closeSheetNow());
    // "Learn This Key" learns a key that has a code as well.
    st->setSelectedKey("Vol_Up");
    st->learnSelected();
    ASSERT_TRUE(eventually([&] { return st->sheetOpen(); }));
    EXPECT_EQ(st->learningKey(), "Vol_Up");
    runSync(st->closeSheetNow());

    // A refused send, and a hub that is down, each say the key did not go.
    hub->onInvoke("IRSend",
                  [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::fail(QStringLiteral("no")); });
    runSync(st->pressKeyNow("Vol_Up"));
    EXPECT_TRUE(shown.contains("Failed to send VOL_UP"));
    runSync(st->hub()->dispose());
    runSync(st->pressKeyNow("Power"));
    EXPECT_TRUE(shown.contains("Not connected: POWER was not sent"));
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();
}

TEST_F(IrScreens, NoControllerNoKeysAndAFailedLoad)
{
    device(Json{{"id", "IR2"}});
    IRDeviceSettingsScreenState st;
    runSync(st.openNow(QVariantMap{{"irId", "IR2"}}));
    EXPECT_EQ(st.label(), "IR Device");
    EXPECT_EQ(st.selectedKey(), "power");
    EXPECT_EQ(st.powerKey(), "");
    st.pressPower();
    runSync(st.openLearnForNow("power"));
    EXPECT_EQ(shown, QStringList{"No controller"});
    runSync(st.startListeningNow());
    EXPECT_FALSE(st.listening());
    EXPECT_TRUE(invoked("IRListenStart").isEmpty());

    backend->route("GET", "/IR/device", FakeResponse::json(500, Json{{"success", false}}));
    runSync(st.reloadNow());
    EXPECT_EQ(st.error(), "Failed to load IR device");
    EXPECT_EQ(st.label(), "IR Device");

    // The id is one path segment of the store request.
    EXPECT_THROW(runSync(IRService::saveLearned("..", "k", "NEC", "0x1", 8)), std::invalid_argument);
    backend->route("PUT", "/IR/devices/a%2Fb%3F/learned", FakeResponse::envelope(nullptr));
    backend->clearRequests();
    runSync(IRService::saveLearned("a/b?", "k", "NEC", "0x1", 8));
    ASSERT_EQ(backend->requests().size(), 1);
    EXPECT_TRUE(backend->requests()[0].query.isEmpty());
}

TEST_F(IrScreens, TheListsGridTilesAndEmptyState)
{
    casoru::testing::DesignFixture design;
    const std::pair<int, int> columns[] = {{-1, 1}, {0, 2}, {1, 3}, {-5, 1}, {9, 6}};
    for (auto [adjust, want] : columns)
        EXPECT_EQ(IRDevicesScreenState::columnsFor(adjust), want) << adjust;

    backend->route("GET", "/IR/devices",
                   FakeResponse::envelope(
                       Json::array({{{"id", "IR1"}, {"label", "Lounge TV"}, {"brand", "Acme"}, {"deviceType", "tv"}},
                                    {{"id", "IR2"}},
                                    {{"label", "no id"}}})));
    QQuickItem* page = openWith("IRDevicesScreen", QVariant());
    auto* st = stateOf<IRDevicesScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    EXPECT_EQ(textOf(page, "appBarTitle"), "IR Devices");
    ASSERT_EQ(st->deviceList().size(), 2);
    EXPECT_EQ(textOf(find(page, "irTile:0"), "irTileSubtitle"), "Acme \u2022 tv");
    EXPECT_EQ(textOf(find(page, "irTile:1"), "irTileLabel"), "IR Device");
    EXPECT_EQ(textOf(find(page, "irTile:1"), "irTileSubtitle"), " \u2022 ");
    EXPECT_EQ(find(page, "irGrid")->property("columns").toInt(), 2);  // tidal
    screenshots("ir_devices_");
    EXPECT_EQ(find(page, "irGrid")->property("columns").toInt(), 1);  // horizon

    // "Open" pushes the settings with the device's id.
    harness().tap(find(find(page, "irTile:0"), "irOpen"));
    ASSERT_NE(navigator.top(), nullptr);
    EXPECT_EQ(navigator.top()->name(), "/dashboard/ir-settings");
    EXPECT_EQ(navigator.top()->arguments().toMap(), (QVariantMap{{"irId", "IR1"}}));

    // A failure shows its own text; the list keeps what it had.
    backend->route("GET", "/IR/devices", FakeResponse::json(503, Json{{"success", false}, {"message", "Hub offline"}}));
    runSync(st->loadNow());
    EXPECT_EQ(st->error(), "Hub offline");
    EXPECT_EQ(st->deviceList().size(), 2);

    backend->route("GET", "/IR/devices", FakeResponse::envelope(Json::array()));
    runSync(st->loadNow());
    harness().settle();
    EXPECT_TRUE(isShown(page, "irEmpty"));
    harness().saveScreenshot("ir_devices_empty_horizon_dark");
}

}  // namespace
