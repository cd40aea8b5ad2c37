// The one-to-one call flow of the engine on the fake WebRTC stack and the
// fake call hub over TLS, on virtual time: the caller's offer, its resends
// and time-out; the callee's answer (once, however often pressed) and the
// double-answer guard; busy, handled elsewhere; and the recovery of a
// connection that drops (ICE restart with back-off, the disconnect guard).

#include "app/core/service_registry.h"
#include "app/features/calls/presentation/call_background_controller.h"
#include "app/observability/crash_reporter.h"
#include "app/observability/message_service.h"
#include "app/services/call_manager.h"
#include "app/services/call_push_bridge.h"
#include "app/services/caller_name_cache.h"
#include "tests/services/calls/call_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// One CallManager runs here as user U1. A test puts a call in through startCall(), acceptCall(),
// declineCall() or endCall(), plays the other side through the fake hub with fromPeer(), and plays
// the media by setting the ICE state on the FakePeerConnection that the factory recorded. The
// outcome is read back from the engine's phase and status text and from the hub's invocations as
// sent() filters them. Hub traffic arrives later, so tests wait for its effect with waitUntil(),
// while resends, time-outs and back-off fall due through advance().
class CallFlow : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        // Registered before the engine is built, so that the connections the engine opens are
        // fakes which peers.last() and peers.connections() can hand back.
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        // The offer's callerName comes from this profile: first and last name joined by one space.
        // A change here has to be made in the offer test too.
        backend->route("GET", "/User/get",
                       FakeResponse::envelope(Json{{"id", "U1"}, {"firstName", "Ada"}, {"lastName", "Lane"}}));
        engine = std::make_unique<CallManager>(&network);
        // An empty text means that initialize() ended without a failure. The hub is checked right
        // after, because the tests count on a connected hub for signals in both directions.
        EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 4000), "");
        EXPECT_TRUE(engine->hubConnected());
    }
    // Undoes SetUp in reverse. The engine goes first, while the factory and the network it was
    // given still exist; then the registry drops its pointer to a member of this fixture, and the
    // base fixture closes last.
    void TearDown() override
    {
        engine.reset();
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
        CallFixture::TearDown();
    }

    // Returns the argument lists in the order they were sent, as copies: element 0 is the
    // addressee and element 1 the payload. The hub's record grows through the whole test, so an
    // ICE restart is seen as SendOffer going from 1 to 2, not as a fresh 1.
    std::vector<Json> sent(const QString& target)
    {
        std::vector<Json> out;
        for (const auto& inv : callHub().invocations())
            if (inv.target == target)
                out.push_back(inv.arguments);
        return out;
    }
    // An incoming event has the same two-part shape as an outgoing one, but its first element
    // names the sender. The receiver is U1, the user whose profile SetUp serves.
    void fromPeer(const char* from, const char* event, const Json& payload)
    {
        router->toUser("U1", event, Json::array({from, payload}));
    }
    // Runs a step of the call flow that needs no time to pass; its failure text.
    QString settled(QCoro::Task<> task)
    {
        bool done = false;
        QString failure;
        start(std::move(task), done, failure);
        // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and
        // this function returns a QString. A task that hangs is thus reported here, not as an
        // empty failure text alone.
        EXPECT_TRUE(waitUntil([&] { return done; })) << "did not finish";
        return failure;
    }
    // The engine places a call to U2 and its first offer is out.
    FakePeerConnection* call(bool video = false)
    {
        EXPECT_EQ(settled(engine->startCall("U2", video)), "");
        // Counts the offers of the whole test, so this helper fits the first placed call of a
        // test. After an earlier offer the size would reach 2 and the wait would fail; tests that
        // place several calls count for themselves.
        EXPECT_TRUE(waitUntil([&] { return sent("SendOffer").size() == 1; }));
        return peers.last();
    }
    // U3's offer rings here.
    void ring(const char* from = "U3", const char* callId = "c-1", const char* sdp = "v=0\r\nm=audio 9\r\n")
    {
        fromPeer(from, "ReceiveOffer", {{"sdp", sdp}, {"type", "offer"}, {"callId", callId}});
        // Works while the engine is free: during a call an offer from someone else is declined as
        // busy and the phase stays as it is. A failed ASSERT leaves just this helper, and the test
        // carries on to its own checks.
        ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::ringing; }));
    }
    // Compares the whole message, not a part of it, so a changed wording of the breadcrumb makes
    // the count 0.
    int crumbsSaying(const QString& text) const
    {
        int n = 0;
        for (const Breadcrumb& b : CrashReporter::instance().breadcrumbs())
            n += b.message == text ? 1 : 0;
        return n;
    }

    // Declared before the engine, because members are destroyed in reverse order: the factory is
    // still there when the engine goes.
    FakePeerFactory peers;
    std::unique_ptr<CallManager> engine;
};

