// The ICE servers: the lenient reading of the backend's answer, the
// classification, and how the engine loads them (once, three tries, the
// fallback, a reload when the TURN credentials run out or the account changes).

#include "app/services/calls/ice_config.h"

#include "app/observability/crash_reporter.h"
#include "app/platform/app_config.h"
#include "app/services/call_manager.h"
#include "app/services/calls/call_api.h"
#include "tests/services/calls/call_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Raw answers go through CallApi::parseIceAnswer and iceConfigStatus, and a CallManager is then
// started against a fake backend route. The loading tests judge the engine by the number of
// requests the backend saw, the server list it holds and the breadcrumbs it left. Each of them
// installs its route before the first initialize, because that call sends the request. The pause
// between tries is stepped through on the fixture's clock, not waited for.
Json parsed(const char* text)
{
    return Json::parse(text);
}

struct ParseCase {
    // Becomes the suffix of the generated test name, so it has to be unique in the table and free
    // of spaces.
    const char* name;
    const char* answer;   // the REST answer's data
    const char* servers;  // the toJson form of what is kept
    IceConfigStatus status;
};

// Keys match in any letter case, and both "url" and "urls" are read, while the text of a URL keeps
// its own case. In the mixed list only the first of four entries survives: its empty string is
// dropped, and the entry without URLs, the number and the entry with just a username go entirely.
const ParseCase kParseCases[] = {
    {"wrapped_pascal_case_turns",
     R"({"value": {"IceServers": [{"URLS": "TURNS:relay.test:443", "UserName": "u", "Credential": "c"}]}})",
     R"([{"urls": ["TURNS:relay.test:443"], "username": "u", "credential": "c"}])", IceConfigStatus::usable},
    {"wrapped_in_data", R"({"data": {"iceServers": [{"urls": ["stun:s.test:3478"]}]}})",
     R"([{"urls": ["stun:s.test:3478"]}])", IceConfigStatus::stunOnly},
    {"bare_mixed_list_drops_empty_url",
     R"({"ICESERVERS": [{"url": ["stun:a.test", "", "turn:b.test"]}, {"urls": []}, 7, {"username": "x"}]})",
     R"([{"urls": ["stun:a.test", "turn:b.test"]}])", IceConfigStatus::usable},
    {"no_list", R"({"iceServers": "none"})", R"([])", IceConfigStatus::empty},
    {"not_an_object", R"([1, 2])", R"([])", IceConfigStatus::empty},
};

class IceParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IceParse, KeepsTheUsableServersInTheirOrder)
{
    const ParseCase& c = GetParam();
    const WebRtcConfiguration config = CallApi::parseIceAnswer(parsed(c.answer));
    std::vector<Json> servers;
    for (const auto& s : config.iceServers)
        servers.push_back(s.toJson());
    // Comparing the whole list at once checks the order, the one spelling "urls" on output and
    // that missing credentials stay missing.
    EXPECT_EQ(Json(servers), parsed(c.servers));
    EXPECT_EQ(iceConfigStatus(servers), c.status);
}

INSTANTIATE_TEST_SUITE_P(Answers, IceParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IceStatus, ClassifiesByTheFirstTurnUrl)
{
    EXPECT_EQ(iceConfigStatus({}), IceConfigStatus::empty);
    // A server without a single URL counts as no server, so the list is empty and not stunOnly.
    EXPECT_EQ(iceConfigStatus({parsed(R"({"urls": []})")}), IceConfigStatus::empty);
    EXPECT_EQ(iceConfigStatus({parsed(R"({"urls": "stun:a"})"), parsed(R"({"url": ["stun:b"]})")}),
              IceConfigStatus::stunOnly);
    // One TURN URL behind a STUN URL is enough, and the scheme is matched in any letter case.
    EXPECT_EQ(iceConfigStatus({parsed(R"({"urls": ["stun:a", "Turn:b"]})")}), IceConfigStatus::usable);
    EXPECT_EQ(iceConfigStatusText(IceConfigStatus::stunOnly), "IceConfigStatus.stunOnly");
}

