// The AI host's hub session against the fake backend's hub over TLS on
// loopback, a loopback engine and real discovery under a temporary home:
// the start and its guards, the registration's payload and the status it
// publishes, the heartbeat and the reconnect on the virtual clock, stop
// during a start, the server's calls, job progress, and the progress record.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/core/service_registry.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/platform/local_engine_bases.h"
#include "app/platform/preferences_store.h"
#include "app/shared/services/auth_storage.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_engine_server.h"

namespace casoru {
namespace {

using testing::FakeEngineReply;
using testing::FakeEngineServer;
using testing::FakeResponse;
using testing::FakeSignalRHub;
using testing::runSync;
using testing::waitUntil;
using Json = AiHostSession::Json;

class AiHostSessionTest : public testing::HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        ServiceRegistry::current().reset<ExecutableFinder>();
        ASSERT_TRUE(home_.isValid());
        savedHome_ = qgetenv("HOME");
        savedPath_ = qgetenv("PATH");
        qputenv("HOME", home_.path().toUtf8());
        // No command-line agent or speech program of this machine joins in.
        qputenv("PATH", home_.filePath(QStringLiteral("bin")).toUtf8());
        ollama.models = {QStringLiteral("m")};
        ollama.loaded = {QStringLiteral("m")};
        lmstudio.script("GET", "/v1/models", FakeEngineReply::json(404, Json::object()));
        setLocalEngineBases({ollama.baseUrl(), lmstudio.baseUrl()});
        host().discovery().setPocketsphinxModelDir(home_.filePath(QStringLiteral("none")));
        host().discovery().setCatalogLoader([]() -> QCoro::Task<QList<ModelEntry>> { co_return QList<ModelEntry>(); });
        for (const char* method : {"RegisterHost", "Heartbeat", "HostJobProgress"})
            hostHub().onInvoke(QString::fromLatin1(method),
                               [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    }
    void TearDown() override
    {
        runSync(host().stop());
        settle();
        qputenv("HOME", savedHome_);
        qputenv("PATH", savedPath_);
        setLocalEngineBases({});
        ServiceRegistry::current().reset<ExecutableFinder>();
        HubFixture::TearDown();
    }

    static AiHostService& host() { return AiHostService::instance(); }
    static AiHostSession& session() { return host().session(); }
    FakeSignalRHub& hostHub() { return hub(QStringLiteral("/AiHostHub")); }

    QList<FakeSignalRHub::Invocation> sent(const QString& target)
    {
        QList<FakeSignalRHub::Invocation> out;
        for (const FakeSignalRHub::Invocation& i : hostHub().invocations())
            if (i.target == target)
                out.append(i);
        return out;
    }
    void startHosting()
    {
        runSync(host().start());
        ASSERT_TRUE(session().hasConnection()) << (host().status().error ? host().status().error->toStdString() : "");
        ASSERT_EQ(sent(QStringLiteral("RegisterHost")).size(), 1);
    }
    // Virtual time in steps, with the pings a live hub sends between them.
    void advance(qint64 ms)
    {
        while (ms > 0) {
            const qint64 step = std::min<qint64>(ms, 5000);
            hostHub().sendPing();
            settle(20);
            clock.advance(step);
            settle(20);
            ms -= step;
        }
    }
    QList<Json> reportsTagged(const char* where)
    {
        QList<Json> out;
        for (const Json& e : crash->events())
            if (e["tags"].value("where", "") == where)
                out.append(e);
        return out;
    }

    FakeEngineServer ollama, lmstudio;
    QTemporaryDir home_;
    QByteArray savedHome_, savedPath_;
};

TEST_F(AiHostSessionTest, WithoutAStoredTokenNothingConnects)
{
    runSync(AuthStorage::clear());
    runSync(host().start());
    EXPECT_EQ(host().status().error, QStringLiteral("Sign in first"));
    EXPECT_FALSE(host().status().connecting);
    EXPECT_FALSE(session().isStarting());
    EXPECT_EQ(hostHub().negotiateCount(), 0);
    EXPECT_EQ(hostHub().upgradeCount(), 0);
    EXPECT_TRUE(reportsTagged("ai_host.connect").isEmpty()) << "signed out is no fault";
}

TEST_F(AiHostSessionTest, RegistersWhatThisComputerOffersInOrder)
{
    startHosting();
    EXPECT_TRUE(hostHub().tokens().contains(QStringLiteral("tok-1")));
    const Json payload = sent(QStringLiteral("RegisterHost"))[0].arguments[0];
    QStringList keys;
    for (const auto& [k, v] : payload.items())
        keys.append(QString::fromStdString(k));
    EXPECT_EQ(
        keys,
        (QStringList{"deviceId", "name", "os", "ramGB", "gpu", "appVersion", "caps", "backends", "loadedModels"}));
    EXPECT_EQ(payload["os"], "linux");
    EXPECT_EQ(payload["ramGB"], 0);
    EXPECT_TRUE(payload["ramGB"].is_number_integer());
    EXPECT_TRUE(payload["gpu"].is_null());
    EXPECT_EQ(payload["appVersion"], "app");
    EXPECT_EQ(payload["caps"], (Json{{"llm", true}, {"stt", false}, {"tts", false}}));
    ASSERT_EQ(payload["backends"].size(), 1u);
    EXPECT_EQ(payload["backends"][0]["id"], "ollama");
    EXPECT_EQ(payload["loadedModels"], Json::array({"m"}));
    EXPECT_FALSE(payload["name"].get<std::string>().empty());
    const QString id = QString::fromStdString(payload["deviceId"].get<std::string>());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^DESK-linux-[0-9a-z]+$")).match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(host().currentDeviceId(), id);

    const AiHostStatus& s = host().status();
    EXPECT_TRUE(s.connected);
    EXPECT_FALSE(s.connecting);
    EXPECT_EQ(s.backends, QStringList{"ollama"});
    EXPECT_EQ(s.models, QStringList{"m"});
    EXPECT_EQ(s.loadedModels, QStringList{"m"});
    EXPECT_FALSE(s.error);

    // Hosting already runs: a second start opens nothing.
    runSync(host().start());
    EXPECT_EQ(hostHub().negotiateCount(), 1);
    EXPECT_EQ(sent(QStringLiteral("RegisterHost")).size(), 1);

    advance(19999);
    EXPECT_EQ(sent(QStringLiteral("Heartbeat")).size(), 0);
    advance(1);
    ASSERT_TRUE(waitUntil([&] { return sent(QStringLiteral("Heartbeat")).size() == 1; }));
    advance(20000);
    ASSERT_TRUE(waitUntil([&] { return sent(QStringLiteral("Heartbeat")).size() == 2; }));
    EXPECT_TRUE(sent(QStringLiteral("Heartbeat"))[0].arguments.empty());

    // The id made once is the one every later run sends.
    runSync(host().stop());
    AiHostSession again(host().discovery());
    EXPECT_EQ(again.deviceId(), id);
}

TEST_F(AiHostSessionTest, APlainHttpBaseOpensNoSocket)
{
    useApiBase(QStringLiteral("http://127.0.0.1:%1").arg(QUrl(backend->baseUrl()).port()));
    runSync(host().start());
    ASSERT_TRUE(host().status().error);
    EXPECT_TRUE(host().status().error->startsWith(QStringLiteral("Insecure SignalR URL")));
    EXPECT_FALSE(host().status().connecting);
    EXPECT_FALSE(session().hasConnection());
    EXPECT_EQ(hostHub().negotiateCount(), 0);
    EXPECT_EQ(hostHub().upgradeCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return reportsTagged("ai_host.connect").size() == 1; }));
    EXPECT_EQ(reportsTagged("ai_host.connect")[0]["extra"]["backend"], "start");
}

