// The tool loop that answers a chat turn on this computer: which model of
// which engine it picks, which tools it offers a model of that size, a whole
// turn against the official SDK's MCP server and a scripted engine on
// loopback (calls found in text and structured, three rounds at most), the
// person's consent before a sharing tool runs, and every way a turn ends
// without an answer.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/model_key.h"
#include "app/features/ai_host/domain/local_mcp_tool_loop.h"
#include "app/features/ai_host/domain/tool_confirmer.h"
#include "app/observability/crash_reporter.h"
#include "app/platform/local_engine_bases.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_crash_ingest.h"
#include "tests/support/fake_engine_server.h"
#include "tests/support/node_mcp_server.h"
#include "tests/support/scripted_host_dialogs.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using testing::FakeEngineReply;
using testing::FakeEngineServer;
using testing::FakeResponse;
using testing::NodeMcpServer;
using LoopJson = nlohmann::ordered_json;

// The schema starts as an empty object, the case in which toOpenAiTool must supply one. Tests that
// need a real schema or the destructive flag set it on the returned value.
McpToolDef loopTool(const QString& name, const QString& description = {})
{
    return McpToolDef{name, description, LoopJson::object()};
}

// Keeps the list's order, so comparing with a QStringList checks the ranking as well as the
// selection.
QStringList loopNames(const QList<McpToolDef>& tools)
{
    QStringList names;
    for (const McpToolDef& t : tools)
        names << t.name;
    return names;
}

// Reads the names out of a recorded chat request. The body is const, so it must already hold a
// "tools" array: indexing a const object with a missing key is not allowed in nlohmann::json.
QStringList offeredNames(const LoopJson& body)
{
    QStringList names;
    for (const LoopJson& t : body["tools"])
        names << QString::fromStdString(t["function"]["name"].get<std::string>());
    return names;
}

// Builds the tool_calls array of an OpenAI-style reply with a single call. The arguments are
// dumped to a string, because that format carries them as JSON text and the loop has to parse them
// again.
LoopJson structuredCall(const char* id, const char* name, const LoopJson& arguments)
{
    return LoopJson::array(
        {LoopJson{{"id", id}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments.dump()}}}}});
}

// --- what the model is offered --------------------------------------------------------

TEST(LocalToolChoice, TheCapFollowsTheModelsSize)
{
    // The rows pin both sides of each step: 1b gives 6 and 3B gives 9, 3.8b still gives 9 and e4b
    // already gives 12. A name without a size gets 10. The 2.5 in "qwen2.5:7b" must not be read as
    // the size, the letter's case doesn't matter, and a size in m counts as small even with a
    // space before the unit.
    const QList<std::pair<QString, int>> cases{{"qwen2.5:7b", 12}, {"llama3.2:1b", 6}, {"gemma3n:e4b", 12},
                                               {"phi3:3.8b", 9},   {"smollm:135m", 6}, {"mistral", 10},
                                               {"Qwen2.5:3B", 9},  {"tiny 500 m", 6}};
    for (const auto& [model, cap] : cases)
        EXPECT_EQ(LocalMcpToolLoop::capFor(model), cap) << model.toStdString();
}

