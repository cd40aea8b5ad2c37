// The call engine's hub connection and lifecycle against the fake call hub
// over TLS on loopback, on virtual time: the HTTPS rule, the reconnect that
// waits longer after each failure, with one socket at most, the coalescing of transient drops, the release of
// a call, the account switch and the end of a session, the ringing side of
// an incoming offer.

#include "app/services/call_manager.h"

#include <QRegularExpression>

#include "app/core/service_registry.h"
#include "app/services/call_history_store.h"
#include "app/services/lan/lan_call_signaling.h"
#include "app/shared/services/api_client.h"
#include "tests/services/calls/call_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class NoLan final : public LanCallTransport {
public:
    QCoro::Task<> sendOffer(QString, Json) override { co_return; }
    QCoro::Task<> sendAnswer(QString, Json) override { co_return; }
    QCoro::Task<> sendIceCandidate(QString, Json) override { co_return; }
    QCoro::Task<> sendHangUp(QString, Json) override { co_return; }
    QCoro::Task<> sendDecline(QString, Json) override { co_return; }
    std::vector<LanCallPeer> peers() const override { return {}; }
};

class CallEngine : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        engine = std::make_unique<CallManager>(&network);
        QObject::connect(engine.get(), &CallManager::changed, [this] { ++changes; });
        // Never two live sockets at once, whatever happens in a test.
        QObject::connect(&callHub(), &FakeSignalRHub::clientConnected,
                         [this] { maxSockets = std::max(maxSockets, callHub().connectedCount()); });
    }
    void TearDown() override
    {
        EXPECT_LE(maxSockets, 1);
        engine.reset();
        CallFixture::TearDown();
    }

    void initializeConnected(CallManager& m)
    {
        EXPECT_EQ(failureWhileAdvancing(m.initialize(), 4000), "");
        ASSERT_TRUE(m.hubConnected());
        ASSERT_TRUE(waitUntil([&] { return callHub().connectedCount() == 1; }));
    }
    int invocationsOf(const QString& target) const
    {
        int n = 0;
        for (const auto& inv : const_cast<CallEngine*>(this)->callHub().invocations())
            n += inv.target == target ? 1 : 0;
        return n;
    }
    Json lastArgumentsOf(const QString& target)
    {
        Json out;
        for (const auto& inv : callHub().invocations())
            if (inv.target == target)
                out = inv.arguments;
        return out;
    }

    std::unique_ptr<CallManager> engine;
    int changes = 0;
    int maxSockets = 0;
};

TEST_F(CallEngine, AnHttpBaseIsRetriedEveryFiveSecondsWithoutATextOrASocket)
{
    useApiBase(QStringLiteral("http://127.0.0.1:%1").arg(backend->port()));
    EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 3000), "");
    advance(16000);
    EXPECT_EQ(callHub().negotiateCount(), 0);
    EXPECT_EQ(engine->statusMessage(), std::nullopt);
    EXPECT_FALSE(engine->hubConnected());

    // The retries go on at that pace: once the base is HTTPS, the next one connects.
    useApiBase(backend->baseUrl());
    advance(3900);
    ASSERT_TRUE(advanceUntil([&] { return engine->hubConnected(); }, 1500));
    EXPECT_EQ(callHub().negotiateCount(), 1);
}

