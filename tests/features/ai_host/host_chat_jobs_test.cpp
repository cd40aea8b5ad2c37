// The AI host's chat jobs end to end: RunRequests reach the real host over
// the fake backend's hub (TLS on loopback), turns run on loopback engines
// that stream real server-sent events, and the answers are read back from
// what the hub received. Time limits run on the virtual clock.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTemporaryDir>

#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/host_chat_jobs.h"
#include "app/features/ai_host/data/host_chat_readers.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/features/ai_host/data/keep_warm_table.h"
#include "app/platform/local_engine_bases.h"
#include "tests/features/ai_host/host_jobs_fixture.h"

namespace casoru {
namespace {

using testing::ChatJobAnswer;
using testing::chatJobsDelta;
using testing::chatJobsLine;
using testing::FakeEngineReply;
using testing::FakeEngineRequest;
using testing::FakeEngineServer;
using testing::FakeSignalRHub;
using testing::runSync;
using testing::waitUntil;
using Json = HostChatJobs::Json;

class HostChatJobsTest : public testing::HostJobsFixture {};

// --- requests that cannot be answered ------------------------------------------

TEST_F(HostChatJobsTest, AnUnanswerableRequestSendsNothingAtAll)
{
    // Ten thousand open brackets stand for nesting far beyond any real request. Reading them has
    // to end in a refusal, not in unbounded recursion.
    const std::string deep(10'000, '[');
    // The cases fail at different steps: no argument, text that is not JSON, JSON that is not an
    // object, an empty or absent correlationId, and nesting that is too deep. Without an id there
    // is nobody to answer, so silence is the only correct outcome.
    const QList<Json> argumentLists = {
        Json::array(),
        Json::array({"not json"}),
        Json::array({"[1]"}),
        Json::array({R"({"correlationId":""})"}),
        Json::array({R"({"request":{"messages":[]}})"}),
        Json::array({deep}),
        Json::array({"\"c1\""}),
    };
    // Each list goes in twice, over the hub as in real use and by a direct call that runSync
    // follows to its end.
    for (const Json& arguments : argumentLists) {
        hostHub().invokeClient("RunRequest", arguments);
        runSync(jobs().onRunRequest(arguments));
    }
    // A good request after them: once it is answered, the ones before had
    // their turn.
    runRequest(Json{{"correlationId", "marker"}, {"backend", "vllm"}});
    ASSERT_TRUE(waitForEnd("marker"));
    // The marker's answer does not rule out a late one for the requests before it, so the hub gets
    // time before the answers are counted.
    settle();
    ASSERT_EQ(answers().size(), 1);
    EXPECT_EQ(answers()[0].id, "marker");
    EXPECT_TRUE(chats(ollama).isEmpty());
}

TEST(RunRequestReader, ReadsFieldsWithTheirDefaultsAndOnlyTrueFlags)
{
    // Only the id is given, so what is read here are the defaults: Ollama as the backend, "llm" as
    // the kind, and both flags off.
    const std::optional<RunRequest> bare = readRunRequest(Json::array({R"({"correlationId":"c1"})"}));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->backend, "ollama");
    EXPECT_EQ(bare->kind, "llm");
    EXPECT_FALSE(bare->keepLoaded);
    EXPECT_FALSE(bare->stream);

    // Values that many languages would take as true. Each is pasted into the text as raw JSON, so
    // "1" gives "keepLoaded":1, and none may switch a flag on.
    for (const char* flag : {R"("true")", "1", "null", R"({"v":true})"}) {
        const std::string text =
            std::string(R"({"correlationId":"c1","keepLoaded":)") + flag + R"(,"stream":)" + flag + "}";
        const std::optional<RunRequest> r = readRunRequest(Json::array({text}));
        ASSERT_TRUE(r) << flag;
        EXPECT_FALSE(r->keepLoaded) << flag;
        EXPECT_FALSE(r->stream) << flag;
    }
    // A numeric id is accepted and turned into the text "7". The request is passed on as it came,
    // even as an array; its shape is not checked at this stage.
    const std::optional<RunRequest> on = readRunRequest(Json::array(
        {R"({"correlationId":7,"backend":"lmstudio","kind":"tts","keepLoaded":true,"stream":true,"request":[1]})"}));
    ASSERT_TRUE(on);
    EXPECT_EQ(on->correlationId, "7");
    EXPECT_EQ(on->backend, "lmstudio");
    EXPECT_EQ(on->kind, "tts");
    EXPECT_TRUE(on->keepLoaded);
    EXPECT_TRUE(on->stream);
    EXPECT_EQ(on->request, Json::array({1}));
}

// --- non-streamed turns ----------------------------------------------------------

TEST_F(HostChatJobsTest, AWholeTurnTakesTheFirstListedModelAndForwardsTheBodyUnchanged)
{
    // The odd spacing is deliberate: parsing the body and writing it out again would change it, so
    // the byte comparison below shows that the engine's answer is forwarded as received.
    const QByteArray body = R"({"id":"x",  "choices":[{"message":{"role":"assistant","content":"Hi"}}],)"
                            R"( "usage":{"total_tokens":3}})";
    ollama.script("POST", "/v1/chat/completions", FakeEngineReply{200, body});
    runRequest(Json{{"correlationId", "c1"},
                    {"request", Json{{"messages", Json::array({Json{{"role", "user"}, {"content", "hi"}}})}}}});
    ASSERT_TRUE(waitForEnd("c1"));
    const QList<ChatJobAnswer> a = answersFor("c1");
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0].method, "ChatComplete");
    EXPECT_EQ(a[0].text.toUtf8(), body);