class IceLoading : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        // The engine keeps working with the fixture's network, so it is built after the base
        // set-up and destroyed before the base tear-down.
        engine = std::make_unique<CallManager>(&network);
    }
    void TearDown() override
    {
        engine.reset();
        CallFixture::TearDown();
    }
    std::vector<Breadcrumb> iceCrumbs() const
    {
        std::vector<Breadcrumb> out;
        for (const Breadcrumb& b : CrashReporter::instance().breadcrumbs())
            if (b.category == QLatin1String("call.ice"))
                out.push_back(b);
        return out;
    }
    std::unique_ptr<CallManager> engine;
};

TEST_F(IceLoading, ALoadedAnswerIsNotAskedForAgain)
{
    backend->route(
        "GET", "/Call/ice-config",
        FakeResponse::envelope(parsed(R"({"iceServers": [{"urls": ["stun:a.test"]}, {"urls": "stun:b"}]})")));
    EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 3000), "");
    // The second start finds the first answer and sends nothing, which the count of one request
    // shows.
    EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 3000), "");
    EXPECT_EQ(iceRequests(), 1);
    EXPECT_EQ(engine->iceServers().size(), 2u);
    const auto crumbs = iceCrumbs();
    // Two starts leave one breadcrumb, so it belongs to the load and not to each use. The
    // assertion also guards the indexing below.
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0].message, "ICE config stunOnly (2 servers, no usable TURN relay)");
    EXPECT_EQ(crumbs[0].level, ReportLevel::warning);
}

TEST_F(IceLoading, ThreeFailuresCostTwoPausesThenTheFallbackStunServer)
{
    AppConfig config = appConfig();
    config.publicStunHost = QStringLiteral("stun.example.test");
    installAppConfig(config);
    backend->route("GET", "/Call/ice-config", FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    bool done = false;
    QString failure;
    // Started without being driven to its end, because the test has to move the clock itself
    // between the tries.
    start(engine->initialize(), done, failure);
    ASSERT_TRUE(waitUntil([&] { return iceRequests() == 1; }));
    for (int next = 2; next <= 3; ++next) {
        // The predicate never holds, so this just runs the event loop for a while. The failed
        // answer must be handled and the pause begun before the clock moves, or the advance would
        // be spent on nothing.
        waitUntil([] { return false; }, 100);
        // 599 is one short of the pause and must not cause a request; the single step after it
        // must. That pins the pause to exactly 600.
        clock.advance(599);
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(iceRequests(), next - 1);
        clock.advance(1);
        ASSERT_TRUE(waitUntil([&] { return iceRequests() == next; }));
    }
    // No third pause: the start goes on to the hub at once.
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // A failed ICE load does not fail the start itself.
    EXPECT_EQ(failure, "");
    EXPECT_EQ(iceRequests(), 3);
    EXPECT_FALSE(engine->iceConfigLoaded());
    EXPECT_EQ(Json(engine->peerIceServers()), parsed(R"([{"urls": ["stun:stun.example.test:19302"]}])"));

    // Without the setting there is no public server at all.
    config.publicStunHost.clear();
    // The same engine answers differently without a new start, so the setting is read when the
    // servers are asked for.
    installAppConfig(config);
    EXPECT_TRUE(engine->peerIceServers().empty());
}

TEST_F(IceLoading, OneAnswerServesTheRunAnEmptyOneTooWhateverItsCredentialsLifetime)
{
    // The handler runs for each request, so the expiry is always 30 seconds after the clock's time
    // at that moment.
    backend->route("GET", "/Call/ice-config", [this](const RecordedRequest&) {
        return FakeResponse::envelope(Json{{"iceServers", Json::array()},
                                           {"credentialTtlSeconds", 30},
                                           {"credentialExpiresAt", toIsoUtc(clock.now().addSecs(30)).toStdString()}});
    });
    EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 3000), "");
    EXPECT_EQ(iceRequests(), 1);
    // An empty list that arrived counts as loaded, unlike three failures.
    EXPECT_TRUE(engine->iceConfigLoaded());
    // Long past the stated expiry, and for the next account: every start and
    // accept begins with initialize, and none asks again.
    clock.setNow(clock.now().addSecs(3600));
    EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 3000), "");
    EXPECT_EQ(failureWhileAdvancing(engine->reconnectForAccountSwitch(), 3000), "");
    EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 3000), "");
    EXPECT_EQ(iceRequests(), 1);
    EXPECT_TRUE(engine->iceServers().empty());
}

}  // namespace
