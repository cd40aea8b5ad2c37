// The direct path to an AI host on a scripted WebRTC stack, with the fake
// backend's ICE endpoint and AI host hub over TLS on loopback and the virtual
// clock: the ICE servers it reads, what it needs before it connects, the
// signalling both ways and what it ignores, the channel's time limit, and
// chats matched to their replies, their limits and their end at dispose.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "app/features/ai_host/data/ai_host_webrtc_client.h"
#include "app/platform/app_config.h"
#include "app/shared/services/auth_storage.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_peer_factory.h"

namespace casoru {
namespace {

using testing::FakeDataChannel;
using testing::FakePeerConnection;
using testing::FakePeerFactory;
using testing::FakeResponse;
using testing::FakeSignalRHub;
using testing::runSync;
using testing::waitUntil;
using Json = AiHostWebRtcClient::Json;

// A coroutine started now whose result the test reads later.
template <typename T>
std::shared_ptr<testing::detail::RunState<T>> started(QCoro::Task<T> task)
{
    // The state is shared between the running coroutine and the test, which polls done and reads
    // out afterwards. This suits calls that can end only after the test has moved the clock or
    // sent an answer, where runSync would block.
    auto state = std::make_shared<testing::detail::RunState<T>>();
    testing::detail::driveShared(std::move(task), state);
    return state;
}

// Puts the servers in the form of the expected texts, so that a whole list is compared at once.
Json iceJson(const std::vector<WebRtcIceServerConfig>& servers)
{
    // Starts as an array because a default Json is null, and an empty server list has to equal the
    // parsed [].
    Json out = Json::array();
    for (const WebRtcIceServerConfig& s : servers)
        out.push_back(s.toJson());
    return out;
}

// Sets up a signed-in client for the host desk-1 with a hub that takes its signalling. The tests
// play the host's part through fromHost, reply and the state of the fake channel.
class AiHostWebRtcClientTest : public testing::HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        AppConfig config = appConfig();
        config.publicStunHost = QStringLiteral("127.0.0.1");
        installAppConfig(config);
        // The handler reads offerRefused at each call, so a test can still set it after SetUp and
        // before it connects.
        hostHub().onInvoke(QStringLiteral("WebRtcToHost"), [this](const FakeSignalRHub::Invocation&) {
            return offerRefused ? FakeSignalRHub::Reply::fail(QStringLiteral("no such host"))
                                : FakeSignalRHub::Reply::none();
        });
        // A plain string under urls, not a list. The connection test expects it back as a list of
        // one.
        iceAnswers(FakeResponse::json(200, Json{{"iceServers", Json::array({Json{{"urls", "stun:s.test:3478"}}})}}));
        client = std::make_unique<AiHostWebRtcClient>(QStringLiteral("desk-1"), peers);
    }
    void TearDown() override
    {
        // Some tests have disposed the client themselves, so dispose has to bear a second call. It
        // runs to its end before the client is deleted.
        if (client)
            runSync(client->dispose());
        client.reset();
        // Lets work still queued from the dispose run while the hub and the backend are there,
        // before the base fixture takes them down.
        settle();
        HubFixture::TearDown();
    }

    FakeSignalRHub& hostHub() { return hub(QStringLiteral("/AiHostHub")); }
    // A route set again replaces the answer from SetUp, which is how the ICE tests give their own.
    void iceAnswers(const FakeResponse& response) { backend->route("GET", "/Call/ice-config", response); }