    // One chat call only, and asserted because the next line takes the first entry.
    ASSERT_EQ(chats(ollama).size(), 1);
    const FakeEngineRequest sent = chats(ollama)[0];
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    // The request named no model, so this one was filled in from the engine's list.
    EXPECT_EQ(sent.json["model"], "first:latest");
    EXPECT_FALSE(sent.json.contains("keep_alive"));
    EXPECT_FALSE(sent.json.contains("stream"));
    // Grounded: the home's knowledge goes first, the user's turn after it.
    const Json& messages = sent.json["messages"];
    // Grounding adds a system turn in front of the user's and replaces nothing: one turn went in,
    // two come out.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["role"], "system");
    EXPECT_TRUE(messages[0]["content"].get<std::string>().starts_with("[CaSORU-QBX]"));
    EXPECT_EQ(messages[1], (Json{{"role", "user"}, {"content", "hi"}}));
}

TEST_F(HostChatJobsTest, FailedTurnsAnswerOneErrorEach)
{
    ollama.script("POST", "/v1/chat/completions", FakeEngineReply{404, "{}"});
    // LM Studio fails when asked for its models. The host treats that like an empty list, so the
    // turn ends as "no_model_installed" before a chat call is made.
    lmstudio.script("GET", "/v1/models", FakeEngineReply::json(503, Json::object()));
    struct Case {
        Json request;
        QString error;
    };
    const Json messages = Json{{"messages", Json::array()}};
    // Requests without a backend go to Ollama, and a kind other than "llm" goes to the speech
    // jobs. An unknown backend is named in its error, so "vllm" and "edge" can be told apart.
    const QList<Case> cases = {
        {Json{{"correlationId", "e404"}, {"request", messages}}, "engine 404"},
        {Json{{"correlationId", "vllm"}, {"backend", "vllm"}, {"request", messages}}, "backend_unavailable:vllm"},
        {Json{{"correlationId", "edge"}, {"backend", "edge"}, {"request", messages}}, "backend_unavailable:edge"},
        {Json{{"correlationId", "down"}, {"backend", "lmstudio"}, {"request", messages}}, "no_model_installed"},
        {Json{{"correlationId", "stt"}, {"kind", "stt"}, {"request", Json{{"audioB64", ""}}}},
         "engine_not_installed:whisper"},
        {Json{{"correlationId", "tts"}, {"kind", "tts"}, {"request", Json{{"text", "hi"}}}},
         "engine_not_installed:tts"},
    };
    // The speech jobs reach their own code; without their tools they
    // answer at once, whatever this machine has installed.
    for (const ExecutableFinder::Tool tool :
         {ExecutableFinder::Tool::whisperCli, ExecutableFinder::Tool::edgeTts, ExecutableFinder::Tool::espeak})
        ExecutableFinder::instance().assume(tool, std::nullopt);
    // All requests are sent before any is awaited, so one job's failure must not end up under
    // another job's id.
    for (const Case& c : cases)
        runRequest(c.request);
    for (const Case& c : cases) {
        const QString id = QString::fromStdString(c.request["correlationId"].get<std::string>());
        ASSERT_TRUE(waitForEnd(id)) << id.toStdString();
        const QList<ChatJobAnswer> a = answersFor(id);
        ASSERT_EQ(a.size(), 1) << id.toStdString();
        EXPECT_EQ(a[0].method, "ChatError") << id.toStdString();
        EXPECT_EQ(a[0].text, c.error) << id.toStdString();
    }
    // Only the engine's own refusal reaches the engine and the crash reporter.
    EXPECT_EQ(chats(ollama).size(), 1);
    // The model was missing, so LM Studio was asked for its list but never for a chat.
    EXPECT_TRUE(chats(lmstudio).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !reportsTagged("ai_host.run").isEmpty(); }));
    // The wait above ends at the first report. This pause gives a second one the chance to show up
    // before they are counted.
    settle();
    const QList<Json> reports = reportsTagged("ai_host.run");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_NE(reports[0].dump().find("AI host engine 404"), std::string::npos);
    EXPECT_EQ(reports[0]["extra"]["backend"], "ollama");
    // The status is sent as text, so it is compared with "404" and not with a number.
    EXPECT_EQ(reports[0]["extra"]["status"], "404");
}

