// The local backend's AI host hub with this computer's real AI host: the
// registration the demo engine makes ("ollama" with "demo:latest") is
// printed, a server-to-host call sent by hand reaches the host's job, and
// with the demo engine stopped the host registers again finding none; a kept
// model is preloaded at every start, and a backend out of reach for a while
// has the host back within the supervisor's back-off; a
// device's direct signalling goes to the host it names and back; the host's
// job reports reach its own user's chat-room links and no one else's.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/core/service_registry.h"
#include "app/features/ai_host/data/ai_host_progress_service.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/ai_host_supervisor.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/features/ai_host/domain/model_inventory.h"
#include "app/platform/app_paths.h"
#include "app/platform/local_engine_bases.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/services/signalr_hub_client.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_engine_server.h"
#include "tests/support/virtual_clock.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Runs the application's real AI host service against a local backend inside one process. The
// environment is narrowed until the demo engine is the one backend to be found, whatever is
// installed on the computer. The server's log lines are collected in a list, and most checks read
// that list.
class DevServerAiHost : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server = std::make_unique<devserver::DevServer>();
        server->log = [this](const QString& line) { log << line; };
        demo = server->createDemoAccount();
        useApiBase(server->baseUrl());
        tokens = server->store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, tokens.token, tokens.refreshToken);
        // The finder is dropped here and again in TearDown, so tests with different PATH values do
        // not share one.
        ServiceRegistry::current().reset<ExecutableFinder>();
        ASSERT_TRUE(home.isValid());
        // HOME and PATH belong to the whole process, so both are saved here and put back in
        // TearDown.
        savedHome = qgetenv("HOME");
        savedPath = qgetenv("PATH");
        qputenv("HOME", home.path().toUtf8());
        // The fixture never creates this bin folder, so a search along PATH finds no program, such
        // as an agent's command-line tool.
        qputenv("PATH", home.filePath(QStringLiteral("bin")).toUtf8());
        // The second engine address answers its model list with 404, so it is reached but does not
        // count as a backend. Registrations can then name ollama alone.
        lmstudio.script("GET", "/v1/models", FakeEngineReply::json(404, Json::object()));
        setLocalEngineBases({server->engine().baseUrl(), lmstudio.baseUrl()});
        AiHostService::instance().discovery().setPocketsphinxModelDir(home.filePath(QStringLiteral("none")));
        // An empty catalogue keeps the models the host knows to those its engines report.
        AiHostService::instance().discovery().setCatalogLoader(
            []() -> QCoro::Task<QList<ModelEntry>> { co_return QList<ModelEntry>(); });
    }
    void TearDown() override
    {
        // The host is stopped first, while the backend it is linked to still runs.
        runSync(AiHostService::instance().stop());
        // The condition never holds, so this simply gives pending work 50 ms to finish before the
        // services and the server go.
        waitUntil([] { return false; }, 50);
        qputenv("HOME", savedHome);
        qputenv("PATH", savedPath);
        setLocalEngineBases({});
        ServiceRegistry::current().reset<ExecutableFinder>();
        // The server's log callback appends to log, a member declared after server and so
        // destroyed before it. Ending the server here keeps the callback from outliving the list.
        server.reset();
        ApiFixture::TearDown();
    }
    // Matches part of a line, over everything logged since SetUp. The counts in the tests
    // therefore add up: a second registration makes the size 2 and is found at index 1.
    QStringList lines(const QString& part) const { return log.filter(part); }
    // Sends a JSON body with the signed-in session. A request the backend refuses throws
    // ApiException.
    ApiResponse post(const QString& path, const Json& body)
    {
        ApiRequestOptions o;
        o.method = QStringLiteral("POST");
        o.body = body;
        return runSync(ApiClient::request(path, o));
    }

    std::unique_ptr<devserver::DevServer> server;
    devserver::DemoAccount demo;
    devserver::IssuedTokens tokens;
    FakeEngineServer lmstudio;
    QTemporaryDir home;
    QByteArray savedHome, savedPath;
    QStringList log;
};

