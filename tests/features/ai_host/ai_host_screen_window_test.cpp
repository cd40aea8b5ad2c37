// The "Local AI Host" page: what its status block, MCP line and speech lines
// say for each state of the records, and the page itself in the real root
// window: reached from the AI tab, hosting switched on against the fake
// backend's AI host hub with this computer's engines on loopback, the serve
// switches' spinners, a closed page under a running operation, and a
// preference store that cannot be read.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/ai_host_status.h"
#include "app/features/ai_host/data/local_mcp_status.h"
#include "app/features/ai_host/presentation/ai_host_screen_state.h"
#include "app/features/ai_host/presentation/host_job_card_view.h"
#include "app/platform/preferences_store.h"
#include "tests/features/ai_host/host_window_fixture.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/recording_url_opener.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/window_shots.h"

namespace casoru {
namespace {

using testing::FakeEngineReply;
using testing::FakeSignalRHub;
using testing::runSync;
using Line = AiHostScreenState::Line;
using HostScreenJson = AiHostSession::Json;

// Builds a status from the two fields that most rows vary; the rest keep their defaults, so no
// error and no busy text get in the way.
AiHostStatus hostScreenStatus(bool connected, QStringList backends = {})
{
    AiHostStatus s;
    s.connected = connected;
    s.backends = std::move(backends);
    return s;
}

// Several conditions can hold at once, so the order in which statusLine tests them is part of its
// behaviour. The model and kept lines are checked here as well.
TEST(AiHostScreenLines, StatusLineFirstMatchWins)
{
    // This status is connected and has an engine, so it would read "Online and ready" if the error
    // were not looked at first.
    AiHostStatus erred = hostScreenStatus(true, {QStringLiteral("ollama")});
    erred.error = QStringLiteral("hub closed");
    // A connecting status is not connected yet either, so "connecting" has to be tested before
    // "off".
    AiHostStatus connecting;
    connecting.connecting = true;
    const struct {
        const char* name;
        AiHostStatus status;
        Line line;
    } cases[] = {
        {"error wins even while connected", erred, {"error", "Error: hub closed"}},
        {"connecting", connecting, {"connecting", "Connecting…"}},
        {"not connected", hostScreenStatus(false), {"off", "Off"}},
        {"no engine", hostScreenStatus(true), {"online", "Online — no AI engine found (install Ollama/LM Studio)"}},
        {"engines", hostScreenStatus(true, {QStringLiteral("ollama")}), {"online", "Online and ready"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AiHostScreenState::statusLine(c.status), c.line);
    }

    // Twelve names go in and the first eight come out, with no sign that the list was cut. An
    // empty list gives empty text and not a bare "Models:".
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral("m%1").arg(i);
    EXPECT_EQ(AiHostScreenState::modelsLineOf(twelve), "Models: m1, m2, m3, m4, m5, m6, m7, m8");
    EXPECT_EQ(AiHostScreenState::modelsLineOf({}), "");
    EXPECT_EQ(AiHostScreenState::keptLineOf({QStringLiteral("a"), QStringLiteral("b")}),
              "Kept loaded (instant replies): a, b");
}

// Checks the order of precedence for the MCP line and the one case in which there is no line at
// all.
TEST(AiHostScreenLines, McpLineFirstMatchWins)
{
    LocalMcpStatus running;
    running.running = true;
    LocalMcpStatus runningAt = running;
    runningAt.url = QStringLiteral("http://127.0.0.1:9000/mcp");
    // Copied from the running status, so the row shows that an error outranks running.
    LocalMcpStatus erred = running;
    erred.error = QStringLiteral("Port 8081 is taken.");
    LocalMcpStatus busy;
    busy.busy = QStringLiteral("Installing dependencies…");
    LocalMcpStatus installed;
    installed.installed = true;
    // The address in this text is the default, used when the status says running but names no url.
    // The row with its own url expects the same text with the port exchanged.
    const QString runningText =
        QStringLiteral("Device control via local MCP — chat & voice run the AI tool loop ON THIS COMPUTER against "
                       "http://127.0.0.1:8081/mcp (cloud is only the fallback).");
    // nullopt stands for a hidden line, which needs both serving off and nothing running: the
    // second row has serving off too, yet shows its line because the server runs. QString::replace
    // changes the string in place, so that row works on a copy.
    const struct {
        const char* name;
        bool serve;
        LocalMcpStatus mcp;
        std::optional<Line> line;
    } cases[] = {
        {"off and not running: hidden", false, LocalMcpStatus{}, std::nullopt},
        {"running without url", false, running, Line{"running", runningText}},
        {"running with its url", true, runningAt,
         Line{"running", QString(runningText).replace(QStringLiteral("8081"), QStringLiteral("9000"))}},
        {"error", true, erred, Line{"error", "Port 8081 is taken."}},
        {"busy", true, busy, Line{"busy", "Installing dependencies…"}},
        {"installed, not running", true, installed, Line{"idle", "Local MCP installed but not running."}},
        {"not installed", true, LocalMcpStatus{}, Line{"idle", "Local MCP not installed yet."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AiHostScreenState::mcpLine(c.serve, c.mcp), c.line);
    }
}

// A speech line depends on whether the service is switched on first, and on its engine second. An
// available engine that is not being served is not mentioned.
TEST(AiHostScreenLines, SpeechLinesNameTheEngineThatServes)
{
    // The flags come in pairs, served and available, speech-to-text before text-to-speech. The
    // backends matter only to speech-to-text, where they decide which engine the line names.
    const auto lines = [](bool stt, bool sttAvailable, bool tts, bool ttsAvailable, std::optional<QString> engine,
                          QStringList backends = {}) {
        AiHostStatus s;
        s.serveStt = stt;
        s.sttAvailable = sttAvailable;
        s.serveTts = tts;
        s.ttsAvailable = ttsAvailable;
        s.ttsEngine = std::move(engine);
        s.backends = std::move(backends);
        return AiHostScreenState::speechLinesOf(s);
    };
    EXPECT_EQ(lines(false, true, true, true, QStringLiteral("edge-tts")),
              QStringList{"Text-to-speech ready (Edge TTS, needs internet)."});
    EXPECT_EQ(lines(false, false, true, true, QStringLiteral("espeak-ng")),
              QStringList{"Text-to-speech ready (espeak-ng, offline)."});
    // Served without an engine still gives a line, which then says what is needed. Leaving it out
    // would make the switch look as if it did nothing.
    EXPECT_EQ(lines(false, false, true, false, std::nullopt),
              QStringList{"Text-to-speech: no engine yet — needs internet for edge-tts, or install espeak-ng for "
                          "offline."});
    EXPECT_EQ(lines(true, false, false, false, std::nullopt),
              QStringList{"Speech-to-text: install whisper.cpp (whisper-cli) to serve it."});
    EXPECT_EQ(lines(true, true, false, false, std::nullopt, {QStringLiteral("whisper")}),
              QStringList{"Speech-to-text ready (Whisper, offline)."});
    EXPECT_EQ(lines(true, true, false, false, std::nullopt, {QStringLiteral("pocketsphinx")}),
              QStringList{"Speech-to-text ready (English only, offline)."});
    // Both services on give one line each; with both off the list is empty although both engines
    // are available.
    EXPECT_EQ(lines(true, true, true, true, QStringLiteral("edge-tts"), {QStringLiteral("whisper")}).size(), 2);
    EXPECT_TRUE(lines(false, true, false, true, QStringLiteral("edge-tts")).isEmpty());
}

// A store that cannot be opened: the page still leaves its spinner, with
// the defaults.
class AiHostScreenStoreTest : public testing::HubFixture {};

// Makes the first read of the preferences fail, and checks that the state finishes loading all the
// same. Its spinner would otherwise stay for good.
TEST_F(AiHostScreenStoreTest, AStoreThatThrowsOnReadLeavesLoadingWithTheDefaults)
{
    ServiceRegistry& registry = ServiceRegistry::current();
    // The registration in use is dropped first, so the next request for a store has to go through
    // the factory, which throws.
    registry.replace<PreferencesStore>(nullptr);
    registry.provideFactory<PreferencesStore>(
        []() -> std::unique_ptr<PreferencesStore> { throw PreferencesError("the disk is gone"); });
    AiHostScreenState state;
    // The state reads its preferences after construction, not during it, so the failure arrives
    // while the state is already in use.
    EXPECT_TRUE(state.loading());
    ASSERT_TRUE(testing::waitUntil([&] { return !state.loading(); }));
    // The registration the page starts may read the store again: give it one.
    registry.provideFactory<PreferencesStore>([] { return PreferencesStore::openForApplication(); });
    EXPECT_FALSE(state.hosting());
    EXPECT_TRUE(state.serveLlm());
    EXPECT_FALSE(state.serveStt());
    EXPECT_FALSE(state.serveTts());
    EXPECT_FALSE(state.serveMcp());
    // Lets work that the state started run out while the state and the registry still exist.
    settle();
}

// Opens the real page against a fake AI host hub and two fake engines. By default Ollama offers
// one model and LM Studio answers 404, so hosting finds exactly one engine.
class AiHostScreenInTheWindow : public testing::HostWindowFixture {
protected:
    void SetUp() override
    {
        HostWindowFixture::SetUp();
        hub_ = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/AiHostHub"));
        for (const char* method : {"Heartbeat", "HostJobProgress"})
            hub_->onInvoke(QString::fromLatin1(method),
                           [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        // The flag is read when a call arrives, so a test can start hosting normally and hold back
        // later registrations. A held call stays open until the test completes it by its
        // invocation id.
        hub_->onInvoke(QStringLiteral("RegisterHost"), [this](const FakeSignalRHub::Invocation&) {
            return holdRegistrations_ ? FakeSignalRHub::Reply::later() : FakeSignalRHub::Reply::none();
        });
        ollama_.models = {QStringLiteral("demo:latest")};
        lmstudio_.script("GET", "/v1/models", FakeEngineReply::json(404, HostScreenJson::object()));
    }
    // The window goes first so that no page reacts to the shutdown. The service is a single
    // instance shared by the tests, so it must be stopped while its hub still answers; the hub
    // refers to the backend and therefore goes before the base class takes that down.
    void TearDown() override
    {
        closeWindow();
        runSync(AiHostService::instance().stop());
        hub_.reset();
        HostWindowFixture::TearDown();
    }

    // From the AI tab, by mouse, as a person gets there.
    QQuickItem* openFromTheAiTab()
    {
        // Returns null when the page cannot be reached, so callers assert on the result before
        // using it.
        if (!openSignedIn(QStringLiteral("/dashboard/ai")))
            return nullptr;
        QQuickItem* tile = find(window().topScreen(), QStringLiteral("aiHubShareComputer"));
        EXPECT_NE(tile, nullptr);
        click(tile);
        if (!window().waitFor([&] { return topIs("AiHostScreen"); })) {
            // The ASSERT macros return without a value and cannot be used in a function that
            // returns a pointer; hence the recorded failure and the explicit return.
            ADD_FAILURE() << "the AI tab's tile did not open the Local AI Host page";
            return nullptr;
        }
        QQuickItem* page = window().topScreen();
        // The page counts as open before its list is on show. The tests look up and click items of
        // that list, so it is waited for here once for all of them.
        EXPECT_TRUE(
            window().waitFor([&] { return item(page, "aiHostList") && item(page, "aiHostList")->isVisible(); }));
        return page;
    }
    static QQuickItem* item(QQuickItem* page, const char* name) { return find(page, QString::fromLatin1(name)); }
    // The rows use the same object names for their parts, so the search starts at the row; from
    // the page it could find another row's switch.
    static QQuickItem* serveSwitch(QQuickItem* page, const char* row)
    {
        return find(item(page, row), QStringLiteral("switch"));
    }
    static QQuickItem* serveSpinner(QQuickItem* page, const char* row)
    {
        return find(item(page, row), QStringLiteral("spinner"));
    }
    static AiHostScreenState* stateOf(QQuickItem* page)
    {
        return qobject_cast<AiHostScreenState*>(page->property("screenState").value<QObject*>());
    }
    // Picks the registrations out of the hub's calls in order of arrival, so last() is the newest.
    // The list is built anew on each call: compare sizes taken before and after an action, and do
    // not expect an earlier result to grow.
    QList<FakeSignalRHub::Invocation> registrations()
    {
        QList<FakeSignalRHub::Invocation> out;
        for (const FakeSignalRHub::Invocation& i : hub_->invocations())
            if (i.target == "RegisterHost")
                out.append(i);
        return out;
    }

    std::unique_ptr<FakeSignalRHub> hub_;
    // False while hosting starts; a test sets it once the page is connected.
    bool holdRegistrations_ = false;
};

// Walks the whole way from stored preferences to an online host, and checks the page, the store,
// the hub and the engine against each other.
TEST_F(AiHostScreenInTheWindow, ReachedFromTheAiTabHostingGoesOnlineWithThisComputersEngine)
{
    // Stored before the page opens, so that one switch starts on against its default and the page
    // is seen to read the store.
    PreferencesStore::instance().setBool(QStringLiteral("ai_host_serve_tts"), true);
    QQuickItem* page = openFromTheAiTab();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(item(item(page, "statusLine"), "text")->property("text").toString(), "Off");

    // Hosting off: the switches show what is stored and take no clicks.
    EXPECT_TRUE(serveSwitch(page, "serveLlmRow")->property("value").toBool());
    EXPECT_TRUE(serveSwitch(page, "serveTtsRow")->property("value").toBool());
    EXPECT_FALSE(serveSwitch(page, "serveSttRow")->property("value").toBool());
    // One switch that is off and one that is on are clicked, so a click that got through would
    // show in either direction.
    click(serveSwitch(page, "serveSttRow"));
    click(serveSwitch(page, "serveTtsRow"));
    // The condition is never true, so this is a plain pause that gives a wrongly accepted click
    // time to take effect.
    window().waitFor([] { return false; }, 150);
    EXPECT_FALSE(serveSwitch(page, "serveSttRow")->property("value").toBool());
    EXPECT_TRUE(serveSwitch(page, "serveTtsRow")->property("value").toBool());
    EXPECT_FALSE(serveSpinner(page, "serveSttRow")->isVisible());
    // A missing value and a stored false are different here: the key must not have been written at
    // all.
    EXPECT_FALSE(PreferencesStore::instance().getBool(QStringLiteral("ai_host_serve_stt")).has_value());

    const int negotiates = hub_->negotiateCount();
    click(find(page, QStringLiteral("hostingSwitch")));
    ASSERT_TRUE(window().waitFor(
        [&] { return item(item(page, "statusLine"), "text")->property("text").toString() == "Online and ready"; }));
    EXPECT_EQ(hub_->negotiateCount(), negotiates + 1);
    EXPECT_EQ(PreferencesStore::instance().getBool(QStringLiteral("ai_host_enabled")), true);
    ASSERT_FALSE(registrations().isEmpty());
    // Compares the whole list of the first backend, so the hub was told of the engine's one model
    // and nothing else.
    EXPECT_EQ(registrations().last().arguments[0]["backends"][0]["models"], HostScreenJson::array({"demo:latest"}));
    QQuickItem* chip = item(page, "engineChip:ollama");
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->property("label").toString(), "ollama");
    EXPECT_EQ(item(page, "modelsLine")->property("text").toString(), "Models: demo:latest");
    EXPECT_FALSE(item(page, "noEngineWarning")->isVisible());

    // Chat is served from the engine's own model: nothing was downloaded.
    EXPECT_EQ(ollama_.requestsTo("/api/pull"), 0);
    testing::saveWindowShots(window(), QStringLiteral("ai_host_online_"));
}

// Holds the registration that a serve switch causes, to look at the row while the operation runs,
// and then lets it fail.
TEST_F(AiHostScreenInTheWindow, AServeSwitchSpinsUntilItsOperationEndsAndAFailureLeavesItOn)
{
    QQuickItem* page = openFromTheAiTab();
    ASSERT_NE(page, nullptr);
    click(find(page, QStringLiteral("hostingSwitch")));
    ASSERT_TRUE(window().waitFor([&] { return stateOf(page)->connected(); }));

    // Set only after the page is connected. Set earlier, it would hold the registration that
    // brings the host online and the wait above would not end.
    holdRegistrations_ = true;
    const qsizetype before = registrations().size();
    click(serveSwitch(page, "serveTtsRow"));
    // The registration has reached the hub but has no answer, so the operation is certainly in
    // progress for the checks that follow.
    ASSERT_TRUE(window().waitFor([&] { return registrations().size() == before + 1; }, 8000));
    EXPECT_TRUE(serveSpinner(page, "serveTtsRow")->isVisible());
    EXPECT_FALSE(serveSwitch(page, "serveTtsRow")->isVisible());
    EXPECT_TRUE(stateOf(page)->serveTts());

    // The hub refuses the registration: the operation ends in failure.
    hub_->completeWithError(registrations().last().invocationId, QStringLiteral("registration refused"));
    // Switch and spinner take turns in the row, so the switch coming back marks the end of the
    // operation.
    ASSERT_TRUE(window().waitFor([&] { return serveSwitch(page, "serveTtsRow")->isVisible(); }));
    EXPECT_FALSE(serveSpinner(page, "serveTtsRow")->isVisible());
    EXPECT_TRUE(serveSwitch(page, "serveTtsRow")->property("value").toBool()) << "not put back";
    // Just the prefix is compared, as the rest of the text comes from the connection and the
    // refusal.
    EXPECT_TRUE(item(item(page, "statusLine"), "text")->property("text").toString().startsWith("Error: "));
}

// An operation belongs to the host service and not to the page, so closing the page in the middle
// must neither cancel it nor lose its result.
TEST_F(AiHostScreenInTheWindow, ClosingThePageUnderARunningOperationLeavesTheOperationToFinish)
{
    QQuickItem* page = openFromTheAiTab();
    ASSERT_NE(page, nullptr);
    click(find(page, QStringLiteral("hostingSwitch")));
    ASSERT_TRUE(window().waitFor([&] { return stateOf(page)->connected(); }));
    holdRegistrations_ = true;
    const qsizetype before = registrations().size();
    click(serveSwitch(page, "serveTtsRow"));
    ASSERT_TRUE(window().waitFor([&] { return registrations().size() == before + 1; }, 8000));

    // From here on page must not be used, since popping may destroy the item it points to.
    ASSERT_TRUE(window().navigator()->pop());
    ASSERT_TRUE(window().waitFor([&] { return !topIs("AiHostScreen"); }));
    // Leaves time for the page's objects to go, so the answer below arrives when nobody on the
    // page is there to receive it.
    window().waitFor([] { return false; }, 300);
    // The hold ends before the answer is sent, so a registration that follows from it is not left
    // waiting as well.
    holdRegistrations_ = false;
    hub_->complete(registrations().last().invocationId, HostScreenJson());
    window().waitFor([] { return false; }, 300);
    // The stored choice and the service's status are both checked: the first shows that the switch
    // was saved, the second that the operation ended with it in force.
    EXPECT_EQ(PreferencesStore::instance().getBool(QStringLiteral("ai_host_serve_tts")), true);
    EXPECT_TRUE(AiHostService::instance().status().serveTts);
}

// Brings every part of the status block on show together: two engines, a kept model, a download in
// progress and finally an error.
TEST_F(AiHostScreenInTheWindow, TheStatusBlockShowsEnginesKeptModelsAndTheServingOrb)
{
    // Takes back the 404 from SetUp so that LM Studio answers with its models. It has to happen
    // before hosting is switched on, when the engines are looked for.
    lmstudio_.unscript("GET", "/v1/models");
    lmstudio_.models = {QStringLiteral("studio-model")};
    QQuickItem* page = openFromTheAiTab();
    ASSERT_NE(page, nullptr);
    click(find(page, QStringLiteral("hostingSwitch")));
    ASSERT_TRUE(window().waitFor([&] { return stateOf(page)->backends().size() >= 2; }));
    // A registration replaces the status whole, busy text included: let the
    // start's own ones end first.
    const qsizetype sent = registrations().size();
    // The result is ignored on purpose: if another registration comes within 800 ms the wait ends
    // early, and if none comes there was nothing to wait for.
    window().waitFor([&] { return registrations().size() > sent; }, 800);
    window().waitFor([] { return false; }, 300);
    AiHostService& host = AiHostService::instance();
    // A fixed answer replaces the real probe, so the test does not depend on the memory of the
    // computer it runs on.
    host.setRamProbe([]() -> QCoro::Task<std::optional<qint64>> { co_return 32768; });
    runSync(host.setActiveModelLocal(QStringLiteral("ollama"), QStringLiteral("demo:latest")));
    // A download that stays under way: its steps are far apart on the virtual clock.
    ollama_.pullable = {{QStringLiteral("demo2:latest"), 2'000'000'000, 4, 3'600'000}};
    // Started without being awaited, because the download is meant to stay unfinished; runSync
    // would wait here for its end.
    spawnGuarded(host.pullModelLocal(QStringLiteral("ollama"), QStringLiteral("demo2:latest")));
    ASSERT_TRUE(window().waitFor([&] { return ollama_.requestsTo("/api/pull") == 1; }));
    window().waitFor([] { return false; }, 300);
    ASSERT_TRUE(window().waitFor([&] { return item(page, "servingOrb")->isVisible(); }));
    EXPECT_TRUE(item(page, "engineChip:lmstudio")->isVisible());
    EXPECT_EQ(item(item(page, "keptLine"), "text")->property("text").toString(),
              "Kept loaded (instant replies): demo:latest");
    EXPECT_EQ(item(page, "busyText")->property("text").toString(), "Downloading demo2:latest…");
    testing::saveWindowShots(window(), QStringLiteral("ai_host_serving_"));

    // An error keeps the chips and the rest of the block on show.
    AiHostStatus shown = host.status();
    // Starts from a copy of the current status and sets the error alone. Publishing a new status
    // would empty the engines and models, and the check after it would prove nothing.
    shown.error = QStringLiteral("The AI host is not connected.");
    host.session().publish(shown);
    ASSERT_TRUE(window().waitFor([&] {
        return item(item(page, "statusLine"), "text")->property("text").toString() ==
            "Error: The AI host is not connected.";
    }));
    EXPECT_TRUE(item(page, "engineChip:ollama")->isVisible());
}

// modelsView turns a status, the selected engine and the active model into what the models section
// shows: which engines, which of them is selected, which names are installed and which are still
// offered.
TEST(AiHostScreenLines, TheModelsSectionFollowsTheEnginesAndTheInstalledNames)
{
    // The installed names are filed under ollama whatever the backends say, so a row can vary one
    // without the other.
    const auto view = [](QStringList backends, QStringList ollama, const QString& selected,
                         std::optional<QString> active = std::nullopt) {
        AiHostStatus s = hostScreenStatus(true, std::move(backends));
        s.modelsByBackend.insert(QStringLiteral("ollama"), std::move(ollama));
        return AiHostScreenState::modelsView(s, selected, active);
    };
    // The selection asks for ollama, which is not running, so it moves to the engine that is.
    const AiHostScreenState::ModelsView studio = view({QStringLiteral("lmstudio")}, {}, QStringLiteral("ollama"));
    EXPECT_EQ(studio.engines, QStringList{"lmstudio"});
    EXPECT_EQ(studio.selected, "lmstudio");

    // vllm is left out of the section, and the other two come in a fixed order, not in the order
    // of the status. A selection that is present is kept.
    const AiHostScreenState::ModelsView both = view(
        {QStringLiteral("vllm"), QStringLiteral("ollama"), QStringLiteral("lmstudio")}, {}, QStringLiteral("lmstudio"));
    EXPECT_EQ(both.engines, (QStringList{"ollama", "lmstudio"}));
    EXPECT_EQ(both.selected, "lmstudio");
    EXPECT_TRUE(view({}, {}, QStringLiteral("ollama")).engines.isEmpty());

    // One installed tag shortens the curated list by two: neither llama3.2:1b nor the bare
    // llama3.2 is offered any more, while llama3.1 stays.
    const AiHostScreenState::ModelsView small =
        view({QStringLiteral("ollama")}, {QStringLiteral("llama3.2:1b")}, QStringLiteral("ollama"));
    EXPECT_FALSE(small.curated.contains("llama3.2"));
    EXPECT_FALSE(small.curated.contains("llama3.2:1b"));
    EXPECT_TRUE(small.curated.contains("llama3.1"));
    EXPECT_EQ(small.curated.size(), AiHostScreenState::curatedNames().size() - 2);

    // The active name has no tag but still marks qwen2.5:14b as served. phi3 shows that the mark
    // does not spread to other models.
    const AiHostScreenState::ModelsView served =
        view({QStringLiteral("ollama")}, {QStringLiteral("qwen2.5:14b"), QStringLiteral("phi3")},
             QStringLiteral("ollama"), QStringLiteral("qwen2.5"));
    ASSERT_EQ(served.installed.size(), 2);
    EXPECT_EQ(served.installed[0], (QPair<QString, bool>{"qwen2.5:14b", true}));
    EXPECT_EQ(served.installed[1], (QPair<QString, bool>{"phi3", false}));

    EXPECT_TRUE(view({QStringLiteral("ollama")}, AiHostScreenState::curatedNames(), QStringLiteral("ollama"))
                    .curated.isEmpty());
}

// Checks the wording of a job card piece by piece: title and tone by stage, then the detail text,
// the bar's label and the button of a command line tool.
TEST(AiHostScreenLines, JobCardsSayWhatTheJobIsDoing)
{
    // An engine without a display name is shown under its own id, as other-engine is. The title
    // for pulling names no engine, and done and ready read the same.
    const struct {
        const char* backend;
        const char* stage;
        const char* title;
        const char* tone;
    } cases[] = {
        {"ollama", "error", "Ollama — couldn't finish", "danger"},
        {"vllm", "declined", "vLLM — declined here", "warning"},
        {"lmstudio", "manual", "LM Studio — needs a manual step", "warning"},
        {"ollama", "done", "Ollama is ready", "success"},
        {"ollama", "ready", "Ollama is ready", "success"},
        {"ollama", "pulling", "Downloading model on this computer", "primary"},
        {"claude-cli", "login", "Signing in to Claude Code", "primary"},
        {"codex-cli", "installing", "Installing Codex CLI on this computer", "primary"},
        {"other-engine", "installing", "Installing other-engine on this computer", "primary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        EXPECT_EQ(AiHostScreenState::jobTitle(c.backend, c.stage), c.title);
        EXPECT_EQ(HostJobCardView::tone(c.stage), c.tone);
    }
    const HostJobProgress pulling = HostJobProgress::fromRelay(QStringLiteral("ollama"), QStringLiteral("pulling"),
                                                               QStringLiteral(R"({"done":10485760,"total":20971520})"));
    // The detail prefers the label and falls back to the bytes. 10485760 of 20971520 divided by
    // 1048576 reads "10.0 MB of 20.0 MB". With neither, a running job says "Working…" and a
    // finished one says nothing, as the checks below show.
    EXPECT_EQ(HostJobCardView::detail(pulling.label, pulling.bytesLabel(), pulling.isTerminal()), "10.0 MB of 20.0 MB");
    EXPECT_EQ(HostJobCardView::barLabel(pulling.stage, pulling.bytesLabel()), "10.0 MB of 20.0 MB");
    // Without byte counts the bar falls back to a word for the stage.
    EXPECT_EQ(HostJobCardView::barLabel(QStringLiteral("pulling"), QString()), "Downloading");
    EXPECT_EQ(HostJobCardView::barLabel(QStringLiteral("installing"), QString()), "Installing");
    EXPECT_EQ(HostJobCardView::detail(QString(), QString(), false), "Working…");
    EXPECT_EQ(HostJobCardView::detail(QString(), QString(), true), "");
    EXPECT_EQ(HostJobCardView::detail(QStringLiteral("Downloaded m"), QStringLiteral("1 MB"), true), "Downloaded m");

    using Cli = AiHostScreenState::CliAction;
    // The button follows the tool's state: an empty state offers the installation, "installed"
    // offers the login, and "loggedin" drops to the quieter variant.
    EXPECT_EQ(AiHostScreenState::cliActionFor(QString()).label, "Install");
    EXPECT_EQ(AiHostScreenState::cliActionFor(QStringLiteral("installed")),
              (Cli{"Log in", "primary", "assets/icons/ui/key.svg"}));
    EXPECT_EQ(AiHostScreenState::cliActionFor(QStringLiteral("loggedin")).variant, "secondary");
}

// Extends the page fixture for the models section with a model from the curated list, a fixed
// memory probe and a virtual clock for downloads.
class AiHostModelsInTheWindow : public AiHostScreenInTheWindow {
protected:
    void SetUp() override
    {
        AiHostScreenInTheWindow::SetUp();
        // Replaces the base fixture's model before hosting starts, so the page finds this name
        // when it first asks the engine.
        ollama_.models = {QStringLiteral("llama3.2:1b")};
        AiHostService::instance().setRamProbe([]() -> QCoro::Task<std::optional<qint64>> { co_return 32768; });
    }
    QQuickItem* openOnline()
    {
        QQuickItem* page = openFromTheAiTab();
        if (!page)
            return nullptr;
        // From here a download moves on when a test advances this clock, so it can be looked at
        // between two steps for as long as needed.
        clock.emplace();
        click(find(page, QStringLiteral("hostingSwitch")));
        EXPECT_TRUE(window().waitFor([&] { return item(page, "installed:llama3.2:1b") != nullptr; }));
        return page;
    }
    // Brings an item into view in the page's list before a click.
    void reveal(QQuickItem* page, QQuickItem* target)
    {
        QQuickItem* list = item(page, "aiHostList");
        // A failed assertion leaves this helper and not the test, so the position below is not
        // worked out for a null item.
        ASSERT_NE(target, nullptr);
        // Mapped to the list's content and not to its viewport, so the result does not depend on
        // how far the list is scrolled already.
        const QPointF at = target->mapToItem(list->property("contentItem").value<QQuickItem*>(), QPointF(0, 0));
        // Leaves 120 above the item: one at 500 scrolls to 380, while one at 80 would give -40 and
        // is held at 0.
        list->setProperty("contentY", std::max(0.0, at.y() - 120));
        window().waitFor([] { return false; }, 100);
    }
    // A missing card, a missing title and a hidden title all give an empty string, so a wait can
    // compare the text without looking for null first.
    QString cardTitle(QQuickItem* page)
    {
        QQuickItem* card = item(page, "modelsJobCard");
        QQuickItem* title = card ? find(card, QStringLiteral("jobTitle")) : nullptr;
        return title && title->isVisible() ? title->property("text").toString() : QString();
    }
    // Searches the whole scene, as a dialog does not lie under the page's item. Empty text means
    // that no dialog is showing, which is how the tests wait for one to close.
    QString shownDialogTitle()
    {
        QQuickItem* t = findInScene(QStringLiteral("dialogTitle"));
        return t && t->isVisible() ? t->property("text").toString() : QString();
    }

    // The engine's download steps are timed on it; installed once the page
    // shows, as the window's own start runs on the wall clock.
    std::optional<testing::VirtualClock> clock;
};

// Takes one model through its life on the page: served, kept after a cancelled removal, removed,
// and then another one downloaded in its place.
TEST_F(AiHostModelsInTheWindow, ServeRemoveAndDownloadFromTheModelsSection)
{
    QQuickItem* page = openOnline();
    ASSERT_NE(page, nullptr);
    QQuickItem* row = item(page, "installed:llama3.2:1b");
    reveal(page, row);
    click(row);
    ASSERT_TRUE(window().waitFor([&] { return notices.contains(R"(Now serving "llama3.2:1b" on this computer.)"); }));
    // The row is looked up again by name and not through the earlier pointer, since a change of
    // status may build the rows anew.
    ASSERT_TRUE(
        window().waitFor([&] { return find(item(page, "installed:llama3.2:1b"), "servingMark")->isVisible(); }));
    EXPECT_EQ(AiHostService::instance().activeModelFor(QStringLiteral("ollama")), QStringLiteral("llama3.2:1b"));

    // "Cancel" sends nothing; "Remove" deletes the model.
    click(find(item(page, "installed:llama3.2:1b"), QStringLiteral("removeModel")));
    ASSERT_TRUE(window().waitFor([&] { return shownDialogTitle() == "Remove model?"; }));
    EXPECT_EQ(findInScene(QStringLiteral("dialogText"))->property("text").toString(),
              R"(Delete "llama3.2:1b" from this computer? You can download it again later.)");
    click(findInScene(QStringLiteral("dialogCancel")));
    ASSERT_TRUE(window().waitFor([&] { return shownDialogTitle().isEmpty(); }));
    window().waitFor([] { return false; }, 200);
    // The pause before this check gives a request that should not have been sent time to arrive.
    EXPECT_EQ(ollama_.requestsOn("DELETE", "/api/delete").size(), 0);
    window().waitFor([] { return false; }, 450);
    click(find(item(page, "installed:llama3.2:1b"), QStringLiteral("removeModel")));
    ASSERT_TRUE(window().waitFor([&] { return shownDialogTitle() == "Remove model?"; }));
    click(findInScene(QStringLiteral("dialogConfirm")));
    ASSERT_TRUE(window().waitFor([&] { return notices.contains(QStringLiteral("Removing \"llama3.2:1b\"…")); }));
    ASSERT_EQ(ollama_.requestsOn("DELETE", "/api/delete").size(), 1);
    // The whole body is compared, so the engine is asked to delete this one name and is sent no
    // further fields.
    EXPECT_EQ(ollama_.requestsOn("DELETE", "/api/delete")[0].json, (HostScreenJson{{"name", "llama3.2:1b"}}));
    ASSERT_TRUE(window().waitFor([&] { return item(page, "installed:llama3.2:1b") == nullptr; }));

    // With no model left the host tells the person at this computer so.
    ASSERT_TRUE(window().waitFor([&] {
        QQuickItem* ok = findInScene(QStringLiteral("hostDialogAccept"));
        return ok && ok->isVisible();
    }));
    click(findInScene(QStringLiteral("hostDialogAccept")));
    window().waitFor([] { return false; }, 400);

    // A download moves its card from the first step to the end.
    ollama_.pullable = {{QStringLiteral("qwen2.5"), 20'971'520, 4, 1000}};
    QQuickItem* curated = item(page, "curated:qwen2.5");
    reveal(page, curated);
    click(curated);
    // The stage and the number of pull requests go into the message, to tell a download that never
    // began from a card that did not follow it.
    ASSERT_TRUE(window().waitFor([&] { return cardTitle(page) == "Downloading model on this computer"; }))
        << cardTitle(page).toStdString() << " / "
        << AiHostService::instance().jobProgress().value(QStringLiteral("ollama")).stage.toStdString() << " "
        << ollama_.requestsTo("/api/pull");
    EXPECT_EQ(stateOf(page)->watchedEngine(), "ollama");
    testing::saveWindowShots(window(), QStringLiteral("ai_host_models_"));
    // Another tap while the download is watched sends nothing.
    stateOf(page)->pullModel(QStringLiteral("ollama"), QStringLiteral("phi3"));
    // A step moves the virtual clock by 1000 and then gives the page up to 300 ms to catch up. The
    // loop stops as soon as the card is finished, and the limit of 16 turns a stuck download into
    // a failed check instead of an endless test.
    for (int i = 0; i < 16 && cardTitle(page) != "Ollama is ready"; ++i) {
        clock->advance(1000);
        window().waitFor([&] { return cardTitle(page) == "Ollama is ready"; }, 300);
    }
    EXPECT_EQ(cardTitle(page), "Ollama is ready");
    EXPECT_TRUE(stateOf(page)->watchedEngine().isEmpty());
    // Still one request: the attempt to pull phi3 in the middle was dropped and not queued for
    // later.
    EXPECT_EQ(ollama_.requestsOn("POST", "/api/pull").size(), 1);
    ASSERT_TRUE(window().waitFor([&] { return item(page, "installed:qwen2.5") != nullptr; }));
}

// Tries addresses and model names that must lead to nothing, then starts a real download while an
// old finished record for the same engine is still held.
TEST_F(AiHostModelsInTheWindow, BadInputsSendNothingAndAStaleRecordKeepsTheWatch)
{
    // Records addresses instead of opening a browser, and has to exist before the first click that
    // leads to one.
    testing::RecordingUrlOpener opener;
    // Stored before the page opens, so the button uses this address and the test knows what to
    // expect.
    PreferencesStore::instance().setString(QStringLiteral("ai_host_page_ollama"),
                                           QStringLiteral("https://downloads.example.org/ollama"));
    QQuickItem* page = openOnline();
    ASSERT_NE(page, nullptr);
    AiHostScreenState* st = stateOf(page);
    QQuickItem* getApp = item(page, "ollamaGetApp");
    reveal(page, getApp);
    click(getApp);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0].toString(), "https://downloads.example.org/ollama");
    // One text is no address at all and the other has a scheme that is not for web pages. The
    // count staying at 1 shows that neither was passed on.
    st->openUrl(QStringLiteral("not a page"));
    st->openUrl(QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(opener.opened.size(), 1);

    ollama_.clearRequests();
    // The hub's calls so far are taken as a baseline, so that an empty name can be shown to reach
    // neither the engine nor the hub.
    const int hubCalls = int(hub_->invocations().size());
    // Spaces count as empty. Neither call may start a watch, as no download would ever come to end
    // it and the controls would stay off.
    st->pullModel(QStringLiteral("ollama"), QStringLiteral("   "));
    st->pullModel(QStringLiteral("ollama"), QString());
    window().waitFor([] { return false; }, 200);
    EXPECT_EQ(ollama_.requestsTo("/api/pull"), 0);
    EXPECT_TRUE(st->watchedEngine().isEmpty());
    EXPECT_EQ(int(hub_->invocations().size()), hubCalls);

    // An old finished record does not end the watch of a new download.
    runSync(AiHostService::instance().session().progress(QStringLiteral("ollama"), QStringLiteral("done"),
                                                         QStringLiteral("old")));
    ollama_.pullable = {{QStringLiteral("phi3"), 1000, 2, 5000}};
    // The engine's record says "done" at this moment. A watch that looked at the stage alone would
    // end at once and free the controls during the download.
    st->pullModel(QStringLiteral("ollama"), QStringLiteral("phi3"));
    ASSERT_TRUE(window().waitFor([&] { return ollama_.requestsTo("/api/pull") == 1; }));
    window().waitFor([] { return false; }, 200);
    EXPECT_EQ(st->watchedEngine(), "ollama");
    EXPECT_TRUE(item(page, "otherModelDownload")->property("disabled").toBool()) << "the download controls stay off";
    // Advances the clock in steps of 5000 until the watch ends by itself, at most twelve times.
    for (int i = 0; i < 12 && !st->watchedEngine().isEmpty(); ++i) {
        clock->advance(5000);
        window().waitFor([&] { return st->watchedEngine().isEmpty(); }, 300);
    }
    // Read for the failure message: if the watch does not end, it tells which stage the job had
    // reached.
    const HostJobProgress last = AiHostService::instance().jobProgress().value(QStringLiteral("ollama"));
    EXPECT_TRUE(st->watchedEngine().isEmpty()) << last.stage.toStdString() << " " << last.label.toStdString();
}

}  // namespace
}  // namespace casoru