TEST_F(HostChatJobsTest, ATurnThatFailsOnTheWayAnswersTheFailureText)
{
    // Past the answer's bound: the rest is not even received.
    ollama.script("POST", "/v1/chat/completions",
                  FakeEngineReply{200, QByteArray(HostChatJobs::kMaxAnswerBytes + 1, ' ')});
    // Naming a model keeps the host from asking the engine for its list, so the chat call is the
    // only one that matters here. The scripted body is a single byte over the bound.
    runRequest(Json{{"correlationId", "big"}, {"request", Json{{"model", "m"}}}});
    ASSERT_TRUE(waitForEnd("big"));
    ASSERT_EQ(answersFor("big").size(), 1);
    EXPECT_EQ(answersFor("big")[0].method, "ChatError");
    EXPECT_EQ(answersFor("big")[0].text, "the answer's body is larger than the limit");
    ASSERT_TRUE(waitUntil([&] { return !reportsTagged("ai_host.run").isEmpty(); }));
    // Compared as a whole, so a status field would fail the test: the engine answered 200 and it
    // was the reading that failed.
    EXPECT_EQ(reportsTagged("ai_host.run")[0]["extra"], (Json{{"backend", "ollama"}}));

    // An engine that is not running: the refusal's text (the crash reporter
    // drops such connection noise by itself).
    QTcpServer closed;
    // Listening for a moment makes the system hand out a free port. Once the server is closed
    // nothing listens there, and a connection is refused at once instead of timing out.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    // The first base is Ollama's and the second LM Studio's. The request below names no backend
    // and so goes to the closed port.
    setLocalEngineBases({base, lmstudio.baseUrl()});
    runRequest(Json{{"correlationId", "gone"}, {"request", Json{{"model", "m"}}}});
    ASSERT_TRUE(waitForEnd("gone"));
    ASSERT_EQ(answersFor("gone").size(), 1);
    EXPECT_EQ(answersFor("gone")[0].method, "ChatError");
    EXPECT_TRUE(answersFor("gone")[0].text.contains("Connection refused")) << answersFor("gone")[0].text.toStdString();
}

