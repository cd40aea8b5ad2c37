// What keeps hosting up and models warm, against the fake backend's hub over
// TLS on loopback, a loopback engine, the real preferences file and the
// virtual clock: restarts with back-off and on the network's return, the
// keep-alive asked of the host program, the KeepModelLoaded table, the
// low-memory rule, the table across restarts, and the order of
// registration, warm-up and the MCP server's preparation.
#include <gtest/gtest.h>

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "app/core/service_registry.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/ai_host_supervisor.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/features/ai_host/data/keep_warm_table.h"
#include "app/features/ai_host/data/local_mcp_service.h"
#include "app/features/ai_host/domain/device_resources.h"
#include "app/platform/app_config.h"
#include "app/platform/local_engine_bases.h"
#include "app/platform/preferences_store.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/widgets/host_dialogs.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_engine_server.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/local_mcp_install.h"

namespace casoru {
namespace {

using testing::FakeEngineReply;
using testing::FakeEngineServer;
using testing::FakeNetworkMonitor;
using testing::FakeSignalRHub;
using testing::runSync;
using testing::waitUntil;
using Json = AiHostSession::Json;
using Entries = std::vector<KeepWarmTable::Entry>;

// Runs the real AiHostService and the parts it owns against fakes. Those parts come from
// instance(), so they outlive a test: whatever a test changes in them, in the registry or in the
// environment must be put back by TearDown or by the test itself.
class AiHostSupervisorTest : public testing::HubFixture {
protected:
    // The base fixture goes first because the hub used below comes from it. The real RAM probe is
    // saved before a test can replace it, and HOME and PATH are saved before they are overwritten.
    void SetUp() override
    {
        HubFixture::SetUp();
        ramProbe_ = supervisor().ramProbe();
        ServiceRegistry::current().reset<ExecutableFinder>();
        ASSERT_TRUE(home_.isValid());
        savedHome_ = qgetenv("HOME");
        savedPath_ = qgetenv("PATH");
        qputenv("HOME", home_.path().toUtf8());
        // Nothing in the fixture creates this bin directory, so a lookup through PATH finds none
        // of the programs installed on the machine.
        qputenv("PATH", home_.filePath(QStringLiteral("bin")).toUtf8());
        ServiceRegistry::current().borrow<NetworkMonitor>(&net);
        ServiceRegistry::current().borrow<engine::BinaryMessenger>(&messenger);
        // Records only the method name, in order of arrival, and answers with an empty success.
        // The tests compare the whole list, so a repeated or extra call shows.
        keepAlive.setMethodCallHandler(
            [this](const engine::MethodCall& call, std::shared_ptr<engine::MethodResult> result) {
                keepAliveCalls.append(QString::fromStdString(call.method));
                result->success(engine::Value());
            });
        // ramMb is read when the probe asks, not when the handler is set, so a test can change it
        // between cases. Figures go out in bytes: 8192 becomes 8192 * 1048576 = 8589934592, with
        // half of that reported as available.
        resources.setMethodCallHandler([this](const engine::MethodCall&, std::shared_ptr<engine::MethodResult> result) {
            // Every figure answered, so the probe samples nothing itself.
            const auto mb = [](qint64 v) { return engine::Value(std::int64_t(v) * 1048576); };
            result->success(engine::Value(engine::ValueMap{{engine::Value("ramTotal"), mb(ramMb)},
                                                           {engine::Value("ramAvail"), mb(ramMb / 2)},
                                                           {engine::Value("diskTotal"), mb(100000)},
                                                           {engine::Value("diskFree"), mb(50000)},
                                                           {engine::Value("cpuUsage"), engine::Value(5.0)},
                                                           {engine::Value("gpu"), engine::Value("Test GPU")}}));
        });
        ollama.models = {QStringLiteral("m:latest"), QStringLiteral("n:latest"), QStringLiteral("other:latest")};
        // The second engine answers its model list with a 404, so the models above are the only
        // ones an engine offers.
        lmstudio.script("GET", "/v1/models", FakeEngineReply::json(404, Json::object()));
        setLocalEngineBases({ollama.baseUrl(), lmstudio.baseUrl()});
        host().discovery().setPocketsphinxModelDir(home_.filePath(QStringLiteral("none")));
        host().discovery().setCatalogLoader([]() -> QCoro::Task<QList<ModelEntry>> { co_return QList<ModelEntry>(); });
        // These three hub methods get an empty reply, so the host's calls to them complete. The
        // calls themselves are still recorded for sent().
        for (const char* method : {"RegisterHost", "Heartbeat", "HostJobProgress"})
            hostHub().onInvoke(QString::fromLatin1(method),
                               [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    }
    // Hosting stops first, while the hub, the engines and the channels it talks to still exist.
    // Only then are the probe, the table, the registry and the environment put back.
    void TearDown() override
    {
        runSync(host().stop(), 15000);
        settle();
        supervisor().setRamProbe(ramProbe_);
        // Walks a copy, because remove() changes the list that entries() reads from.
        for (const auto& [backend, model] : Entries(table().entries()))
            table().remove(backend);
        // The messenger and the network monitor are members of this fixture, so the registry must
        // let go of both before the fixture is destroyed.
        ServiceRegistry::current().borrow<engine::BinaryMessenger>(nullptr);
        ServiceRegistry::current().borrow<NetworkMonitor>(nullptr);
        qputenv("HOME", savedHome_);
        qputenv("PATH", savedPath_);
        setLocalEngineBases({});
        ServiceRegistry::current().reset<ExecutableFinder>();
        HubFixture::TearDown();
    }

    static AiHostService& host() { return AiHostService::instance(); }
    static AiHostSession& session() { return host().session(); }
    static AiHostSupervisor& supervisor() { return host().supervisor(); }
    static KeepWarmTable& table() { return host().keepWarm(); }
    FakeSignalRHub& hostHub() { return hub(QStringLiteral("/AiHostHub")); }

    // Returns copies, so a list taken earlier does not change as more calls arrive.
    QList<FakeSignalRHub::Invocation> sent(const QString& target)
    {
        QList<FakeSignalRHub::Invocation> out;
        for (const FakeSignalRHub::Invocation& i : hostHub().invocations())
            if (i.target == target)
                out.append(i);
        return out;
    }
    // The bodies of the engine's load and unload requests, in order.
    QList<Json> loads() const
    {
        QList<Json> out;
        for (const auto& r : ollama.requestsOn("POST", "/api/generate"))
            out.append(r.json);
        return out;
    }
    // The body expected for a load request. To Ollama a keep_alive of -1 means stay loaded with no
    // time limit, and 0 means unload now. The tests compare whole bodies, so a further field in
    // the request would fail them.
    static Json load(const char* model, int keepAlive) { return Json{{"model", model}, {"keep_alive", keepAlive}}; }
    // start() also returns normally when it could not connect, so the connection is checked here
    // and the host's own error text is printed.
    void startHosting()
    {
        runSync(host().start(), 15000);
        ASSERT_TRUE(session().hasConnection()) << (host().status().error ? host().status().error->toStdString() : "");
    }
    // Empties the table, then fills it in the order given. Entries are keyed by backend, so a
    // second entry for the same backend would replace the first.
    void setTable(const Entries& entries)
    {
        for (const auto& [backend, model] : Entries(table().entries()))
            table().remove(backend);
        for (const auto& [backend, model] : entries)
            table().set(backend, model);
    }
    // Virtual time in steps, with the pings a live hub sends between them.
    void advance(qint64 ms, qint64 stepMs = 5000)
    {
        // The last step is cut to what remains: advance(12000) moves 5000, 5000 and 2000. The ping
        // is given time to arrive before the clock moves, so the client never sees a silence as
        // long as the whole span; the second settle lets the work that fell due run.
        while (ms > 0) {
            const qint64 step = std::min<qint64>(ms, stepMs);
            hostHub().sendPing();
            settle(20);
            clock.advance(step);
            settle(30);
            ms -= step;
        }
    }

    FakeNetworkMonitor net;
    // Declared ahead of the two channels, which take its address as they are built and are
    // destroyed before it.
    engine::BinaryMessenger messenger;
    engine::MethodChannel keepAlive{&messenger, AiHostSupervisor::kKeepAliveChannel};
    engine::MethodChannel resources{&messenger, DeviceResourceProbe::kChannel};
    QStringList keepAliveCalls;
    // In megabytes. The default lies well above the low-memory limit, so tests that leave it alone
    // see no unloading by that rule.
    qint64 ramMb = 32768;
    AiHostSupervisor::RamProbe ramProbe_;
    FakeEngineServer ollama, lmstudio;
    QTemporaryDir home_;
    QByteArray savedHome_, savedPath_;
};

// Follows one host through failure, recovery and stop. Attempts are counted by the hub's
// negotiations, and the times are virtual, so the twelve minutes of back-off pass quickly.
TEST_F(AiHostSupervisorTest, FailedRestartsBackOffAndTheNetworksReturnTriesAtOnce)
{
    // The refusal comes at the handshake, which follows the negotiation, so an attempt that fails
    // still raises negotiateCount().
    hostHub().setHandshake(FakeSignalRHub::Handshake::Refuse);
    const qint64 t0 = clock.nowMs();
    runSync(host().start(), 15000);
    ASSERT_FALSE(session().hasConnection());
    EXPECT_TRUE(supervisor().isArmed()) << "a failed start still arms the supervisor";
    EXPECT_EQ(supervisor().failureCount(), 0) << "only the supervisor's own restarts count";

    // One tick at a time: a restart shows as one more negotiation.
    QList<qint64> restartsAt;
    int seen = hostHub().negotiateCount();
    // 48 ticks of 15 s make 720 s, so the last expected restart falls on the last tick.
    for (int tick = 1; tick <= 48; ++tick) {
        // A due tick begins its restart before advance() returns.
        clock.advance(AiHostSupervisor::kTickMs);
        if (!session().isStarting())
            continue;
        // The attempt has to end before the clock moves again, since a tick that finds a start
        // under way opens nothing and the restart times would shift.
        ASSERT_TRUE(waitUntil([&] { return !session().isStarting(); }));
        if (hostHub().negotiateCount() > seen)
            restartsAt.append((clock.nowMs() - t0) / 1000);
        seen = hostHub().negotiateCount();
    }
    // Waits of 15, 30, 60, 120 s, then 120 s on; the count stops at 8.
    EXPECT_EQ(restartsAt, (QList<qint64>{15, 30, 60, 120, 240, 360, 480, 600, 720}));
    // Nine restarts failed but the count reads eight, because it is held at its maximum while the
    // attempts go on every 120 s.
    EXPECT_EQ(supervisor().failureCount(), AiHostSupervisor::kMaxFailures);
    EXPECT_FALSE(session().hasConnection());

    // The network comes back and the hub accepts: an attempt at once, and
    // its success clears the back-off.
    hostHub().setHandshake(FakeSignalRHub::Handshake::Accept);
    net.set({NetworkType::None});
    settle(50);
    EXPECT_EQ(hostHub().negotiateCount(), seen) << "going offline tries nothing";
    net.set({NetworkType::Wifi});
    ASSERT_TRUE(waitUntil([&] { return session().hasConnection() && !session().isStarting(); }, 8000));
    // Exactly one more: the clock has not moved since the last tick, so this attempt can only come
    // from the network event.
    EXPECT_EQ(hostHub().negotiateCount(), seen + 1);
    EXPECT_EQ(supervisor().failureCount(), 0);
    EXPECT_EQ(supervisor().nextAttemptMs(), std::nullopt);

    // A failure again, then stop: the count and the timers go with it.
    supervisor().bumpBackoff(clock.nowMs());
    runSync(host().stop(), 15000);
    EXPECT_FALSE(supervisor().isArmed());
    EXPECT_EQ(supervisor().failureCount(), 0);
    EXPECT_EQ(supervisor().nextAttemptMs(), std::nullopt);
    seen = hostHub().negotiateCount();
    // Eight steps of 15 s cover the longest back-off wait, and the network change after them tries
    // the other trigger as well.
    advance(120000, 15000);
    net.set({NetworkType::Ethernet});
    settle(100);
    EXPECT_EQ(hostHub().negotiateCount(), seen) << "nothing restarts once hosting is off";
}

// Covers the two ways a connection can already be in the making: the service's own start, and the
// client's automatic reconnect. In both, a tick and a network event must leave the negotiation
// count alone.
TEST_F(AiHostSupervisorTest, NoSecondConnectionWhileOneIsBeingMade)
{
    // A start held at its negotiation: ticks and network events meanwhile
    // open nothing.
    auto hold = std::make_shared<testing::FakeHold>();
    hostHub().holdNegotiations(hold);
    bool done = false;
    // Passes its references as parameters because a coroutine keeps parameters in its own frame
    // but reaches captures through the lambda object. The flag must outlive the coroutine, so the
    // test waits for it before going on.
    auto drive = [](AiHostService& h, bool& d) -> QCoro::Task<> {
        co_await h.start();
        d = true;
    };
    drive(host(), done);
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    // The clock stays: a negotiation held past its time-out would fail the start.
    net.set({NetworkType::Wifi});
    // The tick is called directly, as the clock may not move while the negotiation is held.
    runSync(supervisor().tick());
    settle(100);
    EXPECT_EQ(hostHub().negotiateCount(), 1);
    // The hub drops the hold before the waiting request is released, so later negotiations pass
    // straight through.
    hostHub().holdNegotiations(nullptr);
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(session().hasConnection());

    // The client reconnecting on its own, held again: still one connection.
    auto again = std::make_shared<testing::FakeHold>();
    // Set before the connection is dropped, so that the very first reconnect attempt is caught.
    hostHub().holdNegotiations(again);
    hostHub().drop();
    // Its first attempt is due at once; the clock stays while its
    // negotiation is held, as moving it would time the request out.
    ASSERT_TRUE(waitUntil([&] { return session().connectionState() == SignalRHubClient::State::Reconnecting; }, 8000));
    // Fires the timers that are already due without moving the time.
    clock.runDue();
    ASSERT_TRUE(waitUntil([&] { return again->waiting() == 1; }, 8000));
    EXPECT_EQ(session().connectionState(), SignalRHubClient::State::Reconnecting);
    // Read once the held attempt has reached the hub, so the figure includes it and any rise means
    // a second connection.
    const int negotiations = hostHub().negotiateCount();
    net.set({NetworkType::Ethernet});
    runSync(supervisor().tick());
    settle(100);
    EXPECT_EQ(hostHub().negotiateCount(), negotiations);
    hostHub().holdNegotiations(nullptr);
    again->release();
    ASSERT_TRUE(waitUntil([&] { return session().connectionState() == SignalRHubClient::State::Connected; }, 8000));
    EXPECT_EQ(hostHub().connectedCount(), 1);
}

TEST_F(AiHostSupervisorTest, KeepAliveIsAskedOnceForStartsInARowAndWithdrawnOnceAtStop)
{
    // Without a sign-in both starts end with an error and no connection, which shows that
    // keep-alive follows the wish to host and not a live connection.
    runSync(AuthStorage::clear());
    runSync(host().start());
    runSync(host().start());
    EXPECT_EQ(host().status().error, QStringLiteral("Sign in first"));
    ASSERT_TRUE(waitUntil([&] { return !keepAliveCalls.isEmpty(); }));
    // Leaves time for a second "begin" to arrive, which the comparison below would then catch. The
    // settle after the stops does the same for "end".
    settle();
    EXPECT_EQ(keepAliveCalls, QStringList{"begin"});
    runSync(host().stop());
    runSync(host().stop());
    ASSERT_TRUE(waitUntil([&] { return keepAliveCalls.size() == 2; }));
    settle();
    EXPECT_EQ(keepAliveCalls, (QStringList{"begin", "end"}));

    // A host program that serves no such channel: the state changes all the same.
    keepAlive.setMethodCallHandler({});
    runSync(supervisor().setKeepAlive(true));
    EXPECT_TRUE(supervisor().keepAlive());
    runSync(supervisor().setKeepAlive(false));
    EXPECT_FALSE(supervisor().keepAlive());
}

// Calls the handler directly with the arguments backend, model and on or off. Each case sets the
// table, then checks the table, the requests sent to the engine, the published status and the
// stored copy.
TEST_F(AiHostSupervisorTest, KeepModelLoadedEditsTheTableAndLoadsOnlyOllamaModels)
{
    startHosting();
    struct Case {
        const char* name;
        Entries before;
        Json arguments;
        Entries after;
        QList<Json> loads;
    };
    // The starting point of most cases. Where the argument names no model, as in the empty-name
    // case, the "m" in the expected unload can only come from this entry.
    const Entries keptM = {{QStringLiteral("ollama"), QStringLiteral("m")}};
    const Case cases[] = {
        {"\"True\" as text keeps", {}, Json::array({"ollama", "m", "True"}), keptM, {load("m", -1)}},
        {"\"yes\" is not true", keptM, Json::array({"ollama", "m", "yes"}), {}, {load("m", 0)}},
        {"an empty name unloads the kept one", keptM, Json::array({"ollama", "", true}), {}, {load("m", 0)}},
        {"a replaced model stays loaded",
         keptM,
         Json::array({"ollama", "n", true}),
         {{QStringLiteral("ollama"), QStringLiteral("n")}},
         {load("n", -1)}},
        {"another backend is only recorded",
         keptM,
         Json::array({"lmstudio", "x", true}),
         {{QStringLiteral("ollama"), QStringLiteral("m")}, {QStringLiteral("lmstudio"), QStringLiteral("x")}},
         {}},
        {"switching off what is not kept unloads nothing", {}, Json::array({"ollama", "m", false}), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTable(c.before);
        // Drops the requests of the start and of the case before, so loads() holds this case
        // alone.
        ollama.clearRequests();
        runSync(supervisor().onKeepModelLoaded(c.arguments));
        EXPECT_EQ(table().entries(), c.after);
        EXPECT_EQ(loads(), c.loads);
        EXPECT_EQ(host().status().keepWarm, table().models());
        // A second table read from the preferences, so the check covers what was written and not
        // just what is in memory.
        KeepWarmTable stored;
        stored.load();
        EXPECT_EQ(stored.entries(), c.after) << "written after every change";
    }
}

// Sends the call through the hub, so the path from the connection to the table is covered too. Two
// arguments must change nothing; three must edit the table and load the model.
TEST_F(AiHostSupervisorTest, TheHubsCallReachesTheTableOnlyWithThreeArguments)
{
    startHosting();
    ollama.clearRequests();
    hostHub().invokeClient(QStringLiteral("KeepModelLoaded"), Json::array({"ollama", "m"}));
    settle(200);
    EXPECT_TRUE(table().isEmpty());
    EXPECT_TRUE(loads().isEmpty());

    hostHub().invokeClient(QStringLiteral("KeepModelLoaded"), Json::array({"ollama", "m:latest", true}));
    ASSERT_TRUE(waitUntil([&] { return !loads().isEmpty(); }));
    EXPECT_EQ(loads(), QList<Json>{load("m:latest", -1)});
    EXPECT_EQ(table().modelFor(QStringLiteral("ollama")), QStringLiteral("m:latest"));
    // Waited for separately, because the status changes only after the engine has received the
    // load request.
    ASSERT_TRUE(waitUntil([&] { return host().status().loadedModels.contains(QStringLiteral("m:latest")); }));
    EXPECT_EQ(host().status().keepWarm, QStringList{"m:latest"});
}

// Each case asks to keep "m" while "other:latest" is kept and both are loaded. At 8192 MB the
// engine's list is read, "m:latest" counts as "m" and stays, and "other:latest" gets a keep_alive
// of 0. At 16384 MB nothing is unloaded.
TEST_F(AiHostSupervisorTest, WithLittleMemoryOnlyTheKeptModelStaysLoaded)
{
    startHosting();
    struct Case {
        const char* name;
        qint64 ramMb;
        bool probeFails;
        bool garbledList;
        QList<Json> loads;
    };
    const Case cases[] = {
        {"8 GB", 8192, false, false, {load("m", -1), load("other:latest", 0)}},
        {"16 GB is enough", 16384, false, false, {load("m", -1)}},
        {"a failing probe is not low", 8192, true, false, {load("m", -1)}},
        {"a garbled list unloads nothing", 8192, false, true, {load("m", -1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ramMb = c.ramMb;
        supervisor().setRamProbe(c.probeFails ? AiHostSupervisor::RamProbe([]() -> QCoro::Task<std::optional<qint64>> {
            throw std::runtime_error("no figures");
            // Not reached, but its presence makes the lambda a coroutine, so the exception comes
            // out where the probe is awaited and not where it is called.
            co_return std::nullopt;
        })
                                              : ramProbe_);
        // Valid JSON with status 200, but "models" is a string where a list belongs.
        if (c.garbledList)
            ollama.script("GET", "/api/ps", FakeEngineReply::json(200, Json{{"models", "m:latest other"}}));
        else
            ollama.unscript("GET", "/api/ps");
        // The tagged name is the kept model; the other one goes.
        ollama.loaded = {QStringLiteral("m:latest"), QStringLiteral("other:latest")};
        setTable({{QStringLiteral("ollama"), QStringLiteral("other:latest")}});
        ollama.clearRequests();
        runSync(supervisor().onKeepModelLoaded(Json::array({"ollama", "m", true})));
        EXPECT_EQ(loads(), c.loads);
        // The table takes the new model in every case, whatever becomes of the probe or the list.
        EXPECT_EQ(table().modelFor(QStringLiteral("ollama")), QStringLiteral("m"));
    }
    // A kept model that is itself unloaded by the rule leaves the table.
    ramMb = 8192;
    // The last case left the real probe and a garbled list behind. The probe is wanted here, the
    // list is not.
    ollama.unscript("GET", "/api/ps");
    ollama.loaded = {QStringLiteral("other:latest")};
    setTable({{QStringLiteral("ollama"), QStringLiteral("other:latest")}});
    // Called directly, with "m" to be spared while the table still names "other:latest". Unloading
    // that model must also remove its entry, in memory and in the preferences, or the next
    // keep-warm round would load it again.
    runSync(supervisor().enforceSingleLoadedIfLowResource(QStringLiteral("ollama"), QStringLiteral("m")));
    EXPECT_TRUE(table().isEmpty());
    KeepWarmTable stored;
    stored.load();
    EXPECT_TRUE(stored.isEmpty());
}

// The start reads the table and finishes its warm-up before it returns, so the first load can be
// checked without waiting. The lmstudio entry is kept and shown, but sends no load.
TEST_F(AiHostSupervisorTest, TheTableIsLoadedAtEachStartAndEvery90Seconds)
{
    PreferencesStore::instance().setString(QStringLiteral("ai_host_keep_warm"),
                                           QStringLiteral(R"({"lmstudio":"x","ollama":"m:latest"})"));
    startHosting();
    EXPECT_EQ(table().entries(),
              (Entries{{QStringLiteral("lmstudio"), QStringLiteral("x")},
                       {QStringLiteral("ollama"), QStringLiteral("m:latest")}}));
    EXPECT_EQ(loads(), QList<Json>{load("m:latest", -1)});
    EXPECT_EQ(host().status().keepWarm, (QStringList{"x", "m:latest"}));
    EXPECT_TRUE(host().status().loadedModels.contains(QStringLiteral("m:latest")));

    // Stops 5 s short of the interval, where there is still one load; the next 5 s bring the
    // second.
    advance(AiHostSupervisor::kKeepWarmMs - 5000);
    EXPECT_EQ(loads().size(), 1);
    advance(5000);
    ASSERT_TRUE(waitUntil([&] { return loads().size() == 2; }));
    EXPECT_EQ(loads()[1], load("m:latest", -1));

    // Corrupt text at the next start: the table in force stays, and loads.
    runSync(host().stop());
    PreferencesStore::instance().setString(QStringLiteral("ai_host_keep_warm"), QStringLiteral("{\"ollama\":"));
    // The table in memory survives a stop, so this entry is what remains in force when the stored
    // text cannot be parsed.
    setTable({{QStringLiteral("ollama"), QStringLiteral("n:latest")}});
    ollama.clearRequests();
    startHosting();
    EXPECT_EQ(loads(), QList<Json>{load("n:latest", -1)});
    EXPECT_EQ(table().modelFor(QStringLiteral("ollama")), QStringLiteral("n:latest"));
}

// Holds the warm-up open with a delayed engine reply to see what has been sent by then: one
// registration, one load and no MCP step. Releasing it lets the MCP server start as a real
// process, and its readiness shows as a second registration.
TEST_F(AiHostSupervisorTest, TheRegistrationGoesBeforeTheWarmUpAndTheMcpServerAfterIt)
{
    // An installed MCP server whose environment's pip does nothing, so the
    // preparation reports an install step without reaching the network.
    QTemporaryDir mcpRoot;
    const QString dir = mcpRoot.filePath(QStringLiteral("mcp"));
    ASSERT_TRUE(testing::installShippedMcp(
        dir, "if [ \"$1\" = -m ] && [ \"$2\" = pip ]; then exit 0; fi\nexec python3 \"$@\"", false));
    // Listening on port 0 makes the system pick a free port. The probe closes again so that the
    // MCP server can bind it.
    QTcpServer portProbe;
    portProbe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = portProbe.serverPort();
    portProbe.close();
    AppConfig config = appConfig();
    config.localMcp.address = QStringLiteral("127.0.0.1:") + QString::number(port);
    installAppConfig(config);
    LocalMcpService& mcp = LocalMcpService::instance();
    const QProcessEnvironment before = mcp.environment();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server's script runs python3, which the fixture's own PATH cannot find, so the saved
    // PATH is handed to this service alone.
    env.insert(QStringLiteral("PATH"), QString::fromLocal8Bit(savedPath_));
    env.insert(QStringLiteral("CASORU_MCP_DIR"), dir);
    env.remove(QStringLiteral("CASORU_MCP_SRC"));
    mcp.setEnvironment(env);
    QObject dialogHost;
    HostDialogs* dialogs = HostDialogs::instance();
    dialogs->attachHost(&dialogHost);
    // Says yes to each dialog that appears. The answer is queued, so it is given after the signal
    // that announced the dialog has returned.
    QObject::connect(dialogs, &HostDialogs::shownChanged, &dialogHost, [dialogs, &dialogHost] {
        if (dialogs->isVisible())
            QMetaObject::invokeMethod(
                &dialogHost, [dialogs] { dialogs->answer(true); }, Qt::QueuedConnection);
    });
    PreferencesStore::instance().setBool(QStringLiteral("ai_host_serve_mcp"), true);
    PreferencesStore::instance().setString(QStringLiteral("ai_host_keep_warm"), QStringLiteral(R"({"ollama":"m"})"));
    // The delay runs on the virtual clock, so the warm-up stays open until the test advances it by
    // 5000 ms.
    ollama.script("POST", "/api/generate", FakeEngineReply::json(200, Json{{"done", true}}).delayedBy(5000));

    // Picks the progress reports of the job "local-mcp" and keeps their stage and text, the second
    // and third arguments.
    const auto mcpSteps = [&] {
        QList<std::pair<std::string, std::string>> out;
        for (const auto& i : sent(QStringLiteral("HostJobProgress")))
            if (i.arguments[0] == "local-mcp")
                out.append({i.arguments[1].get<std::string>(), i.arguments[2].get<std::string>()});
        return out;
    };
    bool done = false;
    auto drive = [](AiHostService& h, bool& d) -> QCoro::Task<> {
        co_await h.start();
        d = true;
    };
    drive(host(), done);
    ASSERT_TRUE(waitUntil([&] { return sent(QStringLiteral("RegisterHost")).size() == 1 && loads().size() == 1; }));
    settle(200);
    EXPECT_FALSE(done) << "the start waits for its warm-up";
    EXPECT_TRUE(mcpSteps().isEmpty()) << "the MCP server waits for the warm-up";

    clock.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The server takes real time to come up; its probes wait on the clock,
    // which moves only once it listens.
    ASSERT_TRUE(waitUntil(
        [&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (!socket.waitForConnected(50))
                return false;
            // A whole exchange, so the server never meets a cut request.
            socket.write("GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
            // Reads until the server closes the connection or stays quiet for 500 ms.
            while (socket.waitForReadyRead(500))
                socket.readAll();
            return true;
        },
        30000))
        << mcp.status().error.value_or(QString()).toStdString();
    ASSERT_TRUE(waitUntil(
        [&] {
            // Small steps between checks let the service's timed probes fall due until it finds
            // the server and registers again.
            clock.advance(200);
            return sent(QStringLiteral("RegisterHost")).size() == 2;
        },
        20000))
        << mcp.status().error.value_or(QString()).toStdString();
    const auto steps = mcpSteps();
    std::string all;
    for (const auto& [stage, text] : steps)
        all += stage + ": " + text + "\n";
    SCOPED_TRACE(all);
    ASSERT_FALSE(steps.empty());
    // Only the first step and the last stage are fixed here; the steps between them are printed by
    // the trace if a check fails.
    EXPECT_EQ(steps.front(),
              (std::pair<std::string, std::string>{"installing", "Installing Python dependencies (pip)…"}));
    EXPECT_EQ(steps.back().first, "done");
    EXPECT_TRUE(host().status().mcpRunning) << "the second registration shows the server";
    EXPECT_EQ(host().jobProgress().value(QStringLiteral("local-mcp")).stage, QStringLiteral("done"));

    // Hosting ends before the dialog host, the environment and the configuration are put back.
    // These belong to shared instances, and dialogHost is a local that must not stay attached
    // after the test.
    runSync(host().stop(), 15000);
    dialogs->attachHost(nullptr);
    mcp.setEnvironment(before);
    installAppConfig(AppConfig::builtInDefaults());
}

}  // namespace
}  // namespace casoru
