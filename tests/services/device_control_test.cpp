/*
 * Sends socket commands through the device control and checks which way each one took: the cloud,
 * the plug on the LAN, its hub on the LAN, or the offline queue. A test sets the connectivity
 * mode, builds a request, and compares the outcome with what the cloud counter, the fake devices
 * and the stored queue saw, so a route that was tried in vain shows too. The later tests work on
 * the queue itself: its stored form, replays, and commands that arrive during a replay. Queue
 * times are seconds of the virtual clock when the control stores a command, and plain small
 * numbers when a test enqueues directly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>

#include "app/core/spawn.h"
#include "app/services/connectivity_controller.h"
#include "app/services/device_control.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/lan/lan_device_client.h"
#include "app/shared/models/device_models.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_lan_device.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::FakeLanDevice;
using casoru::testing::FakeNetworkMonitor;
using casoru::testing::LanAnswer;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

// Stored as u1's LAN key and also given to both fake devices; the two sides must agree for a
// request to count as authorized.
const QString kKey = QStringLiteral("MDEyMzQ1Njc4OWFiY2RlZg==");

// Device control with every real part but the devices: the application's
// cache and secure store, a LAN plug and a hub on loopback addresses.
class DeviceControlTest : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn("u1", "token-u1", "refresh-u1");
        secure->data()[LanCredentials::idKeyFor("u1")] = "K1";
        secure->data()[LanCredentials::pskKeyFor("u1")] = kKey;
        plug.setKey("K1", kKey);
        hub.setKey("K1", kKey);
        // Built in order of dependence, each object from those above it. TearDown goes the other
        // way, so none outlives what it was built on.
        credentials = std::make_unique<LanCredentials>();
        lan = std::make_unique<LanDeviceClient>(*credentials);
        connectivity = std::make_unique<ConnectivityController>();
        queue = std::make_unique<OfflineQueue>(AppDataCache::instance());
        control = std::make_unique<DeviceControl>(*connectivity, *lan, *queue);
        setMode(ConnMode::online);
    }
    void TearDown() override
    {
        control.reset();
        queue.reset();
        connectivity.reset();
        lan.reset();
        credentials.reset();
        ApiFixture::TearDown();
    }

    // Sets both inputs of the mode and probes once: Wi-Fi with a reachable cloud is online, Wi-Fi
    // without it localOnly, no network and no cloud offline. The controller is not started in
    // these tests, so the mode moves just when this is called. A failed ASSERT in here returns
    // from the helper, not from the calling test.
    void setMode(ConnMode mode)
    {
        auto net = std::make_unique<FakeNetworkMonitor>();
        net->set({mode == ConnMode::offline ? NetworkType::None : NetworkType::Wifi});
        const bool reachable = mode == ConnMode::online;
        connectivity->setSources(std::move(net), [reachable]() -> QCoro::Task<bool> { co_return reachable; });
        runSync(connectivity->probeNow());
        ASSERT_EQ(connectivity->mode(), mode);
    }

    DeviceControl::ToggleRequest request(bool alive, std::optional<QString> localIp,
                                         std::optional<QString> hubIp = std::nullopt, bool cloudConnected = true)
    {
        DeviceControl::ToggleRequest r;
        r.cloudConnected = cloudConnected;
        r.cloudSend = [this]() -> QCoro::Task<> {
            // Counted before the throw, so a failed attempt shows in cloudSends too.
            ++cloudSends;
            if (cloudFails)
                throw std::runtime_error("No cloud transport connected");
            // Makes the lambda a coroutine. As a plain function it would throw out of the call
            // itself and not out of the awaited task.
            co_return;
        };
        r.desired = true;
        r.deviceAlive = alive;
        r.deviceId = QStringLiteral("plug-1");
        r.localIp = std::move(localIp);
        r.hubLocalIp = std::move(hubIp);
        r.socketId = QStringLiteral("2");
        return r;
    }
    QList<QueuedToggle> stored() { return runSync(queue->items()); }

    casoru::testing::VirtualClock clock{QDateTime::fromSecsSinceEpoch(1750000000, Qt::UTC)};
    FakeLanDevice plug;
    // A loopback address of its own, so that traffic meant for the hub is not counted at the plug.
    FakeLanDevice hub{QHostAddress(QStringLiteral("127.0.0.2"))};
    std::unique_ptr<LanCredentials> credentials;
    std::unique_ptr<LanDeviceClient> lan;
    std::unique_ptr<ConnectivityController> connectivity;
    std::unique_ptr<OfflineQueue> queue;
    std::unique_ptr<DeviceControl> control;
    int cloudSends = 0;
    bool cloudFails = false;
};

// Outcomes are compared whole, so both the route and the flag must match; of these three the flag
// is true for the LAN alone.
const ToggleOutcome kCloud{ToggleRoute::cloud, false};
const ToggleOutcome kLan{ToggleRoute::lan, true};
const ToggleOutcome kQueued{ToggleRoute::queued, false};

TEST_F(DeviceControlTest, AnAlivePlugWithTheCloudUpGoesThroughTheCloudOnly)
{
    EXPECT_EQ(runSync(control->toggleSocket(request(true, plug.host(), hub.host()))), kCloud);
    EXPECT_EQ(cloudSends, 1);
    EXPECT_EQ(plug.connectionCount(), 0);
    EXPECT_EQ(hub.connectionCount(), 0);
    // Its failure here is the caller's to report.
    cloudFails = true;
    // The error reaches the caller and nothing is queued. That holds for an alive plug; for one
    // that is not alive, a failed cloud send ends in the queue.
    EXPECT_THROW(runSync(control->toggleSocket(request(true, plug.host()))), std::runtime_error);
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(DeviceControlTest, APlugThatIsNotAliveIsSwitchedOnTheLocalNetwork)
{
    plug.setHandler([](const casoru::testing::LanRequest& r) {
        return r.authorized ? LanAnswer::withStatus(204) : LanAnswer::withStatus(401);
    });
    EXPECT_EQ(runSync(control->toggleSocket(request(false, plug.host()))), kLan);
    EXPECT_EQ(cloudSends, 0);
    ASSERT_EQ(plug.requests().size(), 1);
    EXPECT_TRUE(plug.requests().at(0).authorized);
    // The ids travel as strings and the wanted state as a boolean.
    EXPECT_EQ(plug.requests().at(0).json, (Json{{"deviceId", "plug-1"}, {"socketId", "2"}, {"status", true}}));
}

TEST_F(DeviceControlTest, ARefusingPlugIsNotRetriedThroughItsHub)
{
    plug.setAnswer(LanAnswer::withStatus(500));
    // A status of 500 is still an answer from the plug, so the hub is passed over and the cloud
    // comes next. The hub is for a plug whose address cannot be used.
    EXPECT_EQ(runSync(control->toggleSocket(request(false, plug.host(), hub.host()))), kCloud);
    EXPECT_EQ(plug.requests().size(), 1);
    EXPECT_EQ(hub.connectionCount(), 0);
    EXPECT_EQ(cloudSends, 1);
    // Without the cloud the command waits in the queue.
    EXPECT_EQ(runSync(control->toggleSocket(request(false, plug.host(), hub.host(), false))), kQueued);
    EXPECT_EQ(hub.connectionCount(), 0);
    EXPECT_EQ(stored(), (QList<QueuedToggle>{{"plug-1", "2", true, 1750000000}}));
}

TEST_F(DeviceControlTest, AnAddressThatIsNotLocalHandsTheCommandToTheHub)
{
    // The plug's address is public, so it is skipped and the hub gets the command; the LAN outcome
    // is the same as for a direct send.
    EXPECT_EQ(runSync(control->toggleSocket(request(false, QStringLiteral("203.0.113.7"), hub.host()))), kLan);
    ASSERT_EQ(hub.requests().size(), 1);
    EXPECT_TRUE(hub.requests().at(0).authorized);
    EXPECT_EQ(plug.connectionCount(), 0);
    EXPECT_EQ(cloudSends, 0);
    // An empty own address does the same; a public hub is never tried.
    EXPECT_EQ(runSync(control->toggleSocket(request(false, QString(), hub.host()))), kLan);
    EXPECT_EQ(runSync(control->toggleSocket(request(false, std::nullopt, QStringLiteral("8.8.8.8")))), kCloud);
    EXPECT_EQ(hub.requests().size(), 2);
}

TEST_F(DeviceControlTest, LocalOnlyNeverTriesTheCloudAndAFailedCloudSendQueues)
{
    setMode(ConnMode::localOnly);
    plug.setAnswer(LanAnswer::withStatus(401));
    // The plug is alive and the request says the cloud is connected, yet the mode overrides both:
    // one LAN attempt, then the queue.
    EXPECT_EQ(runSync(control->toggleSocket(request(true, plug.host()))), kQueued);
    EXPECT_EQ(cloudSends, 0);
    EXPECT_EQ(plug.requests().size(), 1);

    setMode(ConnMode::online);
    cloudFails = true;
    clock.advance(5000);
    EXPECT_EQ(runSync(control->toggleSocket(request(false, plug.host()))), kQueued);
    EXPECT_EQ(cloudSends, 1);
    // The plug refuses, the one cloud send fails, and this time the error is swallowed and the
    // command queued. The clock moved 5000 ms, so the time is 1750000000 + 5. The entry replaces
    // the one from the first half, as it is for the same socket.
    EXPECT_EQ(stored(), (QList<QueuedToggle>{{"plug-1", "2", true, 1750000005}}));
}

TEST_F(DeviceControlTest, WithoutALanKeyTheLocalRouteIsSkipped)
{
    // Cleared before the sign-in, or the new session would be wiped as well. u2 then has no LAN
    // key, and the plug sees not even a connection.
    secure->data().clear();
    signIn("u2", "token-u2", "refresh-u2");
    EXPECT_EQ(runSync(control->toggleSocket(request(false, plug.host(), std::nullopt, false))), kQueued);
    EXPECT_EQ(plug.connectionCount(), 0);
}

// ---- the offline queue ----

TEST_F(DeviceControlTest, TheQueueKeepsTheLatestCommandPerSocket)
{
    runSync(queue->enqueueToggle("plug-1", "2", false, 10));
    runSync(queue->enqueueToggle("plug-1", "1", true, 11));
    runSync(queue->enqueueToggle("plug-1", "2", true, 12));
    // The second command for socket 2 removes the first and goes to the end, so the order is that
    // of the latest commands: time 11, then 12.
    EXPECT_EQ(stored(), (QList<QueuedToggle>{{"plug-1", "1", true, 11}, {"plug-1", "2", true, 12}}));
    EXPECT_EQ(runSync(queue->length()), 2);
    // "a|b" + "c" and "a" + "b|c" are one key: the stored form cannot tell them apart either.
    const std::optional<Json> raw = runSync(AppDataCache::instance().readJson("lan_outbox"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->dump(),
              R"({"items":[{"deviceId":"plug-1","socketId":"1","status":true,"ts":11},)"
              R"({"deviceId":"plug-1","socketId":"2","status":true,"ts":12}]})");
    // Another account has its own queue.
    signIn("u2", "token-u2", "refresh-u2");
    EXPECT_EQ(runSync(queue->length()), 0);
}

TEST_F(DeviceControlTest, StoredEntriesAreReadLeniently)
{
    runSync(AppDataCache::instance().writeJson(
        "lan_outbox", Json::parse(R"({"items":[1,"x",{"deviceId":7,"socketId":"1","status":"true","ts":"5"},
                                     {"deviceId":"d","status":true,"ts":9}]})")));
    // The number and the bare string are dropped, as they are no objects. In the rest each field
    // falls back by itself: id 7 becomes "7", the text "true" is no boolean and gives false, the
    // text "5" gives time 0, and an absent socket id becomes empty.
    EXPECT_EQ(stored(), (QList<QueuedToggle>{{"7", "1", false, 0}, {"d", "", true, 9}}));
    // Leniency ends at the list itself: here items is an object, and both enqueue and flush throw.
    runSync(AppDataCache::instance().writeJson("lan_outbox", Json{{"items", {{"deviceId", "d"}}}}));
    EXPECT_THROW(runSync(queue->enqueueToggle("plug-1", "2", true, 1)), JsonTypeError);
    EXPECT_THROW(runSync(queue->flush([](QueuedToggle) -> QCoro::Task<bool> { co_return true; })), JsonTypeError);
    // The queue still takes turns after a failure.
    runSync(AppDataCache::instance().writeJson("lan_outbox", Json::object()));
    // An object without items reads as an empty queue. This call would hang if one of the failures
    // above had kept its turn.
    runSync(queue->enqueueToggle("plug-1", "2", true, 1));
    EXPECT_EQ(runSync(queue->length()), 1);
}

TEST_F(DeviceControlTest, AFlushKeepsWhatWasNotDelivered)
{
    EXPECT_EQ(runSync(control->syncQueue([](QueuedToggle) -> QCoro::Task<bool> { co_return true; })), 0);
    runSync(queue->enqueueToggle("a", "1", true, 1));
    runSync(queue->enqueueToggle("b", "1", false, 2));
    runSync(queue->enqueueToggle("c", "1", true, 3));
    runSync(queue->enqueueToggle("d", "1", true, 4));
    QStringList sent;
    // An entry leaves the queue when its send returns true. False for b and the exception for d
    // both keep theirs, and the exception does not reach the caller. With a and c delivered the
    // result is 2.
    const int delivered = runSync(control->syncQueue([&](QueuedToggle t) -> QCoro::Task<bool> {
        sent << t.deviceId;
        if (t.deviceId == "d")
            throw std::runtime_error("No cloud transport connected");
        co_return t.deviceId != "b";
    }));
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(sent, (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(stored(), (QList<QueuedToggle>{{"b", "1", false, 2}, {"d", "1", true, 4}}));
}

TEST_F(DeviceControlTest, CommandsQueuedDuringAReplayAreNeitherLostNorSentTwice)
{
    runSync(queue->enqueueToggle("a", "1", true, 1));
    runSync(queue->enqueueToggle("b", "1", true, 2));
    QStringList sent;
    // Every send takes a second of (virtual) time.
    const OfflineQueue::Send slow = [&](QueuedToggle t) -> QCoro::Task<bool> {
        sent << t.deviceId + ":" + (t.status ? "on" : "off");
        // Sleeps on the virtual clock, so each send stays open until the test advances it.
        co_await Clock::sleep(1000);
        co_return true;
    };
    std::optional<int> first;
    std::optional<int> second;
    spawnGuarded(
        [&]() -> QCoro::Task<> {
            const int n = co_await control->syncQueue(slow);
            first = n;
        },
        QStringLiteral("test.flush"));
    // A second replay asked for during the first waits for it.
    spawnGuarded(
        [&]() -> QCoro::Task<> {
            const int n = co_await control->syncQueue(slow);
            second = n;
        },
        QStringLiteral("test.flush"));
    ASSERT_EQ(sent, QStringList{"a:on"});
    // Meanwhile: a newer command for a socket being sent, and two for new sockets.
    bool enqueued = false;
    spawnGuarded(
        [&]() -> QCoro::Task<> {
            // The first replay is sending "a:on" at this moment. When that send succeeds it must
            // remove the command it sent and not this newer one for the same socket, or "a:off"
            // would be lost.
            co_await queue->enqueueToggle("a", "1", false, 3);
            co_await queue->enqueueToggle("c", "1", true, 4);
            enqueued = true;
        },
        QStringLiteral("test.enqueue"));
    // At once, not after the replay: no send ends while the clock stands still.
    EXPECT_TRUE(casoru::testing::waitUntil([&] { return enqueued; }));
    EXPECT_EQ(sent, QStringList{"a:on"});
    runSync(queue->enqueueToggle("e", "1", true, 5));
    // The sends move on with the clock; what the queue stores in between
    // comes back from the cache's own thread.
    QDeadlineTimer deadline(5000);
    // Each round ends at most the send now open, then gives the event loop up to 20 ms for the
    // cache's results. The deadline is real time and stops the loop if a replay never finishes.
    while (!(first && second) && !deadline.hasExpired()) {
        clock.advance(1000);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, 2);
    EXPECT_EQ(*second, 3);
    // The first replay sends what was queued when it began, a and b, hence 2. The second takes
    // what came in meanwhile, in order of arrival: "a:off", c and e, hence 3.
    EXPECT_EQ(sent, (QStringList{"a:on", "b:on", "a:off", "c:on", "e:on"}));
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(DeviceControlTest, TheLocalModeGateNeverRefuses)
{
    LocalModeGate gate(*connectivity);
    EXPECT_TRUE(gate.ensure());
    // The mode is online here, and ensure() lets the caller pass without unlocking the gate.
    EXPECT_FALSE(gate.unlocked());
    for (ConnMode mode : {ConnMode::localOnly, ConnMode::offline, ConnMode::online}) {
        setMode(mode);
        EXPECT_TRUE(gate.ensure());
        // In localOnly the ensure() above has unlocked the gate, so this reset has something to
        // undo; in the other modes it must do no harm.
        gate.reset();
        EXPECT_FALSE(gate.unlocked());
        EXPECT_TRUE(gate.ensure());
    }
    setMode(ConnMode::localOnly);
    EXPECT_TRUE(gate.ensure());
    // Local-only is the mode in which ensure() leaves the gate unlocked. The result of ensure() is
    // true either way, so unlocked() is what tells the two apart.
    EXPECT_TRUE(gate.unlocked());
}

}  // namespace
}  // namespace casoru
