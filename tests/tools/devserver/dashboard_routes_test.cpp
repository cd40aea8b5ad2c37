// A dashboard load against the local backend's demo account: every family
// route answers, so the demo devices of each family show and nothing fails;
// the demo company and its switch, and the assistant card's configuration
// and cloud room; the dashboard then stays live over the backend's device hub, where the
// demo plug's sockets switch and report back.
#include <gtest/gtest.h>

#include "app/core/clock.h"
#include "app/features/dashboard/presentation/dashboard_grid.h"
#include "app/features/dashboard/presentation/dashboard_screen_state.h"
#include "app/features/dashboard/presentation/widgets/dashboard_ai_chat_state.h"
#include "app/shared/services/signalr_service.h"
#include "app/shared/services/user_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"
#include "tools/devserver/dev_server.h"
#include "tools/devserver/device_simulator.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerDashboard : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerDashboard, TheDemoAccountsDashboardLoadsEveryFamily)
{
    DashboardScreenState st;
    runSync(st.loadNow());
    EXPECT_FALSE(st.hasLoadError());
    ASSERT_EQ(st.extensions().size(), 1);
    EXPECT_EQ(st.extensions()[0].deviceName, "Living room plug");
    ASSERT_EQ(st.temps().size(), 1);
    const QString temp = st.temps().keys().first();
    EXPECT_EQ(st.temps().at(temp).temperatureC, 21.5);
    EXPECT_EQ(st.tempNames().at(temp), "Bedroom climate");
    const auto names = [](const auto& map) {
        QStringList out;
        for (const QString& id : map.keys())
            out << map.at(id).name;
        out.sort();
        return out;
    };
    EXPECT_EQ(names(st.detectors()), (QStringList{"Kitchen flame sensor", "Kitchen gas detector"}));
    // Mia Chen's garage door is shared with the account.
    EXPECT_EQ(names(st.covers()), (QStringList{"Garage door", "Lounge curtain", "Mia's garage door"}));
    // The hub is one of the further sensor kinds, beside the door sensor.
    ASSERT_EQ(st.sensors().size(), 2);
    QList<SensorKind> kinds;
    for (const QString& id : st.sensors().keys())
        kinds << st.sensors().at(id).kind;
    EXPECT_TRUE(kinds.contains(SensorKind::hub));
    EXPECT_TRUE(kinds.contains(SensorKind::presenceSensor));
    ASSERT_EQ(st.irDevices().size(), 1);
    EXPECT_EQ(st.irDevices()[0].label, "Living room TV");
    // The front-door camera, the webcam of the account's other computer and the garden camera.
    EXPECT_EQ(st.cameras().size(), 3);
    ASSERT_EQ(st.voiceHubs().size(), 1);
    EXPECT_EQ(st.voiceHubs().at(st.voiceHubs().keys().first()).name, "Kitchen voice hub");
    EXPECT_EQ(st.userId(), demo.userId);
}

// Every 30 s the demo devices report: their rows carry the time, so every
// tile of the demo account's grid stays online on the clock.
class DevServerDemoReadings : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server = std::make_unique<devserver::DevServer>();
        server->log = [](const QString&) {};
        demo = server->createDemoAccount();
        useApiBase(server->baseUrl());
        const devserver::IssuedTokens t = server->store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    void TearDown() override
    {
        server.reset();
        ApiFixture::TearDown();
    }
    // Before the server, whose timers run on it.
    VirtualClock clock{QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00.000Z"), Qt::ISODateWithMs)};
    std::unique_ptr<devserver::DevServer> server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerDemoReadings, DemoDevicesReportEveryThirtySecondsAndTheirTilesStayOnline)
{
    const auto stamp = [&](const char* prefix) {
        const devserver::DevDevice* d = server->store().editDevice(QLatin1String(prefix) + demo.userId);
        return d ? QString::fromStdString(d->extra.value("lastUpdateUtc", std::string())) : QString();
    };
    const QString first = stamp("demo-gas-");
    EXPECT_EQ(QDateTime::fromString(first, Qt::ISODateWithMs), clock.now());
    clock.advance(29999);
    EXPECT_EQ(stamp("demo-gas-"), first);
    clock.advance(1);
    EXPECT_EQ(QDateTime::fromString(stamp("demo-gas-"), Qt::ISODateWithMs), clock.now());
    EXPECT_EQ(stamp("demo-temp-"), stamp("demo-voicehub-"));

    clock.advance(25000);
    DashboardScreenState st;
    runSync(st.loadNow());
    DashboardGridInput in;
    in.extensions = st.extensions();
    in.temps = st.temps();
    in.tempNames = st.tempNames();
    in.detectors = st.detectors();
    in.sensors = st.sensors();
    in.covers = st.covers();
    in.voiceHubs = st.voiceHubs();
    in.irDevices = st.irDevices();
    QStringList families;
    for (const DashboardTile& t : buildDashboardTiles(in, clock.now())) {
        EXPECT_TRUE(t.on || t.family == QLatin1String("socket")) << t.key.toStdString();
        if (!families.contains(t.family))
            families << t.family;
    }
    EXPECT_EQ(families, (QStringList{"socket", "temperature", "detector", "sensor", "cover", "voiceHub", "ir"}));
}

