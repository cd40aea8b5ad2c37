// This computer's own switches and operations on the AI host, against the
// fake backend's hub over TLS on loopback and loopback engines: the stored
// switches and what a damaged value reads as, hosting on and off, the serve
// switches' order (store, prepare, register whatever the outcome), the
// starter model's download, the local operations reaching the same handlers
// as the hub's orders, and the job records they clear before they start.
#include <gtest/gtest.h>

#include <QDir>

#include <functional>

#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/host_local_ops.h"
#include "app/features/ai_host/data/keep_warm_table.h"
#include "app/platform/preferences_store.h"
#include "tests/features/ai_host/host_jobs_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/scripted_host_dialogs.h"

namespace casoru {
namespace {

using testing::FakeEngineReply;
using testing::FakeEngineRequest;
using testing::FakeSignalRHub;
using testing::runSync;
using testing::waitUntil;
using LocalOpsTestJson = AiHostSession::Json;

// The same store the host reads its switches from, so a value written here shows in the host's
// next answer.
PreferencesStore& localOpsPrefs()
{
    return PreferencesStore::instance();
}

// Fresh preferences, hosting never started.
class HostSwitchDefaultsTest : public testing::HubFixture {};

TEST_F(HostSwitchDefaultsTest, FreshPreferencesAndStoredValuesThatAreNotBooleans)
{
    AiHostService& host = AiHostService::instance();
    // Chat is the one serve switch that is on by default. That matters below, where a value of the
    // wrong type has to read as true here and as false for the others.
    EXPECT_TRUE(host.serveLlmEnabled());
    EXPECT_FALSE(host.serveSttEnabled());
    EXPECT_FALSE(host.serveTtsEnabled());
    EXPECT_FALSE(host.serveMcpEnabled());
    EXPECT_FALSE(host.isEnabled());
    EXPECT_EQ(host.currentDeviceId(), QString());
    EXPECT_FALSE(host.localOps().hostingWanted());

    // Whatever another version or a hand edit left there reads as the default.
    localOpsPrefs().setString(QStringLiteral("ai_host_serve_llm"), QStringLiteral("false"));
    // A 1 is where a loose conversion would give true. The switch stays at its default of false,
    // so numbers are not converted either.
    localOpsPrefs().setInt(QStringLiteral("ai_host_serve_stt"), 1);
    localOpsPrefs().setString(QStringLiteral("ai_host_serve_tts"), QStringLiteral("yes"));
    localOpsPrefs().setValue(QStringLiteral("ai_host_serve_mcp"), LocalOpsTestJson{{"on", true}});
    localOpsPrefs().setString(QStringLiteral("ai_host_enabled"), QStringLiteral("true"));
    EXPECT_TRUE(host.serveLlmEnabled());
    EXPECT_FALSE(host.serveSttEnabled());
    EXPECT_FALSE(host.serveTtsEnabled());
    EXPECT_FALSE(host.serveMcpEnabled());
    EXPECT_FALSE(host.isEnabled());

    // Real booleans, each the opposite of its default, prove that the stored values are read at
    // all. Without this step the checks above would also pass for a host that ignored the store.
    localOpsPrefs().setBool(QStringLiteral("ai_host_serve_llm"), false);
    localOpsPrefs().setBool(QStringLiteral("ai_host_serve_tts"), true);
    EXPECT_FALSE(host.serveLlmEnabled());
    EXPECT_TRUE(host.serveTtsEnabled());
}

// Hosting is already running when a test begins, and the person at the computer says no to every
// question unless a test changes that.
class HostLocalOpsTest : public testing::HostJobsFixture {
protected:
    void SetUp() override
    {
        HostJobsFixture::SetUp();
        // The folder exists but is empty, so a search of PATH finds no tool, whatever is installed
        // on the machine running the tests.
        QDir(home_.path()).mkpath(QStringLiteral("bin"));
        person_.emplace();
        // A refusal keeps an install order from going on to install anything.
        person_->answer = false;
    }
    void TearDown() override
    {
        // The scripted person goes first, in the reverse order of SetUp, while the fixture it was
        // added to is still whole.
        person_.reset();
        HostJobsFixture::TearDown();
    }

