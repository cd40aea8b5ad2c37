// The loopback engine that the AI host's tests and the devserver talk to
// speaks the engines' own wire forms, checked through Qt's HTTP client:
// model lists, chats and prompts whole or streamed (newline-delimited JSON,
// server-sent events), tool calls, pulls with progress, deletes, keep-alive
// loads, and scripted transfers that fail the ways real ones do.
#include <QHostAddress>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/async_test.h"
#include "tests/support/engine_exchange.h"
#include "tests/support/fake_engine_server.h"
#include "tests/support/virtual_clock.h"

namespace casoru::testing {
namespace {

using Json = FakeEngineServer::Json;

// The value at a JSON pointer; null where there is none.
Json at(const Json& j, const char* pointer)
{
    // Asking contains() first turns a missing path into null, where at() alone would throw. A
    // wrong reply then shows up as a failed comparison, and items of another shape, such as the
    // closing "[DONE]" text, can be asked too.
    const Json::json_pointer p(pointer);
    return j.contains(p) ? j.at(p) : Json();
}

Json user(const char* text)
{
    // The library reads a brace list of string-keyed pairs as an object, so the outer list is made
    // an array explicitly to give a conversation of one message.
    return Json::array({Json{{"role", "user"}, {"content", text}}});
}

// The empty properties are written as Json::object() because bare braces would become null.
const Json kWeatherTool = Json::array({Json{
    {"type", "function"},
    {"function", {{"name", "get_weather"}, {"parameters", {{"type", "object"}, {"properties", Json::object()}}}}}}});

class FakeEngineServerTest : public ::testing::Test {
protected:
    // Every test starts with one installed model and one rule: a message containing "weather"
    // calls get_weather with the city Paris. The arguments come from the rule and not from the
    // question.
    void SetUp() override
    {
        engine.models = {"demo:latest"};
        engine.toolRules = {{"weather", "get_weather", {{"city", "Paris"}}}};
    }
    // Returns at once, while the reply is still open, for tests that look at a transfer in
    // progress or move the clock under it.
    std::unique_ptr<EngineExchange> send(const QByteArray& method, const char* path, const Json& body = nullptr)
    {
        return std::make_unique<EngineExchange>(engine.baseUrl(), method, QString::fromLatin1(path), body);
    }
    // The reply once it is complete.
    std::unique_ptr<EngineExchange> exchange(const QByteArray& method, const char* path, const Json& body = nullptr)
    {
        // Waiting here runs the event loop but does not move the virtual clock, so this only suits
        // replies that need no time to pass. Where the engine waits on a gap or a delay, use
        // send() and advance the clock.
        auto x = send(method, path, body);
        EXPECT_TRUE(waitUntil([&] { return x->finished; })) << path;
        return x;
    }
    QStringList listed(const char* path, const char* key)
    {
        // The body is copied out because the exchange is a temporary that is gone after this
        // statement.
        const Json body = exchange("GET", path)->json();
        QStringList out;
        // The OpenAI listing keeps its entries under "data", Ollama's listings under "models".
        // Comparing through QByteArray compares the text of the path, not the two pointers.
        for (const Json& m : body[path == QByteArray("/v1/models") ? "data" : "models"])
            out.append(QString::fromStdString(m[key].get<std::string>()));
        return out;
    }