TEST_F(AiHostSessionTest, AFailedRegistrationShowsItsTextAndIsReported)
{
    hostHub().onInvoke(QStringLiteral("RegisterHost"),
                       [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::fail("hub is full"); });
    runSync(host().start());
    AiHostStatus expected;
    ASSERT_TRUE(host().status().error);
    EXPECT_TRUE(host().status().error->contains(QStringLiteral("hub is full"))) << host().status().error->toStdString();
    expected.error = host().status().error;
    EXPECT_EQ(host().status(), expected) << "the initial record with the failure's text";
    ASSERT_TRUE(waitUntil([&] { return reportsTagged("ai_host.connect").size() == 1; }));
    EXPECT_EQ(reportsTagged("ai_host.connect")[0]["extra"]["backend"], "register");
}

TEST_F(AiHostSessionTest, AClosedLinkShowsItsErrorAndOneNewConnectionFollows)
{
    startHosting();
    hostHub().close(QStringLiteral("server restarting"));
    ASSERT_TRUE(waitUntil([&] { return !host().status().connected; }));
    ASSERT_TRUE(host().status().error);
    EXPECT_TRUE(host().status().error->contains(QStringLiteral("server restarting")));
    EXPECT_EQ(host().status().backends, QStringList{"ollama"}) << "what was found stays";
    clock.advance(2999);
    settle();
    EXPECT_EQ(hostHub().negotiateCount(), 1);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return sent(QStringLiteral("RegisterHost")).size() == 2; }));
    EXPECT_EQ(hostHub().negotiateCount(), 2);
    EXPECT_EQ(hostHub().connectedCount(), 1);
    EXPECT_TRUE(host().status().connected);
    advance(10000);
    EXPECT_EQ(hostHub().negotiateCount(), 2) << "one close, one new connection";
}