// Ten minutes of a call hub that refuses every start: the attempts thin out
// to a few a minute instead of one every 5 s, and none of them renews the
// session (the hub is down, the token is fine).
TEST_F(CallEngine, ARefusingHubIsAskedLessAndLessOftenAndNeverRenews)
{
    callHub().failNegotiations(1 << 20);
    bool done = false;
    QString failure;
    start(engine->initialize(), done, failure);
    QList<int> perMinute;
    int before = 0;
    for (int second = 1; second <= 600; ++second) {
        // Whatever attempt is under way gets its answer before time moves on.
        waitUntil([&] { return done && !engine->hubConnecting(); }, 2000);
        step(1000);
        if (second % 60 == 0) {
            perMinute << callHub().negotiateCount() - before;
            before = callHub().negotiateCount();
        }
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(failure, "");
    EXPECT_FALSE(engine->hubConnected());
    EXPECT_LE(callHub().negotiateCount(), 12) << "the old pace made about 120";
    for (int minute = 2; minute < perMinute.size(); ++minute)
        EXPECT_LE(perMinute[minute], 2) << "minute " << minute + 1;
    EXPECT_EQ(refreshes(), 0);
}

// A refused token is renewed; a renewal the server refuses ends the session
// once, with one record, and the engine stops asking.
TEST_F(CallEngine, ARefusedRenewalEndsTheSessionOnceAndTheRetriesStop)
{
    callHub().requireToken("tok-never");
    refreshAnswers("tok-1", 401);
    bool done = false;
    QString failure;
    start(engine->initialize(), done, failure);
    for (int second = 1; second <= 600; ++second) {
        waitUntil([&] { return done && !engine->hubConnecting(); }, 2000);
        step(1000);
    }
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(on(QStringLiteral("anomaly"), QStringLiteral("auth.forced_logout")).size(), 1u);
    EXPECT_LE(callHub().negotiateCount(), 2);
    EXPECT_FALSE(engine->hubConnected());
}

TEST_F(CallEngine, WithoutASignedInUserNothingConnectsAndNothingRetries)
{
    runSync(AuthStorage::clear());
    EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 3000), "");
    advance(12000);
    EXPECT_EQ(callHub().negotiateCount(), 0);
    EXPECT_FALSE(engine->hubConnected());
    EXPECT_FALSE(engine->hubConnecting());
}

TEST_F(CallEngine, RepeatedInitializeKeepsOneConnection)
{
    initializeConnected(*engine);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 3000), "");
    EXPECT_EQ(callHub().negotiateCount(), 1);
    EXPECT_EQ(iceRequests(), 1);
    EXPECT_EQ(engine->initializeCount(), 4);
}

TEST_F(CallEngine, AHubClosedForGoodDuringACallIsRetriedWithGrowingWaitsAndClearsWhenBack)
{
    refreshAnswers("tok-1");
    initializeConnected(*engine);
    auto pc = std::make_unique<FakePeerConnection>();
    FakePeerConnection* peer = pc.get();
    CallManagerProbe::enterCall(*engine, CallPhase::inCall, "U2", std::move(pc));

    QList<qint64> negotiatedAt;
    QObject::connect(backend.get(), &FakeBackend::requestReceived, [&](const RecordedRequest& r) {
        if (r.path.endsWith(QLatin1String("/negotiate")))
            negotiatedAt << clock.monotonicMs();
    });
    callHub().failNegotiations(1000);
    const qint64 closedAt = clock.monotonicMs();
    callHub().close();
    ASSERT_TRUE(waitUntil([&] { return !engine->hubConnected(); }));
    EXPECT_EQ(engine->statusText(), "Call signaling disconnected");

    // Each step around the first attempt waits for its request to come in,
    // so that a loaded machine's slower loopback does not stamp it later.
    advance(4900);
    for (int i = 0; i < 6 && negotiatedAt.isEmpty(); ++i) {
        step(100);
        waitUntil([&] { return !negotiatedAt.isEmpty(); }, 300);
    }
    advance(40000 - (clock.monotonicMs() - closedAt));
    // One start an attempt (the hub is down, the token is fine: nothing is
    // renewed), the first 5 s after the close, each wait after a failure
    // longer than the one before.
    ASSERT_GE(negotiatedAt.size(), 3);
    EXPECT_LE(negotiatedAt.size(), 4);
    EXPECT_GE(negotiatedAt[0] - closedAt, 5000);
    EXPECT_LE(negotiatedAt[0] - closedAt, 5200);
    EXPECT_GE(negotiatedAt[1] - negotiatedAt[0], 5000);
    for (qsizetype i = 2; i < negotiatedAt.size(); ++i)
        EXPECT_GT(negotiatedAt[i] - negotiatedAt[i - 1], negotiatedAt[i - 1] - negotiatedAt[i - 2]) << i;
    EXPECT_EQ(refreshes(), 0);
    EXPECT_EQ(engine->statusText(), "Call signaling disconnected");

    callHub().failNegotiations(0);
    QStringList texts;
    QObject::connect(engine.get(), &CallManager::changed, [&] { texts << engine->statusText(); });
    ASSERT_TRUE(advanceUntil([&] { return engine->hubConnected(); }, 60000, 500));
    // The disconnected text clears, then the ICE restart over the new path says so.
    EXPECT_TRUE(texts.contains(""));
    // The call restarts ICE over the new signalling path.
    ASSERT_TRUE(waitUntil([&] { return peer->calls().contains("createOffer:iceRestart"); }));
    ASSERT_TRUE(waitUntil([&] { return invocationsOf("SendOffer") == 1; }));
    EXPECT_EQ(lastArgumentsOf("SendOffer")[1].value("renegotiation", false), true);
    ASSERT_TRUE(waitUntil([&] { return engine->statusText() == "Attempting to re-establish call…"; }));
    EXPECT_EQ(callHub().connectedCount(), 1);

    // A link that drops and comes back while the media still flows (its token
    // was renewed) leaves the call as it is: no restart, no renegotiation.
    peer->setIceConnectionState(peer::IceConnectionState::connected);
    const qsizetype offers = peer->calls().count("createOffer:iceRestart");
    const int negotiated = callHub().negotiateCount();
    callHub().drop();
    ASSERT_TRUE(advanceUntil([&] { return callHub().negotiateCount() > negotiated && callHub().connectedCount() == 1; },
                             12000));
    settle(200);
    EXPECT_EQ(peer->calls().count("createOffer:iceRestart"), offers);
    EXPECT_EQ(invocationsOf("SendOffer"), 1);
}