    // Declared before the engine, so it is created first and destroyed last; the engine's gaps and
    // delays run on it.
    VirtualClock clock;
    FakeEngineServer engine;
};

TEST_F(FakeEngineServerTest, StreamedAnswersArriveWordByWordInEachEnginesFraming)
{
    struct Case {
        const char* path;
        Json body;
        const char* contentType;
        const char* piecePointer;  // where each piece's text sits
    };
    // The two Ollama paths stream although their bodies do not ask for it, since that is their
    // default. The OpenAI path streams only on request, so its body says so.
    const Case cases[] = {
        {"/api/chat",
         {{"model", "demo:latest"}, {"messages", user("hello big world")}},
         "application/x-ndjson",
         "/message/content"},
        {"/api/generate",
         {{"model", "demo:latest"}, {"prompt", "hello big world"}},
         "application/x-ndjson",
         "/response"},
        {"/v1/chat/completions",
         {{"model", "demo:latest"}, {"messages", user("hello big world")}, {"stream", true}},
         "text/event-stream",
         "/choices/0/delta/content"},
    };
    engine.streamGapMs = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto x = send("POST", c.path, c.body);
        // The first piece comes without any gap, so the clock need not move for it.
        ASSERT_TRUE(waitUntil([&] { return !x->lines().isEmpty(); }));
        EXPECT_EQ(x->status, 200);
        EXPECT_EQ(x->header("Content-Type"), c.contentType);
        EXPECT_EQ(x->header("Transfer-Encoding"), "chunked");
        // Nothing more comes until the clock moves on.
        const qsizetype before = x->lines().size();
        // A condition that is never met runs the event loop for 30 real milliseconds, giving a
        // piece sent too early the chance to arrive and be noticed.
        waitUntil([] { return false; }, 30);
        EXPECT_EQ(x->lines().size(), before);
        clock.advance(100);
        ASSERT_TRUE(waitUntil([&] { return x->lines().size() > before; }));
        // Enough for what is left: five words 100 ms apart, then the closing items.
        clock.advance(1000);
        ASSERT_TRUE(waitUntil([&] { return x->finished; }));
        EXPECT_EQ(x->error, QNetworkReply::NoError);
        const Json items = x->stream();
        QString joined;
        int pieces = 0;
        for (const Json& item : items) {
            const Json piece = at(item, c.piecePointer);
            // Closing items carry an empty text or none at all, so only pieces with words are
            // counted.
            if (piece.is_string() && !piece.get<std::string>().empty()) {
                joined += QString::fromStdString(piece.get<std::string>());
                ++pieces;
            }
        }
        // Joined without adding anything, so each piece must bring its own space. The five words
        // of this answer make the five pieces counted below.
        EXPECT_EQ(joined, "You said: hello big world");
        EXPECT_EQ(pieces, 5);
        if (QByteArray(c.contentType) == "text/event-stream") {
            // In server-sent events the stream ends with the bare text "[DONE]", and the finish
            // reason stands in the item before it. Ollama's form instead marks its last object as
            // done.
            EXPECT_EQ(items.back(), "[DONE]");
            EXPECT_EQ(items[items.size() - 2]["choices"][0]["finish_reason"], "stop");
        } else {
            EXPECT_EQ(items.back()["done"], true);
        }
    }
    // The three requests used the same model, which is listed once.
    EXPECT_EQ(engine.loaded, QStringList{"demo:latest"});
}

TEST_F(FakeEngineServerTest, ChatsAnswerWholeOrWithTheScriptedToolCallInEachForm)
{
    // A conversation whose last message is a tool's result. The engine must answer from that
    // result instead of calling the tool again, although the tool is still offered.
    const Json toolTurn =
        Json::array({Json{{"role", "user"}, {"content", "weather?"}}, Json{{"role", "assistant"}, {"content", ""}},
                     Json{{"role", "tool"}, {"tool_call_id", "call_1"}, {"content", "18 C"}}});
    struct Case {
        const char* what;
        const char* path;
        Json body;
        // Only the named places are compared, so a reply may hold other fields. For a streamed
        // reply the pointer begins with the item's index: "/1/choices/0/finish_reason" looks into
        // the second item.
        QList<std::pair<const char*, Json>> expected;  // JSON pointer into the body (or stream), value
    };
    const Case cases[] = {
        {"plain completion",
         "/v1/chat/completions",
         {{"model", "demo:latest"}, {"messages", user("what is the weather")}},
         {{"/object", "chat.completion"},
          {"/choices/0/message/content", "You said: what is the weather"},
          {"/choices/0/finish_reason", "stop"}}},
        {"tool call as the OpenAI form: arguments as JSON text",
         "/v1/chat/completions",
         {{"model", "demo:latest"}, {"messages", user("What is the WEATHER in Paris")}, {"tools", kWeatherTool}},
         {{"/choices/0/message/tool_calls/0/type", "function"},
          {"/choices/0/message/tool_calls/0/function/name", "get_weather"},
          {"/choices/0/message/tool_calls/0/function/arguments", R"({"city":"Paris"})"},
          {"/choices/0/finish_reason", "tool_calls"}}},
        {"a tool not offered is never called",
         "/v1/chat/completions",
         {{"model", "demo:latest"}, {"messages", user("weather")}, {"tools", Json::array()}},
         {{"/choices/0/message/content", "You said: weather"}}},
        {"after the tool's result the model answers",
         "/v1/chat/completions",
         {{"model", "demo:latest"}, {"messages", toolTurn}, {"tools", kWeatherTool}},
         {{"/choices/0/message/content", "Tool answered: 18 C"}}},
        {"Ollama's chat: arguments as an object",
         "/api/chat",
         {{"model", "demo:latest"}, {"messages", user("weather")}, {"tools", kWeatherTool}, {"stream", false}},
         {{"/message/tool_calls/0/function/name", "get_weather"},
          {"/message/tool_calls/0/function/arguments", {{"city", "Paris"}}},
          {"/done", true}}},
        {"a streamed tool call comes in one delta",
         "/v1/chat/completions",
         {{"model", "demo:latest"}, {"messages", user("weather")}, {"tools", kWeatherTool}, {"stream", true}},
         {{"/0/choices/0/delta/tool_calls/0/index", 0},
          {"/0/choices/0/delta/tool_calls/0/function/name", "get_weather"},
          {"/1/choices/0/finish_reason", "tool_calls"},
          {"/2", "[DONE]"}}},
        {"a prompt answered whole",
         "/api/generate",
         {{"model", "demo:latest"}, {"prompt", "hi"}, {"stream", false}},
         {{"/response", "You said: hi"}, {"/done", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto x = exchange("POST", c.path, c.body);
        EXPECT_EQ(x->status, 200);
        // A whole answer is a single object, while a streamed one is gathered into an array of its
        // items; the content type tells which to read.
        const Json got = x->header("Content-Type") == "application/json" ? x->json() : x->stream();
        for (const auto& [pointer, value] : c.expected)
            EXPECT_EQ(at(got, pointer), value) << pointer << " in " << got.dump();
    }

    // A model that writes its call as text instead.
    engine.toolRules = {{"weather", "get_weather", {{"city", "Oslo"}}, true}};
    auto x = exchange("POST", "/v1/chat/completions",
                      {{"model", "demo:latest"}, {"messages", user("weather")}, {"tools", kWeatherTool}});
    const Json message = x->json()["choices"][0]["message"];
    // The rule's last field, true, moves the call into the message text, and the structured field
    // must then be absent. The text is parsed before comparing, so key order and spacing do not
    // matter.
    EXPECT_FALSE(message.contains("tool_calls"));
    EXPECT_EQ(Json::parse(message["content"].get<std::string>()),
              Json::parse(R"({"name":"get_weather","arguments":{"city":"Oslo"}})"));

    // The engine records what it receives. This checks the sending side: the tools reach the
    // engine exactly as they were given.
    const FakeEngineRequest sent = engine.requestsOn("POST", "/v1/chat/completions").last();
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.json["tools"], kWeatherTool);
}

TEST_F(FakeEngineServerTest, RequestsTheEngineCannotServeGetItsErrors)
{
    struct Case {
        const char* path;
        QByteArray method;
        Json body;
        int status;
        const char* pointer;  // where the error's text sits
        const char* text;
    };
    // Ollama's paths put the text directly under "error", the OpenAI path one level deeper under
    // "message". The wording for a missing model also differs between chat and generate. "not an
    // object" is valid JSON, a string, but still refused because a request has to be an object.
    const Case cases[] = {
        {"/api/chat",
         "POST",
         {{"model", "nope"}, {"messages", user("x")}},
         404,
         "/error",
         R"(model "nope" not found, try pulling it first)"},
        {"/api/generate", "POST", {{"model", "nope"}, {"prompt", "x"}}, 404, "/error", "model 'nope' not found"},
        {"/v1/chat/completions",
         "POST",
         {{"model", "nope"}, {"messages", user("x")}},
         404,
         "/error/message",
         R"(model "nope" not found, try pulling it first)"},
        {"/v1/chat/completions", "POST", {{"messages", user("x")}}, 400, "/error/message", "model is required"},
        {"/api/chat", "POST", "not an object", 400, "/error", "invalid JSON body"},
        {"/api/pull",
         "POST",
         {{"name", "nope"}, {"stream", false}},
         500,
         "/error",
         "pull model manifest: file does not exist"},
        {"/api/delete", "DELETE", {{"name", "nope"}}, 404, "/error", "model 'nope' not found"},
        {"/api/unknown", "GET", nullptr, 404, "/error", "not found"},
    };
    for (const Case& c : cases) {
        auto x = exchange(c.method, c.path, c.body);
        EXPECT_EQ(x->status, c.status) << c.path;
        EXPECT_EQ(at(x->json(), c.pointer), c.text) << c.path;
    }
    // A streamed pull has said 200 before the manifest turns out missing.
    auto pull = exchange("POST", "/api/pull", {{"name", "nope"}});
    // The status line is already sent when the pull fails, so the failure can only be told in the
    // last line of the body. A client that looks at the status alone would take this pull for a
    // success.
    EXPECT_EQ(pull->status, 200);
    EXPECT_EQ(pull->stream().back(), Json::parse(R"({"error":"pull model manifest: file does not exist"})"));
}

TEST_F(FakeEngineServerTest, PullsReportProgressAndTheInventoryFollowsPullDeleteAndKeepAlive)
{
    // 1000 bytes in 4 steps, with 100 ms between lines. That makes nine lines: the manifest,
    // progress at 0, 250, 500, 750 and 1000, and three closing ones.
    engine.pullable = {{"demo2:latest", 1000, 4, 100}};
    auto x = send("POST", "/api/pull", {{"name", "demo2:latest"}});
    ASSERT_TRUE(waitUntil([&] { return x->lines().size() == 1; }));
    clock.advance(300);
    // One line at once and one for each of the three gaps: the manifest and the progress up to
    // 500.
    ASSERT_TRUE(waitUntil([&] { return x->lines().size() == 4; }));
    // A model is listed only after its pull has ended, so halfway through the inventory is
    // unchanged.
    EXPECT_EQ(listed("/api/tags", "name"), QStringList{"demo:latest"});
    // Brings the clock to 800 ms, when the ninth line is due.
    clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return x->finished; }));
    QStringList statuses;
    QList<qint64> completed;
    for (const Json& line : x->stream()) {
        statuses.append(QString::fromStdString(line["status"].get<std::string>()));
        if (line.contains("completed")) {
            completed.append(line["completed"].get<qint64>());
            EXPECT_EQ(line["total"], 1000);
        }
    }
    EXPECT_EQ(statuses.first(), "pulling manifest");
    // Index 0 is the manifest and 1 to 5 are progress, so the closing lines start at 6.
    EXPECT_EQ(statuses.mid(6), (QStringList{"verifying sha256 digest", "writing manifest", "success"}));
    EXPECT_EQ(completed, (QList<qint64>{0, 250, 500, 750, 1000}));
    EXPECT_EQ(listed("/api/tags", "name"), (QStringList{"demo:latest", "demo2:latest"}));
    EXPECT_EQ(listed("/v1/models", "id"), (QStringList{"demo:latest", "demo2:latest"}));