TEST_F(CallFlow, TheOfferCarriesTheCallAndTheCaller)
{
    call(true);
    EXPECT_EQ(engine->phase(), CallPhase::calling);
    EXPECT_EQ(engine->statusText(), "Calling…");
    // A copy, because sent() returns a temporary vector; the reference p below points into this
    // copy.
    const Json offer = sent("SendOffer")[0];
    EXPECT_EQ(offer[0], "U2");
    const Json& p = offer[1];
    std::vector<std::string> keys;
    for (const auto& [k, v] : p.items())
        keys.push_back(k);
    // The order counts as well as the names. Json keeps the order of insertion here; a sorted map
    // would begin with callId instead of sdp.
    EXPECT_EQ(keys, (std::vector<std::string>{"sdp", "type", "callType", "callId", "callerName", "callerDeviceId"}));
    EXPECT_EQ(p["type"], "offer");
    EXPECT_EQ(p["callType"], "video");
    EXPECT_EQ(p["callerName"], "Ada Lane");
    EXPECT_EQ(QString::fromStdString(p["callId"].get<std::string>()), engine->outgoingCallId().value_or(""));
    EXPECT_TRUE(QString::fromStdString(p["sdp"].get<std::string>()).contains("m=video"));
    // A second call while this one is placed is refused with a notice.
    EXPECT_EQ(settled(engine->startCall("U4", false)), "");
    EXPECT_EQ(engine->activePeerId(), "U2");
    EXPECT_EQ(peers.connections().size(), 1u);
}

TEST_F(CallFlow, UnansweredTheCallerResendsNineteenTimesAndEndsAtSixtySecondsWithoutHangUp)
{
    call();
    QList<qint64> resentAt;
    // Connected after call() has seen the first offer go out, so resentAt holds the resends alone:
    // 19 entries for 20 offers in all.
    QObject::connect(&callHub(), &FakeSignalRHub::invoked, [&](const FakeSignalRHub::Invocation& inv) {
        if (inv.target == QLatin1String("SendOffer"))
            resentAt << clock.monotonicMs();
    });
    const qint64 began = clock.monotonicMs();
    // The two steps stand on either side of the limit: at 59900 ms the call must still be placed,
    // at 60100 ms it must be over.
    advance(59900);
    EXPECT_EQ(engine->phase(), CallPhase::calling);
    advance(200);
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::idle; }));
    EXPECT_EQ(engine->statusText(), "Connection timeout - no response");
    ASSERT_EQ(resentAt.size(), 19);
    // Resends come 3000 ms apart: i = 0 at 3000, i = 18 at 57000. A twentieth would fall due at
    // 60000, the moment the call ends. The 500 ms leave room for the steps in which time is
    // advanced.
    for (int i = 0; i < 19; ++i)
        EXPECT_NEAR(resentAt[i] - began, 3000 * (i + 1), 500) << i;
    // Every resend is the first offer again.
    for (const Json& again : sent("SendOffer"))
        EXPECT_EQ(again, sent("SendOffer")[0]);
    // Running out of time differs from endCall() by the user, which does send a hang-up for a call
    // that is still being placed.
    EXPECT_TRUE(sent("SendHangUp").empty());
    EXPECT_FALSE(engine->hasPeerConnection());
    EXPECT_EQ(engine->outgoingCallId(), std::nullopt);
}

