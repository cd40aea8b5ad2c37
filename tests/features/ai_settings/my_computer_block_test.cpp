// The AI settings screen's block of the user's computers and Hub, against
// the fake backend: the heading, tiles and set-up card for each kind of
// host list, the selection when a host goes or a chip is tapped, the
// install commands and their fallback to a plain install (with the engine
// wait on the virtual clock), the sign-in notice once per relayed address,
// the download pages, and the direct test with a scripted client.
#include <gtest/gtest.h>

#include "app/core/row_list_model.h"
#include "app/features/ai_host/data/ai_host_progress_service.h"
#include "app/features/ai_settings/presentation/ai_provider_screen_state.h"
#include "app/platform/app_config.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/fake_ai_host_webrtc_client.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/recording_url_opener.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Feeds the AI settings state with lists of computers and Hubs and checks what it makes of them:
// texts, selection, commands sent and notices shown. computerHost and engine build the JSON for
// such a list, the fixture's hosts route serves it, and a test changes it with answerHosts and
// then reloads. Installs go on polling that route on a virtual clock, so the count of reads tells
// how many polls took place. Progress events come through a fake SignalR hub, while web pages and
// direct connections end in recording fakes.
Json computerHost(const char* id, const char* name, const char* os, Json backends = Json::array())
{
    return Json{{"deviceId", id}, {"name", name}, {"os", os}, {"online", true}, {"backends", std::move(backends)}};
}

// A braced list of plain strings becomes a JSON array, even with one entry: {"phi3"} counts as one
// model in the chip texts below.
Json engine(const char* id, Json models = Json::array(), const char* status = "installed")
{
    return Json{{"id", id}, {"status", status}, {"models", std::move(models)}};
}

// Serves the host list from a member and counts each read of it. The state is made in the tests,
// after their routes are set.
class MyComputerBlock : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        backend->route("GET", "/AiProvider/hosts", [this](const RecordedRequest&) {
            // Counted on the server's side, so reloads asked for by the test and polls made by the
            // engine wait both add to it.
            ++hostReads;
            return FakeResponse::envelope(hosts);
        });
    }
    // Takes effect with the next read; a state that has already loaded keeps its old list until it
    // reloads.
    void answerHosts(Json list) { hosts = std::move(list); }
    QStringList tileTitles(const AiProviderScreenState& s) const
    {
        QStringList out;
        for (const QVariantMap& row : s.hostTiles()->rows())
            out << row.value("title").toString();
        return out;
    }
    QVariantMap engineRow(const AiProviderScreenState& s, const char* id) const
    {
        for (const QVariantMap& row : s.engineRows()->rows())
            if (row.value("engineId").toString() == QLatin1String(id))
                return row;
        // An unknown engine gives an empty map, whose "installed" also reads as false. The tests
        // therefore compare the label as well, which would be empty here.
        return {};
    }
    // Counts by the path that was asked for, also when a wildcard route gave the answer.
    int sent(const char* method, const QString& path) const
    {
        return static_cast<int>(backend->requestsTo(QString::fromLatin1(method), path).size());
    }

    Json hosts = Json::array();
    int hostReads = 0;
};

