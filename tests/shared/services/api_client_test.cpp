// The REST client against the fake HTTPS backend: addresses, envelopes,
// headers, offline answers, notices, reports, time-outs, redirects, pins.

#include <QBuffer>

#include "app/core/debug_print.h"
#include "app/observability/message_service.h"
#include "app/shared/services/cert_pinning.h"
#include "app/shared/services/pinned_http_client.h"
#include "tests/support/api_fixture.h"
#include "tests/support/deep_json.h"
#include "tests/support/test_ca.h"
#include "tests/support/tls_server.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Adds nothing to ApiFixture and only gives these tests a suite name of their own.
class ApiClientTest : public ApiFixture {};

// Sends a request with the default method and waits for the answer, so tests can read top to
// bottom. A failure leaves it as the exception thrown by the request.
ApiResponse get(const QString& path, ApiQuery query = {}, bool authenticated = true)
{
    ApiRequestOptions o;
    o.query = std::move(query);
    o.authenticated = authenticated;
    return runSync(ApiClient::request(path, o));
}

// Runs the call and hands back the ApiException it throws, so a test can check status and text.
// Any other exception passes through. Without one the failure is recorded and status -1 is
// returned, which lets the test go on.
template <typename F>
ApiException expectApiException(F&& f)
{
    try {
        f();
    } catch (const ApiException& e) {
        return e;
    }
    ADD_FAILURE() << "no ApiException";
    return ApiException(-1, {});
}

}  // namespace

TEST_F(ApiClientTest, AddressTable)
{
    signIn("u1", "t1", "r1");
    backend->route("GET", "/User/get", FakeResponse::envelope(Json::object()));
    backend->route("GET", "/x", FakeResponse::envelope(Json::object()));

    get("User/get");
    get("x?a=1&b=", {{"c", QString("3")}});
    get("/x?a=1&keep=2", {{"a", std::nullopt}});
    get("/x?a=1", {{"a", QString("9")}, {"q", QString("a&b=c d+e")}});

    const auto& r = backend->requests();
    // Fatal, because the checks below index all four requests.
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r[0].path, "/User/get");
    EXPECT_EQ(r[0].rawPath, "/User/get");
    // The query inside the path is kept, its empty "b" is dropped, and the separate parameter
    // follows: "x?a=1&b=" with c=3 becomes "/x?a=1&c=3".
    EXPECT_EQ(r[1].rawPath, "/x?a=1&c=3");
    // A parameter given as std::nullopt removes the one of that name from the path, so only "keep"
    // is left.
    EXPECT_EQ(r[2].rawPath, "/x?keep=2");
    EXPECT_EQ(r[3].query.queryItemValue("a"), "9");
    EXPECT_EQ(r[3].query.queryItemValue("q", QUrl::FullyDecoded), "a&b=c d+e");
    // Two parameters, not three: the given "a" replaced the one in the path instead of being added
    // beside it.
    EXPECT_EQ(r[3].query.queryItems().size(), 2);
}

TEST_F(ApiClientTest, NonHttpsBaseIsRefusedBeforeSending)
{
    signIn("u1", "t1", "r1");
    // The port is the backend's own, so a request that did go out would be recorded there.
    useApiBase(QStringLiteral("http://localhost:%1").arg(backend->port()));
    const ApiException e = expectApiException([] { get("/User/get"); });
    // No status at all, which differs from the 0 used when a connection was tried and failed.
    EXPECT_FALSE(e.status());
    EXPECT_EQ(e.toString(),
              QStringLiteral("ApiException(null): Insecure API URL: http://localhost:%1/User/get. "
                             "HTTPS is required for messaging.")
                  .arg(backend->port()));
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_TRUE(on("notice").empty());
    EXPECT_TRUE(on("report").empty());
}