TEST_F(DevServerAiHost, TheDemoEngineIsRegisteredAndCallsReachTheHost)
{
    // Stays null until the handler runs, which is what the wait further down looks for.
    Json pulled;
    AiHostService::instance().session().setJobHandler(QStringLiteral("PullModel"),
                                                      [&pulled](const Json& args) { pulled = args; });
    runSync(AiHostService::instance().start());
    ASSERT_TRUE(AiHostService::instance().status().connected);
    ASSERT_EQ(lines(QStringLiteral("RegisterHost")).size(), 1) << log.join('\n').toStdString();
    const QString line = lines(QStringLiteral("RegisterHost"))[0];
    EXPECT_TRUE(line.contains(QStringLiteral("backends: ollama (demo:latest)"))) << line.toStdString();
    EXPECT_TRUE(line.contains(AiHostService::instance().currentDeviceId()));

    // The path's last part names the hub method and the list holds its arguments, which must reach
    // the handler unchanged.
    const ApiResponse r = post(QStringLiteral("/dev/ai-host/PullModel"), Json::array({"ollama", "demo2:latest"}));
    ASSERT_TRUE(r.data) << r.message.toStdString();
    EXPECT_EQ((*r.data)["hosts"], 1);
    ASSERT_TRUE(waitUntil([&] { return !pulled.is_null(); }));
    EXPECT_EQ(pulled, Json::array({"ollama", "demo2:latest"}));
    EXPECT_THROW(post(QStringLiteral("/dev/ai-host/PullModel"), Json::object()), ApiException) << "the body is a list";

    // The opposite direction: a report sent by the host has to appear in the server's log.
    runSync(AiHostService::instance().session().progress(QStringLiteral("ollama"), QStringLiteral("pulling"),
                                                         QStringLiteral("half way")));
    ASSERT_TRUE(
        waitUntil([&] { return lines(QStringLiteral("HostJobProgress ollama | pulling | half way")).size() == 1; }));
}

TEST_F(DevServerAiHost, WithTheDemoEngineStoppedTheHostRegistersNone)
{
    runSync(AiHostService::instance().start());
    ASSERT_EQ(lines(QStringLiteral("RegisterHost")).size(), 1);
    ASSERT_TRUE(post(QStringLiteral("/dev/ai-host-engine"), Json{{"running", false}}).data);
    // Nothing in the test asks for the new registration; the host has to notice the stopped engine
    // by itself, hence the longer wait.
    ASSERT_TRUE(waitUntil([&] { return lines(QStringLiteral("RegisterHost")).size() == 2; }, 8000))
        << log.join('\n').toStdString();
    EXPECT_TRUE(lines(QStringLiteral("RegisterHost"))[1].contains(QStringLiteral("backends: none")));
    EXPECT_TRUE(AiHostService::instance().status().backends.isEmpty());
    // Losing the engine must not end the link to the backend.
    EXPECT_TRUE(AiHostService::instance().status().connected);

    // With the engine back, a third registration has to name it again, so the host goes on looking
    // while it has none.
    ASSERT_TRUE(post(QStringLiteral("/dev/ai-host-engine"), Json{{"running", true}}).data);
    ASSERT_TRUE(waitUntil([&] { return lines(QStringLiteral("RegisterHost")).size() == 3; }, 8000));
    EXPECT_TRUE(lines(QStringLiteral("RegisterHost"))[2].contains(QStringLiteral("ollama (demo:latest)")));
}

TEST_F(DevServerAiHost, ARunRequestSentByHandIsAnsweredWordByWordInTheLog)
{
    runSync(AiHostService::instance().start());
    ASSERT_TRUE(AiHostService::instance().status().connected);
    // The request as the run command's curl sends it: the object itself.
    const Json request = Json::parse(
        R"({"correlationId":"c1","stream":true,"request":{"messages":[{"role":"user","content":"hello there"}]}})");
    const ApiResponse r = post(QStringLiteral("/dev/ai-host/RunRequest"), request);
    ASSERT_TRUE(r.data) << r.message.toStdString();
    EXPECT_EQ((*r.data)["hosts"], 1);
    // The space after c1 ends the id, so an id such as c10 would not match. The completed answer
    // is awaited before the chunks are collected.
    ASSERT_TRUE(waitUntil([&] { return lines(QStringLiteral("ChatComplete c1 ")).size() == 1; }, 8000))
        << log.join('\n').toStdString();
    QString streamed;
    const QStringList chunks = lines(QStringLiteral("AI host: ResultChunk c1 "));
    // Each chunk is logged as a JSON string after "c1 ", and the 3 skips those three characters. A
    // line ending in c1 "Demo " yields Demo with its trailing space, so the joined words keep
    // their spacing.
    for (const QString& line : chunks)
        streamed += QString::fromStdString(
            Json::parse(line.mid(line.indexOf(QStringLiteral("c1 ")) + 3).toStdString()).get<std::string>());
    EXPECT_GT(chunks.size(), 1) << "word by word";
    EXPECT_EQ(streamed, QStringLiteral("Demo engine: hello there"));
    // The completion carries the whole answer as well, and it must agree with the joined chunks.
    EXPECT_TRUE(lines(QStringLiteral("ChatComplete c1 "))[0].contains(QStringLiteral("Demo engine: hello there")));
    EXPECT_TRUE(lines(QStringLiteral("ChatError")).isEmpty());

    // No agent on this computer: the agent's turn says it needs a sign-in.
    ASSERT_TRUE(post(QStringLiteral("/dev/ai-host/RunRequest"),
                     Json{{"correlationId", "c2"}, {"backend", "claude-cli"}, {"request", Json::object()}})
                    .data);
    // A new correlation id keeps this failure apart from the first request, whose lines are still
    // in the log.
    ASSERT_TRUE(waitUntil([&] { return lines(QStringLiteral("ChatError c2 \"login_required\"")).size() == 1; }))
        << log.join('\n').toStdString();
}