    // The hub's list also holds what was sent while hosting started, so tests compare a count
    // taken before a step with one taken after it.
    QList<FakeSignalRHub::Invocation> sent(const char* target)
    {
        QList<FakeSignalRHub::Invocation> out;
        for (const FakeSignalRHub::Invocation& i : hostHub().invocations())
            if (i.target == target)
                out.append(i);
        return out;
    }
    qsizetype registrations() { return sent("RegisterHost").size(); }
    // The settling lets messages that are still on their way reach the hub before a test counts
    // them.
    void run(QCoro::Task<> task)
    {
        runSync(std::move(task), 20000);
        settle();
    }
    bool ready()
    {
        const bool answer = runSync(host().ensureLlmReady(), 20000);
        settle();
        return answer;
    }

    std::optional<testing::ScriptedHostDialogs> person_;
};

TEST_F(HostLocalOpsTest, TheHostingSwitchStoresItsValueAndStartsOrStopsTheSession)
{
    // The fixture started the session directly, so the switch is first turned off from a live
    // connection and only then on.
    run(host().setEnabled(false));
    EXPECT_EQ(localOpsPrefs().getBool(QStringLiteral("ai_host_enabled")), false);
    EXPECT_FALSE(host().localOps().hostingWanted());
    EXPECT_FALSE(host().session().hasConnection());
    // The hub notices the end of a connection a little after the host has let go of it, hence the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return hostHub().connectedCount() == 0; }));
    EXPECT_FALSE(host().status().connected);

    // A SignalR connection starts with a negotiate request, so this count shows whether a new one
    // was made, even if an old one was replaced.
    const int negotiates = hostHub().negotiateCount();
    run(host().setEnabled(true));
    EXPECT_EQ(localOpsPrefs().getBool(QStringLiteral("ai_host_enabled")), true);
    EXPECT_TRUE(host().isEnabled());
    EXPECT_TRUE(host().localOps().hostingWanted());
    EXPECT_EQ(hostHub().negotiateCount(), negotiates + 1);
    EXPECT_TRUE(host().status().connected);

    // Switched on twice: still one connection.
    run(host().setEnabled(true));
    EXPECT_EQ(hostHub().negotiateCount(), negotiates + 1);
}

TEST_F(HostLocalOpsTest, TheStarterModelIsPulledOnceIntoAnEmptyOllamaWithItsBusyText)
{
    // The engine must list nothing, since a single model present is enough to skip the download.
    ollama.models.clear();
    ollama.pullable = {{QStringLiteral("llama3.2:1b"), 1000, 2, 0}};
    // The busy text is gone again by the time ready() returns, so it is caught when the pull
    // request reaches the engine. It stays empty if no pull comes, which fails the comparison
    // below.
    std::optional<QString> busyAtPull;
    QObject watcher;
    QObject::connect(&ollama, &testing::FakeEngineServer::received, &watcher, [&](const FakeEngineRequest& r) {
        if (r.path == "/api/pull")
            busyAtPull = host().status().busy;
    });
    EXPECT_TRUE(ready());
    const QList<FakeEngineRequest> pulls = ollama.requestsOn("POST", "/api/pull");
    ASSERT_EQ(pulls.size(), 1);
    // This download asks for one closing reply, while a pull ordered by name further down asks for
    // a stream of steps.
    EXPECT_EQ(pulls[0].json, (LocalOpsTestJson{{"name", "llama3.2:1b"}, {"stream", false}}));
    EXPECT_EQ(pulls[0].header("content-type"), "application/json");
    EXPECT_EQ(busyAtPull, QStringLiteral("Downloading llama3.2:1b…"));
    EXPECT_FALSE(host().status().busy);
    // One listing finds the engine empty, and a second one after the pull decides the answer.
    EXPECT_EQ(ollama.requestsTo("/api/tags"), 2);

    // With a model there, nothing more is fetched.
    ollama.clearRequests();
    EXPECT_TRUE(ready());
    EXPECT_EQ(ollama.requestsTo("/api/pull"), 0);
    // The first listing already shows a model, so there is no pull and no second look.
    EXPECT_EQ(ollama.requestsTo("/api/tags"), 1);
}

TEST_F(HostLocalOpsTest, WithoutAnAnsweringOllamaOrAfterAFailedPullTheSecondListingDecides)
{
    // "pulls" says whether a download must be asked for, "expected" what the readiness check has
    // to answer. The two are independent: a pull may fail while the model is there all the same.
    struct Case {
        const char* name;
        std::function<void(testing::FakeEngineServer&)> script;
        bool pulls;
        bool expected;
    };
    // The first two cases give no usable list, which is not the same as an empty one, so nothing
    // is downloaded. In the last two the list is readable and empty, so a pull is sent, and its
    // outcome is read from the next listing and not from its status.
    const QList<Case> cases = {
        {"engine refuses", [](auto& e) { e.script("GET", "/api/tags", FakeEngineReply::json(500, {})); }, false, false},
        {"list is not JSON",
         [](auto& e) {
             // The status is 200, so only reading the body can tell that this is no model list.
             e.script("GET", "/api/tags", FakeEngineReply{200, "<html>up</html>"});
         },
         false, false},
        {"pull fails, still empty",
         [](auto& e) {
             e.script("POST", "/api/pull", FakeEngineReply::json(500, {{"error", "disk full"}}));
         },
         true, false},
        {"pull answers late but the model arrived",
         [](auto& e) {
             // The model appears while the request is being handled, and the reply is still an
             // error. The second listing then finds llama3.2:1b, so the answer is true despite the
             // 502.
             e.script("POST", "/api/pull", [&e](const FakeEngineRequest&) {
                 e.models = {QStringLiteral("llama3.2:1b")};
                 return FakeEngineReply::json(502, {{"error", "proxy"}});
             });
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The models and counts start anew in each round, so every case sees an empty engine and
        // counts only its own pull.
        ollama.models.clear();
        ollama.clearRequests();
        c.script(ollama);
        EXPECT_EQ(ready(), c.expected);
        EXPECT_EQ(ollama.requestsTo("/api/pull"), c.pulls ? 1 : 0);
        EXPECT_FALSE(host().status().busy);
        // Both routes are given back, so a scripted failure does not reach the next case.
        ollama.unscript("GET", "/api/tags");
        ollama.unscript("POST", "/api/pull");
    }

    // An engine that is not there at all.
    setLocalEngineBases({QStringLiteral("http://127.0.0.1:1"), lmstudio.baseUrl()});
    // A refused connection ends like an unusable list: the answer is no, and nothing is thrown.
    EXPECT_FALSE(ready());
}

TEST_F(HostLocalOpsTest, TheServeSwitchesStorePrepareAndAlwaysRegister)
{
    // MCP off: the local server is stopped before the hub hears of it.
    localOpsPrefs().setBool(QStringLiteral("local_mcp_active"), true);
    // Both values start as true, so that switching off has something to change.
    localOpsPrefs().setBool(QStringLiteral("ai_host_serve_mcp"), true);
    // The value is taken inside the RegisterHost handler, because only there can the order be
    // seen. Reading the preference after the run would give false even if the server had been
    // stopped after registering.
    std::optional<bool> mcpActiveAtRegister;
    hostHub().onInvoke(QStringLiteral("RegisterHost"), [&](const FakeSignalRHub::Invocation&) {
        mcpActiveAtRegister = localOpsPrefs().getBool(QStringLiteral("local_mcp_active"));
        return FakeSignalRHub::Reply::none();
    });
    qsizetype before = registrations();
    run(host().setServeMcp(false));
    EXPECT_EQ(localOpsPrefs().getBool(QStringLiteral("ai_host_serve_mcp")), false);
    EXPECT_EQ(mcpActiveAtRegister, false);
    EXPECT_EQ(registrations(), before + 1);
    EXPECT_FALSE(host().status().serveMcp);

    // TTS off: stored and registered, nothing prepared.
    const auto progressBefore = host().jobProgress();
    ollama.clearRequests();
    before = registrations();
    run(host().setServeTts(false));
    EXPECT_EQ(localOpsPrefs().getBool(QStringLiteral("ai_host_serve_tts")), false);
    EXPECT_EQ(registrations(), before + 1);
    EXPECT_EQ(host().jobProgress(), progressBefore);
    EXPECT_EQ(ollama.requestsTo("/api/pull"), 0);

    // Chat on with a model present: no download, and the flag reaches the status.
    before = registrations();
    // Chat is turned off first, so that the status really changes when it comes on again. Each of
    // the two calls registers once, which makes the count before plus 2.
    run(host().setServeLlm(false));
    EXPECT_FALSE(host().status().serveLlm);
    run(host().setServeLlm(true));
    EXPECT_TRUE(host().status().serveLlm);
    EXPECT_EQ(registrations(), before + 2);
    EXPECT_EQ(ollama.requestsTo("/api/pull"), 0);
}

TEST_F(HostLocalOpsTest, APreparationThatFailsStillRegisters)
{
    // Chat on while Ollama is down, and speech-to-text on without whisper-cli.
    setLocalEngineBases({QStringLiteral("http://127.0.0.1:1"), lmstudio.baseUrl()});
    // Chat is on by default, so the call below does not even change the value, and the host still
    // registers once.
    qsizetype before = registrations();
    run(host().setServeLlm(true));
    EXPECT_EQ(registrations(), before + 1);

    before = registrations();
    // The PATH folder is empty and the fixture points the pocketsphinx models at a folder that
    // does not exist, so no speech engine can be found.
    run(host().setServeStt(true));
    EXPECT_EQ(localOpsPrefs().getBool(QStringLiteral("ai_host_serve_stt")), true);
    EXPECT_EQ(registrations(), before + 1);
    // The status keeps the wish and the ability apart: the switch reads as on while speech-to-text
    // is reported as not available.
    EXPECT_TRUE(host().status().serveStt);
    EXPECT_FALSE(host().status().sttAvailable);
    // The preparation ran and answered no: nothing here can serve it.
    EXPECT_EQ(host().jobProgress().value(QStringLiteral("whisper")).stage, "needs_install");
}

TEST_F(HostLocalOpsTest, LocalOperationsRunTheHubOrdersHandlersWithTheirArguments)
{
    // Two names are offered: "m" is the one ordered by name below, and "llama3.2" is the one the
    // install-and-run order asks for on its own.
    ollama.pullable = {{QStringLiteral("m"), 1000, 2, 0}, {QStringLiteral("llama3.2"), 1000, 2, 0}};

    run(host().pullModelLocal(QStringLiteral("ollama"), QStringLiteral("m")));
    ASSERT_EQ(ollama.requestsOn("POST", "/api/pull").size(), 1);
    // The pull is streamed, so the job record can pass through its steps before it ends as done.
    EXPECT_EQ(ollama.requestsOn("POST", "/api/pull")[0].json, (LocalOpsTestJson{{"name", "m"}, {"stream", true}}));
    EXPECT_EQ(host().jobProgress().value(QStringLiteral("ollama")).stage, "done");

    run(host().removeModelLocal(QStringLiteral("ollama"), QStringLiteral("m")));
    ASSERT_EQ(ollama.requestsOn("DELETE", "/api/delete").size(), 1);
    EXPECT_EQ(ollama.requestsOn("DELETE", "/api/delete")[0].json, (LocalOpsTestJson{{"name", "m"}}));

    // No claude program is on PATH, so the order ends with a hint in the job record and no login
    // is started.
    run(host().loginCliLocal(QStringLiteral("claude-cli")));
    EXPECT_EQ(host().jobProgress().value(QStringLiteral("claude-cli")).label, "Install Claude Code first.");

    // The person at this computer is asked, as for an order from a phone.
    run(host().installBackendLocal(QStringLiteral("vllm")));
    // Exactly one question so far also shows that the pull, the removal and the login before it
    // asked nobody. The check must stop the test on failure, since the lists are indexed next.
    ASSERT_EQ(person_->asked(), 1);
    EXPECT_EQ(person_->titles[0], "Install vLLM on this computer?");
    EXPECT_TRUE(person_->bodies[0].endsWith("Requested on this computer.")) << person_->bodies[0].toStdString();
    EXPECT_EQ(host().jobProgress().value(QStringLiteral("vllm")).stage, "declined");

    // The pull of "m" above would otherwise be counted too, giving two.
    ollama.clearRequests();
    run(host().installAndRunLocal(QStringLiteral("ollama")));
    ASSERT_EQ(ollama.requestsOn("POST", "/api/pull").size(), 1);
    EXPECT_EQ(ollama.requestsOn("POST", "/api/pull")[0].json["name"], "llama3.2");
    EXPECT_EQ(host().jobProgress().value(QStringLiteral("ollama")).stage, "ready");

    // A computer with room for several models: the keep-warm choice alone decides.
    host().setRamProbe([]() -> QCoro::Task<std::optional<qint64>> { co_return 32768; });
    run(host().setActiveModelLocal(QStringLiteral("ollama"), QStringLiteral("first:latest")));
    EXPECT_EQ(host().activeModelFor(QStringLiteral("ollama")), QStringLiteral("first:latest"));
    // Choosing a model for one engine sets nothing for the other.
    EXPECT_EQ(host().activeModelFor(QStringLiteral("lmstudio")), std::nullopt);
    // The choice is also read back from the preferences, which shows that it was stored and not
    // only held in memory.
    EXPECT_TRUE(KeepWarmTable::parse(*localOpsPrefs().getString(KeepWarmTable::kPreferenceKey))->front().second ==
                "first:latest");
    // The last argument turns keeping warm off for the same model, and the engine is then left
    // without an active one.
    run(host().setActiveModelLocal(QStringLiteral("ollama"), QStringLiteral("first:latest"), false));
    EXPECT_EQ(host().activeModelFor(QStringLiteral("ollama")), std::nullopt);
}

TEST_F(HostLocalOpsTest, ClearingAJobPublishesOnlyWhenItWasThere)
{
    // Two records are written, so that one is left to show that clearing takes only the named job.
    // The watcher is connected after them, so their own signals are not counted.
    run(host().session().progress(QStringLiteral("ollama"), QStringLiteral("done"), QStringLiteral("old")));
    run(host().session().progress(QStringLiteral("vllm"), QStringLiteral("error"), QStringLiteral("x")));
    int changes = 0;
    // Declared after the counter and so destroyed before it, which ends the connection while the
    // counter still exists.
    QObject watcher;
    QObject::connect(&host(), &AiHostService::jobProgressChanged, &watcher, [&] { ++changes; });

    host().clearLocalJob(QStringLiteral("nope"));
    EXPECT_EQ(changes, 0);
    host().clearLocalJob(QStringLiteral("ollama"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(host().jobProgress().keys(), QStringList{"vllm"});
}

TEST_F(HostLocalOpsTest, AnOldFinishedRecordIsGoneBeforeTheNewPullReportsAStep)
{
    ollama.pullable = {{QStringLiteral("m"), 1000, 2, 0}};
    // The old record has the same stage as a finished pull. If it were left in place, a reader
    // could take the new pull for done at once.
    run(host().session().progress(QStringLiteral("ollama"), QStringLiteral("done"), QStringLiteral("old")));
    QStringList seen;  // the ollama record's stage at each change; "-" when absent
    QObject watcher;
    // The record is looked up at each signal and not once after the run, since the steps in
    // between are overwritten.
    QObject::connect(&host(), &AiHostService::jobProgressChanged, &watcher, [&] {
        const auto it = host().jobProgress().constFind(QStringLiteral("ollama"));
        seen << (it == host().jobProgress().constEnd() ? QStringLiteral("-") : it->stage);
    });
    run(host().pullModelLocal(QStringLiteral("ollama"), QStringLiteral("m")));
    // The shortest run is "-", "pulling", "done". More steps may lie between the last two.
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen[0], "-");
    EXPECT_EQ(seen[1], "pulling");
    EXPECT_EQ(seen.last(), "done");
    // The first "done" must also be the last entry. With "-", "pulling", "done" the index is 2 and
    // the size 3, so it holds; an old "done" showing up earlier would give a smaller index.
    EXPECT_EQ(seen.indexOf(QStringLiteral("done")), seen.size() - 1);
}

}  // namespace
}  // namespace casoru