    // Collects what the client sent to the host of one kind, "offer" or "ice", in the order of
    // arrival. An invocation carries three arguments: the host's id, the kind, and the payload as
    // JSON text, which is parsed here.
    QList<Json> toHost(const char* kind)
    {
        QList<Json> out;
        for (const FakeSignalRHub::Invocation& i : hostHub().invocations())
            if (i.target == QLatin1String("WebRtcToHost") && i.arguments.size() == 3 && i.arguments[1] == kind) {
                // Checked at each match, so every test that looks at the signalling also checks
                // that it is addressed to the right host.
                EXPECT_EQ(i.arguments[0], "desk-1");
                out.append(Json::parse(i.arguments[2].get<std::string>()));
            }
        return out;
    }
    FakePeerConnection* pc() const { return peers.last(); }
    // Null until connect has made a connection with a channel on it. The tests use it without a
    // check once an offer has arrived, because the channel is made before the offer.
    FakeDataChannel* channel() const
    {
        return pc() && !pc()->dataChannels().empty() ? pc()->dataChannels().back().get() : nullptr;
    }
    // Sends a hub call as the host would, with the kind first and its payload as text second. The
    // settle gives it time to reach the client.
    void fromHost(const Json& arguments)
    {
        hostHub().invokeClient(QStringLiteral("WebRtcFromHost"), arguments);
        settle();
    }

    // Connects and opens the channel, as a host that answers would.
    void openPath()
    {
        // The connect is started and not awaited, as it ends when the channel opens, and that is
        // done further down. No answer is sent from the host, so the connection still has no
        // remote description afterwards.
        auto connecting = started(client->connect());
        ASSERT_TRUE(waitUntil([&] { return toHost("offer").size() == 1; }));
        channel()->setState(peer::DataChannelState::open);
        ASSERT_TRUE(waitUntil([&] { return connecting->done; }));
        // A result that is missing counts as a failed connect.
        ASSERT_TRUE(connecting->out.value_or(false));
    }

    // The request last sent on the channel.
    Json lastRequest() const { return Json::parse(channel()->sentTexts().constLast().toStdString()); }
    // Sent as a text message. Binary ones are dropped, so a test that wants one calls receive
    // itself with the flag.
    void reply(const Json& message) { channel()->receive(QByteArray::fromStdString(message.dump())); }

    // Declared before the client, so it is destroyed after it.
    FakePeerFactory peers;
    std::unique_ptr<AiHostWebRtcClient> client;
    bool offerRefused = false;
    // A request body the client should pass on unchanged under "request".
    const Json hi = Json{{"messages", Json::array({Json{{"role", "user"}, {"content", "hi"}}})}};
};

// --- the ICE servers ---------------------------------------------------------

struct IceCase {
    // Becomes part of the test's name, which in GoogleTest may hold letters, digits and
    // underscores but no spaces or dashes.
    const char* name;
    int status;
    // Kept as raw text, since one of the bodies is no JSON at all.
    const char* body;
    const char* servers;  // toJson form
};

// The list may stand at the top or inside "data" or "value", and its key may be in lower case. An
// empty list is an answer and stays empty, while a missing list, a body that is not JSON or an
// error status gives the fallback. The last case carries a good list with status 500 to show that
// the status decides.
const IceCase kIceCases[] = {
    {"wrapped_in_data_with_url_and_credentials", 200,
     R"({"data":{"iceServers":[{"url":"turn:127.0.0.1:3478","username":"u","credential":"c"}]}})",
     R"([{"urls":["turn:127.0.0.1:3478"],"username":"u","credential":"c"}])"},
    {"no_username_no_key_and_non_objects_dropped", 200, R"({"iceServers":[{"urls":["stun:a.test"]},7,"x",[]]})",
     R"([{"urls":["stun:a.test"]}])"},
    {"value_wrapper_lower_case_key_empty_list_kept", 200, R"({"value":{"iceservers":[]}})", "[]"},
    {"no_list_falls_back", 200, R"({"iceServers":"none"})", R"([{"urls":["stun:127.0.0.1:19302"]}])"},
    {"not_json_falls_back", 200, "<html>", R"([{"urls":["stun:127.0.0.1:19302"]}])"},
    {"server_error_falls_back", 500, R"({"iceServers":[{"urls":"stun:a.test"}]})",
     R"([{"urls":["stun:127.0.0.1:19302"]}])"},
};

// Joins the fixture to the table, so each row runs with its own backend route and configuration.
class AiHostIceTest : public AiHostWebRtcClientTest, public ::testing::WithParamInterface<IceCase> {};