    // Not streamed: one answer once the whole pull is done.
    engine.pullable.append({"demo3:latest", 1000, 2, 100});
    auto whole = send("POST", "/api/pull", {{"name", "demo3:latest"}, {"stream", false}});
    // The request must have arrived before the clock moves, or the pull would start from the later
    // time and end later than expected. The count is 2 because the first pull is still on record.
    ASSERT_TRUE(waitUntil([&] { return engine.requestsTo("/api/pull") == 2; }));
    // Two steps make seven lines and so six gaps of 100 ms. At 599 the pull is one millisecond
    // short of done.
    clock.advance(599);
    waitUntil([] { return false; }, 30);
    EXPECT_FALSE(whole->finished);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return whole->finished; }));
    EXPECT_EQ(whole->json(), Json::parse(R"({"status":"success"})"));

    auto gone = exchange("DELETE", "/api/delete", {{"name", "demo2:latest"}});
    EXPECT_EQ(gone->status, 200);
    EXPECT_TRUE(gone->body.isEmpty());
    EXPECT_EQ(listed("/api/tags", "name"), (QStringList{"demo:latest", "demo3:latest"}));

    // Ollama keeps a model in memory after a load; keep_alive 0 unloads it.
    EXPECT_EQ(exchange("POST", "/api/generate", {{"model", "demo:latest"}, {"keep_alive", -1}})->json()["done_reason"],
              "load");
    // A generate request without a prompt only loads or unloads the model, and the running list
    // follows it. Installing a model and having it in memory are separate: the tags list is not
    // touched by this.
    EXPECT_EQ(listed("/api/ps", "name"), QStringList{"demo:latest"});
    EXPECT_EQ(exchange("POST", "/api/generate", {{"model", "demo:latest"}, {"keep_alive", 0}})->json()["done_reason"],
              "unload");
    EXPECT_TRUE(listed("/api/ps", "name").isEmpty());
}

