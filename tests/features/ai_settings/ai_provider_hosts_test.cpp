// The user's computers through the AI provider client: the host list with its
// 20-second bound and the last good list per user, the host and engine
// readers, the order bodies, ids that travel as one segment, and the
// tokens that never reach the offline response cache.
#include <gtest/gtest.h>

#include "app/core/spawn.h"
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/observability/crash_reporter.h"
#include "app/shared/models/device_models.h"
#include "app/shared/services/pinned_http_client.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_crash_ingest.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The desk uses PascalCase keys and the hub below camelCase ones, so a list holding both exercises
// both spellings. The desk has no Online key, which reads as online.
const Json kHostDesk{
    {"DeviceId", "desk"},
    {"Name", "Desk"},
    {"Os", "linux"},
    {"Backends",
     Json::array({Json{{"Id", "ollama"}, {"Status", "installed"}, {"Models", Json::array({"llama3.2:latest"})}}})},
    {"LoadedModels", Json::array({"llama3.2:latest"})}};
const Json kHostHub{{"deviceId", "hub-1"}, {"name", "Kitchen Hub"}, {"os", "hub"}, {"online", false}};

// Each test starts signed in as u1 with no last good host list. That list is static in the client
// and outlives a test, so it is cleared on both sides: a list left behind for u1 would turn an
// expected empty answer into a filled one.
class AiProviderHosts : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        AiProviderApi::clearHostsCache();
    }
    void TearDown() override
    {
        AiProviderApi::clearHostsCache();
        ApiFixture::TearDown();
    }
    static QStringList idsOf(const QList<AiHost>& hosts)
    {
        QStringList out;
        for (const AiHost& h : hosts)
            out << h.deviceId;
        return out;
    }
    QByteArray lastBody(const QString& method, const QString& path) const
    {
        const auto sent = backend->requestsTo(method, path);
        return sent.isEmpty() ? QByteArray() : sent.last().body;
    }
    // The 20-second bound runs on this clock, so the tests step up to it to the millisecond
    // instead of waiting. As a member it exists before SetUp and is destroyed after TearDown.
    VirtualClock clock;
};

TEST_F(AiProviderHosts, TheListFallsBackToTheLastGoodOneOfTheSameUser)
{
    FakeCrashIngest ingest(*backend);
    CrashReporter::instance().init(crashReporterOptionsFor(ingest.dsn(), false));
    // Counts just the crash events tagged as coming from the host read, so other reports that
    // reach the ingest do not disturb the numbers below.
    const auto reports = [&] {
        int n = 0;
        for (const Json& e : ingest.events())
            n += e["tags"].value("where", "") == "AiProviderApi.hosts" ? 1 : 0;
        return n;
    };

    // No good list exists yet, so the failure gives an empty list instead of an exception, and one
    // crash report.
    backend->route("GET", "/AiProvider/hosts", FakeResponse::json(500, Json{{"success", false}}));
    EXPECT_TRUE(runSync(AiProviderApi::hosts()).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return reports() == 1; }));

    // The "x" between the two hosts is no object and is skipped without failing the read. The
    // remaining two, in their order, become the last good list that the later failures fall back
    // to.
    backend->route("GET", "/AiProvider/hosts", FakeResponse::envelope(Json{{"value", {kHostDesk, "x", kHostHub}}}));
    EXPECT_EQ(idsOf(runSync(AiProviderApi::hosts())), (QStringList{"desk", "hub-1"}));

    // Held past the bound: the last good list, and the answer let go later
    // changes nothing.
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/AiProvider/hosts",
                   FakeResponse::envelope(Json{{"value", {Json{{"DeviceId", "late"}}}}}).heldBy(hold));
    std::optional<QList<AiHost>> held;
    // Started without waiting for it, because the test has to move the clock while the call is
    // still pending; runSync would not return before the call ends.
    spawnGuarded([&]() -> QCoro::Task<> { held = co_await AiProviderApi::hosts(); });
    // The clock moves once the request has reached the backend, so it is the wait for the answer
    // that runs into the bound.
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    clock.advance(AiProviderApi::kHostsBoundMs);
    ASSERT_TRUE(waitUntil([&] { return held.has_value(); }));
    EXPECT_EQ(idsOf(*held), (QStringList{"desk", "hub-1"}));
    hold->release();
    // A host of the wrong shape fails the whole read.
    ASSERT_TRUE(waitUntil([&] { return reports() >= 1; }));
    // The next check counts from here, so it does not depend on how many reports the steps above
    // have left.
    const int before = reports();
    // A string in place of the Backends list makes the host reader throw. Unlike the "x" entry
    // above, which is skipped, this loses the whole answer and falls back.
    backend->route("GET", "/AiProvider/hosts", FakeResponse::envelope(Json{{"value", {{{"Backends", "x"}}}}}));
    EXPECT_EQ(idsOf(runSync(AiProviderApi::hosts())), (QStringList{"desk", "hub-1"}));
    EXPECT_TRUE(waitUntil([&] { return reports() == before + 1; }));

    // Another account is never shown this one's computers.
    signIn(QStringLiteral("u2"), QStringLiteral("access-2"), QStringLiteral("refresh-2"));
    // The route still serves the malformed answer, so this call and the two below show purely what
    // is kept: nothing for u2, the two computers again once u1 is back, and nothing after the
    // clear. Signing in as u2 does not drop the list of u1.
    EXPECT_TRUE(runSync(AiProviderApi::hosts()).isEmpty());
    signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    EXPECT_EQ(runSync(AiProviderApi::hosts()).size(), 2);
    AiProviderApi::clearHostsCache();  // the account switch's release step
    EXPECT_TRUE(runSync(AiProviderApi::hosts()).isEmpty());
    // The reporter is one instance for the whole process, so it is closed before the local ingest
    // it sends to is destroyed.
    CrashReporter::instance().close();
}