TEST_P(AiHostIceTest, ReadsTheServersOrFallsBackOnThePublicStun)
{
    const IceCase& c = GetParam();
    iceAnswers(FakeResponse::text(c.status, c.body, "application/json"));
    // A static call: the client made in SetUp has no part in it and does not connect.
    const auto servers = runSync(AiHostWebRtcClient::loadIceServers(QStringLiteral("tok-1")));
    EXPECT_EQ(iceJson(servers), Json::parse(c.servers));
}

INSTANTIATE_TEST_SUITE_P(Answers, AiHostIceTest, ::testing::ValuesIn(kIceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AiHostWebRtcClientTest, IceRequestSendsTheStoredTokenAndGivesUpAfterSixSeconds)
{
    // A token about to expire goes as it is: no renewal for this request.
    signIn(QStringLiteral("U1"), QStringLiteral("tok-old"), QStringLiteral("refresh-1"), 5000);
    // Keeps the backend's answer back. It is not released in this test, so the request can end by
    // its time limit alone.
    auto hold = std::make_shared<testing::FakeHold>();
    iceAnswers(FakeResponse::json(200, Json{{"iceServers", Json::array()}}).heldBy(hold));
    auto loading = started(AiHostWebRtcClient::loadIceServers(QStringLiteral("tok-old")));
    // The clock may move only once the request is waiting at the backend; before that, the step
    // might pass before the limit has begun to count.
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    clock.advance(5900);
    settle();
    EXPECT_FALSE(loading->done);
    // 5900 and 1100 make 7000 ms, past the limit of six seconds. At 5900 the load was still
    // waiting.
    clock.advance(1100);
    ASSERT_TRUE(waitUntil([&] { return loading->done; }));
    // The held answer is an empty list, so getting the fallback server shows that the limit ended
    // the request and not the answer.
    EXPECT_EQ(iceJson(*loading->out), Json::parse(R"([{"urls":["stun:127.0.0.1:19302"]}])"));
    const auto requests = backend->requestsTo("GET", "/Call/ice-config");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-old");
    EXPECT_EQ(refreshes(), 0);
}

TEST_F(AiHostWebRtcClientTest, WithoutAStunSettingTheFallbackIsEmpty)
{
    AppConfig config = appConfig();
    // Without a host there is nothing to build a server from, so the list is empty and holds no
    // entry with a blank address.
    config.publicStunHost.clear();
    installAppConfig(config);
    // An error status, so that the result comes from the fallback.
    iceAnswers(FakeResponse::json(500, Json::object()));
    EXPECT_TRUE(runSync(AiHostWebRtcClient::loadIceServers(QStringLiteral("tok-1"))).empty());
}

// --- connecting --------------------------------------------------------------

TEST_F(AiHostWebRtcClientTest, ConnectsThroughTheHubAndOpensTheAiChannel)
{
    openPath();
    // The configuration comes from the ICE answer; the hub went without
    // reconnection to the API base's AI host hub, with the user's token.
    ASSERT_EQ(peers.configurations().size(), 1u);
    ASSERT_EQ(peers.configurations()[0].iceServers.size(), 1u);
    EXPECT_EQ(peers.configurations()[0].iceServers[0].urls, QStringList{QStringLiteral("stun:s.test:3478")});
    EXPECT_TRUE(hostHub().tokens().contains(QStringLiteral("tok-1")));
    ASSERT_EQ(pc()->dataChannels().size(), 1u);
    EXPECT_EQ(channel()->label(), "ai");
    EXPECT_TRUE(channel()->init().ordered);
    EXPECT_FALSE(channel()->init().negotiated);
    EXPECT_EQ(channel()->protocol(), "sctp");
    // The order matters in WebRTC: an offer describes a data channel only if one exists when the
    // offer is made. Only the first three calls are compared, as others may follow them.
    EXPECT_EQ(pc()->calls().mid(0, 3),
              (QStringList{"createDataChannel:ai", "createOffer", "setLocalDescription:offer"}));

    const QList<Json> offers = toHost("offer");
    ASSERT_EQ(offers.size(), 1);
    // Compared as text, so that the order of the keys and any extra field count as well.
    EXPECT_EQ(offers[0].dump(), Json({{"sdp", pc()->localDescription()->sdp.toStdString()}, {"type", "offer"}}).dump());

    // Local candidates go to the host as they come.
    pc()->emitLocalCandidate({QStringLiteral("candidate:1 1 udp 1 127.0.0.1 5000 typ host"), QStringLiteral("0"), 0});
    // A candidate without a mid or line index. Both keys are still sent, as null, and not left
    // out.
    pc()->emitLocalCandidate(
        {QStringLiteral("candidate:2 1 udp 1 127.0.0.1 5001 typ host"), std::nullopt, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return toHost("ice").size() == 2; }));
    // The client keeps its keys in the order it writes them: sdpMid stands before sdpMLineIndex,
    // where a sorted object would have them the other way round.
    EXPECT_EQ(toHost("ice")[0].dump(),
              R"({"candidate":"candidate:1 1 udp 1 127.0.0.1 5000 typ host","sdpMid":"0","sdpMLineIndex":0})");
    EXPECT_EQ(toHost("ice")[1].dump(),
              R"({"candidate":"candidate:2 1 udp 1 127.0.0.1 5001 typ host","sdpMid":null,"sdpMLineIndex":null})");

    // The host's answer and candidates are applied.
    fromHost(Json::array({"answer", Json({{"sdp", "v=0\r\nanswer"}, {"type", "whatever"}}).dump()}));
    ASSERT_TRUE(waitUntil([&] { return pc()->remoteDescription().has_value(); }));
    // The type comes from the kind of the message, "answer", and not from the "whatever" in its
    // payload.
    EXPECT_EQ(*pc()->remoteDescription(), (peer::SessionDescription{QStringLiteral("v=0\r\nanswer"), "answer"}));
    fromHost(Json::array(
        {"ice", R"({"candidate":"candidate:9 1 udp 1 10.0.0.9 9 typ host","sdpMid":"0","sdpMLineIndex":1.7})"}));
    ASSERT_TRUE(waitUntil([&] { return pc()->candidates().size() == 1; }));
    // A line index that is not whole is cut to its whole part: 1.7 becomes 1.
    EXPECT_EQ(pc()->candidates()[0],
              (peer::IceCandidate{QStringLiteral("candidate:9 1 udp 1 10.0.0.9 9 typ host"), QStringLiteral("0"), 1}));
}

