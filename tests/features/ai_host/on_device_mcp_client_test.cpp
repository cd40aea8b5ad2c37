// The MCP client against the official SDK's server (a child process on
// loopback) and a scripted server on the fake backend: the handshake and
// its session, the messages it sends, every shape of answer, the bound on
// each exchange and the endpoints it refuses.
#include <gtest/gtest.h>

#include "app/core/debug_print.h"
#include "app/features/ai_host/domain/on_device_mcp_client.h"
#include "app/shared/services/transport_error.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_mcp_server.h"
#include "tests/support/node_mcp_server.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// What the call failed with, or "" when it did not.
template <typename T>
QString mcpFailureOf(QCoro::Task<T> task)
{
    try {
        // The task's exception comes out when the task is awaited, so runSync has to stand inside
        // the try. The task is moved in, and the caller cannot run it again afterwards.
        runSync(std::move(task), 20000);
    } catch (const McpException& e) {
        return e.message();
    } catch (const std::exception& e) {
        // The prefix keeps other exceptions apart from the client's own. A timeout comes back as
        // "other: ..." and cannot pass for an expected MCP message.
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return {};
}

class OnDeviceMcpClientTest : public ::testing::Test {
protected:
    // Members are built from top to bottom: the scripted server needs the backend, and the client
    // needs the server's endpoint. Moving the client up would read `mcp` before it exists.
    FakeBackend backend;
    FakeMcpServer mcp{backend};
    OnDeviceMcpClient client{mcp.endpoint(), QStringLiteral("T")};
};

TEST(OnDeviceMcpClientSdk, HandshakeToolsAndACallAgainstTheSdkServer)
{
    NodeMcpServer sdk;
    // The child process gets the same bearer the client is built with below. ASSERT ends the test
    // here, because nothing after it can work without the server.
    ASSERT_TRUE(sdk.start({"--token", "T"})) << sdk.errors().toStdString();
    OnDeviceMcpClient client(sdk.endpoint(), QStringLiteral("T"));
    ASSERT_TRUE(runSync(client.initialize(), 20000));
    // The session id is optional until a handshake has brought one, so it is checked before it is
    // dereferenced.
    ASSERT_TRUE(client.sessionId());
    EXPECT_FALSE(client.sessionId()->isEmpty());

    // The server refuses a request without its session, so these answers
    // also show that the id rides on every later request.
    const QList<McpToolDef> tools = runSync(client.listTools(), 20000);
    QStringList names;
    for (const McpToolDef& t : tools)
        names.append(t.name);
    EXPECT_EQ(names, QStringList({"list_my_devices", "list_extensions", "toggle_socket"}));
    // The exact count guards the index 2 used below: a shorter list ends the test instead of
    // reading past its end.
    ASSERT_EQ(tools.size(), 3);
    EXPECT_EQ(tools[2].parameters["required"], Json::array({"id"}));
    EXPECT_EQ(tools[2].parameters["properties"]["id"]["type"], "string");
    EXPECT_FALSE(tools[2].description.isEmpty());

    const McpToolResult toggled = runSync(client.callTool("toggle_socket", {{"id", "s1"}}), 20000);
    EXPECT_FALSE(toggled.isError);
    EXPECT_EQ(toggled.content.toStdString(), "toggled s1");
    // The tool's schema requires "id", and this call leaves it out. Such a refusal arrives as a
    // normal result with isError set. It is not thrown, since an exception out of runSync would
    // fail the test on this line.
    const McpToolResult refused = runSync(client.callTool("toggle_socket", Json::object()), 20000);
    EXPECT_TRUE(refused.isError);
    client.close();

    // Another bearer is turned away at the door.
    OnDeviceMcpClient stranger(sdk.endpoint(), QStringLiteral("not-T"));
    // The handshake reports its failure as false and writes the reason to the debug output, so the
    // capture has to be in place before it runs.
    ScopedDebugCapture debug;
    EXPECT_FALSE(runSync(stranger.initialize(), 20000));
    EXPECT_TRUE(debug.contains("[OnDeviceMcp] initialize failed: MCP HTTP 401 on initialize"));
}

TEST_F(OnDeviceMcpClientTest, TheMessagesAndHeadersItSends)
{
    ASSERT_TRUE(runSync(client.initialize()));
    runSync(client.listTools());
    runSync(client.listTools());  // kept: nothing more is sent

    const QList<Json> sent = mcp.messages();
    // The handshake accounts for two messages, the request and the notification after it, and the
    // first listing for the third. The second listing adds none.
    ASSERT_EQ(sent.size(), 3);
    // Comparing the dumped text pins the order of the keys as well as their values.
    EXPECT_EQ(sent[0].dump(),
              R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":)"
              R"("2025-03-26","capabilities":{},"clientInfo":{"name":"casoru-on-device","version":)"
              R"("1.0"}}})");
    EXPECT_EQ(sent[1].dump(), R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    // The notification has no id and uses none up, so the listing is numbered 2 although it is the
    // third message.
    EXPECT_EQ(sent[2].dump(), R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");

    const QList<RecordedRequest> requests = mcp.requests();
    for (const RecordedRequest& r : requests) {
        EXPECT_EQ(r.header("content-type"), "application/json");
        EXPECT_EQ(r.header("accept"), "application/json, text/event-stream");
        EXPECT_EQ(r.header("authorization"), "Bearer T");
        // This client was built without a local key. The header is then left out altogether, not
        // sent empty.
        EXPECT_FALSE(r.headers.contains("x-casoru-mcp-key"));
    }
    // The session id comes with the answer to the first request, so that request cannot carry it.
    // The notification right after it already does.
    EXPECT_FALSE(requests[0].headers.contains("mcp-session-id"));
    EXPECT_EQ(requests[1].header("mcp-session-id"), "s1");
    EXPECT_EQ(requests[2].header("mcp-session-id"), "s1");

    // A new id replaces the old one; an answer without one keeps it, also
    // when it is a failure.
    mcp.on("tools/call", [](const Json& m) {
        // One handler serves the four calls below and chooses its answer by the tool's name, so
        // the client and its session stay the same throughout.
        const std::string tool = m["params"]["name"];
        // The header name is spelled in mixed case on purpose: the client has to find the session
        // id whatever the case of the name.
        if (tool == "renew")
            return FakeMcpServer::json(FakeMcpServer::resultFor(m, Json::object()), {{"mcp-session-ID", "s2"}});
        if (tool == "fail")
            return FakeResponse::json(500, Json::object());
        return FakeMcpServer::json(FakeMcpServer::resultFor(m, Json::object()));
    });
    runSync(client.callTool("renew", Json::object()));
    runSync(client.callTool("plain", Json::object()));
    EXPECT_EQ(mcpFailureOf(client.callTool("fail", Json::object())), "MCP HTTP 500 on tools/call");
    runSync(client.callTool("plain", {{"k", 1}}));
    const QList<RecordedRequest> later = mcp.requests();
    // Three requests from before plus four calls. Index 3 is "renew", still sent under s1; 4 is
    // the first call under s2; 5 is the one that fails; 6 shows that s2 outlived the failure.
    ASSERT_EQ(later.size(), 7);
    EXPECT_EQ(later[4].header("mcp-session-id"), "s2");
    EXPECT_EQ(later[6].header("mcp-session-id"), "s2");
    // The id is 6 because the failed call used up 5: the handshake took 1, the listing 2, and the
    // four calls 3 to 6.
    EXPECT_EQ(later[6].json.dump(),
              R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"plain","arguments":{"k":1}}})");
}

TEST_F(OnDeviceMcpClientTest, EveryShapeOfAnswer)
{
    using Answer = std::function<FakeResponse(const Json&)>;
    // The handler keeps its own copy of `r`, because it runs later, when the client's request
    // arrives and the argument is gone.
    const auto result = [](Json r) -> Answer {
        return [r](const Json& m) { return FakeMcpServer::json(FakeMcpServer::resultFor(m, r)); };
    };
    // The image comes first and two texts follow, and the expected content is "a". So the first
    // text part counts, not the first part, and the texts are not joined.
    const Json textParts = {{"content",
                             Json::array({{{"type", "image"}, {"data", "AAAA"}, {"mimeType", "image/png"}},
                                          {{"type", "text"}, {"text", "a"}},
                                          {{"type", "text"}, {"text", "b"}}})}};
    // A row either names a failure, and then the remaining fields are not looked at, or leaves it
    // empty and gives the content and error flag of an answer.
    struct Case {
        const char* name;
        Answer answer;
        QString failure;  // empty: answers
        QString content;  // the call's text when it answers
        bool isError = false;
    };
    for (const Case& c : std::vector<Case>{
             {"status", [](const Json&) { return FakeResponse::json(500, Json::object()); },
              "MCP HTTP 500 on tools/call"},
             {"json with a charset", result(textParts), "", "a"},
             {"json array", [](const Json& m) { return FakeMcpServer::json(Json::array({m})); },
              "MCP: no response message for tools/call"},
             {"not json", [](const Json&) { return FakeResponse::text(200, "oops", "application/json"); },
              "MCP: the answer is not JSON"},
             {"error with a message",
              [](const Json& m) {
                  return FakeMcpServer::json(
                      {{"jsonrpc", "2.0"}, {"id", m["id"]}, {"error", {{"code", -32000}, {"message", "M"}}}});
              },
              "MCP error on tools/call: M"},
             {"error without a message",
              [](const Json& m) {
                  return FakeMcpServer::json({{"jsonrpc", "2.0"}, {"id", m["id"]}, {"error", {{"code", 7}}}});
              },
              R"(MCP error on tools/call: {"code":7})"},
             {"notification first",
              [&](const Json& m) {
                  // The first event is a notification without an id. The client has to read on to
                  // the answer in the second event and not stop at the first JSON object it finds.
                  return FakeMcpServer::sse(
                      FakeMcpServer::event({{"jsonrpc", "2.0"}, {"method", "notifications/message"}}) +
                      FakeMcpServer::event(FakeMcpServer::resultFor(m, textParts)));
              },
              "", "a"},
             {"only another id",
              [](const Json&) {
                  // Nothing in this stream has the id of the call. The one message there is gets
                  // taken all the same, so an answer with a foreign id still yields "x".
                  return FakeMcpServer::sse(
                      FakeMcpServer::event({{"jsonrpc", "2.0"},
                                            {"id", 99},
                                            {"result", {{"content", {{{"type", "text"}, {"text", "x"}}}}}}}));
              },
              "", "x"},
             {"data split over lines, ends mixed",
              [](const Json& m) {
                  // The lines of one event's data are joined with a newline, which JSON allows
                  // between tokens but not inside a string. If the answer opens with {"jsonrpc"
                  // the cut after ten bytes falls right behind that key.
                  const QByteArray whole = QByteArray::fromStdString(
                      FakeMcpServer::resultFor(m, {{"content", {{{"type", "text"}, {"text", "joined"}}}}}).dump());
                  // CRLF, a lone CR and a lone LF all end lines here. The first event holds data
                  // that is not JSON and is passed over; the second has one data line without a
                  // space after the colon, one with it, and no blank line to close it.
                  return FakeMcpServer::sse(": comment\r\nid: 1\rdata: not json\r\n\r\ndata:" + whole.left(10) +
                                            "\r\ndata: " + whole.mid(10) + "\n");
              },
              "", "joined"},
             {"error flag", result({{"isError", true}, {"content", Json::array()}}), "", "", true},
             {"result not an object",
              [](const Json& m) {
                  // A result that is no object is read as an empty answer without the error flag.
                  // It is not a failure.
                  return FakeMcpServer::json({{"jsonrpc", "2.0"}, {"id", m["id"]}, {"result", 5}});
              },
              "", ""},
             {"stream without a message",
              [](const Json&) { return FakeMcpServer::sse("event: ping\n\ndata: [1]\n\n"); },
              "MCP: no response message for tools/call"},
         }) {
        // The handler is swapped while the client stays, so each row also shows that the client
        // still works after the failures before it.
        mcp.on("tools/call", c.answer);
        std::optional<McpToolResult> answer;
        QString failure;
        try {
            answer = runSync(client.callTool("t", Json::object()));
        } catch (const McpException& e) {
            failure = e.message();
        }
        if (!c.failure.isEmpty()) {
            // Only the beginning is compared, which leaves room for details after it. A call that
            // unexpectedly succeeds leaves `failure` empty and does not match.
            EXPECT_TRUE(failure.startsWith(c.failure)) << c.name << ": " << failure.toStdString();
            continue;
        }
        ASSERT_TRUE(answer) << c.name << ": " << failure.toStdString();
        EXPECT_EQ(answer->content, c.content) << c.name;
        EXPECT_EQ(answer->isError, c.isError) << c.name;
    }

    // A listing without "tools" is an empty list, kept.
    mcp.on("tools/list", result({{"nextCursor", "x"}}));
    EXPECT_TRUE(runSync(client.listTools()).isEmpty());
    // The count is taken after the first empty listing. If an empty list were treated as "not
    // fetched yet", the second call would raise it.
    const int asked = int(mcp.requests().size());
    EXPECT_TRUE(runSync(client.listTools()).isEmpty());
    EXPECT_EQ(int(mcp.requests().size()), asked);
}

TEST_F(OnDeviceMcpClientTest, ToolEntriesAreReadLeniently)
{
    // One good entry, one that is no object, one with fields of the wrong type and one with no
    // fields. Only the string is dropped, so four entries become three.
    mcp.tools = Json::array({Json{{"name", "a"}, {"description", "A"}, {"inputSchema", {{"type", "object"}}}},
                             Json("not a tool"), Json{{"name", 5}, {"inputSchema", "x"}}, Json::object()});
    const QList<McpToolDef> tools = runSync(client.listTools());
    ASSERT_EQ(tools.size(), 3);
    EXPECT_EQ(tools[0].parameters, (Json{{"type", "object"}}));
    EXPECT_EQ(tools[1].name, "5");
    // A schema that is not an object becomes an empty object, while the numeric name one line up
    // is kept as its text.
    EXPECT_EQ(tools[1].parameters, Json::object());
    EXPECT_TRUE(tools[2].name.isEmpty());
    EXPECT_TRUE(tools[2].description.isEmpty());
}

TEST_F(OnDeviceMcpClientTest, ASilentServerEndsEachExchangeAtItsBound)
{
    // The clock is replaced before the first exchange starts, so that the timeout is measured in
    // virtual time.
    VirtualClock clock;
    mcp.goSilent();
    client.setTimeoutMs(200);
    QCoro::Task<QList<McpToolDef>> listing = client.listTools();
    // The request must have reached the server before the clock moves, so that what expires is an
    // exchange under way.
    ASSERT_TRUE(waitUntil([&] { return mcp.requests().size() == 1; }));
    // 199 of the 200 ms pass and the listing must still be waiting; the single millisecond further
    // down reaches the bound.
    clock.advance(199);
    waitUntil([] { return false; }, 50);  // lets the network run
    EXPECT_FALSE(listing.isReady());
    clock.advance(1);
    // A timeout in a listing comes out as TransportError, not as McpException. The handshake below
    // turns the same timeout into false and one debug line.
    EXPECT_THROW(runSync(std::move(listing)), TransportError);

    ScopedDebugCapture debug;
    QCoro::Task<bool> handshake = client.initialize();
    ASSERT_TRUE(waitUntil([&] { return mcp.requests().size() == 2; }));
    clock.advance(200);
    EXPECT_FALSE(runSync(std::move(handshake)));
    EXPECT_EQ(debug.matching("[OnDeviceMcp] initialize failed: TimeoutException").size(), 1)
        << debug.lines().join('\n').toStdString();
}

TEST_F(OnDeviceMcpClientTest, OnlyLoopbackAndHttpsEndpointsGetTheToken)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const Case& c : {Case{"http://127.0.0.1:8081/mcp", true}, Case{"http://[::1]:8081/mcp", true},
                          Case{"https://mcp.example/mcp", true}, Case{"HTTPS://MCP.example/mcp", true},
                          Case{"http://mcp.invalid/mcp", false}, Case{"http://localhost:8081/mcp", false},
                          Case{"http://127.0.0.2:8081/mcp", false}, Case{"http://10.0.0.5/mcp", false},
                          Case{"ws://127.0.0.1/mcp", false}, Case{"file:///tmp/mcp", false},
                          Case{"https://user:pw@mcp.example/mcp", false}, Case{"not a url", false}}) {
        EXPECT_EQ(OnDeviceMcpClient::endpointAllowed(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
    }

    // The fake backend's own host is refused under a plain-HTTP name: nothing is sent.
    OnDeviceMcpClient refused(QStringLiteral("http://localhost:%1/mcp").arg(backend.port()), QStringLiteral("T"));
    ScopedDebugCapture debug;
    EXPECT_FALSE(runSync(refused.initialize()));
    EXPECT_TRUE(debug.contains("[OnDeviceMcp] initialize failed: MCP: endpoint not allowed"));
    // Unlike the handshake, the listing and the call throw the refusal, so the caller sees the
    // text itself.
    EXPECT_EQ(mcpFailureOf(refused.listTools()), "MCP: endpoint not allowed");
    EXPECT_EQ(mcpFailureOf(refused.callTool("t", Json::object())), "MCP: endpoint not allowed");
    EXPECT_TRUE(backend.requests().isEmpty());

    // A local key rides on every POST.
    OnDeviceMcpClient keyed(mcp.endpoint(), QStringLiteral("T"), QStringLiteral("local-key"));
    ASSERT_TRUE(runSync(keyed.initialize()));
    runSync(keyed.callTool("t", Json::object()));
    // The handshake's two messages and the call. The fixture's own client has sent nothing in this
    // test, so the three requests are those of the keyed client.
    ASSERT_EQ(mcp.requests().size(), 3);
    for (const RecordedRequest& r : mcp.requests())
        EXPECT_EQ(r.header("x-casoru-mcp-key"), "local-key");

    // After close nothing more goes out.
    keyed.close();
    // A closed client refuses before it sends, which the unchanged request count confirms.
    EXPECT_EQ(mcpFailureOf(keyed.callTool("t", Json::object())), "MCP: the client is closed");
    EXPECT_EQ(mcp.requests().size(), 3);
}

TEST(OnDeviceMcpClientStream, LineEndsAndDataLinesOfAnEventStream)
{
    struct Case {
        const char* name;
        QByteArray body;
        qint64 id;
        std::optional<Json> message;
    };
    // In "cr" the first event is cut-off JSON and is skipped for the next one. In "matching wins
    // over first" ids 9, 2.0 and 3 are offered for 2, and 2.0 counts as equal. A byte that is not
    // valid UTF-8 becomes the replacement character and does not spoil the message.
    for (const Case& c : std::vector<Case>{
             {"lf", "data: {\"id\":1,\"a\":1}\n\n", 1, Json{{"id", 1}, {"a", 1}}},
             {"cr", "data: {\"id\":1,\r\rdata: {\"id\":1}\r", 1, Json{{"id", 1}}},
             {"crlf, split", "data:{\"id\":\r\ndata:   2}\r\n", 2, Json{{"id", 2}}},
             {"matching wins over first", "data: {\"id\":9}\n\ndata: {\"id\":2.0,\"m\":1}\n\ndata: {\"id\":3}", 2,
              Json{{"id", 2.0}, {"m", 1}}},
             {"no blank line at the end", "event: message\ndata: {\"id\":4}", 4, Json{{"id", 4}}},
             {"invalid utf-8 replaced", "data: {\"id\":1,\"t\":\"\xff\"}\n\n", 1,
              Json{{"id", 1}, {"t", "\xef\xbf\xbd"}}},
             {"nothing", "\n\n: just a comment\n", 1, std::nullopt},
         }) {
        // The content type is given in mixed case and with a parameter, and must still be
        // recognised as an event stream.
        EXPECT_EQ(OnDeviceMcpClient::extractMessage(c.body, "Text/Event-Stream; charset=utf-8", c.id), c.message)
            << c.name;
    }
}

}  // namespace