// The bound is over the whole call: a slow renewal of the session and then
// a slow answer end at 20 s together, and the answer is abandoned with its
// request, quietly, so it can never land later.
TEST_F(AiProviderHosts, TheBoundCoversARenewalAndAbandonsTheLateAnswer)
{
    // Makes a list of one host the last good one. The held answer further down has two, so the
    // size alone tells which of them was used.
    backend->route("GET", "/AiProvider/hosts", FakeResponse::envelope(Json{{"value", {kHostDesk}}}));
    ASSERT_EQ(runSync(AiProviderApi::hosts()).size(), 1);

    // With 30 * 1000 as its last argument this session is due for renewal: the next call sends the
    // refresh first and asks for the hosts after it.
    signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"), 30 * 1000);
    auto renewal = std::make_shared<FakeHold>();
    backend->route("POST", "/token/refresh",
                   FakeResponse::envelope(Json{{"token", "access-2"},
                                               {"refreshToken", "refresh-2"},
                                               {"expireDate", isoIn(3600 * 1000).toStdString()}})
                       .heldBy(renewal));
    // The renewal and the answer have separate holds, so the time spent in each is set on its own.
    auto answer = std::make_shared<FakeHold>();
    backend->route("GET", "/AiProvider/hosts",
                   FakeResponse::envelope(Json{{"value", {kHostDesk, kHostHub}}}).heldBy(answer));
    std::optional<QList<AiHost>> got;
    spawnGuarded([&]() -> QCoro::Task<> { got = co_await AiProviderApi::hosts(); });
    ASSERT_TRUE(waitUntil([&] { return renewal->waiting() == 1; }));
    clock.advance(11000);
    renewal->release();
    ASSERT_TRUE(waitUntil([&] { return answer->waiting() == 1; }));
    // With the 11000 ms spent in the renewal this adds 20000 - 11000 - 1 = 8999, which makes 19999
    // ms: still pending. The single millisecond after it reaches 20000 and ends the call. A bound
    // that started anew with the host request would run until 31000.
    clock.advance(AiProviderApi::kHostsBoundMs - 11000 - 1);
    EXPECT_FALSE(got.has_value());
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(idsOf(*got), QStringList{"desk"});
    EXPECT_TRUE(notices().isEmpty()) << notices().join("|").toStdString();

    // Lets the abandoned answer go and gives the event loop a turn to handle it. The failing
    // request that follows then reveals the kept list: still the desk alone, where a late answer
    // taken in would show two hosts.
    answer->release();
    QCoreApplication::processEvents();
    backend->route("GET", "/AiProvider/hosts", FakeResponse::json(500, Json{{"success", false}}));
    EXPECT_EQ(idsOf(runSync(AiProviderApi::hosts())), QStringList{"desk"});
    // Nor did it reach the offline response cache.
    const QString key = QStringLiteral("resp:u1:") +
        ApiClient::uri(QStringLiteral("/AiProvider/hosts"), {}).toString(QUrl::FullyEncoded);
    // A cache entry is found under "resp:", the user id and the fully encoded address. The one
    // here stems from the first answer, with one host; two would mean that the abandoned answer
    // had been stored.
    const std::optional<ApiResponse> cached = runSync(ApiClient::readCache(key));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->dataOrEmpty()["value"].size(), 1u);
}