TEST_F(FakeEngineServerTest, ScriptedRepliesGoFirstAndShapeTheTransfer)
{
    // One-off replies in order, then the standing script, then the engine.
    engine.scriptNext("GET", "/api/tags", {503, "busy"});
    engine.scriptNext("GET", "/api/tags", FakeEngineReply::json(200, {{"models", Json::array()}}));
    EXPECT_EQ(exchange("GET", "/api/tags")->status, 503);
    EXPECT_EQ(exchange("GET", "/api/tags")->body, R"({"models":[]})");
    EXPECT_EQ(listed("/api/tags", "name"), QStringList{"demo:latest"});
    // A standing script stays until it is removed and builds its reply from the request, here
    // echoing the question.
    engine.script("POST", "/api/chat", [](const FakeEngineRequest& r) {
        return FakeEngineReply::json(201, {{"asked", r.json["messages"][0]["content"]}});
    });
    EXPECT_EQ(exchange("POST", "/api/chat", {{"messages", user("q")}})->json(), Json::parse(R"({"asked":"q"})"));
    engine.unscript("POST", "/api/chat");
    // The request names no model, so the engine itself refuses it with 400, which shows that the
    // script is gone.
    EXPECT_EQ(exchange("POST", "/api/chat", {{"messages", user("q")}})->status, 400);

    const QList<Json> lines{Json{{"n", 1}}, Json{{"n", 2}}};
    struct Case {
        const char* what;
        FakeEngineReply reply;
        // Runs while the exchange is open and moves the clock itself. A failing ASSERT inside
        // leaves only the check, and the loop goes on to the next case.
        std::function<void(EngineExchange&)> check;
    };
    const Case cases[] = {
        {"a delay holds the whole answer back", FakeEngineReply::json(200, {{"ok", true}}).delayedBy(500),
         [&](EngineExchange& x) {
             // Status 0 means that not even the reply's head has arrived. One millisecond before
             // the delay ends nothing may be there; the next one releases the whole answer.
             clock.advance(499);
             waitUntil([] { return false; }, 30);
             EXPECT_EQ(x.status, 0);
             clock.advance(1);
             ASSERT_TRUE(waitUntil([&] { return x.finished; }));
             EXPECT_EQ(x.status, 200);
         }},
        {"silence never answers", FakeEngineReply::silence(),
         [&](EngineExchange& x) {
             clock.advance(60'000);
             waitUntil([] { return false; }, 30);
             EXPECT_FALSE(x.finished);
             EXPECT_EQ(x.status, 0);
         }},
        {"without a length the body ends at the close", FakeEngineReply::ndjson(lines).withoutLength(),
         [&](EngineExchange& x) {
             ASSERT_TRUE(waitUntil([&] { return x.finished; }));
             // With neither a length nor chunks, the close of the connection is the only end the
             // body has, so the client does not treat it as an error.
             EXPECT_FALSE(x.hasHeader("Content-Length"));
             EXPECT_FALSE(x.hasHeader("Transfer-Encoding"));
             EXPECT_EQ(x.body, "{\"n\":1}\n{\"n\":2}\n");
             EXPECT_EQ(x.error, QNetworkReply::NoError);
         }},
        {"broken lines arrive in halves", FakeEngineReply::ndjson(lines, 10).breakingLines(),
         [&](EngineExchange& x) {
             ASSERT_TRUE(waitUntil([&] { return !x.body.isEmpty(); }));
             // The first line is 8 bytes with its newline, so its first half is these 4. The
             // second half follows after the 10 ms gap and completes the line.
             EXPECT_EQ(x.body, "{\"n\"");
             clock.advance(10);
             ASSERT_TRUE(waitUntil([&] { return x.lines().size() == 1; }));
             // Two lines in halves are four pieces; this covers the two still to come and the end.
             clock.advance(30);
             ASSERT_TRUE(waitUntil([&] { return x.finished; }));
             EXPECT_EQ(x.stream(), Json::parse(R"([{"n":1},{"n":2}])"));
         }},
        {"a dropped stream breaks off after its pieces", FakeEngineReply::ndjson(lines).droppedAfter(1),
         [&](EngineExchange& x) {
             // Qt's client does not always call a cut chunked body an error;
             // the wire below shows the cut.
             ASSERT_TRUE(waitUntil([&] { return x.finished; }));
             EXPECT_EQ(x.body, "{\"n\":1}\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.scriptNext("POST", "/api/pull", c.reply);
        auto x = send("POST", "/api/pull", {{"name", "x"}});
        // Waits for the request to arrive before the check moves the clock, so that delays are
        // measured from a known moment. Clearing the record after each case is what lets this
        // count be 1 every time.
        ASSERT_TRUE(waitUntil([&] { return engine.requestsTo("/api/pull") == 1; }));
        c.check(*x);
        engine.clearRequests();
    }

    // On the wire a dropped stream is its head and first chunk, then the
    // close, without the chunk that ends the body.
    engine.scriptNext("GET", "/api/ps", FakeEngineReply::ndjson(lines).droppedAfter(1));
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, engine.port());
    // The system completes a connection to a listening loopback socket by itself, so this blocking
    // wait does not need the event loop.
    ASSERT_TRUE(raw.waitForConnected(5000));
    raw.write("GET /api/ps HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray wire;
    // The bytes are gathered until the server closes the connection. Some may come in together
    // with the close, hence the further read afterwards.
    ASSERT_TRUE(waitUntil([&] {
        wire += raw.readAll();
        return raw.state() == QAbstractSocket::UnconnectedState;
    }));
    wire += raw.readAll();
    EXPECT_TRUE(wire.startsWith("HTTP/1.1 200 OK\r\n")) << wire.toStdString();
    EXPECT_TRUE(wire.contains("Transfer-Encoding: chunked\r\n"));
    // The chunk's size is 8, the bytes of the first line with its newline. A complete body would
    // go on with a chunk of size 0; here the wire stops right after the first chunk.
    EXPECT_TRUE(wire.endsWith("\r\n\r\n8\r\n{\"n\":1}\n\r\n")) << wire.toStdString();
}

}  // namespace
}  // namespace casoru::testing