TEST_F(HostChatJobsTest, KeepAliveGoesOnlyToOllamaForAKeptModelOrAKeepRequest)
{
    host().keepWarm().set(QStringLiteral("ollama"), QStringLiteral("warm:latest"));
    // LM Studio has a kept model too, to show that being in the table is not enough: the field
    // depends on the backend as well.
    host().keepWarm().set(QStringLiteral("lmstudio"), QStringLiteral("studio-model"));
    struct Case {
        const char* backend;
        const char* model;
        bool keepLoaded;
        bool keepAlive;
    };
    // For Ollama either reason is enough: "cold:latest" gets the field only through keepLoaded,
    // "warm:latest" through the table without it. LM Studio gets it in neither case, not even with
    // both reasons together.
    const Case cases[] = {
        {"ollama", "cold:latest", true, true},      {"ollama", "cold:latest", false, false},
        {"ollama", "warm:latest", false, true},     {"lmstudio", "studio-model", true, false},
        {"lmstudio", "studio-model", false, false},
    };
    for (const Case& c : cases) {
        const Json request = Json{{"model", c.model}, {"messages", Json::array()}, {"temperature", 0.5}};
        // Only the body is prepared and no turn is run, so the engines should see no traffic at
        // all. The checks after the loop rely on that.
        const std::optional<Json> body =
            runSync(jobs().prepareEngineRequest(QString::fromLatin1(c.backend), request, c.keepLoaded));
        ASSERT_TRUE(body) << c.backend << " " << c.model;
        EXPECT_EQ(body->contains("keep_alive"), c.keepAlive) << c.backend << " " << c.model;
        if (c.keepAlive) {
            EXPECT_EQ((*body)["keep_alive"], -1);
            // Checked separately because the JSON library compares numbers by value, so -1.0 would
            // pass the line above as well.
            EXPECT_TRUE((*body)["keep_alive"].is_number_integer());
        }
        // Fields the host has no use for must survive the preparation.
        EXPECT_EQ((*body)["temperature"], 0.5);
    }
    // A named model is taken as it is: no engine is asked for its list.
    EXPECT_EQ(ollama.requestsTo("/api/tags"), 0);
    EXPECT_EQ(lmstudio.requestsTo("/v1/models"), 0);
}

TEST_F(HostChatJobsTest, ADataChannelTurnAnswersInsteadOfSendingAndReportsNothing)
{
    // The two replies are used up in order, the 200 by the first turn and the 500 by the second.
    ollama.scriptNext("POST", "/v1/chat/completions", FakeEngineReply{200, R"({"ok": 1})"});
    ollama.scriptNext("POST", "/v1/chat/completions", FakeEngineReply{500, "{}"});
    const Json request = Json{{"messages", Json::array()}};
    const ChatJsonResult ok = runSync(jobs().executeChatJson("ollama", request));
    // The text is the engine's own, including the space after the colon. Exactly one of json and
    // error is set, as the checks on both results show.
    EXPECT_EQ(ok.json, QStringLiteral(R"({"ok": 1})"));
    EXPECT_FALSE(ok.error);
    const ChatJsonResult failed = runSync(jobs().executeChatJson("ollama", request));
    EXPECT_EQ(failed.error, QStringLiteral("engine 500"));
    EXPECT_FALSE(failed.json);
    EXPECT_EQ(runSync(jobs().executeChatJson("vllm", request)).error, QStringLiteral("backend_unavailable:vllm"));
    // From here on Ollama lists no models. The request names none, so the turn stops before the
    // chat call.
    ollama.script("GET", "/api/tags", FakeEngineReply::json(200, Json{{"models", Json::array()}}));
    EXPECT_EQ(runSync(jobs().executeChatJson("ollama", request)).error, QStringLiteral("no_model_installed"));
    // Reports and hub messages would arrive late, so time has to pass before their absence means
    // anything.
    settle();
    EXPECT_TRUE(reportsTagged("ai_host.run").isEmpty());
    EXPECT_TRUE(answers().isEmpty());
}