TEST_F(ApiClientTest, EnvelopeTable)
{
    signIn("u1", "t1", "r1");
    // An answer without a body counts as a success with no message and no data.
    backend->route("GET", "/empty", FakeResponse::text(204, ""));
    backend->route("GET", "/wrapped", FakeResponse::json(200, Json{{"success", true}, {"data", {1, 2}}}));
    backend->route("GET", "/bare", FakeResponse::json(200, Json{1, 2}));
    backend->route("GET", "/object", FakeResponse::json(200, Json{{"id", "x"}}));
    backend->route("GET", "/message",
                   FakeResponse::json(200, Json{{"success", true}, {"message", 7}, {"data", nullptr}}));

    const ApiResponse empty = get("/empty");
    EXPECT_TRUE(empty.success);
    EXPECT_TRUE(empty.message.isEmpty());
    EXPECT_FALSE(empty.data);

    // Data is handed on as an object. A list is wrapped under "value", whether it came inside an
    // envelope or as the bare body.
    const Json list = Json{{"value", {1, 2}}};
    EXPECT_EQ(get("/wrapped").data, list);
    const ApiResponse bare = get("/bare");
    EXPECT_TRUE(bare.success);
    EXPECT_EQ(bare.data, list);
    // An object without a success flag is no envelope, so all of it is the data.
    EXPECT_EQ(get("/object").data, (Json{{"id", "x"}}));
    const ApiResponse message = get("/message");
    // A message of another type is turned into text, and null data is the same as none.
    EXPECT_EQ(message.message, "7");
    EXPECT_FALSE(message.data);
}

TEST_F(ApiClientTest, UnsuccessfulAnswersAndWhichAreReported)
{
    signIn("u1", "t1", "r1");
    backend->route("GET", "/html", FakeResponse::text(502, "<html><body>Bad gateway</body></html>", "text/html"));
    backend->route("GET", "/false", FakeResponse::json(200, Json{{"success", false}, {"message", "m"}}));
    backend->route("GET", "/textflag", FakeResponse::json(200, Json{{"success", "true"}}));
    backend->route("GET", "/forbidden", FakeResponse::json(403, Json{{"success", false}, {"message", "no"}}));
    backend->route("GET", "/missing", FakeResponse::json(404, Json{{"title", "nope"}}));

    ApiException e = expectApiException([] { get("/html"); });
    EXPECT_EQ(e.status(), 502);
    // The HTML page must not reach the user as a message, so the general text is used. The report
    // says "(no message)" instead.
    EXPECT_EQ(e.message(), "Request failed");
    auto reports = on("report", "api.http");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "API 502 on /html: (no message)");
    EXPECT_EQ(reports[0].extras.at("status"), "502");
    EXPECT_EQ(reports[0].extras.at("method"), "GET");
    EXPECT_EQ(reports[0].extras.at("path"), "/html");

    // Status 200 does not make a success: an envelope with success false fails with the status and
    // message it came with.
    e = expectApiException([] { get("/false"); });
    EXPECT_EQ(e.toString(), "ApiException(200): m");
    // Only a real boolean true counts. The text "true" is treated as a failure.
    e = expectApiException([] { get("/textflag"); });
    EXPECT_EQ(e.status(), 200);
    EXPECT_EQ(e.message(), "Request failed");
    e = expectApiException([] { get("/missing"); });
    EXPECT_EQ(e.status(), 404);
    // Still the report of the 502 alone. Neither the two failures with status 200 nor the 404
    // added one.
    EXPECT_EQ(on("report", "api.http").size(), 1u);

    e = expectApiException([] { get("/forbidden"); });
    EXPECT_EQ(e.status(), 403);
    reports = on("report", "api.http");
    // The 403 is reported, so client errors are not left out as a group.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].text, "API 403 on /forbidden: no");
}

TEST_F(ApiClientTest, BodyThatIsNotValidInItsCharsetIsAnApiException)
{
    signIn("u1", "t1", "r1");
    // The bytes FF and FE never occur in UTF-8, the charset the answer names. The rest is a valid
    // envelope, so only the decoding can fail.
    FakeResponse bad = FakeResponse::text(200, QByteArray("{\"success\":true,\"message\":\"\xff\xfe\"}"),
                                          "application/json; charset=utf-8");
    backend->route("GET", "/bad", bad);
    // The byte E9 is not valid UTF-8 on its own, but here no charset is claimed and the type is
    // plain text. This answer must pass.
    backend->route("GET", "/latin", FakeResponse::text(200, QByteArray("caf\xe9"), "text/plain"));
    const ApiException e = expectApiException([] { get("/bad"); });
    EXPECT_EQ(e.status(), 200);
    EXPECT_EQ(e.message(), "Invalid response");
    EXPECT_TRUE(get("/latin").success);
}