TEST_F(CallFlow, RingingThenTheAnswerThenTheMediaConnects)
{
    FakePeerConnection* pc = call();
    fromPeer("U3", "ReceiveReaction", {{"kind", "ringing"}});  // not the callee
    fromPeer("U2", "ReceiveReaction", {{"kind", "ringing"}});
    ASSERT_TRUE(waitUntil([&] { return engine->statusText() == "Ringing…"; }));
    fromPeer("U2", "ReceiveAnswer", {{"sdp", "v=0\r\nm=audio 9\r\n"}, {"type", "answer"}});
    ASSERT_TRUE(waitUntil([&] { return engine->statusText() == "Remote answered"; }));
    EXPECT_EQ(pc->signalingState(), peer::SignalingState::stable);
    // The answer settles the signalling but does not start the call. The phase moves to inCall
    // when ICE reports connected, and the duration counts from there.
    EXPECT_EQ(engine->phase(), CallPhase::calling);
    // Answered: no more resends, and the set-up time-out is gone with the media.
    advance(6500);
    EXPECT_EQ(sent("SendOffer").size(), 1u);
    pc->setIceConnectionState(peer::IceConnectionState::connected);
    // No wait is needed: setting the state on the fake reaches the engine before the call returns,
    // unlike a signal through the hub.
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
    EXPECT_EQ(engine->statusText(), "Connected");
    EXPECT_EQ(engine->callDurationSeconds(), 0);
    advance(3000);
    EXPECT_EQ(engine->callDurationSeconds(), 3);
    // About 69.5 s have now passed since the offer (6.5 + 3 + 60), more than the 60 s allowed for
    // set-up. A time-out still running would have ended the call.
    advance(60000);
    EXPECT_EQ(engine->phase(), CallPhase::inCall);

    // The caller's candidates go to the callee as they come.
    pc->observer()->onIceCandidate({"candidate:1 1 udp 1 127.0.0.1 5000 typ host", QString("0"), 0});
    ASSERT_TRUE(waitUntil([&] { return sent("SendIceCandidate").size() == 1; }));
    EXPECT_EQ(sent("SendIceCandidate")[0][1],
              Json::parse(R"({"candidate": "candidate:1 1 udp 1 127.0.0.1 5000 typ host", "sdpMid": "0",
                              "sdpMLineIndex": 0})"));
}

// The own camera's effect is one call's: a call placed, a call answered and
// a call ended each begin without it, and the blur keeps its strength.
TEST_F(CallFlow, EachStartAnswerAndEndDropsTheOwnCameraEffect)
{
    CallBackgroundController effects;
    effects.follow(engine.get());
    effects.setBlurSigma(12);
    // The blur is switched on before each transition, so a mode of none afterwards must come from
    // that transition. The strength is set once and has to outlast the change of mode.
    effects.setBlur();
    call();
    EXPECT_EQ(effects.state().mode, CallBackgroundMode::none);
    EXPECT_EQ(effects.blurSigma(), 12);

    effects.setBlur();
    EXPECT_EQ(settled(engine->endCall()), "");
    EXPECT_EQ(effects.state().mode, CallBackgroundMode::none);

    ring("U3", "c-9");
    effects.setBlur();
    EXPECT_EQ(settled(engine->acceptCall(false)), "");
    EXPECT_EQ(effects.state().mode, CallBackgroundMode::none);

    // Chosen during the call, it stays until the call is over.
    effects.setBlur();
    // Time alone must not drop the effect; without this step the check would show no more than
    // that setBlur() took hold.
    advance(1000);
    EXPECT_EQ(effects.state().mode, CallBackgroundMode::blur);
    EXPECT_EQ(settled(engine->endCall()), "");
    EXPECT_EQ(effects.state().mode, CallBackgroundMode::none);
}