TEST_F(MyComputerBlock, TheHeadingTilesAndSetUpCardFollowTheHostList)
{
    // A host list and the texts it has to produce. countLine and strip are empty for a single
    // device, where there is nothing to choose between.
    struct Case {
        Json hosts;
        const char* heading;
        const char* countLine;
        QStringList titles;
        const char* target;  // how the card names where it installs
        const char* strip;
    };
    const Json twoComputers = Json::array(
        {computerHost("h1", "Desk", "linux", Json::array({engine("ollama", {"llama3.2:latest", "qwen2.5:7b"})})),
         computerHost("h2", "Laptop", "windows", Json::array({engine("lmstudio", {"phi3"})}))});
    // The rows cover the naming rules. A Hub without a name becomes "CaSORU Hub"; a computer
    // without one shows its id on the tile but "your computer" in the sentence. The OS text "HUB"
    // matches in capitals too, and one Hub in the list turns "2 computers" into "2 devices". With
    // two devices and no choice made yet, the first is the target.
    for (const Case& c : {
             Case{Json::array({computerHost("h1", "", "hub")}), "Your Hub", "", {"CaSORU Hub"}, "your Hub", ""},
             Case{twoComputers,
                  "Choose a computer",
                  "2 computers online — pick one to set up its AI remotely from here.",
                  {"Desk · linux", "Laptop · windows"},
                  "Desk",
                  "Installing on: Desk  ·  change above"},
             Case{Json::array({computerHost("h1", "Desk", "")}), "Your computer", "", {"Desk · "}, "Desk", ""},
             Case{Json::array({computerHost("h1", "", "linux")}),
                  "Your computer",
                  "",
                  {"h1 · linux"},
                  "your computer",
                  ""},
             Case{Json::array({computerHost("h1", "Kitchen", "HUB"), computerHost("h2", "Hubert's PC", "linux")}),
                  "Choose a computer or Hub",
                  "2 devices online — pick one to set up its AI remotely from here.",
                  {"Kitchen", "Hubert's PC · linux"},
                  "Kitchen",
                  "Installing on: Kitchen  ·  change above"},
         }) {
        // Prints the host list beside a failure, as the checks are the same lines for every case.
        SCOPED_TRACE(c.hosts.dump());
        answerHosts(c.hosts);
        // A new state for each case, so no selection is carried over from the list before.
        AiProviderScreenState s;
        runSync(s.reloadHostsNow());
        EXPECT_TRUE(s.hasHosts());
        EXPECT_EQ(s.hostsHeading(), c.heading);
        EXPECT_EQ(s.hostsCountLine(), c.countLine);
        EXPECT_EQ(tileTitles(s), c.titles);
        // Checks just the phrase around the name, for example "installs it on Desk and", and
        // leaves the rest of the card's wording free.
        EXPECT_TRUE(s.setupCardText().contains(QStringLiteral("installs it on %1 and").arg(c.target)))
            << s.setupCardText().toStdString();
        EXPECT_EQ(s.installStripText(), c.strip);
    }
    // The Hub is told apart by its OS text alone, whatever its name.
    answerHosts(Json::array({computerHost("h1", "Kitchen", "HUB"), computerHost("h2", "Hubert's PC", "linux")}));
    AiProviderScreenState s;
    runSync(s.reloadHostsNow());
    EXPECT_TRUE(s.hostTiles()->get(0).value("hub").toBool());
    EXPECT_FALSE(s.hostTiles()->get(1).value("hub").toBool());

    // Chips: the engine and its model count.
    answerHosts(twoComputers);
    runSync(s.reloadHostsNow());
    const QVariantList chips = s.hostTiles()->get(0).value("chips").toList();
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips[0].toMap().value("label").toString(), "ollama · 2 models");
    EXPECT_EQ(s.hostTiles()->get(1).value("chips").toList()[0].toMap().value("label").toString(), "lmstudio · 1 model");
    EXPECT_TRUE(engineRow(s, "ollama").value("installed").toBool());
    EXPECT_EQ(engineRow(s, "ollama").value("mainLabel").toString(), "Run a model");
    // The engine rows also hold engines that the selected computer lacks; these offer "Install"
    // where an installed one offers "Run a model".
    EXPECT_FALSE(engineRow(s, "vllm").value("installed").toBool());
    EXPECT_EQ(engineRow(s, "vllm").value("mainLabel").toString(), "Install");

    // No host at all: only the connect box, and the refresh keeps asking.
    answerHosts(Json::array());
    AiProviderScreenState none;
    runSync(none.reloadHostsNow());
    EXPECT_FALSE(none.hasHosts());
    // Taken after the first read, so the difference below is the one reload. An empty list must
    // not stop later reads, or a computer that comes online would stay unseen.
    const int before = hostReads;
    runSync(none.reloadHostsNow());
    EXPECT_EQ(hostReads, before + 1);
}