TEST_F(ApiClientTest, AnswerNestedPastTheLimitIsRefusedBeforeItIsBuilt)
{
    signIn("u1", "t1", "r1");
    // A case of depth 64, for example, puts 62 nested arrays under "v", which with the two outer
    // objects makes 64 levels.
    for (const DepthCase& c : kDepthCases) {
        // The envelope and its data object are two of the levels.
        const std::string body = R"({"success":true,"data":{"v":)" + nestedArrays(c.depth - 2) + "}}";
        backend->route("GET", "/User/get",
                       FakeResponse::text(200, QByteArray::fromStdString(body), "application/json"));
        // An accepted answer must also arrive complete, so the nested part is written out again
        // and compared.
        if (c.accepted) {
            const ApiResponse answer = get("/User/get");
            ASSERT_TRUE(answer.data) << c.depth;
            EXPECT_EQ(answer.data->at("v").dump(), nestedArrays(c.depth - 2)) << c.depth;
            continue;
        }
        const ApiException e = expectApiException([] { get("/User/get"); });
        // The status stays 200, since the server did answer and only its content was refused.
        EXPECT_EQ(e.status(), 200) << c.depth;
        EXPECT_EQ(e.message(), "Invalid response: The JSON nests deeper than 64 levels and was refused.") << c.depth;
    }
}

TEST_F(ApiClientTest, AnswersPastTheirKindsCapFailWithoutBeingReadOrCached)
{
    signIn("u1", "t1", "r1");
    // A large list within the cap is read whole (off the UI thread).
    Json rows = Json::array();
    // A row takes about 63 bytes, so the 20000 rows make roughly 1.3 MB, well under the cap of 8
    // MiB.
    for (int i = 0; i < 20000; ++i)
        rows.push_back(Json{{"id", i}, {"name", std::string(40, 'n')}});
    backend->route("GET", "/large", FakeResponse::json(200, Json{{"success", true}, {"data", {{"rows", rows}}}}));
    const ApiResponse large = get("/large");
    ASSERT_TRUE(large.data);
    EXPECT_EQ(large.data->at("rows").size(), 20000u);

    // 9 MiB of valid JSON: nothing but its size can be the reason for the failure.
    const QByteArray huge = "{\"data\":\"" + QByteArray(9 * 1024 * 1024, 'x') + "\"}";
    backend->route("GET", "/huge", FakeResponse::text(200, huge, "application/json"));
    const ApiException e = expectApiException([] { get("/huge"); });
    EXPECT_EQ(e.status(), 200);
    EXPECT_EQ(e.message(), "Invalid response: the answer is larger than 8 MiB");
    EXPECT_TRUE(on("notice").empty()) << "a cap is not a connection problem";
    // The key is built the way the client does it, from the user and the full address. No entry
    // may exist, or a refused answer could come back later when offline.
    EXPECT_FALSE(runSync(
        ApiClient::readCache(QStringLiteral("resp:u1:") + ApiClient::uri("/huge", {}).toString(QUrl::FullyEncoded))));

    // An upload's answer is an address: a few hundred KiB is already too much.
    backend->route("POST", "/upload", FakeResponse::text(200, QByteArray(300 * 1024, ' ') + "{}", "application/json"));
    // The body is 300 KiB of spaces followed by "{}", which is valid JSON. Only the smaller cap
    // for uploads can reject it.
    const ApiException upload = expectApiException([] {
        runSync(ApiClient::upload("/upload", {MultipartPart{QStringLiteral("f"), "x", {}, {}}}));
    });
    EXPECT_EQ(upload.message(), "Invalid response: the answer is larger than 256 KiB");
}