TEST_F(AiHostWebRtcClientTest, SignallingItCannotUseChangesNothing)
{
    openPath();
    // Taken after the channel is open, so that any call made on the connection because of the
    // messages below shows as a difference.
    const QStringList before = pc()->calls();
    for (const Json& arguments : {
             Json::array({"answer"}),                                              // one argument
             Json::array({"ice", R"({"sdpMid":"0","sdpMLineIndex":0})"}),          // no candidate
             Json::array({"ice", "not json"}), Json::array({"answer", "[1, 2]"}),  // no object
             Json::array({"answer", R"({"type":"answer"})"}),                      // no sdp
             Json::array({"renegotiate", R"({"sdp":"v=0"})"}),                     // unknown kind
         })
        hostHub().invokeClient(QStringLiteral("WebRtcFromHost"), arguments);
    // There is no event to wait for when nothing should happen, so the messages get a longer time
    // to arrive before the checks.
    settle(200);
    EXPECT_EQ(pc()->calls(), before);
    EXPECT_TRUE(pc()->candidates().empty());
    EXPECT_FALSE(pc()->remoteDescription().has_value());
}

TEST_F(AiHostWebRtcClientTest, AHostThatNeverOpensTheChannelIsGivenUpAfterEightSeconds)
{
    auto connecting = started(client->connect());
    ASSERT_TRUE(waitUntil([&] { return toHost("offer").size() == 1; }));
    // The limit of 8 s lies between the two steps: 7900 ms leaves the connect waiting, 8100 ms
    // ends it with false. The offer was waited for first, so the client is already at the channel
    // when the clock moves.
    clock.advance(7900);
    settle();
    EXPECT_FALSE(connecting->done);
    clock.advance(200);
    ASSERT_TRUE(waitUntil([&] { return connecting->done; }));
    EXPECT_FALSE(*connecting->out);
    // What was made stays until dispose, which closes it.
    EXPECT_FALSE(pc()->closed());
    runSync(client->dispose());
    EXPECT_TRUE(pc()->closed());
    EXPECT_EQ(channel()->state(), peer::DataChannelState::closed);
    // The hub connection closes over the network, hence the wait and not a direct check.
    EXPECT_TRUE(waitUntil([&] { return hostHub().connectedCount() == 0; }));
}