TEST_F(MyComputerBlock, TheSelectionFollowsTheListAndAChipSelectsHostAndEngineAtOnce)
{
    answerHosts(Json::array(
        {computerHost("h1", "Desk", "linux", Json::array({engine("ollama", {"llama3.2:latest"})})),
         computerHost("h2", "Laptop", "linux", Json::array({engine("lmstudio", {"phi3"}), engine("vllm")}))}));
    AiProviderScreenState s;
    runSync(s.reloadHostsNow());
    EXPECT_EQ(s.selectedHostId(), "h1");

    // vllm is the second engine of the second host, so neither value can come from a default:
    // picking the host alone would have given its first engine, lmstudio.
    s.selectChip(QStringLiteral("h2"), QStringLiteral("vllm"));
    EXPECT_EQ(s.selectedHostId(), "h2");
    EXPECT_EQ(s.selectedEngine(), "vllm");
    EXPECT_TRUE(s.hostTiles()->get(1).value("selected").toBool());
    EXPECT_TRUE(s.hostTiles()->get(1).value("chips").toList()[1].toMap().value("selected").toBool());
    EXPECT_EQ(s.installStripText(), "Installing on: Laptop  ·  change above");

    // A tile keeps the engine when the host has it, else takes its first.
    s.selectHost(QStringLiteral("h1"));
    EXPECT_EQ(s.selectedEngine(), "ollama");
    EXPECT_EQ(s.selectedModel(), "llama3.2:latest");

    // The selected host leaves the list: the first host and its first engine.
    s.selectHost(QStringLiteral("h2"));
    answerHosts(
        Json::array({computerHost("h1", "Desk", "linux", Json::array({engine("ollama", {"llama3.2:latest"})}))}));
    // This reload is what drops the Laptop from the state; the new answer alone changes nothing.
    runSync(s.reloadHostsNow());
    EXPECT_EQ(s.selectedHostId(), "h1");
    EXPECT_EQ(s.selectedEngine(), "ollama");
    EXPECT_EQ(s.selectedModel(), "llama3.2:latest");
    // With one computer left there is nothing to change above, so the strip goes away, as in the
    // single-device cases.
    EXPECT_EQ(s.installStripText(), "");
}

TEST_F(MyComputerBlock, InstallAndRunFallsBackToAnInstallAndThenWaitsForTheEngine)
{
    // The computer starts without any engine, so the model cannot be pulled until the install has
    // shown up in the list.
    answerHosts(Json::array({computerHost("h1", "Desk", "linux")}));
    // The refusal of the combined command is what leads to the plain install; its message must not
    // reach the user, which the empty shown list confirms.
    backend->route("POST", "/AiProvider/hosts/h1/install-and-run",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "old host"}}));
    backend->route("POST", "/AiProvider/hosts/h1/install", FakeResponse::envelope(Json{{"accepted", true}}));
    backend->route("POST", "/AiProvider/hosts/h1/models/pull", FakeResponse::envelope(Json{{"accepted", true}}));
    AiProviderScreenState s;
    runSync(s.reloadHostsNow());
    // Returns once the install is accepted; the wait for the engine goes on afterwards, driven by
    // the clock.
    runSync(s.installAndRunNow(QStringLiteral("ollama"), QStringLiteral("llama3.2")));
    const auto installs = backend->requestsTo("POST", "/AiProvider/hosts/h1/install");
    ASSERT_EQ(installs.size(), 1);
    // The plain install names the engine alone. The model is held back and sent with the pull once
    // the engine is listed.
    EXPECT_EQ(installs[0].body, R"({"backend":"ollama"})");
    EXPECT_EQ(s.selectedEngine(), "ollama");
    EXPECT_TRUE(shown.isEmpty());

    // The engine wait: a poll every 2 s; the host lists Ollama on the third.
    const int reads = hostReads;
    // One millisecond short of the first poll, so no read may have happened yet.
    clock.advance(AiProviderScreenState::kEngineWaitStepMs - 1);
    // A short real pause that lets a request sent too early arrive and be counted; without it the
    // check below could pass too soon.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(hostReads, reads);
    // The clock moves in small steps, leaving time for each answer to come in before the next poll
    // is due. With a step of 2000 ms, 1999 have already passed, so the first 100 ms bring the
    // first poll; each later one needs about twenty such steps.
    for (int poll = 1; poll <= 3; ++poll) {
        if (poll == 3)
            answerHosts(Json::array({computerHost("h1", "Desk", "linux", Json::array({engine("ollama")}))}));
        ASSERT_TRUE(eventually([&] {
            clock.advance(100);
            return hostReads == reads + poll;
        })) << poll;
        // Until the engine is listed, no pull may go out. The third poll is left out, as its
        // answer starts the pull at any moment.
        if (poll < 3) {
            EXPECT_EQ(sent("POST", "/AiProvider/hosts/h1/models/pull"), 0);
        }
    }
    ASSERT_TRUE(eventually([&] { return sent("POST", "/AiProvider/hosts/h1/models/pull") == 1; }));
    EXPECT_EQ(backend->requestsTo("POST", "/AiProvider/hosts/h1/models/pull")[0].body,
              R"({"backend":"ollama","model":"llama3.2"})");
    // Three more step lengths pass, each with a real pause, enough for three further polls if the
    // wait were still running.
    for (int i = 0; i < 3; ++i) {
        clock.advance(AiProviderScreenState::kEngineWaitStepMs);
        waitUntil([] { return false; }, 30);
    }
    EXPECT_EQ(hostReads, reads + 3) << "the wait ended with the pull";
}