TEST_F(AiProviderHosts, AnAbortedRequestEndsQuietlyWithoutTheCachedAnswer)
{
    // A first answer fills the offline response cache for the address.
    backend->route("GET", "/items", FakeResponse::envelope(Json{{"n", 1}}));
    runSync(ApiClient::request(QStringLiteral("/items")));
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/items", FakeResponse::envelope(Json{{"n", 2}}).heldBy(hold));
    ApiRequestOptions o;
    o.abort = std::make_shared<RequestAbort>();
    std::optional<QString> failure;
    // The options are captured by copy, but both copies share one RequestAbort, so the abort call
    // below reaches the running request.
    spawnGuarded([&, o]() -> QCoro::Task<> {
        try {
            co_await ApiClient::request(QStringLiteral("/items"), o);
            // An empty text marks success. Without it a request that succeeded would leave the
            // optional unset, and the wait below would time out instead of showing the wrong
            // outcome.
            failure = QString();
        } catch (const ApiException& e) {
            failure = e.toString();
        }
    });
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    o.abort->abort();
    ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
    // Status 0 stands for a request that ended without an HTTP answer. An answer with n = 1 lies
    // in the cache for this address, yet the caller gets the exception.
    EXPECT_EQ(*failure, "ApiException(0): Request aborted");
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(on(QStringLiteral("report"), QStringLiteral("api.transport")).empty());
    hold->release();
    // Given up before it starts: nothing is sent.
    const qsizetype sent = backend->requestsTo("GET", "/items").size();
    // The same options carry the handle that was aborted above. It stays aborted, so a new request
    // with it throws at once.
    EXPECT_THROW(runSync(ApiClient::request(QStringLiteral("/items"), o)), ApiException);
    EXPECT_EQ(backend->requestsTo("GET", "/items").size(), sent);
}