// --- streamed turns ----------------------------------------------------------------

TEST_F(HostChatJobsTest, AStreamRelaysEachPieceInOrderAndEndsAtDone)
{
    FakeEngineReply stream;
    stream.contentType = "text/event-stream";
    // The pieces come one second apart on the virtual clock, so the stream moves only when the
    // test advances it.
    stream.gapMs = 1000;
    // The comment and the broken JSON between the two real pieces must neither end the stream nor
    // show up in it. The piece after "[DONE]" is there to prove that reading stops at that mark.
    stream.pieces = {chatJobsLine(chatJobsDelta("Hel")),
                     ": keep-alive comment\n\n",
                     chatJobsLine(chatJobsDelta("lo")),
                     "data: {oops\n\n",
                     "data: [DONE]\n\n",
                     chatJobsLine(chatJobsDelta(" never"))};
    ollama.script("POST", "/v1/chat/completions", stream.breakingLines());
    runRequest(Json{{"correlationId", "s1"}, {"stream", true}, {"request", Json{{"messages", Json::array()}}}});
    // The engine must have the request before the clock moves, or the first steps would be spent
    // before the stream has begun.
    ASSERT_TRUE(waitUntil([&] { return chats(ollama).size() == 1; }));
    // Moves at most 24 times 500 ms, which is 12 seconds and more than the six pieces need, and
    // stops early once both chunks and the completion are there.
    for (int i = 0; i < 24 && answersFor("s1").size() < 3; ++i)
        advance(500);
    ASSERT_TRUE(waitForEnd("s1"));
    const QList<ChatJobAnswer> a = answersFor("s1");
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[0].method, "ResultChunk");
    EXPECT_EQ(a[0].text, "Hel");
    EXPECT_EQ(a[1].method, "ResultChunk");
    EXPECT_EQ(a[1].text, "lo");
    EXPECT_EQ(a[2].method, "ChatComplete");
    // The completion carries the whole text again, "Hel" and "lo" joined, in the shape of an
    // answer that was not streamed.
    EXPECT_EQ(a[2].text.toStdString(),
              R"({"choices":[{"index":0,"message":{"role":"assistant","content":"Hello"},"finish_reason":"stop"}]})");
    // The request's inner body held no stream field. The host adds it from the outer flag.
    EXPECT_EQ(chats(ollama)[0].json["stream"], true);
    // What followed "[DONE]" is never read: nothing more arrives later.
    advance(5000);
    EXPECT_EQ(answersFor("s1").size(), 3);
}