TEST_F(MyComputerBlock, TheEngineWaitEndsSilentlyAfterThirtyPollsOrOnTheEnginesError)
{
    // The engine never appears in this list, so the wait can end in two ways only: by its limit or
    // by a reported error.
    answerHosts(Json::array({computerHost("h1", "Desk", "linux")}));
    backend->route("POST", "/AiProvider/hosts/h1/install-and-run",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "old host"}}));
    backend->route("POST", "/AiProvider/hosts/h1/install", FakeResponse::envelope(Json{{"accepted", true}}));
    // Moves the virtual clock by 250 ms per check, so about eight checks make one poll of 2000 ms,
    // until the given number of reads is reached.
    const auto pollUntil = [&](int reads) {
        return eventually([&] {
            clock.advance(250);
            return hostReads >= reads;
        });
    };
    {
        // The inner block destroys this state before the second half starts, so that one state at
        // a time adds to hostReads.
        AiProviderScreenState s;
        runSync(s.reloadHostsNow());
        // Taken after the reload, so that the difference counts polls alone.
        const int reads = hostReads;
        runSync(s.installAndRunNow(QStringLiteral("ollama"), QStringLiteral("llama3.2")));
        ASSERT_TRUE(pollUntil(reads + AiProviderScreenState::kEngineWaitTries));
        // Time for three more polls. The count must stay at exactly kEngineWaitTries, and giving
        // up shows no notice.
        clock.advance(AiProviderScreenState::kEngineWaitStepMs * 3);
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(hostReads, reads + AiProviderScreenState::kEngineWaitTries);
        EXPECT_TRUE(shown.isEmpty());
    }
    // The computer reports the install failed: the wait ends at its next poll.
    FakeSignalRHub rooms(*backend, QStringLiteral("/ChatHub"));
    AiProviderScreenState s;
    // The connection has to stand before the error is sent, because the fake hub's event goes to
    // connected clients.
    runSync(s.progress()->start());
    ASSERT_TRUE(s.progress()->isConnected());
    runSync(s.reloadHostsNow());
    const int reads = hostReads;
    runSync(s.installAndRunNow(QStringLiteral("ollama"), QStringLiteral("llama3.2")));
    // Seeing one poll first proves that the wait is running when the error arrives; otherwise the
    // test could pass without a wait to end.
    ASSERT_TRUE(pollUntil(reads + 1));
    rooms.invokeClient(QStringLiteral("HostJobProgress"),
                       Json::array({Json{{"backend", "ollama"}, {"stage", "error"}, {"detail", "no disk"}}}));
    // The event has to be taken in before the reads are counted; progress is kept by engine name,
    // here "ollama".
    ASSERT_TRUE(eventually([&] { return s.progress()->progress().value("ollama").isError(); }));
    const int atError = hostReads;
    for (int i = 0; i < 6; ++i) {
        clock.advance(AiProviderScreenState::kEngineWaitStepMs);
        waitUntil([] { return false; }, 30);
    }
    // One further read is allowed because the error is noticed at the next poll, and that poll may
    // still fetch the list. A wait that went on could have read up to six times.
    EXPECT_LE(hostReads, atError + 1);
    EXPECT_EQ(sent("POST", "/AiProvider/hosts/h1/models/pull"), 0);
}