TEST_F(CallFlow, AcceptPressedTwiceAnswersOnceAndTheResentOfferIsNotAnsweredAgain)
{
    ring("U3", "c-7");
    bool firstDone = false, secondDone = false;
    QString firstFailure, secondFailure;
    // Both presses are made before the test waits for either, so the second cannot rely on the
    // first having finished.
    start(engine->acceptCall(false), firstDone, firstFailure);
    start(engine->acceptCall(false), secondDone, secondFailure);
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));
    EXPECT_EQ(firstFailure, "");
    ASSERT_TRUE(waitUntil([&] { return sent("SendAnswer").size() == 1; }));
    // The condition is never true, so this runs to its limit of 100 and gives a wrongly sent
    // second answer time to reach the hub. The false result is expected and ignored.
    waitUntil([] { return false; }, 100);
    ASSERT_EQ(sent("SendAnswer").size(), 1u);
    EXPECT_EQ(sent("SendAnswer")[0][0], "U3");
    EXPECT_EQ(sent("SendAnswer")[0][1]["callId"], "c-7");
    EXPECT_EQ(sent("SendAnswer")[0][1]["type"], "answer");
    EXPECT_EQ(engine->phase(), CallPhase::connecting);
    EXPECT_EQ(engine->statusText(), "Answering…");
    EXPECT_FALSE(engine->pendingOffer());

    // The caller had not heard the answer yet and sends its offer again.
    fromPeer("U3", "ReceiveOffer", {{"sdp", "v=0\r\nm=audio 9\r\n"}, {"type", "offer"}, {"callId", "c-7"}});
    // The breadcrumb proves that the resent offer was handled. A check on the number of answers
    // alone would also pass if the offer had not yet arrived.
    ASSERT_TRUE(
        waitUntil([&] { return crumbsSaying("ignored duplicate re-sent offer from=U3 (double-answer guard)") == 1; }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(sent("SendAnswer").size(), 1u);

    // A real renegotiation of the peer is answered, without a call id.
    fromPeer("U3", "ReceiveOffer",
             {{"sdp", "v=0\r\nm=audio 9\r\nm=video 9\r\n"}, {"type", "offer"}, {"renegotiation", true}});
    ASSERT_TRUE(waitUntil([&] { return sent("SendAnswer").size() == 2; }));
    EXPECT_FALSE(sent("SendAnswer")[1][1].contains("callId"));
    ASSERT_TRUE(waitUntil([&] { return engine->statusText() == "Negotiated call parameters"; }));
}

TEST_F(CallFlow, EveryEndLeavesABreadcrumbAndALocalHangUpAWarningWithWhereItWasAsked)
{
    call();
    const QString callId = engine->outgoingCallId().value_or("");
    ASSERT_FALSE(callId.isEmpty());
    EXPECT_EQ(settled(engine->endCall()), "");

    // The whole text is compared, so the order of the fields, the Dart-like form of the phase and
    // the callId are all fixed by this test.
    const QString said = "endCall remote=false graceful=true phase=CallPhase.calling peer=U2 callId=" + callId +
        " group=false sendsHangUp=true";
    std::optional<Breadcrumb> crumb;
    // Goes on after a match, so the latest breadcrumb with this text is the one checked.
    for (const Breadcrumb& b : CrashReporter::instance().breadcrumbs())
        if (b.message == said)
            crumb = b;
    ASSERT_TRUE(crumb) << said.toStdString();
    EXPECT_EQ(crumb->category, "call");
    EXPECT_EQ(crumb->level, ReportLevel::info);
    // Two line breaks at least: the stack must show a chain of callers, not a single place.
    EXPECT_GE(QString::fromStdString(crumb->data["stack"].get<std::string>()).count('\n'), 2);

    ASSERT_TRUE(waitUntil([&] { return crash->events().size() == 1; }));
    const Json event = crash->events().front();
    EXPECT_EQ(event["level"], "warning");
    EXPECT_EQ(event["message"]["formatted"], "[Call] local endCall SENDS hangup (phase=CallPhase.calling peer=U2)");
    EXPECT_EQ(event["contexts"]["endCall"]["activePeerId"], "U2");
    EXPECT_EQ(event["contexts"]["endCall"]["activeCallId"], callId.toStdString());
    EXPECT_EQ(event["contexts"]["endCall"]["phase"], "CallPhase.calling");
    // The warning and the breadcrumb must carry the same stack, so that one can be matched with
    // the other.
    EXPECT_EQ(event["contexts"]["endCall"]["stack"], crumb->data["stack"]);

    // An end the peer asked for is recorded but captures nothing.
    ring("U3", "c-9");
    fromPeer("U3", "ReceiveHangUp", {{"reason", "hangup"}});
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::idle; }));
    // Leaves time for a second event to arrive before the count is taken; it has to stay at the
    // one from the local hang-up.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(crash->events().size(), 1);
}