TEST_F(DevServerAiHost, ASpeechJobSentByHandPrintsTheFormatAndSizeOfItsAudio)
{
    // This computer's real offline voice answers; the audio is not printed.
    AppPaths::setTestRoot(home.filePath(QStringLiteral("app")));
    runSync(AiHostService::instance().start());
    ASSERT_TRUE(AiHostService::instance().status().connected);
    const Json job = {{"correlationId", "t1"}, {"kind", "tts"}, {"request", {{"text", "Hello from your phone."}}}};
    ASSERT_TRUE(post(QStringLiteral("/dev/ai-host/RunRequest"), job).data);
    ASSERT_TRUE(waitUntil([&] { return !lines(QStringLiteral("ChatComplete t1 ")).isEmpty(); }, 8000))
        << log.join('\n').toStdString();
    const QString line = lines(QStringLiteral("ChatComplete t1 ")).first();
    // The $ requires the line to end after the engine's name, so audio data following it would
    // fail the match.
    static const QRegularExpression shape(QStringLiteral("ChatComplete t1 speech: wav, (\\d+) bytes \\(espeak-ng\\)$"));
    const QRegularExpressionMatch m = shape.match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    EXPECT_GT(m.captured(1).toInt(), 10000) << "about a second of speech";
    // More than 10000 bytes of audio could not fit in a line this short, so the bound shows that
    // the sound itself was left out.
    EXPECT_LT(line.size(), 100);
    AppPaths::setTestRoot({});
}

// Adds a virtual clock, so that back-off times of minutes pass in a short real time. As a member
// it is constructed before SetUp runs and destroyed after TearDown.
class DevServerAiHostOnTheClock : public DevServerAiHost {
protected:
    // One virtual second at a time; a start that a second set off ends on
    // the network before the clock moves on, however slow the machine is.
    void advanceSeconds(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1000);
            // A failed ASSERT leaves only this helper, not the test that called it, so a caller
            // that must stop has to check for the failure itself.
            ASSERT_TRUE(waitUntil([] { return !AiHostService::instance().session().isStarting(); }, 10000));
        }
    }
    VirtualClock clock;
};

TEST_F(DevServerAiHostOnTheClock, AKeptModelIsPreloadedAtEveryStartAndTheHostComesBackWithinTheBackOff)
{
    AiHostService& host = AiHostService::instance();
    runSync(host.start());
    ASSERT_TRUE(host.status().connected);
    // Matched as one whole text: the model's name and the keep_alive value of -1 both have to be
    // right.
    const QString preload = QStringLiteral("demo language-model engine: preload demo:latest (keep_alive -1)");
    const ApiResponse r =
        post(QStringLiteral("/dev/ai-host/KeepModelLoaded"), Json::array({"ollama", "demo:latest", true}));
    ASSERT_TRUE(r.data) << r.message.toStdString();
    ASSERT_TRUE(waitUntil([&] { return lines(preload).size() == 1; })) << log.join('\n').toStdString();
    EXPECT_EQ(host.status().keepWarm, QStringList{"demo:latest"});

    // A stop and a start without another KeepModelLoaded call: the second preload can only come
    // from what the host remembered.
    runSync(host.stop());
    runSync(host.start());
    ASSERT_TRUE(host.status().connected);
    EXPECT_EQ(lines(preload).size(), 2) << "the table is loaded again at the next start";

    // The backend goes out of reach long enough for restarts to fail.
    const qsizetype registered = lines(QStringLiteral("RegisterHost")).size();
    server->setReachable(false);
    // The wrapper ends the test if a step inside the helper failed, as the checks below rely on
    // the full 100 virtual seconds.
    ASSERT_NO_FATAL_FAILURE(advanceSeconds(100));
    ASSERT_FALSE(host.status().connected);
    ASSERT_GT(host.supervisor().failureCount(), 0);
    // Read while the backend is still out of reach, so it is the time already planned by the
    // failures, not one chosen after the return.
    const std::optional<qint64> next = host.supervisor().nextAttemptMs();
    ASSERT_TRUE(next);
    server->setReachable(true);
    const qint64 back = clock.nowMs();
    int waited = 0;
    // Moves on second by second until a new registration is logged. The limit of 200 steps keeps a
    // host that never returns from looping for ever.
    while (lines(QStringLiteral("RegisterHost")).size() == registered && waited < 200) {
        advanceSeconds(1);
        ++waited;
    }
    ASSERT_GT(lines(QStringLiteral("RegisterHost")).size(), registered) << log.join('\n').toStdString();
    // No later than the first tick at or after the next attempt's time.
    EXPECT_LE(clock.nowMs() - back, std::max<qint64>(*next - back, 0) + AiHostSupervisor::kTickMs + 1000);
    // The restart's success clears the back-off once its start has ended.
    EXPECT_TRUE(waitUntil([&] {
        // Three preloads in all: one when the model was marked, one at the second start and one at
        // this return.
        return host.status().connected && lines(preload).size() == 3 && host.supervisor().failureCount() == 0;
    })) << log.join('\n').toStdString();
}