TEST(LocalToolChoice, ASmallModelGetsTheActionToolTheCoreToolsAndTheBestScored)
{
    // These three come back in every trimmed offer below, whatever the text says, so they use up
    // places under the cap before any scoring counts.
    QList<McpToolDef> server{loopTool("list_my_devices"), loopTool("list_extensions"), loopTool("toggle_socket")};
    // 27 more that all score alike for the text: the server's order decides.
    for (int i = 0; i < 27; ++i)
        server << loopTool(QStringLiteral("read_temperature_%1").arg(i), QStringLiteral("A room sensor."));
    const QList<McpToolDef> all = LocalMcpToolLoop::turnTools(server);
    // 3 named tools and 27 sensors make 30, and turnTools adds perform_app_action as the 31st.
    ASSERT_EQ(all.size(), 31);
    const QList<McpToolDef> offered =
        LocalMcpToolLoop::relevantTools(all, QStringLiteral("How hot is the temperature upstairs?"), {}, 6);
    // Of the 6 places, the action tool and the three core tools take 4. The last 2 go to the
    // sensors, which tie on the word "temperature", so numbers 0 and 1 win. The action tool now
    // leads, although turnTools puts it last.
    EXPECT_EQ(loopNames(offered),
              QStringList({"perform_app_action", "list_my_devices", "list_extensions", "toggle_socket",
                           "read_temperature_0", "read_temperature_1"}));
    // The menu names every tool of the turn, not just those whose schemas fit under the cap, so a
    // small model still learns what exists.
    const QStringList menu = LocalMcpToolLoop::capabilitiesMenu(all).split(QStringLiteral(", "));
    EXPECT_EQ(menu.size(), 31);
    EXPECT_EQ(menu.last(), "perform_app_action");
    EXPECT_TRUE(LocalMcpToolLoop::toolsPrompt(all).endsWith(LocalMcpToolLoop::capabilitiesMenu(all)));

    // A text nothing scores for offers no scored tool, but a tool used
    // earlier in the turn stays offered.
    const QList<McpToolDef> later =
        LocalMcpToolLoop::relevantTools(all, QStringLiteral("zzz"), {QStringLiteral("read_temperature_20")}, 6);
    // The tool already used comes first, ahead of the action tool. Only 5 names come back for a
    // cap of 6: a tool that scores nothing doesn't fill a free place.
    EXPECT_EQ(loopNames(later),
              QStringList({"read_temperature_20", "perform_app_action", "list_my_devices", "list_extensions",
                           "toggle_socket"}));
}

TEST(LocalToolChoice, WithRoomForAllEveryToolGoesInServerOrder)
{
    QList<McpToolDef> server;
    for (const char* n : {"a_tool", "b_tool", "c_tool", "d_tool", "e_tool", "f_tool", "g_tool"})
        server << loopTool(QString::fromLatin1(n));
    const QList<McpToolDef> all = LocalMcpToolLoop::turnTools(server);
    // Seven server tools and the action tool make 8, which is under the cap of 9 used next, so
    // nothing is dropped or reordered. That is why the action tool stays last here but leads in a
    // trimmed list.
    ASSERT_EQ(all.size(), 8);
    EXPECT_EQ(loopNames(LocalMcpToolLoop::relevantTools(all, QStringLiteral("anything"), {}, 9)), loopNames(all));
    EXPECT_EQ(loopNames(all).last(), "perform_app_action");
}