TEST_F(ApiClientTest, HeadersMethodsAndBodies)
{
    signIn("u1", "tok-1", "r1");
    // Answers any path, as this test is about what is sent.
    backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });

    ApiRequestOptions post;
    // The methods are written in mixed case here and must go out in capitals.
    post.method = "post";
    // The keys are not in alphabetical order and one number is 30.0. The body must keep both as
    // they are, without sorting or shortening to 30.
    post.body = Json{{"b", 2}, {"a", 30.0}};
    // The caller's Content-Type has to replace the default one, which the request without headers
    // shows further down.
    post.headers = {{"X-Extra", "1"}, {"Content-Type", "application/json; charset=utf-8"}};
    runSync(ApiClient::request("/p", post));

    ApiRequestOptions patch;
    patch.method = "Patch";
    // A text body is sent exactly as given and is not encoded as JSON a second time.
    patch.textBody = QStringLiteral("{\"raw\":true}");
    runSync(ApiClient::request("/patch", patch));

    ApiRequestOptions del;
    del.method = "DELETE";
    // A body on DELETE is dropped, so the recorded one must be empty.
    del.body = Json{{"ignored", true}};
    runSync(ApiClient::request("/d", del));

    ApiRequestOptions anon;
    anon.authenticated = false;
    runSync(ApiClient::request("/anon", anon));

    const auto& r = backend->requests();
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r[0].method, "POST");
    EXPECT_EQ(r[0].header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(r[0].header("x-extra"), "1");
    EXPECT_EQ(r[0].header("authorization"), "Bearer tok-1");
    EXPECT_EQ(r[0].body, "{\"b\":2,\"a\":30.0}");
    EXPECT_EQ(r[1].method, "PATCH");
    EXPECT_EQ(r[1].body, "{\"raw\":true}");
    EXPECT_EQ(r[2].method, "DELETE");
    EXPECT_TRUE(r[2].body.isEmpty());
    EXPECT_TRUE(r[3].header("authorization").isEmpty());
    EXPECT_EQ(r[3].header("content-type"), "application/json");
    // The correlation id is the same for all four requests, including the one sent without
    // credentials.
    const QString correlation = r[0].header("x-correlation-id");
    EXPECT_FALSE(correlation.isEmpty());
    for (const auto& req : r)
        EXPECT_EQ(req.header("x-correlation-id"), correlation);
}

TEST_F(ApiClientTest, TenConcurrentGetsShareConnectionsAndOneCorrelationId)
{
    signIn("u1", "t1", "r1");
    backend->route("GET", "/items", FakeResponse::envelope(Json{{"n", 1}}));
    std::vector<bool> done(10, false);
    int ok = 0;
    for (int i = 0; i < 10; ++i) {
        // The index is captured by value since the loop moves on, everything else by reference.
        // The wait below keeps those variables alive until all ten have finished.
        spawnGuarded([&, i]() -> QCoro::Task<> {
            ApiRequestOptions o;
            o.query = {{"i", QString::number(i)}};
            const ApiResponse r = co_await ApiClient::request("/items", o);
            ok += r.success ? 1 : 0;
            done[i] = true;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return std::all_of(done.begin(), done.end(), [](bool d) { return d; }); }));
    EXPECT_EQ(ok, 10);
    ASSERT_EQ(backend->requests().size(), 10);
    QSet<QString> ids;
    for (const auto& r : backend->requests())
        ids.insert(r.header("x-correlation-id"));
    EXPECT_EQ(ids.size(), 1);
    // Fewer connections than requests means that at least one was reused. The exact number depends
    // on timing and is left open.
    EXPECT_LT(backend->connectionCount(), 10);
    // the kept-alive connections serve later requests without new handshakes
    const int before = backend->connectionCount();
    get("/items");
    EXPECT_EQ(backend->connectionCount(), before);
}

TEST_F(ApiClientTest, OfflineAnswersNoticesAndReports)
{
    // Created first, so the time between notices can be moved by hand later on.
    VirtualClock clock;
    QObject host;
    MessageService::instance()->attachHost(&host);
    signIn("u1", "t1", "r1");
    backend->route("GET", "/User/get", FakeResponse::envelope(Json{{"id", "u1"}}));
    const ApiResponse online = get("/User/get", {{"userId", QString("u1")}});
    EXPECT_EQ(online.data, (Json{{"id", "u1"}}));
    // The key consists of the user id and the full address with its query. A different query is
    // therefore a different entry.
    const QString key = "resp:u1:" + backend->baseUrl() + "/User/get?userId=u1";
    // The cache may be written after the answer was returned. The test waits for it, or the
    // offline part could find nothing.
    ASSERT_TRUE(waitUntil([&] { return runSync(ApiClient::readCache(key)).has_value(); }));

    backend->stop();
    // Stopping the server is not enough: connections the client has kept open are closed too, so
    // the next request must connect anew.
    ApiClient::pinnedHttp().close();

    // The stored answer replaces the failed request completely, so there is neither a notice nor a
    // report.
    const ApiResponse cached = get("/User/get", {{"userId", QString("u1")}});
    EXPECT_TRUE(cached.success);
    EXPECT_EQ(cached.data, online.data);
    EXPECT_TRUE(on("notice").empty());
    EXPECT_TRUE(on("report").empty());

    // The path has a cached answer, but a POST must never be answered from the cache and fails
    // instead.
    ApiRequestOptions post;
    post.method = "POST";
    ApiException e = expectApiException([&] { runSync(ApiClient::request("/User/get", post)); });
    EXPECT_EQ(e.status(), 0);
    EXPECT_EQ(e.message(), "No internet connection");
    EXPECT_EQ(notices(), QStringList{"No internet connection"});
    EXPECT_EQ(MessageService::instance()->text(), "No internet connection");
    auto reports = on("report", "api.transport");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].extras.at("kind"), "offline");
    EXPECT_EQ(reports[0].extras.at("path"), "/User/get");

    // Within the latch: reported, failed, but not shown again. A GET never
    // answered before has no cache entry.
    e = expectApiException([&] { get("/User/get", {{"userId", QString("other")}}); });
    // Status 0 marks a request that got no answer. The other user id in the query makes this an
    // address without a cache entry.
    EXPECT_EQ(e.status(), 0);
    EXPECT_EQ(notices().size(), 1);
    EXPECT_EQ(on("report", "api.transport").size(), 2u);

    // Six seconds later a notice may be shown again. Up to here one had been shown for two
    // reported failures.
    clock.advance(6000);
    expectApiException([&] { runSync(ApiClient::request("/User/get", post)); });
    EXPECT_EQ(notices().size(), 2);
}