TEST_F(AiHostSessionTest, AfterStopNoCloseBringsHostingBack)
{
    startHosting();
    runSync(host().stop());
    settle();
    EXPECT_EQ(host().status(), AiHostStatus{});
    EXPECT_FALSE(session().hasConnection());
    ASSERT_TRUE(waitUntil([&] { return hostHub().connectedCount() == 0; }));
    clock.advance(60000);
    settle();
    EXPECT_EQ(hostHub().negotiateCount(), 1);
    EXPECT_TRUE(sent(QStringLiteral("Heartbeat")).isEmpty());
}

TEST_F(AiHostSessionTest, StopWhileTheNegotiationIsHeldLeavesNoConnection)
{
    auto hold = std::make_shared<testing::FakeHold>();
    hostHub().setNegotiateHandler([this, hold](const testing::RecordedRequest&) {
        return FakeResponse::json(
                   200,
                   Json{{"connectionId", "held"},
                        {"connectionToken", "held-token"},
                        {"negotiateVersion", 1},
                        {"availableTransports",
                         Json::array({{{"transport", "WebSockets"}, {"transferFormats", Json::array({"Text"})}}})}})
            .heldBy(hold);
    });
    bool done = false;
    auto drive = [](AiHostService& h, bool& d) -> QCoro::Task<> {
        co_await h.start();
        d = true;
    };
    drive(host(), done);
    ASSERT_TRUE(waitUntil([&] { return hostHub().negotiateCount() == 1; }));
    EXPECT_TRUE(host().status().connecting);
    runSync(host().stop());
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    settle(200);
    EXPECT_FALSE(session().hasConnection());
    EXPECT_EQ(hostHub().connectedCount(), 0);
    EXPECT_TRUE(sent(QStringLiteral("RegisterHost")).isEmpty());
    EXPECT_EQ(host().status(), AiHostStatus{});
    // Switched on again, it starts afresh.
    hostHub().setNegotiateHandler({});
    startHosting();
}

TEST_F(AiHostSessionTest, AnAutomaticReconnectRegistersAgain)
{
    startHosting();
    hostHub().drop();
    for (int i = 0; i < 50 && sent(QStringLiteral("RegisterHost")).size() < 2; ++i) {
        clock.advance(100);
        settle(40);
    }
    ASSERT_EQ(sent(QStringLiteral("RegisterHost")).size(), 2);
    EXPECT_EQ(hostHub().negotiateCount(), 2) << "the client's own reconnect, not a new session";
    EXPECT_EQ(hostHub().connectedCount(), 1);
    EXPECT_TRUE(host().status().connected);
}

TEST_F(AiHostSessionTest, ServerCallsReachTheirJobOnlyWellFormed)
{
    QList<std::pair<QString, Json>> reached;
    for (const QString& method : AiHostSession::serverMethods())
        session().setJobHandler(method, [&reached, method](const Json& args) { reached.append({method, args}); });
    startHosting();
    struct Case {
        const char* method;
        Json arguments;
        bool reaches;
    };
    const Case cases[] = {
        {"PullModel", Json::array({"ollama", "llama3"}), true},
        {"PullModel", Json::array({"ollama"}), false},
        {"PullModel", Json::array({"ollama", 3}), false},
        {"RunRequest", Json::array({R"({"correlationId":"c1"})"}), true},
        {"RunRequest", Json::array(), false},
        {"InstallAndRun", Json::array({"ollama"}), true},
        {"InstallAndRun", Json::array({"ollama", Json::object()}), false},
        {"InstallSttLanguage", Json::array({nullptr}), true},
        {"InstallSttLanguage", Json::array({nullptr, 5}), false},
        {"KeepModelLoaded", Json::array({"ollama", "m", "True"}), true},
        {"KeepModelLoaded", Json::array({"ollama", "m"}), false},
        {"WebRtcFromClient", Json::array({"phone", "offer", "{}"}), true},
        {"WebRtcFromClient", Json::array({"phone", "offer", Json::object()}), false},
        {"LoginStart", Json::array({42}), false},
    };
    for (const Case& c : cases) {
        reached.clear();
        hostHub().invokeClient(QString::fromLatin1(c.method), c.arguments);
        if (c.reaches)
            ASSERT_TRUE(waitUntil([&] { return reached.size() == 1; })) << c.method << " " << c.arguments.dump();
        else
            settle(100);
        EXPECT_EQ(reached.size(), c.reaches ? 1 : 0) << c.method << " " << c.arguments.dump();
        if (c.reaches && !reached.isEmpty()) {
            EXPECT_EQ(reached[0].first, QString::fromLatin1(c.method));
            EXPECT_EQ(reached[0].second, c.arguments);
        }
    }
}