TEST_F(AiProviderHosts, HostsAndEnginesReadAsTheirComputersReportThem)
{
    // Three ways to tell what an engine does: whisper has Caps that are no object and count as
    // absent, edge-tts has no caps but a Kind, and piper has caps with keys in mixed case.
    const Json whisper{{"id", "whisper"}, {"Caps", "x"}};
    const Json edgeTts{{"Id", "edge-tts"}, {"Kind", "tts"}};
    const Json capped{{"Id", "piper"}, {"caps", {{"Stt", true}, {"tts", "true"}, {"llm", true}}}};
    backend->route("GET", "/AiProvider/hosts",
                   FakeResponse::json(200,
                                      Json::array({Json{{"DeviceId", 7},
                                                        {"Online", 0},
                                                        {"Backends", Json::array({whisper, 3, edgeTts, capped})},
                                                        {"loadedModels", Json::array({"llama3.1:latest", 5})}},
                                                   Json{{"Online", true}, {"online", false}}, Json::object()})));
    // This answer is a bare array without an envelope or a "value" key, and it reads as a host
    // list just the same.
    const QList<AiHost> hosts = runSync(AiProviderApi::hosts());
    ASSERT_EQ(hosts.size(), 3);
    // The numeric id 7 becomes the text "7", and Online given as 0 reads as false.
    EXPECT_EQ(hosts[0].deviceId, "7");
    EXPECT_FALSE(hosts[0].online);
    EXPECT_TRUE(hosts[1].online);  // the PascalCase key is tried first
    EXPECT_TRUE(hosts[2].online);  // absent
    // The 3 among the four entries is skipped, so the indexes below follow the objects: 0 is
    // whisper, 1 is edge-tts, 2 is piper.
    ASSERT_EQ(hosts[0].backends.size(), 3);
    const AiHostBackend& w = hosts[0].backends[0];
    EXPECT_EQ(w.kind, "engine");
    EXPECT_FALSE(w.caps.has_value());
    EXPECT_TRUE(w.isStt());
    EXPECT_FALSE(w.isTts());
    EXPECT_TRUE(hosts[0].backends[1].isTts());
    EXPECT_EQ(hosts[0].backends[1].kind, "tts");
    const AiHostBackend& c = hosts[0].backends[2];
    ASSERT_TRUE(c.caps.has_value());
    EXPECT_TRUE(c.isStt());
    EXPECT_FALSE(c.isTts());  // only exactly true counts

    const AiHost& h = hosts[0];
    // A number among the loaded models is turned into text and kept, whereas a number among the
    // backends is dropped.
    EXPECT_EQ(h.loadedModels, (QStringList{"llama3.1:latest", "5"}));
    // A name without a tag stands for its "latest" tag, so llama3.1 matches llama3.1:latest while
    // llama3.1:8b does not. llama3 and llama3.10 show that the name before the colon has to be
    // equal and that a shared beginning is not enough.
    for (const auto& [model, loaded] :
         {std::pair{"llama3.1", true}, std::pair{"llama3.1:latest", true}, std::pair{"llama3.1:8b", false},
          std::pair{"llama3", false}, std::pair{"llama3.10", false}, std::pair{"5", true}})
        EXPECT_EQ(h.isModelLoaded(QString::fromLatin1(model)), loaded) << model;
    // The other way round, a loaded entry without a tag counts for a tagged request: qwen2 covers
    // qwen2:7b. qwen2.5:7b differs before the colon and does not match.
    AiHost untagged;
    untagged.loadedModels = {QStringLiteral("qwen2")};
    EXPECT_TRUE(untagged.isModelLoaded(QStringLiteral("qwen2:7b")));
    EXPECT_FALSE(untagged.isModelLoaded(QStringLiteral("qwen2.5:7b")));

    for (const char* key : {"Models", "LoadedModels"}) {
        // Models belongs to an engine and LoadedModels to the host, hence the two shapes. A value
        // that is no list throws from the reader, which is what makes hosts() discard the whole
        // answer.
        Json bad = key == std::string("Models") ? Json{{"Backends", {{{"Models", "x"}}}}} : Json{{key, {{"a", 1}}}};
        EXPECT_THROW(AiHost::fromJson(bad), JsonTypeError) << key;
    }
}