TEST_F(DevServerAiHost, DirectSignallingGoesBetweenADeviceAndTheHostItNames)
{
    // Builds a bare hub link with the demo user's token. Two of them play the host and the device,
    // so the relay is tested without the real host service.
    auto link = [&] {
        SignalRHubClient::Options o;
        o.url = QUrl(server->baseUrl() + QStringLiteral("/AiHostHub"));
        o.accessToken = [token = tokens.token]() -> QCoro::Task<QString> { co_return token; };
        o.reconnectDelaysMs.clear();
        return std::make_unique<SignalRHubClient>(std::move(o));
    };
    auto host = link();
    auto device = link();
    Json atHost, atDevice;
    // Both handlers are in place before the links start, so no signal can arrive unheard.
    host->on(QStringLiteral("WebRtcFromClient"), [&](const Json& a) { atHost = a; });
    device->on(QStringLiteral("WebRtcFromHost"), [&](const Json& a) { atDevice = a; });
    runSync(host->start());
    runSync(device->start());
    // Registering ties the name my-pc to this link; the device's calls below address the host by
    // that name.
    runSync(host->invoke(QStringLiteral("RegisterHost"), Json::array({Json{{"deviceId", "my-pc"}, {"name", "PC"}}})));

    runSync(device->invoke(QStringLiteral("WebRtcToHost"), Json::array({"my-pc", "offer", R"({"sdp":"v=0"})"})));
    ASSERT_TRUE(waitUntil([&] { return !atHost.is_null(); }));
    // The host name the device sent is replaced by the device's connection id, which tells the
    // host where its answer must go.
    EXPECT_EQ(atHost, Json::array({device->connectionId().toStdString(), "offer", R"({"sdp":"v=0"})"}));
    // The host addresses its answer with the id it has just received, atHost[0]. The device gets
    // the kind and the content without any address.
    runSync(host->invoke(QStringLiteral("WebRtcToClient"), Json::array({atHost[0], "answer", R"({"sdp":"v=1"})"})));
    ASSERT_TRUE(waitUntil([&] { return !atDevice.is_null(); }));
    EXPECT_EQ(atDevice, Json::array({"answer", R"({"sdp":"v=1"})"}));
    // The terminal shows each relayed signal.
    runSync(device->invoke(QStringLiteral("WebRtcToHost"), Json::array({"my-pc", "ice", R"({"candidate":"c"})"})));
    EXPECT_EQ(
        lines(QStringLiteral("offer from ") + device->connectionId() + QStringLiteral(" relayed to host my-pc")).size(),
        1);
    EXPECT_EQ(lines(QStringLiteral("answer from host ") + host->connectionId() + QStringLiteral(" relayed to ") +
                    device->connectionId())
                  .size(),
              1);
    EXPECT_EQ(lines(QStringLiteral("ICE candidate from ") + device->connectionId()).size(), 1);

    // A name that no host has registered is an error for the caller, not a signal silently
    // dropped.
    EXPECT_THROW(runSync(device->invoke(QStringLiteral("WebRtcToHost"), Json::array({"elsewhere", "offer", "{}"}))),
                 SignalRHubError);

    // The registered computer is in the account's host list, online while
    // its link is.
    const auto listed = [&]() -> Json {
        const ApiResponse r = runSync(ApiClient::request(QStringLiteral("/AiProvider/hosts"), ApiRequestOptions{}));
        // Accepts either an object with the list under "value" or the bare list. No data gives a
        // null value, over which the loop below runs zero times.
        const Json hosts =
            r.data && r.data->is_object() ? r.data->value("value", Json::array()) : r.data.value_or(Json());
        for (const Json& h : hosts)
            if (h.is_object() && h.value("deviceId", "") == "my-pc")
                return h;
        // An empty object stands for a host that is not listed, so the callers' value() defaults
        // decide what is read then.
        return Json::object();
    };
    EXPECT_EQ(listed().value("name", ""), "PC");
    EXPECT_EQ(listed().value("online", false), true);
    runSync(host->stop());
    // The default is true here, so a host missing from the list does not pass: it has to stay
    // listed and be marked offline.
    EXPECT_TRUE(waitUntil([&] { return listed().value("online", true) == false; }));
    runSync(device->stop());
}