TEST_F(CallFlow, ADeclineAnEndOrAFailedSetUpLetsThePushedInviteGo)
{
    // An invite a push brought while the application was closed, taken up at start.
    const auto pushedInvite = [&] {
        // The bridge keeps its state in statics, which outlive the fixture. Clearing it here makes
        // each round start without an invite, and the reset at the end of the test keeps the last
        // one from reaching the next test.
        CallPushBridge::resetForTest();
        EXPECT_EQ(settled(CallPushBridge::handleBackgroundMessage(
                      {{"type", "incoming_call"}, {"callerId", "U3"}, {"callId", "c-1"}, {"callerName", "Cy"}})),
                  "");
        bool done = false;
        QString failure;
        start(
            [&]() -> QCoro::Task<> {
                co_await CallPushBridge::consumeStoredPayload();
                done = true;
            }(),
            done, failure);
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return CallPushBridge::activeInvite().has_value();
    };

    ASSERT_TRUE(pushedInvite());
    ring("U3", "c-1");
    EXPECT_EQ(settled(engine->declineCall()), "");
    EXPECT_FALSE(CallPushBridge::activeInvite()) << "kept after the decline";

    ASSERT_TRUE(pushedInvite());
    // The invite came from U3 while this call goes to U2. Ending it lets the invite go all the
    // same.
    call();
    EXPECT_EQ(settled(engine->endCall()), "");
    EXPECT_FALSE(CallPushBridge::activeInvite()) << "kept after the end";

    ASSERT_TRUE(pushedInvite());
    // Comes last because the switch stays on: a later call in this test would fail too. The
    // failure is passed to the caller of startCall() as text, yet the engine must be back at idle.
    peers.microphoneFails = true;
    EXPECT_NE(settled(engine->startCall("U2", false)), "");
    EXPECT_EQ(engine->phase(), CallPhase::idle);
    EXPECT_FALSE(CallPushBridge::activeInvite()) << "kept after the failed set-up";
    CallPushBridge::resetForTest();
}

TEST_F(CallFlow, AThirdCallerIsToldBusyAndTheCallGoesOn)
{
    ring("U3", "c-1");
    EXPECT_EQ(settled(engine->acceptCall(false)), "");
    peers.last()->setIceConnectionState(peer::IceConnectionState::connected);
    ASSERT_EQ(engine->phase(), CallPhase::inCall);

    fromPeer("U5", "ReceiveOffer", {{"sdp", "v=0"}, {"type", "offer"}, {"callId", "c-2"}});
    fromPeer("U6", "ReceiveOffer", {{"sdp", "v=0"}, {"type", "offer"}});  // no call id: busy too
    // Waits for both declines before reading either. They are then compared by position, U5 first,
    // in the order in which the offers came in.
    ASSERT_TRUE(waitUntil([&] { return sent("SendDecline").size() == 2; }));
    // Each decline names the caller's own call, when it has one.
    EXPECT_EQ(sent("SendDecline")[0], Json::parse(R"(["U5", {"reason": "busy", "callId": "c-2"}])"));
    EXPECT_EQ(sent("SendDecline")[1], Json::parse(R"(["U6", {"reason": "busy"}])"));
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
    EXPECT_EQ(engine->activePeerId(), "U3");
    // Neither offer may be kept as pending, or a busy caller could still be accepted later.
    EXPECT_FALSE(engine->pendingOffer());
}