TEST_F(MyComputerBlock, RefusedCommandsAndNoComputerSayWhy)
{
    // The wildcard answers every command sent to this computer, so the combined install, the plain
    // one and the sign-in are all refused alike.
    backend->route("POST", "/AiProvider/hosts/h1/*",
                   FakeResponse::json(409, Json{{"success", false}, {"message", "offline"}}));
    AiProviderScreenState s;
    // No list has been read yet, so the state knows no computer. All three commands give the same
    // sentence, hence three copies of it in the expected list.
    runSync(s.installAndRunNow(QStringLiteral("ollama"), QStringLiteral("llama3.2")));
    runSync(s.installOnHostNow());
    runSync(s.loginOnHostNow());
    EXPECT_EQ(shown, QStringList(3, "Open CaSORU on your computer and enable Local AI first."));
    EXPECT_TRUE(backend->requestsTo("POST", "/AiProvider/hosts/h1/install").isEmpty());

    shown.clear();
    answerHosts(Json::array({computerHost("h1", "Desk", "linux")}));
    runSync(s.reloadHostsNow());
    // Both the combined command and its fallback are refused, yet the pair gives one notice: the
    // first and longer one in the list below.
    runSync(s.installAndRunNow(QStringLiteral("vllm"), QString()));
    EXPECT_EQ(sent("POST", "/AiProvider/hosts/h1/install-and-run"), 1);
    EXPECT_EQ(sent("POST", "/AiProvider/hosts/h1/install"), 1);
    // Nothing was accepted, so there is no engine to wait for and no polling may start.
    EXPECT_EQ(s.watchedEngine(), std::nullopt);
    runSync(s.installOnHostNow());
    EXPECT_EQ(s.watchedEngine(), std::nullopt);
    runSync(s.loginOnHostNow());
    EXPECT_EQ(shown,
              (QStringList{"That computer is offline — open CaSORU on it and enable Local AI.",
                           "That computer is offline.", "That computer is offline."}));

    // The same pattern again, now accepting; it replaces the refusing route.
    backend->route("POST", "/AiProvider/hosts/h1/*", FakeResponse::envelope(Json{{"accepted", true}}));
    shown.clear();
    runSync(s.installOnHostNow());
    // installOnHostNow is given no engine. The computer lists none either, and the command falls
    // to claude-cli, which the direct test below also asks in that case.
    EXPECT_EQ(s.watchedEngine(), "claude-cli");
    runSync(s.loginOnHostNow());
    // The accepted install stays silent; this one notice comes from the sign-in.
    EXPECT_EQ(shown,
              QStringList{"A login page will open on your computer. Finish signing in there, then tap Refresh."});
}

TEST_F(MyComputerBlock, DownloadPagesOpenInTheBrowserFromTheConfiguration)
{
    AppConfig config = appConfig();
    // Ollama's address is changed and LM Studio's left as configured, so the two checks show that
    // each button reads its own setting.
    config.aiHostInstall.ollamaDownloadUrl = QStringLiteral("https://ollama.example/get");
    installAppConfig(config);
    RecordingUrlOpener browser;
    AiProviderScreenState s;
    s.engineSecond(QStringLiteral("ollama"));
    s.engineSecond(QStringLiteral("lmstudio"));
    ASSERT_EQ(browser.opened.size(), 2);
    EXPECT_EQ(browser.opened[0], QUrl("https://ollama.example/get"));
    EXPECT_EQ(browser.opened[1], QUrl(config.aiHostInstall.lmStudioDownloadUrl));
    EXPECT_TRUE(shown.isEmpty());
    // From here on the opener reports failure, which must give a notice naming the address.
    browser.accept = false;
    s.engineSecond(QStringLiteral("ollama"));
    EXPECT_EQ(shown, QStringList{"Could not open https://ollama.example/get"});
}

TEST_F(MyComputerBlock, ASignInAddressGivesOneNoticePerAddressAndIsNeverOpened)
{
    AppConfig config = appConfig();
    // Both addresses pushed below are on the host listed here.
    config.aiHostInstall.signInHosts = {QStringLiteral("claude.ai")};
    installAppConfig(config);
    FakeSignalRHub rooms(*backend, QStringLiteral("/ChatHub"));
    RecordingUrlOpener browser;
    AiProviderScreenState s;
    s.open();
    // open() is what starts the progress connection, and an address pushed before it stands would
    // be lost.
    ASSERT_TRUE(eventually([&] { return s.progress()->isConnected(); }));
    const auto push = [&](const char* url) {
        rooms.invokeClient(QStringLiteral("HostLoginUrl"),
                           Json::array({Json{{"backend", "claude-cli"}, {"url", url}}}));
        // A fixed pause, as a repeated address should change nothing and so leaves no condition to
        // wait for.
        waitUntil([] { return false; }, 150);
    };
    push("https://claude.ai/oauth/a");
    push("https://claude.ai/oauth/a");
    const QString notice = QStringLiteral("A Claude sign-in opened on your computer. Finish there, then tap Refresh.");
    // The same address was pushed twice, and the second must stay silent. Counting this one text
    // keeps other notices from open() out of the result.
    EXPECT_EQ(shown.count(notice), 1);
    push("https://claude.ai/oauth/b");
    EXPECT_EQ(shown.count(notice), 2);
    EXPECT_TRUE(browser.opened.isEmpty());
    // The notices must not repeat any part of the address, whose path could let its reader sign
    // in.
    for (const QString& text : shown)
        EXPECT_FALSE(text.contains("oauth"));
}