TEST_F(DevServerAiHost, TheInventoryListsTheDemoEnginesModelAsTheDefault)
{
    runSync(AiHostService::instance().start());
    ASSERT_TRUE(AiHostService::instance().status().connected);
    // The inventory gets an empty catalogue of its own, so the one model listed has to come from
    // the running host.
    ModelInventoryService inventory([]() -> QCoro::Task<QList<ModelEntry>> { co_return QList<ModelEntry>(); });
    const ModelInventory listed = runSync(inventory.load());
    ASSERT_EQ(listed.models().size(), 1) << log.join('\n').toStdString();
    // The key joins backend and model with "::"; the single colon inside demo:latest belongs to
    // the model's name.
    EXPECT_EQ(listed.models()[0].key(), "ollama::demo:latest");
    EXPECT_EQ(listed.defaultKey(), "ollama::demo:latest");
}

TEST_F(DevServerAiHost, HostReportsReachTheSameUsersChatRoomLinksOnly)
{
    // A second account with its own session, whose link must not receive the demo user's reports.
    devserver::DevUser stranger;
    stranger.email = stranger.userName = QStringLiteral("stranger@casoru.test");
    const std::optional<devserver::DevUser> added =
        server->store().addUser(stranger, QStringLiteral("Stranger-pass-1"));
    ASSERT_TRUE(added);
    const QString strangerToken = server->store().createSession(added->id, "dev-other", "Other").token;
    SignalRHubClient::Options o =
        hubs::connectionOptions(hubs::hubAddress(server->baseUrl(), QStringLiteral("/ChatHub"), added->id), false);
    // Replaces the token source in the options, so this link signs in as the stranger and not as
    // the application's user.
    o.accessToken = [strangerToken]() -> QCoro::Task<QString> { co_return strangerToken; };
    SignalRHubClient elsewhere(std::move(o));
    int overheard = 0;
    // Listens for both kinds of report sent below, so a leak of either one is counted.
    for (const char* event : {"HostJobProgress", "HostLoginUrl"})
        elsewhere.on(QString::fromLatin1(event), [&overheard](const Json&) { ++overheard; });
    runSync(elsewhere.start());

    AiHostProgressService relay;
    // The relay is connected before the host reports anything, as a report sent earlier could be
    // missed.
    runSync(relay.start());
    ASSERT_TRUE(relay.isConnected());
    runSync(AiHostService::instance().start());
    ASSERT_TRUE(AiHostService::instance().status().connected);

    AiHostSession& host = AiHostService::instance().session();
    runSync(host.progress(QStringLiteral("ollama"), QStringLiteral("pulling"),
                          QStringLiteral(R"({"label":"Downloading demo2","pct":42.6})")));
    runSync(host.send(QStringLiteral("HostLoginUrl"), Json::array({"claude-cli", "https://claude.ai/oauth/x"})));
    // Both reports are awaited together, since each arrives on its own.
    ASSERT_TRUE(waitUntil([&] { return relay.progress().contains("ollama") && relay.loginUrl(); }))
        << log.join('\n').toStdString();
    EXPECT_EQ(relay.progress().value("ollama").label, "Downloading demo2");
    // The percentage is rounded to a whole number: 42.6 becomes 43, where cutting it off would
    // give 42.
    EXPECT_EQ(relay.progress().value("ollama").pct, 43);
    EXPECT_EQ(relay.loginUrl(), "https://claude.ai/oauth/x");
    // A message that must not come cannot be waited for, so the stranger's link gets another 100
    // ms in which a stray one would show up.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(overheard, 0) << "another user's link hears nothing";

    runSync(relay.dispose());
    runSync(elsewhere.stop());
}

}  // namespace