TEST_F(HostChatJobsTest, AStreamThatFailsEndsWithOneErrorAndNoCompletion)
{
    // Each case says how far the clock moves once its chunks have arrived. Zero means that the
    // failure comes from the engine and not from a time limit.
    struct Case {
        const char* id;
        FakeEngineReply reply;
        qint64 advanceMs;
        QStringList chunks;
        QString error;  // a prefix of the error
    };
    FakeEngineReply stalls;
    stalls.contentType = "text/event-stream";
    // Ten minutes between pieces, far more than the 61 seconds the clock moves, so "lo" cannot
    // arrive before the host gives up.
    stalls.gapMs = 600'000;
    stalls.pieces = {chatJobsLine(chatJobsDelta("Hel")), chatJobsLine(chatJobsDelta("lo"))};
    FakeEngineReply drops = FakeEngineReply::sse({chatJobsDelta("Hel"), chatJobsDelta("lo")}).droppedAfter(1);
    // The cases fail at different points: refused outright, quiet after one piece, no answer at
    // all, and cut off after one piece. An engine that has sent nothing runs into a different
    // limit, with a different text, from one that stops midway.
    const QList<Case> cases = {
        {"e404", FakeEngineReply::json(404, Json::object()), 0, {}, "engine 404"},
        {"stall", stalls, 61'000, {"Hel"}, HostChatJobs::stallText()},
        {"silent", FakeEngineReply::silence(), 151'000, {}, "TimeoutException"},
        {"drop", drops, 0, {"Hel"}, "SocketException"},
    };
    for (const Case& c : cases) {
        ollama.scriptNext("POST", "/v1/chat/completions", c.reply);
        runRequest(Json{
            {"correlationId", c.id}, {"stream", true}, {"request", Json{{"model", "m"}, {"messages", Json::array()}}}});
        ASSERT_TRUE(waitUntil([&] { return chats(ollama).size() == 1; })) << c.id;
        // The chunks have to be in before the clock moves, so that the quiet time is counted from
        // the last piece. For cases without chunks this holds at once.
        ASSERT_TRUE(waitUntil([&] { return answersFor(c.id).size() >= c.chunks.size(); })) << c.id;
        advance(c.advanceMs);
        ASSERT_TRUE(waitForEnd(c.id)) << c.id;
        const QList<ChatJobAnswer> a = answersFor(c.id);
        // Chunks already sent are not taken back. The one extra answer is the error, and a
        // completion after it would break the count.
        ASSERT_EQ(a.size(), c.chunks.size() + 1) << c.id;
        for (int i = 0; i < c.chunks.size(); ++i)
            EXPECT_EQ(a[i].text, c.chunks[i]) << c.id;
        EXPECT_EQ(a.last().method, "ChatError") << c.id;
        EXPECT_TRUE(a.last().text.startsWith(c.error)) << c.id << ": " << a.last().text.toStdString();
        // The next case waits for exactly one chat call, so this one must not be left in the list.
        ollama.clearRequests();
    }
}

TEST_F(HostChatJobsTest, AnOverlongLineIsDroppedAndTheStreamGoesOn)
{
    FakeEngineReply stream;
    stream.contentType = "text/event-stream";
    // Ten MiB of filler plus the six bytes of "data: ", all without a line break.
    const QByteArray huge = "data: " + QByteArray(10 * 1024 * 1024, 'x');
    // The long line arrives in many reads, as a network delivers it.
    stream.pieces = {chatJobsLine(chatJobsDelta("a"))};
    // Cut into 256 KiB parts, this makes 40 full pieces and a last one of six bytes. The splitter
    // therefore has to notice the excess while the line is still growing.
    for (qsizetype at = 0; at < huge.size(); at += 256 * 1024)
        stream.pieces.append(huge.mid(at, 256 * 1024));
    // The line break ends the overlong line. Reading has to pick up again right after it, or "b"
    // would be lost with the filler.
    stream.pieces += {"\n\n", chatJobsLine(chatJobsDelta("b")), "data: [DONE]\n\n"};
    ollama.script("POST", "/v1/chat/completions", stream);
    runRequest(Json{{"correlationId", "long"}, {"stream", true}, {"request", Json{{"model", "m"}}}});
    // Done when the newest answer is something other than a chunk, whether a completion or an
    // error. The checks below tell which it was.
    ASSERT_TRUE(waitUntil(
        [&] { return !answersFor("long").isEmpty() && answersFor("long").last().method != "ResultChunk"; }, 8000));
    const QList<ChatJobAnswer> a = answersFor("long");
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[0].text, "a");
    EXPECT_EQ(a[1].text, "b");
    EXPECT_EQ(a[2].method, "ChatComplete");
    // The completion is built from the pieces that were relayed, so the dropped line leaves no gap
    // or mark in "ab".
    EXPECT_NE(a[2].text.indexOf("\"content\":\"ab\""), -1);
}

TEST(SseLineSplitter, CutsLinesAcrossReadsAndDropsOnlyTheOverlongOne)
{
    SseLineSplitter lines;
    // The carriage return and the line feed arrive in separate reads. The splitter cuts at the
    // line feed and leaves the carriage return on the line; readSseLine copes with it, as the
    // "[DONE]\r" case below shows.
    lines.feed("data: a\r");
    lines.feed("\ndata: ");
    EXPECT_EQ(lines.next(), QByteArray("data: a\r"));
    // "data: " has no line break yet, so it is held back and becomes the start of the next line.
    EXPECT_FALSE(lines.next());
    // With the six bytes already held, the line is over the limit before its end has been seen.
    // The rest, up to and including "y", has to be thrown away with it, and "next" must come out
    // whole.
    lines.feed(QByteArray(SseLineSplitter::kMaxLineBytes, 'x'));
    lines.feed("y\nnext\nlast");
    EXPECT_EQ(lines.droppedLines(), 1);
    EXPECT_EQ(lines.next(), QByteArray("next"));
    EXPECT_FALSE(lines.next());
    // The end of the stream also ends a line that has no line break. Until then "last" is
    // withheld, because more of it could still come.
    lines.finish();
    EXPECT_EQ(lines.next(), QByteArray("last"));

    struct Case {
        const char* line;
        SseEvent::Kind kind;
        const char* piece;
    };
    // Spaces around the line and a missing space after "data:" are tolerated. Empty content,
    // content that is not a string, and deltas or choices without text are skipped instead of
    // relayed as empty pieces, and so is any field other than data, even with a valid body.
    const Case cases[] = {
        {R"(  data:{"choices":[{"delta":{"content":"x"}}]}  )", SseEvent::Kind::piece, "x"},
        {"data: [DONE]\r", SseEvent::Kind::done, ""},
        {R"(data: {"choices":[{"delta":{"content":""}}]})", SseEvent::Kind::skip, ""},
        {R"(data: {"choices":[{"delta":{"content":5}}]})", SseEvent::Kind::skip, ""},
        {R"(data: {"choices":[{"delta":{"tool_calls":[]}}]})", SseEvent::Kind::skip, ""},
        {R"(data: {"choices":[]})", SseEvent::Kind::skip, ""},
        {R"(data: {"choices":["x"]})", SseEvent::Kind::skip, ""},
        {R"(event: {"choices":[{"delta":{"content":"x"}}]})", SseEvent::Kind::skip, ""},
        {"data: {oops", SseEvent::Kind::skip, ""},
    };
    for (const Case& c : cases) {
        const SseEvent e = readSseLine(QByteArray(c.line));
        EXPECT_EQ(e.kind, c.kind) << c.line;
        EXPECT_EQ(e.piece, QString::fromUtf8(c.piece)) << c.line;
    }
}

// --- jobs side by side ---------------------------------------------------------------

TEST_F(HostChatJobsTest, TurnsRunSideBySideAndCancelLeavesEngineTurnsAlone)
{
    // Each turn's engine answer comes after the delay its message names.
    ollama.script("POST", "/v1/chat/completions", [](const FakeEngineRequest& r) {
        // The user's text is the delay in seconds and is echoed in the body, so each answer can be
        // matched to its own request: "5" comes back after 5000 ms.
        const QString text = FakeEngineServer::lastUserText(r.json["messages"]);
        const Json body = Json{{"echo", text.toStdString()}};
        return FakeEngineReply::json(200, body).delayedBy(text.toLongLong() * 1000);
    });
    const QList<int> delays = {5, 1, 4, 2, 3};
    for (int i = 0; i < delays.size(); ++i)
        runRequest(
            Json{{"correlationId", "t" + std::to_string(i)},
                 {"request",
                  Json{{"model", "m"},
                       {"messages", Json::array({Json{{"role", "user"}, {"content", std::to_string(delays[i])}}})}}}});
    // All five calls are at the engine before the clock moves and so before any is answered. Turns
    // run one after another would never get past this line.
    ASSERT_TRUE(waitUntil([&] { return chats(ollama).size() == delays.size(); }));
    // An engine turn registers no stop, so this cancel finds nothing to run, and "t0" is still
    // expected among the answers.
    hostHub().invokeClient("CancelChat", Json::array({"t0"}));
    settle();
    // Steps of one second let the answers fall due one at a time, which makes their order
    // meaningful.
    advance(6000, 1000);
    ASSERT_TRUE(waitUntil([&] { return answers().size() == delays.size(); }));
    QStringList order;
    for (const ChatJobAnswer& a : answers()) {
        EXPECT_EQ(a.method, "ChatComplete");
        // The digits after the "t" are the index into delays: "t3" gives 3 and so a delay of 2.
        const int i = a.id.mid(1).toInt();
        EXPECT_EQ(parseJsonBounded(a.text.toUtf8())["echo"], std::to_string(delays[i])) << a.id.toStdString();
        order.append(a.id);
    }
    // Sorted by delay, not by order of sending: 1, 2, 3, 4 and 5 seconds belong to t1, t3, t4, t2
    // and t0.
    EXPECT_EQ(order, (QStringList{"t1", "t3", "t4", "t2", "t0"}));
}

TEST_F(HostChatJobsTest, CancelRunsARegisteredStopOnceAndIgnoresUnknownIds)
{
    int stops = 0;
    jobs().addCancel("a1", [&] { ++stops; });
    // An unknown id goes first, to show that it neither fails nor sets off the stop registered for
    // "a1".
    hostHub().invokeClient("CancelChat", Json::array({"other"}));
    hostHub().invokeClient("CancelChat", Json::array({"a1"}));
    hostHub().invokeClient("CancelChat", Json::array({"a1"}));
    ASSERT_TRUE(waitUntil([&] { return stops == 1; }));
    // The second cancel for "a1" may still be on its way when the count reaches one, so it gets
    // time to do harm before the count is checked again.
    settle();
    EXPECT_EQ(stops, 1);
    // The entry is gone after its first use, which is why a repeated cancel finds nothing.
    EXPECT_FALSE(jobs().hasCancel("a1"));
}

TEST_F(HostChatJobsTest, ATurnRunningWhenHostingStopsSendsNothingAfterwards)
{
    ollama.script("POST", "/v1/chat/completions", FakeEngineReply{200, "{}"}.delayedBy(3000));
    // The first piece comes without waiting for the clock and the second only after 2000 ms, so
    // this turn can be stopped in the middle of its stream.
    FakeEngineReply stream = FakeEngineReply::sse({chatJobsDelta("a"), chatJobsDelta("b")}, 2000);
    lmstudio.script("POST", "/v1/chat/completions", stream);
    runRequest(Json{{"correlationId", "w1"}, {"request", Json{{"model", "m"}}}});
    runRequest(
        Json{{"correlationId", "w2"}, {"backend", "lmstudio"}, {"stream", true}, {"request", Json{{"model", "m"}}}});
    // Both turns have to be under way when hosting stops: "w1" waiting for its whole answer, "w2"
    // with one chunk already sent.
    ASSERT_TRUE(waitUntil([&] { return chats(ollama).size() == 1 && answersFor("w2").size() == 1; }));
    runSync(host().stop());
    // Counted after stop() has finished, so that only what is sent later can change the number.
    const int before = int(answers().size());
    // Goes beyond both pending replies, due at 3000 and 2000 ms, so a turn that had survived the
    // stop would answer now.
    advance(5000, 1000);
    EXPECT_EQ(answers().size(), before);
    EXPECT_TRUE(answersFor("w1").isEmpty());
}

}  // namespace
}  // namespace casoru