TEST_F(MyComputerBlock, TheDirectTestReadsTheReplyAndAlwaysDisposesTheClient)
{
    // What the scripted client does and the notice it has to lead to. A reply of nullopt means
    // that the connection stands but no answer comes; engineSelected false gives a computer
    // without engines.
    struct Case {
        bool connects;
        std::optional<QString> reply;
        bool engineSelected;
        QString notice;
    };
    // The reply is read as a chat completion when it is one, so the first case shows "hi
    // DIRECT-OK" and not the JSON around it. Null content counts as no reply, while text that is
    // no JSON, such as "pong", is shown as it stands.
    const std::vector<Case> cases = {
        {true, R"({"choices":[{"message":{"content":"hi DIRECT-OK"}}]})", true, "Direct WebRTC ✓ — \"hi DIRECT-OK\""},
        {true, R"({"choices":[{"message":{"content":null}}]})", true, "Connected, but no reply (would use relay)."},
        {true, QStringLiteral("pong"), true, "Direct WebRTC ✓ — \"pong\""},
        {true, std::nullopt, true, "Connected, but no reply (would use relay)."},
        {false, QStringLiteral("pong"), true, "Direct connect failed — chat would use the relay."},
        {true, QStringLiteral("pong"), false, "Direct WebRTC ✓ — \"pong\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice.toStdString());
        answerHosts(Json::array(
            {computerHost("h1", "Desk", "linux", c.engineSelected ? Json::array({engine("ollama")}) : Json::array())}));
        // Installed before the state is made, and again for each case, so the counts of clients
        // made and disposed start from zero.
        std::shared_ptr<FakeAiHostWebRtcClient::Script> script = FakeAiHostWebRtcClient::install();
        script->connects = c.connects;
        // Replies are scripted per engine. If the state asked a different one, it would find no
        // answer and the notice would not match.
        const QString asked = c.engineSelected ? QStringLiteral("ollama") : QStringLiteral("claude-cli");
        if (c.reply)
            script->replies[asked] = *c.reply;
        shown.clear();
        AiProviderScreenState s;
        runSync(s.reloadHostsNow());
        runSync(s.testDirectNow());
        // Exactly two notices: the one at the start and one for the outcome, so a failed
        // connection is not reported twice.
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[0], "Connecting directly to your computer (WebRTC)…");
        EXPECT_EQ(shown[1], c.notice);
        EXPECT_EQ(script->made, 1);
        // Holds for the failed connection and the absent reply too, so no path may return before
        // the client is disposed.
        EXPECT_EQ(script->disposes, 1);
        EXPECT_FALSE(s.directTesting());
        // The request is checked for the cases that connect, where it must name the selected
        // computer and engine.
        if (c.connects) {
            ASSERT_EQ(script->chats.size(), 1u);
            EXPECT_EQ(script->chats[0].hostId, "h1");
            EXPECT_EQ(script->chats[0].backend, asked);
            EXPECT_EQ(script->chats[0].request["messages"][0]["content"], "Reply in 4 words and include DIRECT-OK.");
        }
    }
    shown.clear();
    answerHosts(Json::array());
    std::shared_ptr<FakeAiHostWebRtcClient::Script> script = FakeAiHostWebRtcClient::install();
    AiProviderScreenState s;
    runSync(s.reloadHostsNow());
    runSync(s.testDirectNow());
    EXPECT_EQ(shown, QStringList{"Pick a computer first."});
    // Without a computer the test ends before a client is made, so there is nothing to dispose.
    EXPECT_EQ(script->made, 0);
}

}  // namespace