TEST_F(CallEngine, TransientDropsAreAnnouncedOncePerFiveSeconds)
{
    initializeConnected(*engine);
    const int before = changes;
    EXPECT_TRUE(CallManagerProbe::coalesce(*engine, "Call hub not connected"));
    EXPECT_EQ(engine->statusText(), "Reconnecting…");
    EXPECT_EQ(changes, before + 1);
    const auto first = CallManagerProbe::lastHubDropAt(*engine);

    advance(3000);
    EXPECT_TRUE(CallManagerProbe::coalesce(*engine, "Timed out waiting for call hub connection"));
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(CallManagerProbe::lastHubDropAt(*engine), first);

    advance(3000);
    CallManagerProbe::setStatus(*engine, "Ringing…");
    EXPECT_TRUE(CallManagerProbe::coalesce(*engine, "WebSocket closed"));
    EXPECT_EQ(engine->statusText(), "Reconnecting…");
    EXPECT_EQ(changes, before + 2);
    EXPECT_EQ(CallManagerProbe::lastHubDropAt(*engine), clock.now());

    EXPECT_FALSE(CallManagerProbe::coalesce(*engine, "HubException: invalid target"));

    engine->setLanSignaling(std::make_shared<NoLan>());
    EXPECT_FALSE(CallManagerProbe::coalesce(*engine, "Call hub not connected"));
}

TEST_F(CallEngine, TransientTexts)
{
    for (const char* text : {"Call hub not connected", "Server timeout elapsed", "The server is taking too long",
                             "Timed out waiting for call hub connection", "Connection closed with an error",
                             "WebSocket error", "SocketException: refused", "Failed host lookup: api"})
        EXPECT_TRUE(CallManager::isTransientCallHubDrop(text)) << text;
    for (const char* text : {"HubException: Method does not exist", "Null argument not supported for SendOffer", ""})
        EXPECT_FALSE(CallManager::isTransientCallHubDrop(text)) << text;
}