TEST_F(AiHostSessionTest, ProgressIsRecordedByBackendAndSent)
{
    startHosting();
    runSync(session().progress(QStringLiteral("ollama"), QStringLiteral("pulling"), QStringLiteral(R"({"pct":40})")));
    runSync(session().progress(QString(), QStringLiteral("installing"), QStringLiteral("no owner")));
    ASSERT_EQ(host().jobProgress().size(), 1);
    EXPECT_EQ(host().jobProgress().value(QStringLiteral("ollama")).pct, 40);
    const auto steps = sent(QStringLiteral("HostJobProgress"));
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].arguments, Json::array({"ollama", "pulling", R"({"pct":40})"}));
    EXPECT_EQ(steps[1].arguments, Json::array({"", "installing", "no owner"}));

    runSync(host().stop());
    runSync(session().progress(QStringLiteral("ollama"), QStringLiteral("done"), QStringLiteral("ok")));
    EXPECT_EQ(sent(QStringLiteral("HostJobProgress")).size(), 2) << "nothing goes out without a connection";
    EXPECT_EQ(host().jobProgress().value(QStringLiteral("ollama")).stage, QStringLiteral("done"));
}

TEST_F(AiHostSessionTest, LoadedModelsTakeOnlyWhatTheEngineListsWell)
{
    struct Case {
        FakeEngineReply reply;
        QStringList expected;
    };
    const Case cases[] = {
        {FakeEngineReply::json(200,
                               Json{{"models", Json::array({{{"name", "a"}}, {{"model", "b"}}, {{"size", 1}}, 7})}}),
         {"a", "b"}},
        {FakeEngineReply{.status = 200, .body = "garbage"}, {}},
        {FakeEngineReply::json(200, Json::array({{{"name", "a"}}})), {}},
        {FakeEngineReply::json(500, Json{{"models", Json::array({{{"name", "a"}}})}}), {}},
    };
    for (const Case& c : cases) {
        ollama.script("GET", "/api/ps", c.reply);
        EXPECT_EQ(runSync(session().loadedModels()), c.expected);
    }
    // Garbage at registration leaves the session up, with no models loaded.
    startHosting();
    EXPECT_TRUE(host().status().connected);
    EXPECT_TRUE(host().status().loadedModels.isEmpty());
}

TEST_F(AiHostSessionTest, ProbingKeepsEnginesThatNoLongerAnswer)
{
    lmstudio.unscript("GET", "/v1/models");
    lmstudio.models = {QStringLiteral("qwen")};
    EXPECT_EQ(runSync(host().probeLocalEngines()), (QStringList{"ollama", "lmstudio"}));
    ollama.script("GET", "/api/tags", FakeEngineReply::json(500, Json::object()));
    lmstudio.models = {QStringLiteral("qwen"), QStringLiteral("phi")};
    EXPECT_EQ(runSync(host().probeLocalEngines()), QStringList{"lmstudio"});
    EXPECT_EQ(host().status().backends, (QStringList{"ollama", "lmstudio"}));
    EXPECT_EQ(host().status().modelsByBackend.value("ollama"), QStringList{"m"});
    EXPECT_EQ(host().status().modelsByBackend.value("lmstudio"), (QStringList{"qwen", "phi"}));
}

TEST_F(AiHostSessionTest, RegistrationWithoutAConnectionSendsNothing)
{
    runSync(session().registerHost());
    EXPECT_TRUE(hostHub().invocations().isEmpty());
    EXPECT_FALSE(host().status().connected);
    EXPECT_EQ(host().status().backends, QStringList{"ollama"});
}

TEST_F(AiHostSessionTest, TheInventoryIsRegisteredAgainOnlyWhileHostingWithOnDeviceAiOn)
{
    runSync(OnDeviceAiGate::instance().setEnabled(true));
    runSync(host().registerInventoryIfPossible());
    EXPECT_TRUE(sent(QStringLiteral("RegisterHost")).isEmpty()) << "hosting is off";
    startHosting();
    runSync(OnDeviceAiGate::instance().setEnabled(false));
    runSync(host().registerInventoryIfPossible());
    EXPECT_EQ(sent(QStringLiteral("RegisterHost")).size(), 1);
    runSync(OnDeviceAiGate::instance().setEnabled(true));
    runSync(host().registerInventoryIfPossible());
    EXPECT_EQ(sent(QStringLiteral("RegisterHost")).size(), 2);
}