TEST_F(ApiClientTest, CacheIsPerUserAndOnlyForAuthenticatedGets)
{
    signIn("u1", "t1", "r1");
    backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json{{"v", 1}}); });
    get("/a");
    get("/b", {}, false);
    ApiRequestOptions patch;
    patch.method = "PATCH";
    runSync(ApiClient::request("/c", patch));
    const QString base = backend->baseUrl();
    EXPECT_TRUE(waitUntil([&] { return runSync(ApiClient::readCache("resp:u1:" + base + "/a")).has_value(); }));
    // The backend gave the same answer to all three. "/b" is not stored because it was sent
    // without credentials, "/c" because it was no GET.
    EXPECT_FALSE(runSync(ApiClient::readCache("resp:u1:" + base + "/b")));
    EXPECT_FALSE(runSync(ApiClient::readCache("resp:u1:" + base + "/c")));

    backend->stop();
    ApiClient::pinnedHttp().close();
    // Another user asks for the address cached for "u1". The user id in the key keeps that entry
    // from being shown, so the request fails.
    signIn("u2", "t2", "r2");
    const ApiException e = expectApiException([] { get("/a"); });
    EXPECT_EQ(e.status(), 0);
}

TEST_F(ApiClientTest, StalledServerTimesOutAfterTwelveSeconds)
{
    VirtualClock clock;
    // A day in milliseconds, far beyond the twelve seconds the clock moves, so that the session
    // does not need renewal during the wait.
    signIn("u1", "t1", "r1", 24 * 3600 * 1000);
    FakeResponse hang;
    hang.hang = true;
    backend->route("POST", "/slow", hang);
    bool finished = false;
    std::optional<ApiException> failure;
    spawnGuarded([&]() -> QCoro::Task<> {
        ApiRequestOptions o;
        o.method = "POST";
        // The exception is caught inside the coroutine and kept for the test, and the flag below
        // is set on either outcome.
        try {
            co_await ApiClient::request("/slow", o);
        } catch (const ApiException& e) {
            failure = e;
        }
        finished = true;
    });
    // The clock may move only once the request has reached the server, or the time would pass
    // before the request was waiting.
    ASSERT_TRUE(waitUntil([&] { return backend->requests().size() == 1; }));
    // One millisecond short of the limit. Pending events are processed so that a time-out firing
    // early would be seen, and the last millisecond then has to end the request.
    clock.advance(11999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status(), 0);
    // The exception has a general text, while the notice tells the user that the server is slow.
    // The kind in the report separates this case from "offline".
    EXPECT_EQ(failure->message(), "Network error");
    EXPECT_EQ(notices(), QStringList{"Server is taking too long — please try again"});
    ASSERT_EQ(on("report", "api.transport").size(), 1u);
    EXPECT_EQ(on("report", "api.transport")[0].extras.at("kind"), "timeout");
}