TEST_F(CallEngine, EndingACallSendsTheHangUpAndReleasesThePeer)
{
    initializeConnected(*engine);
    auto pc = std::make_unique<FakePeerConnection>();
    FakePeerConnection* peer = pc.get();
    struct Observer final : peer::PeerConnectionObserver {
        void onTrack(std::shared_ptr<peer::MediaStreamTrack>, std::vector<std::shared_ptr<peer::MediaStream>>) override
        {}
        void onIceCandidate(const peer::IceCandidate&) override {}
        void onConnectionState(peer::PeerConnectionState) override {}
        void onIceConnectionState(peer::IceConnectionState) override {}
        void onSignalingState(peer::SignalingState) override {}
        void onRenegotiationNeeded() override {}
    } observer;
    peer->setObserver(&observer);
    const std::shared_ptr<const QStringList> journal = peer->journal();
    auto local = std::make_shared<FakeStream>("local");
    auto mic = std::make_shared<FakeTrack>("mic", peer::MediaKind::audio);
    auto cam = std::make_shared<FakeTrack>("cam", peer::MediaKind::video);
    local->addTrack(mic);
    local->addTrack(cam);
    CallManagerProbe::enterCall(*engine, CallPhase::inCall, "U2", std::move(pc), local);
    engine->setSelfMain(true);

    EXPECT_EQ(failureWhileAdvancing(engine->endCall(), 1000), "");
    ASSERT_TRUE(waitUntil([&] { return invocationsOf("SendHangUp") == 1; }));
    EXPECT_EQ(lastArgumentsOf("SendHangUp"), Json::parse(R"(["U2", {"reason": "hangup"}])"));
    // Detached first, then closed (the engine let the connection go after).
    EXPECT_EQ(journal->filter(QRegularExpression("setObserver|close")), (QStringList{"setObserver:null", "close"}));
    EXPECT_TRUE(mic->stopped() && cam->stopped());
    EXPECT_FALSE(engine->hasPeerConnection());
    EXPECT_EQ(engine->localStream(), nullptr);
    EXPECT_EQ(engine->phase(), CallPhase::idle);
    EXPECT_EQ(engine->statusText(), "Call ended");
    EXPECT_FALSE(engine->selfMain());
    EXPECT_EQ(engine->activePeerId(), std::nullopt);
}

TEST_F(CallEngine, ConnectivityThatReturnsDuringACallRestartsIce)
{
    initializeConnected(*engine);
    network.set({NetworkType::Wifi});  // idle: nothing to restart
    auto pc = std::make_unique<FakePeerConnection>();
    FakePeerConnection* peer = pc.get();
    CallManagerProbe::enterCall(*engine, CallPhase::inCall, "U2", std::move(pc));
    network.set({NetworkType::None});
    advance(3000);
    EXPECT_EQ(peer->offers(), 0);
    network.set({NetworkType::Ethernet});
    network.set({NetworkType::Ethernet});  // the same list again
    // The restart waits its back-off, then offers once with ICE restarted.
    advance(1100);
    EXPECT_EQ(peer->offers(), 0);
    advance(200);
    ASSERT_TRUE(waitUntil([&] { return peer->calls().contains("createOffer:iceRestart"); }));
    EXPECT_EQ(peer->offers(), 1);
}

TEST_F(CallEngine, AReactionOfThePeerChangesOnlyWhatItNames)
{
    initializeConnected(*engine);
    CallManagerProbe::enterCall(*engine, CallPhase::inCall, "U2");
    QStringList stickers;
    QObject::connect(engine.get(), &CallManager::reactionReceived,
                     [&](const CallReaction& r) { stickers << r.sticker; });
    const auto react = [&](const char* from, const Json& payload) {
        router->toUser("U1", "ReceiveReaction", Json::array({from, payload}));
    };
    react("U2", {{"kind", "mediaState"}, {"video", false}});
    ASSERT_TRUE(waitUntil([&] { return engine->remoteVideoPaused(); }));
    react("U2", {{"kind", "mediaState"}, {"video", "false"}});
    ASSERT_TRUE(waitUntil([&] { return !engine->remoteVideoPaused(); }));
    react("U3", {{"sticker", "🎉"}});  // not a party of the call
    react("U2", "{\"sticker\": \"👍\"}");
    react("U2", {{"type", "screenShare"}, {"sharing", true}});
    ASSERT_TRUE(waitUntil([&] { return engine->remoteScreenSharing(); }));
    EXPECT_EQ(stickers, QStringList{"👍"});
}