TEST_F(AiProviderHosts, OrdersSendTheirBodiesAndIdsTravelAsOneSegment)
{
    backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    // Put into the path as it stands, this id would add segments, and the ".." could lead to
    // another address. Encoded, its slashes become %2F and it stays one segment.
    const QString id = QStringLiteral("a/../b");
    struct Case {
        std::function<QCoro::Task<bool>()> call;
        const char* method;
        const char* suffix;
        const char* body;
    };
    // Bodies are compared as bytes, so the order of the keys counts as well. An empty model leaves
    // the key out instead of sending an empty text, and the token revocation has no body at all.
    for (const Case& c : {
             Case{[&] { return AiProviderApi::keepLoaded(id, "ollama", "llama3.2", false); }, "POST", "/keep-loaded",
                  R"({"backend":"ollama","model":"llama3.2","enabled":false})"},
             Case{[&] { return AiProviderApi::pullModel(id, "ollama", "qwen2"); }, "POST", "/models/pull",
                  R"({"backend":"ollama","model":"qwen2"})"},
             Case{[&] { return AiProviderApi::deleteModel(id, "ollama", "qwen2"); }, "POST", "/models/delete",
                  R"({"backend":"ollama","model":"qwen2"})"},
             Case{[&] { return AiProviderApi::installBackend(id, "lmstudio"); }, "POST", "/install",
                  R"({"backend":"lmstudio"})"},
             Case{[&] { return AiProviderApi::installAndRun(id, "ollama", ""); }, "POST", "/install-and-run",
                  R"({"backend":"ollama"})"},
             Case{[&] { return AiProviderApi::installAndRun(id, "ollama", "llama3.2"); }, "POST", "/install-and-run",
                  R"({"backend":"ollama","model":"llama3.2"})"},
             Case{[&] { return AiProviderApi::loginBackend(id); }, "POST", "/login/start",
                  R"({"backend":"claude-cli"})"},
             Case{[&] { return AiProviderApi::revokeHubDeviceToken(id); }, "DELETE", "/device-token", ""},
         }) {
        backend->clearRequests();
        EXPECT_TRUE(runSync(c.call())) << c.suffix;
        ASSERT_EQ(backend->requests().size(), 1) << c.suffix;
        const RecordedRequest& r = backend->requests().first();
        EXPECT_EQ(r.method, c.method);
        // The raw path is compared because a decoded one would look the same whether or not the
        // slashes had been escaped.
        EXPECT_EQ(r.rawPath, "/AiProvider/hosts/a%2F..%2Fb" + QByteArray(c.suffix));
        EXPECT_EQ(r.body, c.body) << c.suffix;
    }

    backend->clearRequests();
    // Without a name the body is an empty object, not one with an empty deviceName.
    runSync(AiProviderApi::mintHubDeviceToken(id, QString()));
    runSync(AiProviderApi::mintHubDeviceToken(id, QStringLiteral("Kitchen Hub")));
    ASSERT_EQ(backend->requests().size(), 2);
    EXPECT_EQ(backend->requests()[0].body, "{}");
    EXPECT_EQ(backend->requests()[1].body, R"({"deviceName":"Kitchen Hub"})");

    // An id that would address another path fails before anything is sent.
    backend->clearRequests();
    // Percent-encoding leaves dots alone, so it cannot protect these ids: ".." would turn the
    // address into /AiProvider/install. The client raises status 400 itself, and the empty request
    // list below confirms that nothing went out.
    for (const char* bad : {"", ".", ".."}) {
        try {
            runSync(AiProviderApi::installBackend(QString::fromLatin1(bad), QStringLiteral("ollama")));
            ADD_FAILURE() << "sent for '" << bad << "'";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.status(), 400) << bad;
        }
        EXPECT_THROW(runSync(AiProviderApi::listHubDeviceTokens(QString::fromLatin1(bad))), ApiException);
    }
    EXPECT_TRUE(backend->requests().isEmpty());

    // A refused order reaches the caller.
    backend->route("POST", "/AiProvider/hosts/*", FakeResponse::json(409, Json{{"success", false}}));
    // Orders let the failure through, unlike hosts(), which swallows it and returns the last good
    // list.
    EXPECT_THROW(runSync(AiProviderApi::pullModel(QStringLiteral("desk"), "ollama", "x")), ApiException);
}

TEST_F(AiProviderHosts, TokenListsAndTheMintReadTheirKeys)
{
    backend->route(
        "GET", "/AiProvider/hosts/hub-1/device-token",
        FakeResponse::envelope(Json{
            {"Tokens",
             Json::array({Json{{"SessionId", "s1"}, {"deviceName", "Kitchen"}, {"expiresAt", "2030-01-02T03:04:05"}}, 7,
                          Json{{"sessionId", "s2"}, {"ExpiresAt", "soon"}}})}}));
    const QList<HubDeviceTokenInfo> tokens = runSync(AiProviderApi::listHubDeviceTokens(QStringLiteral("hub-1")));
    // The 7 between the two objects is skipped, and both key spellings are read.
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_EQ(tokens[0].sessionId, "s1");
    EXPECT_EQ(tokens[0].deviceName, "Kitchen");
    ASSERT_TRUE(tokens[0].expiresAt.has_value());  // no offset: UTC
    EXPECT_EQ(tokens[0].expiresAt->toMSecsSinceEpoch(),
              QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC).toMSecsSinceEpoch());
    // "soon" is no date. The token stays in the list without an expiry instead of failing the
    // read.
    EXPECT_FALSE(tokens[1].expiresAt.has_value());
    backend->route("GET", "/AiProvider/hosts/hub-1/device-token",
                   FakeResponse::envelope(Json{{"tokens", "x"}, {"Tokens", Json::array({Json::object()})}}));
    // Here the camelCase key is tried first, the reverse of the hosts' Online. "tokens" is present
    // but no list, so the result is empty and the filled "Tokens" is not consulted.
    EXPECT_TRUE(runSync(AiProviderApi::listHubDeviceTokens(QStringLiteral("hub-1"))).isEmpty());

    backend->route("POST", "/AiProvider/hosts/hub-1/device-token",
                   FakeResponse::envelope(Json{{"DeviceToken", "hdt-123"}}));
    EXPECT_EQ(runSync(AiProviderApi::mintHubDeviceToken(QStringLiteral("hub-1"), QString())).deviceToken, "hdt-123");
}