TEST_F(DevServerDashboard, TheDemoAccountOwnsACompanyAndItsViewIsSaved)
{
    DashboardScreenState st;
    runSync(st.loadNow());
    EXPECT_TRUE(st.hasCompany());
    EXPECT_FALSE(st.companyView());
    const std::optional<UserOrg> org = CompanyAccess::primary(demo.userId);
    ASSERT_TRUE(org.has_value());
    EXPECT_EQ(org->planKey, "pro");
    EXPECT_EQ(org->seats, 12);
    EXPECT_TRUE(org->isOwnedBy(demo.userId));

    runSync(st.setCompanyViewNow(true));
    EXPECT_TRUE(st.companyView());
    DashboardScreenState again;
    runSync(again.loadNow());
    EXPECT_TRUE(again.companyView());
}

TEST_F(DevServerDashboard, TheAssistantCardIsReadyAndContinuesItsRoom)
{
    DashboardAiChatState card;
    runSync(card.refreshConfigNow());
    EXPECT_TRUE(card.providerChecked());
    EXPECT_TRUE(card.providerReady());
    runSync(card.sendNow(QStringLiteral("Turn on the living room")));
    ASSERT_EQ(card.messageCount(), 2);
    EXPECT_FALSE(card.messages()[1].text.isEmpty());
    ASSERT_TRUE(card.chatRoomId().has_value());
    const QString room = *card.chatRoomId();
    runSync(card.sendNow(QStringLiteral("And off again")));
    ASSERT_EQ(card.messageCount(), 4);
    EXPECT_EQ(card.chatRoomId(), room);
}

TEST_F(DevServerDashboard, TheDemoPlugsSocketsSwitchLiveAndReportBack)
{
    DashboardScreenState st;
    runSync(st.loadNow());
    ASSERT_TRUE(waitUntil([&] { return st.hubConnected(); }, 10000));
    EXPECT_FALSE(st.liveProblem());
    const QString plug = QStringLiteral("demo-plug-") + demo.userId;
    const auto fanOn = [&] {
        for (const ExtensionModel& x : st.extensions()) {
            for (const SocketModel& k : x.sockets) {
                if (x.deviceId == plug && k.id == QLatin1String("2"))
                    return k.status;
            }
        }
        ADD_FAILURE() << "no fan socket";
        return false;
    };
    ASSERT_FALSE(fanOn());

    // The hub carries the command (the run has no broker); the plug's report
    // ends the wait with the new state, well before the 3 s timer would have
    // put the old one back.
    runSync(st.toggleNow(plug, QStringLiteral("2")));
    ASSERT_TRUE(waitUntil([&] { return !st.isPending(plug, QStringLiteral("2")); }, 2500));
    EXPECT_TRUE(fanOn());
    const auto& sent = server.hub(QString::fromLatin1(SignalRService::kPath)).invocations();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].target, "ChangeSocketStatus");
    EXPECT_TRUE(server.store().editDevice(plug)->socket(QStringLiteral("2"))->status);

    // And back off, after a round of the plug's telemetry: the hub keeps the
    // order of its events, so once the switch is reported the round has
    // arrived, and it left the plug a plug, not a temperature sensor too.
    const auto sensors = st.temps().size();
    devserver::DeviceSimulator::of(server)->tick();
    runSync(st.toggleNow(plug, QStringLiteral("2")));
    ASSERT_TRUE(waitUntil([&] { return !st.isPending(plug, QStringLiteral("2")); }, 2500));
    EXPECT_FALSE(fanOn());
    EXPECT_FALSE(server.store().editDevice(plug)->socket(QStringLiteral("2"))->status);
    EXPECT_EQ(st.temps().size(), sensors);
    EXPECT_EQ(st.temps().find(plug), nullptr);
}

}  // namespace