TEST_F(CallEngine, AnOfferRingsThenTimesOutAfterAMinute)
{
    initializeConnected(*engine);
    router->toUser(
        "U1", "ReceiveOffer",
        Json::array(
            {"U3",
             {{"sdp", "v=0\nm=audio 9\nm=video 9"}, {"type", "offer"}, {"callId", "c-1"}, {"callerName", " Carol "}}}));
    router->toUser("U1", "ReceiveOffer", Json::array({"U4", Json::array({"sdp"})}));  // no description: ignored
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::ringing; }));
    EXPECT_EQ(engine->statusText(), "Incoming video call from Carol");
    EXPECT_EQ(engine->pendingOffer()->from, "U3");
    EXPECT_EQ(engine->incomingCallId(), "c-1");
    ASSERT_TRUE(waitUntil([&] { return invocationsOf("SendReaction") == 1; }));
    EXPECT_EQ(lastArgumentsOf("SendReaction"), Json::parse(R"(["U3", {"kind": "ringing"}])"));

    // Another caller while this one rings is told the line is busy.
    router->toUser("U1", "ReceiveOffer", Json::array({"U5", {{"sdp", "v=0"}, {"type", "offer"}, {"callId", "c-2"}}}));
    ASSERT_TRUE(waitUntil([&] { return invocationsOf("SendDecline") == 1; }));
    EXPECT_EQ(lastArgumentsOf("SendDecline"), Json::parse(R"(["U5", {"reason": "busy", "callId": "c-2"}])"));
    EXPECT_EQ(engine->pendingOffer()->from, "U3");

    advance(59900);
    EXPECT_EQ(engine->phase(), CallPhase::ringing);
    ASSERT_TRUE(advanceUntil([&] { return engine->phase() == CallPhase::idle; }, 1000));
    EXPECT_EQ(engine->statusText(), "Call timed out");
    EXPECT_EQ(lastArgumentsOf("SendHangUp"), Json::parse(R"(["U3", {"reason": "timeout", "callId": "c-1"}])"));
    EXPECT_FALSE(engine->pendingOffer());
    ASSERT_EQ(CallHistoryStore::instance().logs().size(), 1);
    EXPECT_EQ(CallHistoryStore::instance().logs()[0].peerId, "U3");
}

TEST_F(CallEngine, ACallerWhoGivesUpWhileItRingsCancelsTheCall)
{
    initializeConnected(*engine);
    router->toUser("U1", "ReceiveOffer", Json::array({"U3", {{"sdp", "v=0"}, {"type", "offer"}}}));
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::ringing; }));
    EXPECT_EQ(engine->statusText(), "Incoming voice call from CaSORU Caller");
    router->toUser("U1", "ReceiveHangUp", Json::array({"U3", {{"reason", "hangup"}}}));
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::idle; }));
    EXPECT_EQ(engine->statusText(), "Call cancelled");
    EXPECT_FALSE(engine->pendingOffer());
}

// A hang-up or decline that names another call (the caller redialled, or
// ended a call of another device) leaves the call at hand alone; one that
// names this call, or none as older peers send it, ends it.
TEST_F(CallEngine, AHangUpOrDeclineEndsOnlyTheCallItNames)
{
    initializeConnected(*engine);
    router->toUser("U1", "ReceiveOffer", Json::array({"U3", {{"sdp", "v=0"}, {"type", "offer"}, {"callId", "A"}}}));
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::ringing; }));
    router->toUser("U1", "ReceiveHangUp", Json::array({"U3", {{"reason", "hangup"}, {"callId", "B"}}}));
    router->toUser("U1", "ReceiveHangUp", Json::array({"U3", {{"reason", "hangup"}, {"call_id", "B"}}}));
    settle(100);
    EXPECT_EQ(engine->phase(), CallPhase::ringing);
    EXPECT_EQ(engine->incomingCallId(), "A");
    router->toUser("U1", "ReceiveHangUp", Json::array({"U3", {{"reason", "hangup"}, {"callId", "A"}}}));
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::idle; }));
    EXPECT_EQ(engine->statusText(), "Call cancelled");

    // This side placed call A: its own hang-up names it, and the peer's
    // decline or hang-up of call B ends nothing.
    CallManagerProbe::setOutgoingCallId(*engine, "A");
    CallManagerProbe::enterCall(*engine, CallPhase::calling, "U2", std::make_unique<FakePeerConnection>());
    router->toUser("U1", "ReceiveDecline", Json::array({"U2", {{"reason", "busy"}, {"callId", "B"}}}));
    router->toUser("U1", "ReceiveHangUp", Json::array({"U2", {{"reason", "hangup"}, {"callId", "B"}}}));
    settle(100);
    EXPECT_EQ(engine->phase(), CallPhase::calling);
    router->toUser("U1", "ReceiveDecline", Json::array({"U2", {{"reason", "busy"}}}));
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::idle; }));
    EXPECT_EQ(engine->statusText(), "Call declined");

    CallManagerProbe::setOutgoingCallId(*engine, "C");
    CallManagerProbe::enterCall(*engine, CallPhase::inCall, "U2", std::make_unique<FakePeerConnection>());
    EXPECT_EQ(failureWhileAdvancing(engine->endCall(), 1000), "");
    ASSERT_TRUE(waitUntil([&] { return invocationsOf("SendHangUp") == 1; }));
    EXPECT_EQ(lastArgumentsOf("SendHangUp"), Json::parse(R"(["U2", {"reason": "hangup", "callId": "C"}])"));
}