// The call view closes with a declined call; the notice says why.
TEST_F(CallFlow, TheCallerIsToldWhyTheCallWasDeclined)
{
    QObject noticeHost;
    MessageService::instance()->attachHost(&noticeHost);
    CallerNameCache::remember(QStringLiteral("U2"), QStringLiteral("Mia Chen"));
    // The offers of both rounds add up in the hub's record, so each round waits for one more than
    // before. That is also why call(), which expects exactly one, is not used here.
    std::size_t offers = 0;
    for (const auto& [reason, notice] :
         {std::pair{"busy", "Mia Chen is on another call"}, std::pair{"declined", "Mia Chen declined the call"}}) {
        EXPECT_EQ(settled(engine->startCall("U2", false)), "") << reason;
        ASSERT_TRUE(waitUntil([&] { return sent("SendOffer").size() == offers + 1; })) << reason;
        offers = sent("SendOffer").size();
        fromPeer("U2", "ReceiveDecline", {{"reason", reason}});
        ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::idle; })) << reason;
        EXPECT_EQ(engine->statusText(), "Call declined") << reason;
        EXPECT_EQ(MessageService::instance()->text(), QString::fromUtf8(notice)) << reason;
        // The peer ended this call itself, so no hang-up goes back to it, in either round.
        EXPECT_TRUE(sent("SendHangUp").empty()) << reason;
    }
}

TEST_F(CallFlow, DeclinedOnAnotherDeviceAndThatCallIdIsNotRungAgain)
{
    ring("U3", "c-9");
    fromPeer("U3", "CallHandledElsewhere", {{"action", "declined"}, {"callId", "c-9"}});
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::idle; }));
    EXPECT_EQ(engine->statusText(), "Declined on another device");
    EXPECT_FALSE(engine->pendingOffer());
    // The engine is idle and the offer is complete, so the remembered id c-9 is what keeps it from
    // ringing; the same caller with another id is not covered here.
    fromPeer("U3", "ReceiveOffer", {{"sdp", "v=0"}, {"type", "offer"}, {"callId", "c-9"}});
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(engine->phase(), CallPhase::idle);

    // A notice that names the call this side placed leaves it alone.
    call();
    fromPeer("U2", "CallHandledElsewhere",
             {{"action", "answered"}, {"callId", engine->outgoingCallId()->toStdString()}});
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(engine->phase(), CallPhase::calling);
}

TEST_F(CallFlow, ADroppedConnectionRestartsIceAfterItsBackOffAndRecovers)
{
    FakePeerConnection* pc = call();
    fromPeer("U2", "ReceiveAnswer", {{"sdp", "v=0"}, {"type", "answer"}});
    ASSERT_TRUE(waitUntil([&] { return engine->statusText() == "Remote answered"; }));
    pc->setIceConnectionState(peer::IceConnectionState::connected);
    advance(5000);
    ASSERT_EQ(engine->callDurationSeconds(), 5);

    pc->setIceConnectionState(peer::IceConnectionState::disconnected);
    EXPECT_EQ(engine->statusText(), "Reconnecting…");
    // The first back-off is 1200 ms: no offer at 1100, one at 1300.
    advance(1100);
    EXPECT_EQ(sent("SendOffer").size(), 1u);
    advance(200);
    ASSERT_TRUE(waitUntil([&] { return sent("SendOffer").size() == 2; }));
    const Json restart = sent("SendOffer")[1][1];
    // The restart is marked as a renegotiation but keeps the call's id, so the other side can
    // match it to the running call.
    EXPECT_EQ(restart["renegotiation"], true);
    EXPECT_EQ(QString::fromStdString(restart["callId"].get<std::string>()), *engine->outgoingCallId());
    // Asked of the connection from the start of the call: the restart reuses it and does not open
    // a new one.
    EXPECT_TRUE(pc->calls().contains("createOffer:iceRestart"));
    ASSERT_TRUE(waitUntil([&] { return engine->statusText() == "Attempting to re-establish call…"; }));

    fromPeer("U2", "ReceiveAnswer", {{"sdp", "v=0"}, {"type", "answer"}});
    ASSERT_TRUE(waitUntil([&] { return engine->statusText() == "Remote answered"; }));
    pc->setIceConnectionState(peer::IceConnectionState::connected);
    EXPECT_EQ(engine->statusText(), "Connected");
    // The duration goes on from the call's first start.
    EXPECT_EQ(engine->callDurationSeconds(), 6);
    // More than the 60 s of the disconnect guard, which must have been called off by the
    // reconnection.
    advance(70000);
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
}