TEST_F(AiHostWebRtcClientTest, AnOfferTheHubRefusesAnswersNoAtOnce)
{
    offerRefused = true;
    // The clock is not moved here, so the answer comes from the refusal and not from the 8 s
    // limit.
    EXPECT_FALSE(runSync(client->connect()));
    EXPECT_FALSE(runSync(client->connect())) << "a client connects once";
    // The second connect answered false without making another peer connection.
    EXPECT_EQ(peers.connections().size(), 1u);
}

TEST_F(AiHostWebRtcClientTest, SignedOutOrOverPlainHttpNothingIsAskedOrSent)
{
    runSync(AuthStorage::clear());
    // Counted after the sign-out, so that only requests made by the calls below would change it.
    const auto before = backend->requests().size();
    EXPECT_FALSE(runSync(client->connect()));
    EXPECT_EQ(backend->requests().size(), before);
    EXPECT_EQ(hostHub().negotiateCount(), 0);
    EXPECT_TRUE(peers.connections().empty());
    // A chat without an open channel answers none and does not wait for one.
    EXPECT_EQ(runSync(client->chat(QStringLiteral("ollama"), hi)), std::nullopt);

    // Signed in again, so that plain HTTP is the one reason left for the refusal.
    signIn(QStringLiteral("U1"), QStringLiteral("tok-1"), QStringLiteral("refresh-1"));
    // Works on a copy of the address, because replace changes the string it is called on.
    useApiBase(QString(backend->baseUrl()).replace(QStringLiteral("https://"), QStringLiteral("http://")));
    // A new client, since the first has used its one connect and would answer false for that
    // reason.
    AiHostWebRtcClient plain(QStringLiteral("desk-1"), peers);
    EXPECT_FALSE(runSync(plain.connect()));
    EXPECT_EQ(backend->requests().size(), before);
    EXPECT_TRUE(peers.connections().empty());
}

// --- chatting ----------------------------------------------------------------

TEST_F(AiHostWebRtcClientTest, RepliesFindTheirRequestsInWhateverOrderTheyCome)
{
    openPath();
    auto first = started(client->chat(QStringLiteral("ollama"), hi));
    // Read straight after the start, with no wait: chat has to send its request before it first
    // suspends. It is kept now because lastRequest will return the second one after the next chat.
    const Json sentFirst = lastRequest();
    auto second = started(client->chat(QStringLiteral("lmstudio"), Json{{"messages", Json::array()}}));
    const Json sentSecond = lastRequest();

    // The id differs from run to run, so the one sent is put into the expected text. The rest,
    // with the order of the keys, must match exactly.
    EXPECT_EQ(sentFirst.dump(),
              Json({{"correlationId", sentFirst["correlationId"]}, {"backend", "ollama"}, {"request", hi}}).dump());
    EXPECT_EQ(sentSecond["backend"], "lmstudio");
    const QRegularExpression idForm(QStringLiteral("^c\\d+-\\d+$"));
    EXPECT_TRUE(idForm.match(QString::fromStdString(sentFirst["correlationId"].get<std::string>())).hasMatch());
    // The virtual clock has not moved between the two, so the time alone cannot tell them apart.
    ASSERT_NE(sentFirst["correlationId"], sentSecond["correlationId"]) << "two requests of one clock tick";

    // What names no waiting request, or is not a reply at all, is dropped.
    reply({{"correlationId", "c0-0"}, {"ok", true}, {"result", "stray"}});
    channel()->receive("not json");
    // The right id and ok, but flagged as binary. Were it taken, the first chat would end with
    // "bin" and the check below would fail.
    channel()->receive(
        QByteArray::fromStdString(
            Json({{"correlationId", sentFirst["correlationId"]}, {"ok", true}, {"result", "bin"}}).dump()),
        true);
    // Answered in the reverse order of sending, so matching by order would swap the two results.
    reply({{"correlationId", sentSecond["correlationId"]}, {"ok", true}, {"result", "second"}});
    reply({{"correlationId", sentFirst["correlationId"]}, {"ok", true}, {"result", "first"}});
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(*first->out, QStringLiteral("first"));
    EXPECT_EQ(*second->out, QStringLiteral("second"));
}

