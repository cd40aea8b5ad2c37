// The host's answers to a device's direct path, with hosting started for
// real on the fake AI host hub and the fake backend's ICE endpoint over TLS
// on loopback, the loopback engines and the virtual clock, on a scripted
// WebRTC stack: the ICE servers each peer is made with and when they are
// asked for again, the signalling and what it drops, a peer's end, and the
// requests served on a channel the device opens.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/core/debug_print.h"
#include "app/features/ai_host/data/ai_host_direct_messages.h"
#include "app/features/ai_host/data/host_rtc_answerer.h"
#include "app/platform/app_config.h"
#include "tests/features/ai_host/host_jobs_fixture.h"
#include "tests/support/fake_peer_factory.h"

namespace casoru {
namespace {

using testing::FakeDataChannel;
using testing::FakeEngineReply;
using testing::FakePeerConnection;
using testing::FakePeerFactory;
using testing::FakeResponse;
using testing::FakeSignalRHub;
using testing::runSync;
using testing::waitUntil;
using Json = HostRtcAnswerer::Json;

// An offer with a single data channel section and no sound or picture. The tests expect it to
// reach the peer connection unchanged.
const char* const kOfferSdp = "v=0\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n";

// Writes the servers through the app's own toJson, so they can be compared with the JSON in the
// case table. Addresses always come out as a list there, and a missing user name or credential is
// left out.
Json answererIceJson(const std::vector<peer::IceServer>& servers)
{
    Json out = Json::array();
    for (const peer::IceServer& s : servers) {
        WebRtcIceServerConfig c{s.urls, s.username, s.credential};
        out.push_back(c.toJson());
    }
    return out;
}

class HostRtcAnswererTest : public testing::HostJobsFixture {
protected:
    void SetUp() override
    {
        HostJobsFixture::SetUp();
        AppConfig config = appConfig();
        // A name of the test's own makes the fallback recognisable: a peer made without the
        // backend's servers gets stun:stun.test:19302.
        config.publicStunHost = QStringLiteral("stun.test");
        installAppConfig(config);
        // The registry only borrows the factory, which the fixture owns. It has to be in place
        // before the first offer, when a peer connection is made.
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        // The base fixture gives no reply for this method, and the host sends every answer and
        // candidate through it.
        hostHub().onInvoke(QStringLiteral("WebRtcToClient"),
                           [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        iceAnswers(FakeResponse::json(200, Json{{"iceServers", Json::array({Json{{"urls", "stun:s.test:3478"}}})}}));
    }

    // Tests call this again to change the answer between two offers.
    void iceAnswers(const FakeResponse& response) { backend->route("GET", "/Call/ice-config", response); }
    int iceRequests() const { return int(backend->requestsTo("GET", "/Call/ice-config").size()); }

    // The arguments are the client, the kind of signal and its content as a string of JSON, in
    // that order.
    void fromClient(const Json& arguments) { hostHub().invokeClient(QStringLiteral("WebRtcFromClient"), arguments); }
    void offer(const char* client, const char* sdp = kOfferSdp)
    {
        fromClient(Json::array({client, "offer", Json{{"sdp", sdp}, {"type", "offer"}}.dump()}));
    }
    // An offer answered: the client's peer connection.
    FakePeerConnection* answered(const char* client)
    {
        // Answers from earlier offers stay in the hub's list, so a repeated offer of one client
        // must wait for one more than before. Without the count the wait would end at once on the
        // old answer.
        const qsizetype before = toClient(client, "answer").size();
        offer(client);
        EXPECT_TRUE(waitUntil([&] { return toClient(client, "answer").size() > before; })) << client;
        // The newest connection of the factory is taken to be this client's, so offers made
        // through this helper have to follow one another and not overlap.
        return peers.last();
    }
    // What went to a client: the JSON of each WebRtcToClient of that kind.
    QList<Json> toClient(const char* client, const char* kind)
    {
        QList<Json> out;
        // The size is checked before the arguments are indexed, and it stands first in the
        // condition for that reason.
        for (const FakeSignalRHub::Invocation& i : hostHub().invocations())
            if (i.target == QLatin1String("WebRtcToClient") && i.arguments.size() == 3 && i.arguments[0] == client &&
                i.arguments[1] == kind)
                out.append(Json::parse(i.arguments[2].get<std::string>()));
        return out;
    }
    // Counts signals of every kind to every client, for checks that nothing more goes out.
    int signalsSent() const
    {
        int n = 0;
        for (const FakeSignalRHub::Invocation& i : const_cast<HostRtcAnswererTest*>(this)->hostHub().invocations())
            n += i.target == QLatin1String("WebRtcToClient") ? 1 : 0;
        return n;
    }
    static HostRtcAnswerer& answerer() { return host().rtcAnswerer(); }

    FakePeerFactory peers;
    // Holds the debug lines. For a dropped signal such a line is often the only trace, so tests
    // wait for it.
    ScopedDebugCapture debug;
};

// --- the ICE servers ---------------------------------------------------------

struct AnswererIceCase {
    const char* name;
    int status;
    const char* body;
    const char* servers;  // what the peer is made with, in toJson form
    bool kept;            // a later offer asks no more
};

// The list is found under "data" or "value" or at the top, with its key in any letter case, and an
// entry may say "url" or "urls", as text or as a list. An entry that is no object, like the 7, is
// skipped. A list that could be read is kept even when empty; a missing list, a body that is not
// JSON or an error status is not, and a 503 does not count even with a good list in it.
const AnswererIceCase kAnswererIceCases[] = {
    {"data_wrapper_url_as_urls", 200, R"({"data":{"iceServers":[{"url":"turn:x","username":"u","credential":"p"}]}})",
     R"([{"urls":["turn:x"],"username":"u","credential":"p"}])", true},
    {"value_wrapper_lower_case_key", 200, R"({"value":{"iceservers":[{"urls":["stun:v"]},7]}})",
     R"([{"urls":["stun:v"]}])", true},
    {"key_in_any_case", 200, R"({"ICESERVERS":[{"URLS":"stun:c"}]})", R"([{"urls":["stun:c"]}])", true},
    {"empty_list_is_the_fallback_for_the_run", 200, R"({"iceServers":[]})", R"([{"urls":["stun:stun.test:19302"]}])",
     true},
    {"no_list_is_tried_again", 200, R"({"servers":[]})", R"([{"urls":["stun:stun.test:19302"]}])", false},
    {"not_json_is_tried_again", 200, "<html>", R"([{"urls":["stun:stun.test:19302"]}])", false},
    {"server_error_is_tried_again", 503, R"({"iceServers":[{"urls":"stun:a"}]})",
     R"([{"urls":["stun:stun.test:19302"]}])", false},
};

class HostRtcIceTest : public HostRtcAnswererTest, public ::testing::WithParamInterface<AnswererIceCase> {};

// Two clients are needed: the first shows what a peer is made with, the second whether the answer
// was kept. If it was, the endpoint has been asked once after both offers, otherwise twice.
TEST_P(HostRtcIceTest, PeersGetTheBackendsServersOrTheFallback)
{
    const AnswererIceCase& c = GetParam();
    iceAnswers(FakeResponse::text(c.status, c.body, "application/json"));
    answered("phone");
    // Must stop the test on failure, as the first configuration is read right after it.
    ASSERT_EQ(peers.configurations().size(), 1u);
    EXPECT_EQ(answererIceJson(peers.configurations()[0].iceServers), Json::parse(c.servers));
    EXPECT_EQ(answerer().iceLoaded(), c.kept);

    answered("tablet");
    EXPECT_EQ(iceRequests(), c.kept ? 1 : 2);
    EXPECT_EQ(answererIceJson(peers.configurations()[1].iceServers), Json::parse(c.servers));
}

// The case name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique in the table.
INSTANTIATE_TEST_SUITE_P(Answers, HostRtcIceTest, ::testing::ValuesIn(kAnswererIceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostRtcAnswererTest, IceRequestCarriesAFreshTokenAndGivesUpAfterSixSeconds)
{
    // A token about to run out is renewed before it goes.
    signIn(QStringLiteral("U1"), QStringLiteral("tok-old"), QStringLiteral("refresh-1"), 5000);
    refreshAnswers(QStringLiteral("tok-new"));
    // The hold keeps the backend's answer back until it is released, so the request stays open
    // while the clock moves.
    auto hold = std::make_shared<testing::FakeHold>();
    iceAnswers(FakeResponse::json(200, Json{{"iceServers", Json::array({Json{{"urls", "turn:late"}}})}}).heldBy(hold));
    offer("phone");
    // The request must have arrived before time is moved, or the steps below would not fall within
    // its waiting time.
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    advance(5900, 1000);
    // After 5900 ms the host is still waiting, and no peer is made before its servers are settled.
    EXPECT_TRUE(peers.connections().empty());
    // Now 6100 ms have passed, just over the limit of six seconds. The offer is not lost: its peer
    // is made with the fallback.
    advance(200, 100);
    ASSERT_TRUE(waitUntil([&] { return peers.connections().size() == 1; }));
    EXPECT_EQ(answererIceJson(peers.configurations()[0].iceServers),
              Json::parse(R"([{"urls":["stun:stun.test:19302"]}])"));
    const auto requests = backend->requestsTo("GET", "/Call/ice-config");
    ASSERT_EQ(requests.size(), 1);
    // The old token had too little time left, so the request carries the one from the refresh.
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-new");
    EXPECT_TRUE(debug.contains(QStringLiteral("[AiHostRTC] ICE configuration not loaded")));

    // The silence is not kept: the next offer asks again.
    hold->release();
    iceAnswers(FakeResponse::json(200, Json{{"iceServers", Json::array({Json{{"urls", "turn:x"}}})}}));
    answered("tablet");
    EXPECT_EQ(iceRequests(), 2);
    EXPECT_EQ(answererIceJson(peers.configurations()[1].iceServers), Json::parse(R"([{"urls":["turn:x"]}])"));
}

TEST_F(HostRtcAnswererTest, OverAPlainHttpBaseTheTokenNeverLeaves)
{
    useApiBase(QStringLiteral("http://127.0.0.1:9"));
    // Set again after the change of base, so that the fallback is surely the one expected below.
    AppConfig config = appConfig();
    config.publicStunHost = QStringLiteral("stun.test");
    installAppConfig(config);
    answered("phone");
    // Without TLS the request is not made at all, rather than made without its token.
    EXPECT_EQ(iceRequests(), 0);
    EXPECT_EQ(answererIceJson(peers.configurations()[0].iceServers),
              Json::parse(R"([{"urls":["stun:stun.test:19302"]}])"));
    // The fallback taken here does not count as loaded, so a later offer is free to ask again.
    EXPECT_FALSE(answerer().iceLoaded());
}

// --- signalling --------------------------------------------------------------

TEST_F(HostRtcAnswererTest, AnswersAnOfferAndTricklesCandidatesBothWays)
{
    FakePeerConnection* pc = answered("phone");
    ASSERT_NE(pc, nullptr);
    // The order is fixed by WebRTC: an answer can only be created once the remote offer is set,
    // and it becomes the local description after that.
    EXPECT_EQ(pc->calls(), (QStringList{"setRemoteDescription:offer", "createAnswer", "setLocalDescription:answer"}));
    EXPECT_EQ(pc->remoteDescription()->sdp, QString::fromLatin1(kOfferSdp));
    const Json answer = toClient("phone", "answer").value(0);
    EXPECT_EQ(answer["type"], "answer");
    // The client is sent the text that was set as the local description, so both ends work from
    // the same answer.
    EXPECT_EQ(answer["sdp"].get<std::string>(), pc->localDescription()->sdp.toStdString());
    EXPECT_TRUE(debug.contains(QStringLiteral("[AiHostRTC] WebRtcFromClient kind=offer client=phone")));
    EXPECT_TRUE(debug.contains(QStringLiteral("[AiHostRTC] sent answer to phone")));
    EXPECT_EQ(host().session().peerCount(), 1);

    pc->emitLocalCandidate({QStringLiteral("candidate:1 1 udp 1 127.0.0.1 5000 typ host"), QStringLiteral("0"), 0});
    ASSERT_TRUE(waitUntil([&] { return toClient("phone", "ice").size() == 1; }));
    EXPECT_EQ(toClient("phone", "ice")[0],
              Json::parse(R"({"candidate":"candidate:1 1 udp 1 127.0.0.1 5000 typ host","sdpMid":"0",)"
                          R"("sdpMLineIndex":0})"));

    // The index comes as 0.0, as some JSON writers put whole numbers. It has to be read as 0 and
    // not refused for its type.
    fromClient(Json::array({"phone", "ice", R"({"candidate":"candidate:2","sdpMid":"0","sdpMLineIndex":0.0})"}));
    ASSERT_TRUE(waitUntil([&] { return pc->candidates().size() == 1; }));
    EXPECT_EQ(pc->candidates()[0], (peer::IceCandidate{QStringLiteral("candidate:2"), QStringLiteral("0"), 0}));
}

TEST_F(HostRtcAnswererTest, ASecondOfferOfOneClientClosesItsFirstPeerFirst)
{
    FakePeerConnection* first = answered("phone");
    FakePeerConnection* other = answered("tablet");
    // The journal is held apart from the connection, so it can still be read once the host has
    // dropped the first peer.
    const auto firstJournal = first->journal();
    FakePeerConnection* second = answered("phone");
    ASSERT_NE(second, first);
    EXPECT_TRUE(firstJournal->contains(QStringLiteral("close")));
    EXPECT_FALSE(other->closed());
    EXPECT_FALSE(second->closed());
    // Three connections were made, but the table has one place for each client, so two remain: the
    // tablet's and the phone's second.
    EXPECT_EQ(host().session().peerCount(), 2);
    EXPECT_EQ(answerer().clientCount(), 2);
}

struct DroppedSignal {
    const char* name;
    Json arguments;
    const char* line;  // the debug line it leaves; empty: none at all
};

TEST_F(HostRtcAnswererTest, SignalsItCannotUseAreDroppedAndTheOtherPeersStay)
{
    // A live peer stands by, to show that a bad signal of one client leaves another's connection
    // alone. It is also the target of the malformed candidate, which is therefore dropped for its
    // shape and not for want of a peer.
    FakePeerConnection* tablet = answered("tablet");
    // A call with too few arguments ends without a line, while the others leave one. The deep case
    // is well-formed JSON, 100 arrays inside one another, and is still refused.
    const std::vector<DroppedSignal> cases = {
        {"ice_before_any_offer", Json::array({"phone", "ice", R"({"candidate":"candidate:1"})"}),
         "[AiHostRTC] candidate dropped: no peer for phone"},
        {"too_few_arguments", Json::array({"phone", "offer"}), ""},
        {"not_json", Json::array({"phone", "offer", "{"}), "[AiHostRTC] signal dropped"},
        {"offer_without_sdp", Json::array({"phone", "offer", R"({"type":"offer"})"}), "[AiHostRTC] signal dropped"},
        {"candidate_of_another_shape", Json::array({"tablet", "ice", R"({"cand":"x"})"}), "[AiHostRTC] signal dropped"},
        {"another_kind", Json::array({"phone", "bye", "{}"}), "[AiHostRTC] signal dropped"},
        {"too_deep", Json::array({"phone", "offer", std::string(100, '[') + std::string(100, ']')}),
         "[AiHostRTC] signal dropped"},
    };
    for (const DroppedSignal& c : cases) {
        SCOPED_TRACE(c.name);
        // Most cases leave the same line, so an old one would satisfy the wait of the next case.
        debug.clear();
        fromClient(c.arguments);
        // Gives the signal time to arrive. The check that no line was written would otherwise pass
        // before the host had seen anything.
        settle();
        if (*c.line)
            EXPECT_TRUE(waitUntil([&] { return debug.contains(QString::fromLatin1(c.line)); }));
        else
            EXPECT_FALSE(debug.contains(QStringLiteral("[AiHostRTC]")));
    }
    // Only the tablet's connection was ever made, so the unusable offers were dropped before a
    // peer was created for them.
    EXPECT_EQ(peers.connections().size(), 1u);
    EXPECT_TRUE(tablet->candidates().empty());
    EXPECT_FALSE(tablet->closed());
    EXPECT_EQ(host().session().peerCount(), 1);
}

TEST_F(HostRtcAnswererTest, AnOfferThatDoesNotApplyIsLoggedAndItsPeerGoesWithoutAnAnswer)
{
    FakePeerConnection* tablet = answered("tablet");
    // Set after the tablet is connected, so that the failure falls on the phone's connection.
    peers.failNextConnection = QStringLiteral("bad sdp");
    offer("phone", "not sdp");
    ASSERT_TRUE(waitUntil([&] { return debug.contains(QStringLiteral("[AiHostRTC] handshake error: bad sdp")); }));
    // An answer sent late would be missed without this, and the check below would pass too early.
    settle();
    EXPECT_TRUE(toClient("phone", "answer").isEmpty());
    EXPECT_FALSE(host().session().hasPeer(QStringLiteral("phone")));
    EXPECT_EQ(answerer().clientCount(), 1);
    EXPECT_FALSE(tablet->closed());

    // The same device's next offer is answered as usual.
    answered("phone");
    // The failure leaves nothing behind for that client: the phone is back in the table next to
    // the tablet.
    EXPECT_EQ(host().session().peerCount(), 2);
}

TEST_F(HostRtcAnswererTest, APeerThatFailsOrClosesLeavesTheTable)
{
    for (const peer::PeerConnectionState state :
         {peer::PeerConnectionState::failed, peer::PeerConnectionState::closed}) {
        FakePeerConnection* pc = answered("phone");
        FakePeerConnection* other = answered("tablet");
        const auto journal = pc->journal();
        // A disconnected peer may come back by itself, so it keeps its place. Only failed and
        // closed are taken as the end.
        pc->setConnectionState(peer::PeerConnectionState::disconnected);
        settle();
        EXPECT_EQ(host().session().peerCount(), 2);
        pc->setConnectionState(state);
        ASSERT_TRUE(waitUntil([&] { return host().session().peerCount() == 1; }));
        EXPECT_EQ(answerer().clientCount(), 1);
        // The host closes its side as well, even when the state it was told is already closed.
        EXPECT_TRUE(journal->contains(QStringLiteral("close")));
        EXPECT_FALSE(other->closed());
        // A candidate for the gone peer finds none.
        fromClient(Json::array({"phone", "ice", R"({"candidate":"candidate:9"})"}));
        EXPECT_TRUE(waitUntil([&] { return debug.contains(QStringLiteral("candidate dropped: no peer for phone")); }));
        // The second peer is ended in the same way, so that the next round starts with an empty
        // table.
        other->setConnectionState(state);
        ASSERT_TRUE(waitUntil([&] { return host().session().peerCount() == 0; }));
    }
}

TEST_F(HostRtcAnswererTest, StopClosesEveryPeerAndNothingMoreIsSent)
{
    FakePeerConnection* phone = answered("phone");
    FakePeerConnection* tablet = answered("tablet");
    // The test shares ownership of the channel and can still deliver a message on it after the
    // host has let it go.
    std::shared_ptr<FakeDataChannel> channel = phone->openRemoteChannel(QStringLiteral("ai"));
    channel->setState(peer::DataChannelState::open);
    const auto phoneJournal = phone->journal();
    const auto tabletJournal = tablet->journal();
    runSync(host().stop());
    EXPECT_TRUE(phoneJournal->contains(QStringLiteral("close")));
    EXPECT_TRUE(tabletJournal->contains(QStringLiteral("close")));
    EXPECT_EQ(host().session().peerCount(), 0);
    EXPECT_EQ(answerer().clientCount(), 0);
    // Counted after the stop, so whatever was sent while stopping is not held against the host.
    const int sent = signalsSent();
    // The stack says nothing more of a closed connection and its channel
    // was let go; a message that still came would get no answer.
    EXPECT_TRUE(phoneJournal->contains(QStringLiteral("setObserver:null")));
    channel->receive(R"({"correlationId":"c1","request":{}})");
    // Nothing is expected here, so there is no event to wait for; the pause gives a wrong reply
    // time to show up.
    settle(200);
    EXPECT_TRUE(channel->sent().empty());
    EXPECT_EQ(signalsSent(), sent);
}

// --- the channel -------------------------------------------------------------

class HostRtcChannelTest : public HostRtcAnswererTest {
protected:
    void SetUp() override
    {
        HostRtcAnswererTest::SetUp();
        // The peer has to exist before the device can open a channel on it, so the offer is
        // answered first.
        pc = answered("phone");
        ASSERT_NE(pc, nullptr);
        channel = pc->openRemoteChannel(QStringLiteral("ai"));
        channel->setState(peer::DataChannelState::open);
    }
    void request(const Json& message) { channel->receive(QByteArray::fromStdString(message.dump())); }
    // The replies so far, parsed.
    QList<Json> replies() const
    {
        QList<Json> out;
        for (const QString& t : channel->sentTexts())
            out.append(Json::parse(t.toStdString()));
        return out;
    }
    // Waits for the reply with that id, whatever order replies come in, and returns null if none
    // arrives. A reply without an id is read as having an empty one, so replyTo("") finds both.
    Json replyTo(const char* id)
    {
        Json found;
        waitUntil(
            [&] {
                for (const Json& r : replies())
                    if (r.value("correlationId", "") == id)
                        found = r;
                return !found.is_null();
            },
            10000);
        return found;
    }

    FakePeerConnection* pc = nullptr;
    std::shared_ptr<FakeDataChannel> channel;
    const Json hi = Json{{"messages", Json::array({Json{{"role", "user"}, {"content", "hi"}}})}};
};

TEST_F(HostRtcChannelTest, EachRequestIsAnsweredByItsBackend)
{
    EXPECT_TRUE(debug.contains(QStringLiteral("[AiHostRTC] data channel received: ai")));
    // The engine's whole body is expected back as a string inside the reply, which is why it is
    // compared with the dump and not with the object.
    const Json body = Json{{"id", "chat-1"}, {"choices", Json::array({Json{{"message", {{"content", "Hello"}}}}})}};
    ollama.script("POST", "/v1/chat/completions", FakeEngineReply::json(200, body));
    ASSERT_TRUE(QDir().mkpath(home_.filePath(QStringLiteral("bin"))));
    {
        // A Codex that is not signed in: every call of it fails.
        QFile codex(home_.filePath(QStringLiteral("bin/codex")));
        ASSERT_TRUE(codex.open(QIODevice::WriteOnly));
        codex.write("#!/bin/sh\nexit 1\n");
        codex.close();
        // Without the execute right the file would not count as a program, and the request would
        // not get as far as a failing call.
        codex.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ServiceRegistry::current().reset<ExecutableFinder>();
    }

    request(Json{{"correlationId", "c1"}, {"backend", "ollama"}, {"request", hi}});
    EXPECT_EQ(replyTo("c1"), (Json{{"correlationId", "c1"}, {"ok", true}, {"result", body.dump()}}));
    EXPECT_TRUE(debug.contains(QStringLiteral("[AiHostRTC] replying corr=c1 ok=true err=")));

    // No vLLM engine is set up in these tests. The device still gets a reply, with ok false and
    // the backend named, and is not left waiting.
    request(Json{{"correlationId", "c2"}, {"backend", "vllm"}, {"request", hi}});
    EXPECT_EQ(replyTo("c2"), (Json{{"correlationId", "c2"}, {"ok", false}, {"error", "backend_unavailable:vllm"}}));

    // The stub ends every call with status 1, which the host reports as a missing login and not as
    // a missing backend.
    request(Json{{"correlationId", "c3"}, {"backend", "codex-cli"}, {"request", hi}});
    EXPECT_EQ(replyTo("c3"), (Json{{"correlationId", "c3"}, {"ok", false}, {"error", "login_required"}}));

    // No backend: the Ollama engine answers; no id: answered with an empty one.
    ollama.clearRequests();
    // The earlier chat for c1 was cleared from the engine's list just above, so the single request
    // counted below belongs to this message.
    request(Json{{"request", hi}});
    EXPECT_EQ(replyTo(""), (Json{{"correlationId", ""}, {"ok", true}, {"result", body.dump()}}));
    EXPECT_EQ(chats(ollama).size(), 1);
    EXPECT_TRUE(chats(lmstudio).isEmpty());
}

TEST_F(HostRtcChannelTest, MessagesThatAreNoRequestGetNoReplyAndTheChannelStays)
{
    // Both this text and the next carry an id and are well-formed, so they could be answered. They
    // are dropped for their depth, 80 arrays inside one another, and for their size.
    const std::string deep =
        R"({"correlationId":"deep","request":)" + std::string(80, '[') + std::string(80, ']') + "}";
    // The request alone is 1048576 characters, so with the id and the braces around it the message
    // is a little over one MiB.
    const std::string big = Json{{"correlationId", "big"}, {"request", std::string(1024 * 1024, 'x')}}.dump();
    for (const std::string& text : {std::string("hello"), std::string(R"(["c1"])"), deep, big}) {
        // Each text leaves the same line, so the capture is emptied to make the wait speak for the
        // current one.
        debug.clear();
        channel->receive(QByteArray::fromStdString(text));
        EXPECT_TRUE(waitUntil([&] { return debug.contains(QStringLiteral("channel message dropped")); }))
            << text.substr(0, 40);
    }
    // The last argument marks the message as binary. Its content would pass as text, so only the
    // form of delivery sets it apart.
    channel->receive(R"({"correlationId":"bin"})", true);
    settle(200);
    EXPECT_TRUE(channel->sent().empty());
    EXPECT_TRUE(chats(ollama).isEmpty());

    // A proper request on the same channel shows that none of the dropped messages closed it.
    request(Json{{"correlationId", "after"}, {"backend", "vllm"}});
    // The default is true, so a reply that lacks its ok field fails the check and does not pass
    // for a refusal.
    EXPECT_EQ(replyTo("after").value("ok", true), false);
}

TEST_F(HostRtcChannelTest, ASlowTurnDoesNotHoldAFastOneBack)
{
    // Scripted replies are used up in the order they were added: the first chat request to arrive
    // gets the slow one.
    ollama.scriptNext("POST", "/v1/chat/completions",
                      FakeEngineReply::json(200, Json{{"answer", "slow"}}).delayedBy(5000));
    ollama.scriptNext("POST", "/v1/chat/completions", FakeEngineReply::json(200, Json{{"answer", "fast"}}));
    request(Json{{"correlationId", "slow"}, {"request", hi}});
    // The slow request must have reached the engine before the fast one is sent, or the two could
    // swap their replies.
    ASSERT_TRUE(waitUntil([&] { return chats(ollama).size() == 1; }));
    request(Json{{"correlationId", "fast"}, {"request", hi}});
    // The clock has not been moved yet, so this reply can only come if the fast turn does not wait
    // for the slow one.
    EXPECT_EQ(replyTo("fast").value("ok", false), true);
    advance(5000, 1000);
    EXPECT_EQ(replyTo("slow").value("ok", false), true);
    const QList<Json> all = replies();
    ASSERT_EQ(all.size(), 2);
    // Replies go out as they finish and not in the order of the requests, so the device has to
    // match them by their id.
    EXPECT_EQ(all[0]["correlationId"], "fast");
    EXPECT_EQ(Json::parse(all[1]["result"].get<std::string>()), (Json{{"answer", "slow"}}));
}

TEST_F(HostRtcChannelTest, AReplyThatCannotGoIsLogged)
{
    // The backend is one that is not available, so the reply is ready without an engine and the
    // failure lies in the sending alone.
    channel->failSends = true;
    request(Json{{"correlationId", "c1"}, {"backend", "vllm"}});
    EXPECT_TRUE(waitUntil([&] { return debug.contains(QStringLiteral("[AiHostRTC] reply send failed: ")); }));
    channel->failSends = false;
    // The lost reply costs only its own request; the next one on the same channel is answered.
    request(Json{{"correlationId", "c2"}, {"backend", "vllm"}});
    EXPECT_FALSE(replyTo("c2").is_null());
}

}  // namespace
}  // namespace casoru