TEST_F(CallFlow, AConnectionThatStaysDownEndsSixtySecondsAfterItDroppedWithoutHangUp)
{
    FakePeerConnection* pc = call();
    fromPeer("U2", "ReceiveAnswer", {{"sdp", "v=0"}, {"type", "answer"}});
    ASSERT_TRUE(waitUntil([&] { return engine->statusText() == "Remote answered"; }));
    pc->setIceConnectionState(peer::IceConnectionState::connected);
    pc->setIceConnectionState(peer::IceConnectionState::disconnected);
    // Unanswered restart offers wait for the stable state: the back-off grows.
    advance(59800);
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
    advance(300);
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::idle; }));
    EXPECT_TRUE(sent("SendHangUp").empty());
    // The guard leaves the last word to the recovery.
    EXPECT_EQ(engine->statusText(), "Attempting to re-establish call…");
}

TEST_F(CallFlow, IceFailedOffersARestartAtOnceAndEndsTwentySecondsLater)
{
    FakePeerConnection* pc = call();
    fromPeer("U2", "ReceiveAnswer", {{"sdp", "v=0"}, {"type", "answer"}});
    ASSERT_TRUE(waitUntil([&] { return engine->statusText() == "Remote answered"; }));
    pc->setIceConnectionState(peer::IceConnectionState::connected);
    pc->setIceConnectionState(peer::IceConnectionState::failed);
    // Waited for without advancing the clock: a failed state skips the 1200 ms that a disconnected
    // one waits.
    ASSERT_TRUE(waitUntil([&] { return sent("SendOffer").size() == 2; }));
    EXPECT_EQ(sent("SendOffer")[1][1]["renegotiation"], true);
    // The limit after a failure is 20 s instead of 60 s, again tested from both sides: 19900 and
    // 20100 ms.
    advance(19900);
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
    advance(200);
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::idle; }));
}

TEST(CallFlowRules, BackOffAndRenegotiationFlag)
{
    // The delay is 1200 ms doubled per attempt, so attempt 3 gives 1200 * 8 = 9600. It stops
    // growing at attempt 4 with 19200, and a negative count is treated as 0.
    for (const auto& [attempts, ms] : {std::pair{-1, 1200}, std::pair{0, 1200}, std::pair{1, 2400}, std::pair{3, 9600},
                                       std::pair{4, 19200}, std::pair{7, 19200}})
        EXPECT_EQ(CallManager::iceRestartBackoffMs(attempts), ms) << attempts;
    // Besides true, a number other than 0 and the strings "true", in any case, and "1" count as
    // yes, under either of the two keys.
    for (const char* yes : {R"({"renegotiation": true})", R"({"isRenegotiation": 2})", R"({"renegotiation": "TRUE"})",
                            R"({"renegotiation": "1"})"})
        EXPECT_TRUE(CallManager::payloadIsRenegotiation(Json::parse(yes))) << yes;
    // When both keys are there, "renegotiation" decides, so false wins over a true
    // "isRenegotiation". Other words such as "yes" and payloads that are not objects read as no.
    for (const char* no : {R"({})", R"({"renegotiation": 0})", R"({"renegotiation": "yes"})",
                           R"({"renegotiation": false, "isRenegotiation": true})", R"([true])"})
        EXPECT_FALSE(CallManager::payloadIsRenegotiation(Json::parse(no))) << no;
    // With no call ids the peer decides. Equal ids match even when the sender is U9 and not U2. A
    // different sender without an id does not match, even with the last argument true.
    EXPECT_TRUE(CallManager::incomingOfferIsForActiveCall(std::nullopt, QString("U2"), "U2", std::nullopt, false));
    EXPECT_TRUE(CallManager::incomingOfferIsForActiveCall(QString("c"), QString("U2"), "U9", QString("c"), false));
    EXPECT_FALSE(CallManager::incomingOfferIsForActiveCall(QString("c"), QString("U2"), "U9", std::nullopt, true));
    // What is missing or blank is left out rather than sent empty: the result has neither callId
    // nor callerDeviceId. " Bo " is trimmed, and false becomes "voice".
    EXPECT_EQ(CallManager::buildOutgoingOfferPayload(std::nullopt, " ", "", " Bo ", "v=0", "offer", false),
              Json::parse(R"({"sdp": "v=0", "type": "offer", "callType": "voice", "callerName": "Bo"})"));
}

}  // namespace