TEST_F(AiHostWebRtcClientTest, ANotOkReplyAnswersNoneAtOnce)
{
    openPath();
    auto asked = started(client->chat(QStringLiteral("vllm"), hi));
    // The host's error text does not reach the caller, who gets the same empty result as for a
    // request that ran out of time.
    reply({{"correlationId", lastRequest()["correlationId"]}, {"ok", false}, {"error", "backend_unavailable:vllm"}});
    ASSERT_TRUE(waitUntil([&] { return asked->done; }));
    EXPECT_EQ(*asked->out, std::nullopt);
}

TEST_F(AiHostWebRtcClientTest, ARequestWithoutReplyEndsAfterItsLimitAndItsLateReplyIsDropped)
{
    openPath();
    auto asked = started(client->chat(QStringLiteral("ollama"), hi));
    const Json id = lastRequest()["correlationId"];
    // The limit lies between 149 s, where the chat is still waiting, and 150.5 s, where it has
    // ended.
    clock.advance(149000);
    settle();
    EXPECT_FALSE(asked->done);
    clock.advance(1500);
    ASSERT_TRUE(waitUntil([&] { return asked->done; }));
    EXPECT_EQ(*asked->out, std::nullopt);
    // By now nothing waits under this id. The reply must not resume a chat that has already
    // returned its result.
    reply({{"correlationId", id}, {"ok", true}, {"result", "late"}});
    settle();
}

TEST_F(AiHostWebRtcClientTest, AFailedSendAnswersNoneAtOnce)
{
    openPath();
    // Set after the channel is open, so the path is up and the send itself is what fails. The
    // clock stays still, so the chat does not wait for its limit.
    channel()->failSends = true;
    auto asked = started(client->chat(QStringLiteral("ollama"), hi));
    ASSERT_TRUE(waitUntil([&] { return asked->done; }));
    EXPECT_EQ(*asked->out, std::nullopt);
}

TEST_F(AiHostWebRtcClientTest, DisposeAnswersEveryWaitingRequestAndLaterChatsSendNothing)
{
    openPath();
    // Two requests with the same content, waiting at once. Dispose has to end both, or their
    // callers would wait until the limit.
    auto a = started(client->chat(QStringLiteral("ollama"), hi));
    auto b = started(client->chat(QStringLiteral("ollama"), hi));
    runSync(client->dispose());
    ASSERT_TRUE(waitUntil([&] { return a->done && b->done; }));
    EXPECT_EQ(*a->out, std::nullopt);
    EXPECT_EQ(*b->out, std::nullopt);
    EXPECT_TRUE(pc()->closed());

    // The fake connection and its channel can still be read after the dispose, so a message sent
    // too late would show in the count.
    const auto sent = channel()->sent().size();
    EXPECT_EQ(runSync(client->chat(QStringLiteral("ollama"), hi)), std::nullopt);
    EXPECT_EQ(channel()->sent().size(), sent);
}

TEST(AiHostCorrelationIds, StayApartWithinOneClockTick)
{
    // A set keeps one of each, so a single repeated id would leave fewer than 1000.
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(AiHostWebRtcClient::nextCorrelationId());
    EXPECT_EQ(seen.size(), 1000);
}

}  // namespace
}  // namespace casoru