TEST(AiHostStatusTest, TheRecordFollowsTheBackendsFound)
{
    AiHostSession session(AiHostService::instance().discovery());
    session.setServeFlags(true, true, false, false);
    const QList<Json> backends = {
        Json{{"id", "ollama"}, {"kind", "engine"}, {"models", Json::array({"m1", "m2"})}},
        Json{{"id", "claude-cli"}, {"kind", "cli"}},
        Json{{"id", "codex-cli"}, {"kind", "cli"}, {"status", "loggedin"}, {"caps", {{"llm", true}}}},
        Json{{"id", ""}, {"kind", "cli"}, {"models", Json::array({"orphan"})}},
        Json{{"id", "whisper"}, {"kind", "stt"}, {"caps", {{"stt", true}, {"tts", "yes"}}}},
    };
    const AiHostStatus s = session.registeredRecord(backends, false);
    EXPECT_FALSE(s.connected);
    EXPECT_EQ(s.backends, (QStringList{"ollama", "claude-cli", "codex-cli", "whisper"}));
    EXPECT_EQ(s.models, (QStringList{"m1", "m2", "orphan"}));
    EXPECT_EQ(s.modelsByBackend.keys(), (QStringList{"claude-cli", "codex-cli", "ollama", "whisper"}));
    EXPECT_EQ(s.cliStatus, (QMap<QString, QString>{{"claude-cli", "installed"}, {"codex-cli", "loggedin"}}));
    EXPECT_TRUE(s.sttAvailable);
    EXPECT_FALSE(s.ttsAvailable) << "only a true flag counts";
    EXPECT_FALSE(s.ttsEngine);
    EXPECT_TRUE(s.serveStt);
    const Json caps = session.capsOf({Json{{"id", "x"}, {"kind", "engine"}}});
    EXPECT_EQ(caps, (Json{{"llm", false}, {"stt", false}, {"tts", false}})) << "no caps offers nothing";
}

TEST(AiHostStatusTest, CopiesKeepWhatTheyAreNotGivenButErrorAndBusy)
{
    AiHostStatus s;
    s.backends = {QStringLiteral("ollama")};
    s.error = QStringLiteral("old");
    s.busy = QStringLiteral("Downloading…");
    s.serveStt = true;
    const AiHostStatus next = s.copyWith({.connected = true});
    EXPECT_TRUE(next.connected);
    EXPECT_EQ(next.backends, s.backends);
    EXPECT_TRUE(next.serveStt);
    EXPECT_FALSE(next.error);
    EXPECT_FALSE(next.busy);
    EXPECT_EQ(s.copyWith({.error = QStringLiteral("new")}).error, QStringLiteral("new"));
}

TEST(HostJobProgressTest, TheDetailIsReadAsAnObjectOrAsALine)
{
    struct Case {
        const char* detail;
        QString label;
        std::optional<int> pct;
        std::optional<qint64> done, total;
    };
    const Case cases[] = {
        {R"({"label":"Downloading","pct":42.6,"done":1048576,"total":4194304})", "Downloading", 43, 1048576, 4194304},
        {"plain line ", "plain line ", {}, {}, {}},
        {R"({"pct":1})", "", 1, {}, {}},
        {R"(  {"pct":-2.5,"done":10.9,"total":"4"}  )", "", -3, 10, {}},
        {R"({"label":7,"pct":"5"})", "7", {}, {}, {}},
        {R"({"pct":1e300,"done":1e300})", "", {}, {}, {}},
        {"{not json}", "{not json}", {}, {}, {}},
        {"[1,2]", "[1,2]", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const HostJobProgress p = HostJobProgress::fromRelay(QStringLiteral("ollama"), QStringLiteral("pulling"),
                                                             QString::fromUtf8(c.detail));
        EXPECT_EQ(p.label, c.label) << c.detail;
        EXPECT_EQ(p.pct, c.pct) << c.detail;
        EXPECT_EQ(p.doneBytes, c.done) << c.detail;
        EXPECT_EQ(p.totalBytes, c.total) << c.detail;
        EXPECT_EQ(p.backend, QStringLiteral("ollama"));
        EXPECT_EQ(p.stage, QStringLiteral("pulling"));
        EXPECT_TRUE(p.at.isValid());
    }
}

}  // namespace
}  // namespace casoru