TEST_F(AiProviderHosts, TheSharedModelHubTokenIsEmptyOnAnyFailure)
{
    // Not found, a server error, an envelope without a token key and a body that is no JSON all
    // end as an empty text without an exception. The hf_x under "value" is not mistaken for a
    // token.
    for (const FakeResponse& answer :
         {FakeResponse::json(404, Json{{"success", false}}), FakeResponse::json(500, Json{{"success", false}}),
          FakeResponse::envelope(Json{{"value", "hf_x"}}), FakeResponse::text(200, "not json")}) {
        backend->route("GET", "/AiProvider/default-hf-token", answer);
        EXPECT_EQ(runSync(AiProviderApi::getDefaultHfToken()), "");
    }
    backend->route("GET", "/AiProvider/default-hf-token", FakeResponse::envelope(Json{{"Token", "hf_shared"}}));
    EXPECT_EQ(runSync(AiProviderApi::getDefaultHfToken()), "hf_shared");
}

TEST_F(AiProviderHosts, TokensNeverComeFromNorGoToTheOfflineCache)
{
    // Both spellings of hasUserToken are present with opposite values, and the camelCase one wins.
    backend->route("GET", "/AiProvider/hf-token",
                   FakeResponse::envelope(Json{{"hasUserToken", true},
                                               {"userTokenMasked", "hf_\u2022\u2022\u2022\u2022abcd"},
                                               {"source", "user"},
                                               {"token", "hf_secret_abcd"},
                                               {"HasUserToken", false}}));
    backend->route("GET", "/AiProvider/hosts/hub-1/device-token", FakeResponse::envelope(Json{{"tokens", {}}}));
    const HfTokenInfo info = runSync(AiProviderApi::getHfToken());
    EXPECT_TRUE(info.hasUserToken);
    EXPECT_EQ(info.source, "user");
    EXPECT_EQ(info.token, "hf_secret_abcd");
    // Both token reads succeed once before the server stops, so a copy would lie in the cache by
    // then if these answers were stored.
    runSync(AiProviderApi::listHubDeviceTokens(QStringLiteral("hub-1")));
    EXPECT_EQ(HfTokenInfo::fromJson(Json::object()).source, "none");

    // With the server gone, a cached answer would be the one way for these reads to succeed, so
    // the exceptions show that none is used.
    backend->stop();
    EXPECT_THROW(runSync(AiProviderApi::getHfToken()), ApiException);
    EXPECT_THROW(runSync(AiProviderApi::listHubDeviceTokens(QStringLiteral("hub-1"))), ApiException);
    EXPECT_EQ(runSync(AiProviderApi::getDefaultHfToken()), "");
    for (const char* path : {"/AiProvider/hf-token", "/AiProvider/hosts/hub-1/device-token"}) {
        const QString key =
            QStringLiteral("resp:u1:") + ApiClient::uri(QString::fromLatin1(path), {}).toString(QUrl::FullyEncoded);
        EXPECT_FALSE(runSync(ApiClient::readCache(key)).has_value()) << path;
    }
    // The beginning of the token is enough to search for: neither the texts the fixture has tapped
    // nor the values beside them may contain it.
    for (const auto& t : tapped) {
        EXPECT_FALSE(t.text.contains("hf_secret")) << t.text.toStdString();
        for (const auto& [name, value] : t.extras)
            EXPECT_FALSE(value.contains("hf_secret")) << name.toStdString();
    }
}

}  // namespace