TEST(LocalToolChoice, ScoresCountWordsAndGroupKeywords)
{
    // The list goes to relevantTools directly, without turnTools, and holds no core tool. With 5
    // tools and a cap of 2 the choice has to be made by score, and both places are open to scored
    // tools.
    const QList<McpToolDef> all{loopTool("ir_blaster"), loopTool("fair_weather"), loopTool("camera_feed"),
                                loopTool("socket_timer"), loopTool("list_extension_usage")};
    struct Case {
        const char* text;
        QStringList picked;
    };
    // Each row lists its picks in ranked order. In "the lamp", list_extension_usage matches "lamp"
    // just as socket_timer does, but the cap of 2 leaves it out because it stands later in the
    // list.
    const QList<Case> cases{
        // " ir " only with spaces around it; "fair" holds "ir" and is in the group.
        {"Use an ir remote", {"ir_blaster", "fair_weather"}},
        {"what a stir", {}},
        // "lamp" is a keyword of both the socket and the extension groups.
        {"a lamp", {"socket_timer", "list_extension_usage"}},
        // Words count against the name and description: "the" is in "fair_weather".
        {"the lamp", {"fair_weather", "socket_timer"}},
        // The word "camera" in the name scores twice as much as the group alone.
        {"show camera and turn plug", {"camera_feed", "socket_timer"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loopNames(LocalMcpToolLoop::relevantTools(all, QString::fromLatin1(c.text), {}, 2)), c.picked)
            << c.text;
}

TEST(LocalToolChoice, TheOpenAiEntryCutsTheDescriptionAndFillsAnEmptySchema)
{
    const LoopJson entry = LocalMcpToolLoop::toOpenAiTool(loopTool("t", QString(400, QLatin1Char('d'))));
    EXPECT_EQ(entry["type"], "function");
    // The 400 letters are cut to 300. They are ASCII, so the byte count of the std::string equals
    // the number of characters.
    EXPECT_EQ(entry["function"]["description"].get<std::string>().size(), 300u);
    EXPECT_EQ(entry["function"]["parameters"], (LoopJson{{"type", "object"}, {"properties", LoopJson::object()}}));
    McpToolDef withSchema = loopTool("u", "short");
    // A schema that isn't empty must pass through unchanged, including keys such as "required"
    // that the filled-in default lacks.
    withSchema.parameters = {{"type", "object"}, {"required", {"id"}}};
    EXPECT_EQ(LocalMcpToolLoop::toOpenAiTool(withSchema)["function"]["parameters"], withSchema.parameters);
}

TEST(LocalToolChoice, CallsWrittenInTextAreFoundInEveryForm)
{
    // Only an object that names one of these tools counts as a call. This keeps other JSON in a
    // reply from being taken for one.
    const QSet<QString> known{QStringLiteral("toggle_socket"), QStringLiteral("list_my_devices")};
    struct Case {
        const char* content;
        QStringList names;
        // Compared only when a call was found, so the nullptr in the rows without calls is never
        // read.
        LoopJson firstArguments;
    };
    // The name may stand at the top level, inside a "function" object, or be the value of
    // "function" itself. The arguments may be called "arguments", "parameters" or "args", and may
    // be an object or a string holding JSON. In the row with "not json" the second call still
    // counts despite its unreadable arguments; the empty object expected there belongs to the
    // first call.
    const QList<Case> cases{
        {R"(Sure! {"name":"toggle_socket","arguments":{"id":"s1"}} there.)", {"toggle_socket"}, {{"id", "s1"}}},
        {R"({"function":{"name":"toggle_socket","arguments":"{\"id\":\"s2\"}"}})", {"toggle_socket"}, {{"id", "s2"}}},
        {R"(```json
{"function":"toggle_socket","parameters":{"id":"s3"}}
```)",
         {"toggle_socket"},
         {{"id", "s3"}}},
        {R"({"name":"list_my_devices","args":{}} and {"name":"toggle_socket","arguments":"not json"})",
         {"list_my_devices", "toggle_socket"},
         LoopJson::object()},
        // Unknown names, broken JSON and plain prose run nothing.
        {R"({"name":"launch_rockets","arguments":{}})", {}, nullptr},
        {R"({"name": "toggle_socket", "arguments": {"id": })", {}, nullptr},
        {"The lamp is on.", {}, nullptr},
    };
    for (const Case& c : cases) {
        const QList<LocalMcpToolLoop::ToolCall> calls =
            LocalMcpToolLoop::extractTextToolCalls(QString::fromUtf8(c.content), known);
        QStringList names;
        for (const auto& call : calls) {
            names << call.name;
            // Text carries no call id, so it stays empty, and the loop then leaves tool_call_id
            // out of the result message.
            EXPECT_TRUE(call.id.isEmpty());
        }
        EXPECT_EQ(names, c.names) << c.content;
        if (!calls.isEmpty()) {
            EXPECT_EQ(calls[0].arguments, c.firstArguments) << c.content;
        }
    }
    // Structured calls keep their id; one without a name is skipped.
    const QList<LocalMcpToolLoop::ToolCall> structured = LocalMcpToolLoop::structuredCalls(LoopJson::array(
        {LoopJson{{"id", "c1"}, {"function", {{"name", "toggle_socket"}, {"arguments", R"({"id":"s1"})"}}}},
         LoopJson{{"id", "c2"}, {"function", {{"arguments", "{}"}}}}, LoopJson("junk")}));
    // Of the three entries only c1 survives. c2 has no name, and the last is a bare string instead
    // of an object; neither may stop the good call from being read.
    ASSERT_EQ(structured.size(), 1);
    EXPECT_EQ(structured[0].id, "c1");
    EXPECT_EQ(structured[0].arguments, (LoopJson{{"id", "s1"}}));
}

// --- whole turns ------------------------------------------------------------------

class LocalToolLoopTurn : public testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // "T" is also what startSdk passes to the MCP server as --token, so the two must be
        // changed together.
        signIn(QStringLiteral("u1"), QStringLiteral("T"), QStringLiteral("R"));
        // Both engine addresses point at the fakes, so a turn in these tests asks the scripted
        // servers for models and replies.
        setLocalEngineBases({ollama.baseUrl(), lmstudio.baseUrl()});
    }
    void TearDown() override
    {
        // The bases are set outside the fixture, while the fakes they point at end with it.
        // Clearing them keeps the next test from asking addresses nobody serves.
        setLocalEngineBases({});
        ApiFixture::TearDown();
    }
    // The configuration names an MCP server already running here.
    static void useServer(const QString& url)
    {
        // Copies the installed configuration and replaces one field, so whatever else the fixture
        // set up stays in force.
        AppConfig config = appConfig();
        config.localMcp.serverUrl = url;
        installAppConfig(config);
    }
    // Returns void because ASSERT_TRUE can only be used in such a function. Extra arguments follow
    // the token, as with --share-tool in the consent test.
    void startSdk(QStringList arguments = {})
    {
        ASSERT_TRUE(sdk.start(QStringList{"--token", "T"} + arguments)) << sdk.errors().toStdString();
        useServer(sdk.endpoint());
    }
    // An empty result means the loop gave no answer and the turn is left to the cloud; it is not
    // the same as an empty answer.
    std::optional<QString> turn(const char* text) { return runSync(loop.tryAsk(QString::fromUtf8(text)), 20000); }
    // Finds the first tool result in a request. The messages pile up over a turn, so with several
    // rounds the later results are not seen here. Without any result it returns null, which makes
    // a comparison of its content fail.
    static LoopJson toolMessage(const LoopJson& body)
    {
        for (const LoopJson& m : body["messages"]) {
            if (m.value("role", "") == "tool")
                return m;
        }
        return nullptr;
    }

    // Members are built before SetUp runs, which is what lets SetUp read the engines' addresses.
    // Each test gets its own set, so scripts and recorded requests don't carry over.
    FakeEngineServer ollama;
    FakeEngineServer lmstudio;
    NodeMcpServer sdk;
    LocalMcpToolLoop loop;
};

TEST_F(LocalToolLoopTurn, ACallInTheModelsProseRunsOnTheServerAndItsAnswerEndsTheTurn)
{
    startSdk();
    ollama.models = {QStringLiteral("llama3.2:1b")};
    // Scripted replies are used up in order, one for each chat: the first asks for the tool, the
    // second is given after the tool's result has been sent back.
    ollama.scriptNext(
        "POST", "/v1/chat/completions",
        FakeEngineReply::completion(R"(I'll switch it on: {"name":"toggle_socket","arguments":{"id":"s1"}})"));
    ollama.scriptNext("POST", "/v1/chat/completions", FakeEngineReply::completion(QStringLiteral(" Done. ")));
    ScopedDebugCapture debug;

    // The spaces around " Done. " are trimmed from the answer.
    EXPECT_EQ(turn("Turn on the lamp"), "Done.");
    ASSERT_EQ(sdk.calls().size(), 1);
    EXPECT_EQ(sdk.calls()[0], (LoopJson{{"name", "toggle_socket"}, {"arguments", {{"id", "s1"}}}}));

    const QList<LoopJson> bodies = ollama.chatBodies();
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies[0]["model"], "llama3.2:1b");
    EXPECT_EQ(bodies[0]["stream"], false);
    // Four tools fit under the cap of a 1b model.
    EXPECT_EQ(offeredNames(bodies[0]),
              QStringList({"list_my_devices", "list_extensions", "toggle_socket", "perform_app_action"}));
    const QString system = QString::fromStdString(bodies[0]["messages"][0]["content"].get<std::string>());
    EXPECT_TRUE(system.endsWith("list_my_devices, list_extensions, toggle_socket, perform_app_action"));
    EXPECT_EQ(bodies[0]["messages"][1], (LoopJson{{"role", "user"}, {"content", "Turn on the lamp"}}));
    // The second chat carries the model's reply as it came and the result,
    // without an id for a call found in text.
    const LoopJson& messages = bodies[1]["messages"];
    // System prompt, user text, the assistant's reply and the tool result make four. The whole
    // conversation is sent again, because each chat request stands on its own.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[2]["role"], "assistant");
    EXPECT_EQ(messages[3], (LoopJson{{"role", "tool"}, {"name", "toggle_socket"}, {"content", "toggled s1"}}));
    // The log names the argument but not its value, and gives the result's length: "toggled s1"
    // has 10 characters.
    EXPECT_TRUE(debug.contains("[LocalMcpLoop] tool toggle_socket(id) \u2192 ok 10 chars"));
    EXPECT_TRUE(debug.contains(QStringLiteral("cap=6 sending 4 full schemas to LLM=llama3.2:1b")));
}

TEST_F(LocalToolLoopTurn, AStructuredCallKeepsItsIdAndLongOutputIsCutWithoutLoggingValues)
{
    startSdk();
    ollama.models = {QStringLiteral("qwen2.5:7b")};
    const QString longId(4992, QLatin1Char('x'));  // "toggled " + id: 5000 characters
    ollama.scriptNext(
        "POST", "/v1/chat/completions",
        FakeEngineReply::completion({}, structuredCall("call_7", "toggle_socket", {{"id", longId.toStdString()}})));
    ollama.scriptNext("POST", "/v1/chat/completions", FakeEngineReply::completion(QStringLiteral("ok")));
    ScopedDebugCapture debug;

    EXPECT_EQ(turn("toggle it"), "ok");
    const LoopJson tool = toolMessage(ollama.chatBodies()[1]);
    // The id ties the result to the call the model made, so it has to come back exactly as sent.
    EXPECT_EQ(tool["tool_call_id"], "call_7");
    // The model receives at most 4000 characters of the 5000, while the log line below still
    // reports the full length.
    EXPECT_EQ(tool["content"].get<std::string>().size(), 4000u);
    EXPECT_TRUE(debug.contains("[LocalMcpLoop] tool toggle_socket(id) \u2192 ok 5000 chars"));
    // A run of eight x could only come from the id or from the tool's output, so this catches
    // either one leaking into any log line.
    for (const QString& line : debug.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("xxxxxxxx"))) << line.toStdString();
}

TEST_F(LocalToolLoopTurn, AnUnknownToolRunsNothingAndBrokenJsonStaysText)
{
    startSdk();
    ollama.models = {QStringLiteral("qwen2.5:7b")};
    ollama.scriptNext("POST", "/v1/chat/completions",
                      FakeEngineReply::completion({}, structuredCall("c1", "launch_rockets", LoopJson::object())));
    ollama.scriptNext("POST", "/v1/chat/completions",
                      FakeEngineReply::completion(R"(Sorry: {"name": "toggle_socket", "arguments": {"id": })"));

    // The second reply holds an unfinished object, which yields no call, so the whole text becomes
    // the answer, braces included.
    EXPECT_EQ(turn("launch"), R"(Sorry: {"name": "toggle_socket", "arguments": {"id": })");
    EXPECT_TRUE(sdk.calls().isEmpty());
    // An unknown name in a structured call is answered with a failure the model can react to. In
    // plain text the same name would not count as a call at all.
    EXPECT_EQ(toolMessage(ollama.chatBodies()[1])["content"], "Tool \"launch_rockets\" failed: unknown tool");
    EXPECT_EQ(ollama.chatBodies().size(), 2);
}

TEST_F(LocalToolLoopTurn, AfterThreeRoundsTheReplyIsTheAnswerEvenWhenItStillAsks)
{
    startSdk();
    ollama.models = {QStringLiteral("qwen2.5:7b")};
    // Four replies are needed: three whose calls are run and a last one that ends the turn.
    for (int i = 0; i < 4; ++i)
        ollama.scriptNext("POST", "/v1/chat/completions",
                          FakeEngineReply::completion(QStringLiteral("round %1").arg(i),
                                                      structuredCall("c", "toggle_socket", {{"id", "s1"}})));
    // Counting starts at 0, so "round 3" is the fourth reply. It also asks for the tool, but that
    // call is not run, which leaves 3 calls on the server against 4 chats.
    EXPECT_EQ(turn("flick the lamp"), "round 3");
    EXPECT_EQ(sdk.calls().size(), 3);
    EXPECT_EQ(ollama.chatBodies().size(), 4);
}

TEST_F(LocalToolLoopTurn, ASharingToolRunsOnlyWhenThePersonHereAllowsIt)
{
    startSdk({"--share-tool"});
    ollama.models = {QStringLiteral("qwen2.5:7b")};
    testing::ScriptedHostDialogs person;
    const QString call = R"({"name":"share_device","arguments":{"id":"s1","person":"eve"}})";
    // The refusal has to come first. The server's list of calls is not cleared between the passes,
    // so it reads 0 after the no and 1 after the yes; in the other order the refusal would also
    // see 1.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        person.answer = yes;
        // Without this, index 1 of the chat bodies in the second pass would still be the request
        // from the first.
        ollama.clearRequests();
        ollama.scriptNext("POST", "/v1/chat/completions", FakeEngineReply::completion(call));
        ollama.scriptNext("POST", "/v1/chat/completions", FakeEngineReply::completion(QStringLiteral("Finished.")));
        EXPECT_EQ(turn("share the lamp with eve"), "Finished.");
        EXPECT_EQ(person.titles.last(), ToolConfirmer::questionTitle(QStringLiteral("share_device")));
        // A refusal doesn't end the turn. The model gets the declined text in place of a result
        // and still writes the closing answer.
        EXPECT_EQ(toolMessage(ollama.chatBodies()[1])["content"],
                  yes ? "shared s1 with eve" : ToolConfirmer::declinedText("share_device").toStdString());
        EXPECT_EQ(sdk.calls().size(), yes ? 1 : 0);
    }
    // One question for each turn: the earlier answer is not remembered for the same tool.
    EXPECT_EQ(person.asked(), 2);
}

TEST(LocalToolConsent, WhichToolsAskAndThatNoScreenMeansNo)
{
    // This tool carries the destructive flag, while the others in the list leave it unset and must
    // ask because of their names.
    McpToolDef destructive = loopTool("erase_history");
    destructive.destructive = true;
    for (const McpToolDef& t : {loopTool("share_device"), loopTool("wallet_pay"), loopTool("buy_product"),
                                loopTool("change_entitlement"), destructive})
        EXPECT_TRUE(ToolConfirmer::needsConsent(t)) << t.name.toStdString();
    EXPECT_FALSE(ToolConfirmer::needsConsent(loopTool("toggle_socket")));
    // A tool that needs no consent is allowed without a dialog, so it passes even though this test
    // sets up nobody to answer.
    EXPECT_TRUE(testing::runSync(ToolConfirmer::allow(loopTool("toggle_socket"))));
    // Nothing on screen to ask on.
    EXPECT_FALSE(testing::runSync(ToolConfirmer::allow(loopTool("share_device"))));
}

// --- which engine and model ---------------------------------------------------------

TEST_F(LocalToolLoopTurn, TheModelComesFromTheFirstEngineThatListsOne)
{
    struct Case {
        const char* name;
        QStringList ollamaModels;
        QStringList studioModels;
        std::optional<QString> savedDefault;
        std::optional<QString> keepWarm;
        QString engine;
        QString model;
    };
    // A saved default reads "engine::model", and "llama3.2" there matches the listed
    // "llama3.2:latest". In the in-app row, ignoring the default leaves qwen3:4b as the pick
    // although gemma:2b is listed first: a preferred family beats list order, and list order
    // decides only when no family matches.
    const QList<Case> cases{
        {"Ollama empty", {}, {"studio-7b"}, {}, {}, "lmstudio", "studio-7b"},
        {"the saved default's tag",
         {"qwen2.5:7b", "llama3.2:latest"},
         {},
         "ollama::llama3.2",
         {},
         "ollama",
         "llama3.2:latest"},
        {"a default elsewhere is ignored", {"gemma:2b"}, {"llama3.2"}, "lmstudio::llama3.2", {}, "ollama", "gemma:2b"},
        {"an in-app default is ignored", {"gemma:2b", "qwen3:4b"}, {}, "edge::gemma:2b", {}, "ollama", "qwen3:4b"},
        {"the kept-warm model", {"qwen2.5:7b", "gemma:2b"}, {}, {}, R"({"ollama":"gemma:2b"})", "ollama", "gemma:2b"},
        {"no family: the first", {"gemma:2b", "phi3:3.8b"}, {}, {}, {}, "ollama", "gemma:2b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ollama.models = c.ollamaModels;
        lmstudio.models = c.studioModels;
        // Both preferences stay in the store from row to row, so each row starts by removing them;
        // otherwise an earlier default would decide a later case.
        PreferencesStore::instance().remove(QString::fromLatin1(kInventoryDefaultPreference));
        PreferencesStore::instance().remove(QStringLiteral("ai_host_keep_warm"));
        if (c.savedDefault)
            PreferencesStore::instance().setString(QString::fromLatin1(kInventoryDefaultPreference), *c.savedDefault);
        if (c.keepWarm)
            PreferencesStore::instance().setString(QStringLiteral("ai_host_keep_warm"), *c.keepWarm);
        const auto llm = runSync(LocalMcpToolLoop::findLlm(), 10000);
        ASSERT_TRUE(llm);
        const QString base = c.engine == "ollama" ? ollama.baseUrl() : lmstudio.baseUrl();
        EXPECT_EQ(llm->chatUrl.toString(), base + "/v1/chat/completions");
        EXPECT_EQ(llm->model, c.model);
    }
}

TEST_F(LocalToolLoopTurn, TwoSilentEnginesAreGivenUpWithinFourAndAHalfSeconds)
{
    testing::VirtualClock clock;
    // Both engines accept the question for their models and never answer, so only the loop's own
    // time limits can end the search.
    ollama.script("GET", "/api/tags", FakeEngineReply::silence());
    lmstudio.script("GET", "/v1/models", FakeEngineReply::silence());
    // An empty choice looks the same before and after the search, so a separate flag is needed to
    // tell that it has finished.
    bool done = false;
    std::optional<LocalMcpToolLoop::LlmChoice> found;
    spawnGuarded([&]() -> QCoro::Task<> {
        found = co_await LocalMcpToolLoop::findLlm();
        done = true;
    });
    // At most 45 steps of 100 ms, 4500 ms of virtual time. Events are processed before each step
    // so that requests and timers already due can move on before the clock does.
    for (int ms = 0; ms < 4500 && !done; ms += 100) {
        QCoreApplication::processEvents();
        clock.advance(100);
    }
    EXPECT_TRUE(done);
    EXPECT_FALSE(found);
}

// --- turns that end without an answer ---------------------------------------------------

TEST_F(LocalToolLoopTurn, NoEngineOrNoServerSendsTheTurnToTheCloud)
{
    testing::FakeCrashIngest ingest(*backend);
    CrashReporter::instance().init(crashReporterOptionsFor(ingest.dsn(), false));
    // No server marked active: nothing is asked of any engine.
    ollama.models = {QStringLiteral("qwen2.5:7b")};
    // This half must run before startSdk, which names a server in the configuration and would let
    // the turn reach the engines.
    EXPECT_FALSE(turn("Turn on the lamp"));
    EXPECT_TRUE(ollama.requests().isEmpty());
    EXPECT_TRUE(lmstudio.requests().isEmpty());

    startSdk();
    // The engine still answers but lists no model, which counts the same as having no engine.
    ollama.models = {};
    ScopedDebugCapture debug;
    EXPECT_FALSE(turn("Turn on the lamp"));
    EXPECT_TRUE(debug.contains("[LocalMcpLoop] no local LLM engine/model found \u2192 cloud fallback"));
    EXPECT_TRUE(sdk.calls().isEmpty());
    // The report reaches the ingest some time after the turn has ended, so the test waits for it
    // instead of looking once.
    EXPECT_TRUE(testing::waitUntil([&] {
        for (const LoopJson& e : ingest.events()) {
            if (e["tags"].value("where", "") == "local_mcp.no_engine" && e.value("level", "") == "info")
                return true;
        }
        return false;
    }));
    // The reporter is shared by the whole process and points at this test's ingest, so it is
    // closed before the ingest goes away.
    CrashReporter::instance().close();
}

TEST_F(LocalToolLoopTurn, WithoutDeviceControlOrServerTheLocalProviderChatsWithoutTools)
{
    // Device control is off and no MCP server is started, yet askLocal must still answer from the
    // engine. tryAsk, by contrast, gives up without a server.
    backend->route("GET", "/AiProvider/config",
                   FakeResponse::envelope(LoopJson{{"provider", "local"}, {"useDeviceControl", false}}));
    ollama.models = {QStringLiteral("qwen2.5:7b")};
    ollama.scriptNext("POST", "/v1/chat/completions", FakeEngineReply::completion(QStringLiteral("Hello there.")));
    EXPECT_EQ(runSync(loop.askLocal(QStringLiteral("hi")), 20000), "Hello there.");
    const QList<LoopJson> bodies = ollama.chatBodies();
    ASSERT_EQ(bodies.size(), 1);
    // The "tools" field is sent as an empty array instead of being left out.
    EXPECT_EQ(bodies[0]["tools"], LoopJson::array());
    EXPECT_EQ(bodies[0]["messages"][0]["content"], LocalMcpToolLoop::noToolsPrompt().toStdString());
}

TEST_F(LocalToolLoopTurn, AFailingEngineEndsTheTurnWithNoneAndIsReported)
{
    startSdk();
    ollama.models = {QStringLiteral("qwen2.5:7b")};
    testing::FakeCrashIngest ingest(*backend);
    CrashReporter::instance().init(crashReporterOptionsFor(ingest.dsn(), false));
    struct Case {
        const char* name;
        FakeEngineReply reply;
        const char* why;
    };
    // An error status, a body that isn't JSON, and valid JSON with no choices. The last two share
    // one reason, because neither yields a message to read.
    const QList<Case> cases{
        {"500", FakeEngineReply::json(500, LoopJson{{"error", "boom"}}), "local LLM HTTP 500"},
        {"garbage", FakeEngineReply{200, "<html>not json"}, "local LLM: malformed response"},
        {"no choices", FakeEngineReply::json(200, LoopJson{{"choices", LoopJson::array()}}),
         "local LLM: malformed response"},
    };
    // The ingest keeps its events across the cases, so the expected number grows by one each time:
    // 1, 2, then 3.
    int reported = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ollama.scriptNext("POST", "/v1/chat/completions", c.reply);
        ScopedDebugCapture debug;
        EXPECT_FALSE(turn("Turn on the lamp"));
        EXPECT_TRUE(debug.contains(
            QStringLiteral("[LocalMcpLoop] on-device turn failed, falling back to cloud: %1").arg(c.why)));
        ++reported;
        EXPECT_TRUE(testing::waitUntil([&] {
            int n = 0;
            for (const LoopJson& e : ingest.events()) {
                // A failing engine is reported as a warning, whereas finding no engine is only
                // info. Checking the tag and the level together keeps other events out of the
                // count.
                if (e["tags"].value("where", "") == "local_mcp.tryAsk" && e.value("level", "") == "warning")
                    ++n;
            }
            return n == reported;
        }));
    }
    CrashReporter::instance().close();
}

}  // namespace
}  // namespace casoru