TEST_F(ApiClientTest, RedirectKeepsCredentialsWithTheirOrigin)
{
    signIn("u1", "secret-token", "r1");
    // A second backend has a port of its own, which makes it another origin although the host is
    // the same.
    FakeBackend other;
    other.route("GET", "/landing", FakeResponse::envelope(Json{{"where", "other"}}));
    FakeResponse away = FakeResponse::text(302, "");
    away.headers["Location"] = (other.baseUrl() + "/landing").toUtf8();
    backend->route("GET", "/away", away);
    FakeResponse home = FakeResponse::text(307, "");
    // A relative target resolves against the address just asked, so this redirect stays within the
    // origin.
    home.headers["Location"] = "/here";
    backend->route("GET", "/home", home);
    backend->route("GET", "/here", FakeResponse::envelope(Json{{"where", "here"}}));

    // A request with credentials does not leave its origin at all.
    const ApiException refused = expectApiException([] { get("/away"); });
    EXPECT_EQ(refused.status(), 0);
    // The check is on the other server: the request must not arrive there at all, not even without
    // its token.
    EXPECT_TRUE(other.requests().isEmpty());
    // Without credentials it may, and takes nothing of the session along.
    EXPECT_EQ(get("/away", {}, false).data, (Json{{"where", "other"}}));
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_TRUE(other.requests()[0].header("authorization").isEmpty());
    // The correlation id is not a credential and still goes along.
    EXPECT_FALSE(other.requests()[0].header("x-correlation-id").isEmpty());

    EXPECT_EQ(get("/home").data, (Json{{"where", "here"}}));
    // Within the same origin the credentials are sent again, or the redirected request would
    // arrive signed out.
    EXPECT_EQ(backend->requestsTo("GET", "/here").at(0).header("authorization"), "Bearer secret-token");

    FakeResponse plain = FakeResponse::text(302, "");
    // Same host and port, but the scheme drops from HTTPS to HTTP. The redirect must not be
    // followed.
    plain.headers["Location"] = QStringLiteral("http://localhost:%1/here").arg(backend->port()).toUtf8();
    backend->route("GET", "/plain", plain);
    const ApiException e = expectApiException([] { get("/plain"); });
    EXPECT_EQ(e.status(), 0);
    // The one request is the earlier redirect within the origin, so nothing was added by this one.
    EXPECT_EQ(backend->requestsTo("GET", "/here").size(), 1);
}

TEST_F(ApiClientTest, PinMismatchOnATrustedChainIsLoggedAndAllowed)
{
    signIn("u1", "t1", "r1");
    // Two pins that the backend's certificate does not match, while its chain is trusted. The pin
    // check is thus the only one that fails.
    CertPinning::setPinTable({{"localhost", {QString(43, 'A') + "=", QString(43, 'B') + "="}}});
    ScopedDebugCapture capture;
    backend->route("GET", "/pinned", FakeResponse::envelope(Json{{"ok", true}}));
    const ApiResponse r = get("/pinned");
    // The pin table is shared by the process, so it is restored before the checks.
    CertPinning::resetPinTable();
    EXPECT_TRUE(r.success);
    EXPECT_TRUE(
        capture.lines().contains("[CertPinning] pin MISMATCH for localhost (mode=reportOnly) — allowed (report-only)"));
}

TEST_F(ApiClientTest, CertificateOutsideTheTrustSetIsATransportFailure)
{
    signIn("u1", "t1", "r1");
    // An authority the client has not been told to trust. Its certificate names the right host, so
    // the issuer is the only thing wrong with it.
    TestCa stranger;
    const TestCa::Leaf leaf = stranger.issue("localhost", {"DNS:localhost", "IP:127.0.0.1"});
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(leaf.certificate);
    config.setPrivateKey(leaf.key);
    TlsLoopbackServer server(config);
    ASSERT_TRUE(server.listen());
    useApiBase(QStringLiteral("https://localhost:%1").arg(server.port()));
    ApiRequestOptions post;
    // A POST, since a GET could be answered from the cache when the connection fails.
    post.method = "POST";
    const ApiException e = expectApiException([&] { runSync(ApiClient::request("/x", post)); });
    EXPECT_EQ(e.status(), 0);
    EXPECT_EQ(e.message(), "Network error");
    ASSERT_EQ(on("report", "api.transport").size(), 1u);
    // The kind is "transport", neither "offline" nor "timeout", and the notice differs
    // accordingly.
    EXPECT_EQ(on("report", "api.transport")[0].extras.at("kind"), "transport");
    EXPECT_EQ(notices(), QStringList{"Couldn't reach the server — please try again"});
}

