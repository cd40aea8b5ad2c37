/*
 * Drives a connectivity controller with three things the tests control: the backend's answer to
 * GET "/", the network types a fake monitor reports, and a virtual clock. An HTTP answer to the
 * probe means online; when none comes in time, the reported types choose between local-only and
 * offline. Time stands still unless a test advances it, so the usual order is to wait until the
 * probe has arrived, move the clock past the timeout, then wait for the mode. Checks that nothing
 * happened run the event loop first, so that pending work could still show.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/core/spawn.h"
#include "app/services/connectivity_controller.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::FakeNetworkMonitor;
using casoru::testing::FakeResponse;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

// The controller against the fake backend as the API base, on virtual time.
class ConnectivityTest : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The controller owns the monitor and net just borrows it: it must not be used once the
        // controller is gone or has been given other sources.
        auto monitor = std::make_unique<FakeNetworkMonitor>();
        net = monitor.get();
        controller = std::make_unique<ConnectivityController>(std::move(monitor));
    }
    void TearDown() override
    {
        controller.reset();
        ApiFixture::TearDown();
    }

    void answer(int status) { backend->route("GET", "/", FakeResponse::json(status, {{"status", "down"}})); }
    void noAnswer()
    {
        FakeResponse r;
        // The request is recorded but gets no reply, so the probe ends by its timeout, when a test
        // moves the clock.
        r.hang = true;
        backend->route("GET", "/", r);
    }
    int probes() const { return static_cast<int>(backend->requestsTo("GET", "/").size()); }
    // Satisfied by n or more, so it cannot show one probe too many; tests that need the exact
    // number run the event loop and compare probes() afterwards.
    bool waitForProbes(int n)
    {
        return waitUntil([&] { return probes() >= n; });
    }
    // start() finishes after its first probe. Against a hanging backend runSync would wait for a
    // timeout that the test itself has to bring about, so the start runs beside the test.
    void startInBackground() { spawnGuarded(controller->start(), QStringLiteral("test.connectivity")); }

    casoru::testing::VirtualClock clock;
    FakeNetworkMonitor* net = nullptr;
    std::unique_ptr<ConnectivityController> controller;
};

TEST_F(ConnectivityTest, AnyHttpAnswerIsOnlineAndTheProbeCarriesNoHeaderOfOurs)
{
    answer(503);
    net->set({NetworkType::Wifi});
    EXPECT_EQ(controller->mode(), ConnMode::online);  // before the first probe
    runSync(controller->start());
    EXPECT_EQ(controller->mode(), ConnMode::online);
    EXPECT_TRUE(controller->cloudReachable());
    // Online is also the mode before the first probe, so the mode alone would not show that one
    // was sent.
    ASSERT_GE(probes(), 1);
    for (const auto& r : backend->requestsTo("GET", "/")) {
        EXPECT_TRUE(r.header("authorization").isEmpty());
        EXPECT_TRUE(r.header("x-correlation-id").isEmpty());
    }
}

TEST_F(ConnectivityTest, WithoutAnAnswerInTimeTheNetworkTypesDecide)
{
    struct Case {
        QList<NetworkType> types;
        ConnMode expected;
    };
    // Wi-Fi, Ethernet or VPN counts as a local network. Mobile alone gives offline, so in the
    // third row it is the VPN that decides.
    const Case cases[] = {
        {{NetworkType::Wifi}, ConnMode::localOnly},
        {{NetworkType::Ethernet}, ConnMode::localOnly},
        {{NetworkType::Mobile, NetworkType::Vpn}, ConnMode::localOnly},
        {{NetworkType::Mobile}, ConnMode::offline},
        {{NetworkType::Bluetooth, NetworkType::Other}, ConnMode::offline},
        {{NetworkType::None}, ConnMode::offline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.expected));
        // The count starts at zero for each row. The fixture's own controller is not started in
        // this test and adds no probes.
        backend->clearRequests();
        auto monitor = std::make_unique<FakeNetworkMonitor>();
        monitor->set(c.types);
        ConnectivityController local(std::move(monitor));
        noAnswer();
        spawnGuarded(local.start(), QStringLiteral("test.connectivity"));
        ASSERT_TRUE(waitForProbes(2));
        clock.advance(ConnectivityController::kProbeTimeoutMs - 1);
        EXPECT_EQ(local.mode(), ConnMode::online);  // 2.5 s are not over yet
        clock.advance(1);
        ASSERT_TRUE(waitUntil([&] { return local.mode() == c.expected; })) << connModeName(local.mode()).toStdString();
    }
}

TEST_F(ConnectivityTest, ConnectedHubKeepsOnlineAndARepeatedStateDoesNothing)
{
    noAnswer();
    net->set({NetworkType::Wifi});
    QSignalSpy changes(controller.get(), &ConnectivityController::modeChanged);
    controller->setSignalrConnected(true);
    startInBackground();
    ASSERT_TRUE(waitForProbes(2));
    clock.advance(ConnectivityController::kProbeTimeoutMs);
    // The two steps are 2.5 s and 9.5 s: the first probes run out, then the tick at 12 s sends the
    // third.
    clock.advance(ConnectivityController::kProbeIntervalMs - ConnectivityController::kProbeTimeoutMs);
    ASSERT_TRUE(waitForProbes(3));
    clock.advance(ConnectivityController::kProbeTimeoutMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->mode(), ConnMode::online);
    EXPECT_EQ(changes.count(), 0);

    const int before = probes();
    controller->setSignalrConnected(true);  // the same state again
    QCoreApplication::processEvents();
    EXPECT_EQ(probes(), before);
    EXPECT_EQ(changes.count(), 0);

    // A disconnection asks the backend; online stays until that probe fails.
    controller->setSignalrConnected(false);
    ASSERT_TRUE(waitForProbes(before + 1));
    EXPECT_EQ(controller->mode(), ConnMode::online);
    clock.advance(ConnectivityController::kProbeTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return controller->mode() == ConnMode::localOnly; }));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(ConnectivityTest, OneTimerWhateverTheStartsAndAProbeEvery12s)
{
    answer(404);
    runSync(controller->start());
    runSync(controller->start());
    EXPECT_TRUE(controller->isStarted());
    backend->clearRequests();
    // 120 virtual seconds: ten ticks, one probe each.
    for (int tick = 1; tick <= 10; ++tick) {
        clock.advance(ConnectivityController::kProbeIntervalMs);
        ASSERT_TRUE(waitForProbes(tick)) << tick;
    }
    QCoreApplication::processEvents();
    // A second timer would send twice per tick. Waiting for at least that many probes would let
    // this pass; the exact count does not.
    EXPECT_EQ(probes(), 10);
    // One subscription too: one report, one probe.
    net->set({NetworkType::Wifi});
    ASSERT_TRUE(waitForProbes(11));
    QCoreApplication::processEvents();
    EXPECT_EQ(probes(), 11);
}

TEST_F(ConnectivityTest, NetworkChangesAreReadAfreshAndRepeatsAreDropped)
{
    answer(200);
    net->set({NetworkType::Wifi});
    runSync(controller->start());
    EXPECT_EQ(controller->mode(), ConnMode::online);

    noAnswer();
    int before = probes();
    net->set({NetworkType::None});
    ASSERT_TRUE(waitForProbes(before + 1));
    // The LAN flag follows the report at once. The mode waits for the new probe, because the last
    // finished one found the cloud reachable.
    EXPECT_FALSE(controller->lanAvailable());
    clock.advance(ConnectivityController::kProbeTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return controller->mode() == ConnMode::offline; }));

    // The cloud is still out of reach: Wi-Fi back means local-only at once.
    before = probes();
    net->set({NetworkType::Wifi});
    EXPECT_EQ(controller->mode(), ConnMode::localOnly);
    ASSERT_TRUE(waitForProbes(before + 1));
    net->set({NetworkType::Wifi});  // the same report again
    QCoreApplication::processEvents();
    EXPECT_EQ(probes(), before + 1);
    clock.advance(ConnectivityController::kProbeTimeoutMs);
}

TEST_F(ConnectivityTest, AnAddressThatIsNoUrlIsUnreachable)
{
    useApiBase(QStringLiteral("::not a url::"));
    net->set({NetworkType::Ethernet});
    // No request is made for such an address, so start() comes back without the clock being moved.
    runSync(controller->start());
    EXPECT_EQ(controller->mode(), ConnMode::localOnly);
    EXPECT_EQ(probes(), 0);
}

TEST_F(ConnectivityTest, DisposeStopsProbingAndLetsGoOfListeners)
{
    answer(200);
    runSync(controller->start());
    QSignalSpy changes(controller.get(), &ConnectivityController::modeChanged);
    int heard = 0;
    QObject::connect(controller.get(), &ConnectivityController::modeChanged, [&heard] { ++heard; });
    controller->dispose();
    const int before = probes();
    // A live timer would tick three times in this span, and the report below would ask for one
    // more probe.
    clock.advance(3 * ConnectivityController::kProbeIntervalMs);
    net->set({NetworkType::None});
    QCoreApplication::processEvents();
    EXPECT_EQ(probes(), before);
    // The mode still changes when asked, but nobody is told any more.
    controller->setSources(std::make_unique<FakeNetworkMonitor>(), []() -> QCoro::Task<bool> { co_return false; });
    runSync(controller->probeNow());
    // The mode really goes from online to localOnly, so the zero counts below come from the cut
    // connections and not from a quiet controller.
    EXPECT_EQ(controller->mode(), ConnMode::localOnly);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(changes.count(), 0);
}

}  // namespace
}  // namespace casoru