TEST_F(CallEngine, AnAccountSwitchDropsTheRingingOfferAndTheOldAccountsSocket)
{
    initializeConnected(*engine);
    router->toUser("U1", "ReceiveOffer", Json::array({"U3", {{"sdp", "v=0"}, {"type", "offer"}, {"callId", "c-9"}}}));
    ASSERT_TRUE(waitUntil([&] { return engine->pendingOffer().has_value(); }));

    EXPECT_EQ(failureWhileAdvancing(engine->reconnectForAccountSwitch(), 1000), "");
    EXPECT_FALSE(engine->pendingOffer());
    EXPECT_EQ(engine->phase(), CallPhase::idle);
    EXPECT_FALSE(engine->hubConnected());
    ASSERT_TRUE(waitUntil([&] { return callHub().connectedCount() == 0; }));
    // The offer's own time-out does not fire for the next account.
    advance(61000);
    EXPECT_EQ(invocationsOf("SendHangUp"), 0);

    signIn("U2", "tok-2", "refresh-2");
    initializeConnected(*engine);
    EXPECT_EQ(router->liveConnections("U2"), 1);
    EXPECT_EQ(router->liveConnections("U1"), 0);
    EXPECT_EQ(callHub().clients().value(0).token, "tok-2");
}

TEST_F(CallEngine, ASwitchDuringACallHangsUpFirst)
{
    initializeConnected(*engine);
    CallManagerProbe::enterCall(*engine, CallPhase::inCall, "U2", std::make_unique<FakePeerConnection>());
    EXPECT_EQ(failureWhileAdvancing(engine->reconnectForAccountSwitch(), 1000), "");
    EXPECT_EQ(lastArgumentsOf("SendHangUp"), Json::parse(R"(["U2", {"reason": "hangup"}])"));
    EXPECT_EQ(engine->phase(), CallPhase::idle);
    EXPECT_FALSE(engine->hasPeerConnection());
    ASSERT_TRUE(waitUntil([&] { return callHub().connectedCount() == 0; }));
}

TEST_F(CallEngine, ASessionThatEndsReleasesTheHubForTheNextSignIn)
{
    ServiceRegistry::current().provide<NetworkMonitor>(std::unique_ptr<NetworkMonitor>(new FakeNetworkMonitor));
    CallManager& app = CallManager::instance();
    initializeConnected(app);
    ApiClient::notifySessionExpired();
    ASSERT_TRUE(waitUntil([&] { return callHub().connectedCount() == 0; }));
    EXPECT_FALSE(app.hubConnected());

    signIn("U2", "tok-2", "refresh-2");
    initializeConnected(app);
    EXPECT_EQ(router->liveConnections("U2"), 1);
    EXPECT_EQ(router->liveConnections("U1"), 0);
    // The application's engine outlives this test's clock: its hub goes first.
    runSync(app.reconnectForAccountSwitch());
}

}  // namespace