TEST_F(ApiClientTest, UnauthorizedIsRenewedAndRepeatedOnce)
{
    signIn("u1", "old", "r1");
    int calls = 0;
    // The route decides by token: the old one gets a 401, the renewed one the data. The request
    // can succeed only after a renewal that is really used.
    backend->route("GET", "/me", [&](const RecordedRequest& r) {
        ++calls;
        if (r.header("authorization") == "Bearer new")
            return FakeResponse::envelope(Json{{"me", 1}});
        return FakeResponse::json(401, Json{{"success", false}, {"message", "unauthorized"}});
    });
    backend->route("POST", "/token/refresh",
                   FakeResponse::envelope(Json{
                       {"token", "new"}, {"refreshToken", "r1"}, {"expireDate", isoIn(3600 * 1000).toStdString()}}));
    EXPECT_EQ(get("/me").data, (Json{{"me", 1}}));
    // One call with the old token and one with the new. The caller sees only the second answer.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(on("telemetry", "accessTokenExpired").at(0).extras.at("trigger"), "401:/me");

    // A second 401 after the renewal ends the request.
    backend->route("GET", "/never", FakeResponse::json(401, Json{{"success", false}}));
    calls = 0;
    backend->clearRequests();
    const ApiException e = expectApiException([] { get("/never"); });
    EXPECT_EQ(e.status(), 401);
    // The first attempt and a single repetition. Without that limit, a server that keeps answering
    // 401 would cause an endless loop.
    EXPECT_EQ(backend->requestsTo("GET", "/never").size(), 2);
    EXPECT_EQ(on("report", "api.http").back().text, "API 401 on /never: (no message)");

    // Without 401 handling nothing is renewed.
    backend->clearRequests();
    ApiRequestOptions o;
    o.autoHandleUnauthorized = false;
    expectApiException([&] { runSync(ApiClient::request("/never", o)); });
    // One request in total: neither a renewal nor a repetition was sent.
    EXPECT_EQ(backend->requests().size(), 1);
}

TEST_F(ApiClientTest, MultipartUploadAndStreamedDownload)
{
    signIn("u1", "t1", "r1");
    // Answers the size and type it received. The recorded request is examined below for the exact
    // bytes.
    backend->route("POST", "/upload", [](const RecordedRequest& r) {
        return FakeResponse::envelope(Json{{"size", r.body.size()}, {"type", r.header("content-type").toStdString()}});
    });
    const QByteArray picture(70000, 'p');
    qint64 lastSent = 0;
    const ApiResponse up = runSync(ApiClient::upload(
        "/upload", {{"title", "a \"b\"", {}, {}}, {"file", picture, "/home/me/secret dir/pic.jpg", "image/jpeg"}},
        [&](qint64 sent, qint64) { lastSent = sent; }));
    EXPECT_TRUE(up.success);
    const RecordedRequest& r = backend->requests().at(0);
    EXPECT_TRUE(r.header("content-type").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(r.body.contains("name=\"file\"; filename=\"pic.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" + picture));
    // Only the last part of the path may be sent as the file name, since the folders would reveal
    // how the user's disk is laid out.
    EXPECT_FALSE(r.body.contains("/home/me"));
    // The quotation marks in a field's value are content and stay as they are, with no escaping.
    EXPECT_TRUE(r.body.contains("name=\"title\"\r\n\r\na \"b\"\r\n"));
    EXPECT_EQ(r.header("authorization"), "Bearer t1");
    // Progress counts the whole body with its boundaries and part headers, so the last value is
    // more than the 70000 bytes of the picture.
    EXPECT_EQ(lastSent, r.body.size());

    backend->route("GET", "/file", FakeResponse::text(200, QByteArray(50000, 'z'), "application/octet-stream"));
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    const ApiResponse down = runSync(ApiClient::download("/file", &sink));
    EXPECT_TRUE(down.success);
    // The bytes go to the given device unchanged and are not interpreted as JSON.
    EXPECT_EQ(sink.data(), QByteArray(50000, 'z'));
    // An authenticated GET would normally be cached. A download must not be, so no entry exists
    // under its key.
    EXPECT_FALSE(runSync(ApiClient::readCache("resp:u1:" + backend->baseUrl() + "/file")));
}
