// The call engine in LAN mode against a second installation on loopback:
// LAN signalling on and off with LAN chat bound to it, one-to-one signals
// over the LAN instead of the hub, and a peer that is no longer in the
// discovery table (fallback to the hub, or the end of the call).

#include "app/core/service_registry.h"
#include "app/services/call_manager.h"
#include "app/services/lan/lan_call_discovery.h"
#include "app/services/lan/lan_chat_transport.h"
#include "app/services/lan/lan_credentials.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/services/lan/lan_call_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// One record type serves both lists of the fixture: `atMia` stores the signal name in `kind`,
// `other` stores "delivered". `from` is the sender's user id.
struct CallLanReceived {
    QString kind;
    QString from;
    Json payload;
};

class CallLan : public CallFixture {
protected:
    void SetUp() override
    {
        // The base goes first, because the lines below already use its `backend`, `secure` and
        // `network`.
        CallFixture::SetUp();
        // Both installations live in this process and meet on loopback.
        LanCallDiscovery::setInterfaceForTest(QStringLiteral("lo"));
        // The registry is handed a pointer to a member of this fixture, so TearDown has to take it
        // out again before the fixture is destroyed.
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        backend->route("GET", "/User/get",
                       FakeResponse::envelope(Json{{"id", "U1"}, {"firstName", "Ada"}, {"lastName", "Lane"}}));
        secure->data()[LanCredentials::idKeyFor("U1")] = "K1";
        secure->data()[LanCredentials::pskKeyFor("U1")] = kLanKey;
        // The hook is static and its lambdas capture this fixture, so TearDown empties it. `bind`
        // keeps a share of the transport, which lets a test send chat as the application would;
        // `unbind` gives that share back.
        CallManager::setLanChatHook({
            .bind =
                [this](const QString& self, std::shared_ptr<LanChatTransport> t) {
                    chatBinds << self;
                    chat = std::move(t);
                },
            .unbind =
                [this] {
                    ++chatUnbinds;
                    chat.reset();
                },
            .deliver =
                [this](const QString& from, const Json& payload) {
                    other.push_back({"delivered", from, payload});
                },
        });
        engine = std::make_unique<CallManager>(&network);
        // Mia's installation: only its LAN side, recording what reaches it.
        mia = std::make_unique<LanCallSignaling>("U2", "Mia Chen");
        LanCallSignaling::Handlers handlers;
        // The first entry spells out std::pair so that the list has a type to deduce; the braced
        // entries after it convert to that type. Each slot is a pointer to a member of Handlers,
        // which lets one loop fill the five callbacks.
        for (auto [slot, kind] : {std::pair{&LanCallSignaling::Handlers::onOffer, "offer"},
                                  {&LanCallSignaling::Handlers::onAnswer, "answer"},
                                  {&LanCallSignaling::Handlers::onIce, "ice"},
                                  {&LanCallSignaling::Handlers::onHangUp, "hangup"},
                                  {&LanCallSignaling::Handlers::onDecline, "decline"}}) {
            // The init-capture gives each handler its own copy of the name, as `kind` changes with
            // every turn of the loop.
            handlers.*slot = [this, kind = QString::fromLatin1(kind)](const QString& from, const Json& payload) {
                atMia.push_back({kind, from, payload});
            };
        }
        ASSERT_EQ(settled(mia->connect(handlers)), "");
        mia->discovery()->setOwnAddressesForTest({});
    }
    void TearDown() override
    {
        // Disposal is a coroutine on `mia`, so it must finish before the object is released on the
        // next line.
        settled(mia->dispose());
        mia.reset();
        engine.reset();
        chat.reset();
        CallManager::setLanChatHook({});
        // Set by the last test alone, but static as well: its lambda refers to a local of that
        // test and must not be left for the next one.
        CallManager::setSessionRecovery({});
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
        CallFixture::TearDown();
    }

    // Runs a task to its end and returns its failure text, empty on success, so a test can compare
    // the outcome with one EXPECT_EQ. The wait uses EXPECT because ASSERT needs a function that
    // returns void.
    QString settled(QCoro::Task<> task)
    {
        bool done = false;
        QString failure;
        start(std::move(task), done, failure);
        EXPECT_TRUE(waitUntil([&] { return done; })) << "did not finish";
        return failure;
    }
    // The argument arrays of the hub calls to one method, in the order they came in: element 0 is
    // the addressed user, element 1 the payload. An empty result shows that a signal did not take
    // the hub.
    std::vector<Json> sent(const QString& target)
    {
        std::vector<Json> out;
        for (const auto& inv : callHub().invocations())
            if (inv.target == target)
                out.push_back(inv.arguments);
        return out;
    }
    // Both sides hear each other's beacons, from loopback.
    void meet()
    {
        // The service exists once LAN mode is on, so enable() has to come before meet().
        LanCallSignaling* own = CallManagerProbe::lanService(*engine);
        ASSERT_TRUE(own);
        own->discovery()->setOwnAddressesForTest({});
        // Beacons are fed in by hand instead of waiting for the network. Each one carries the
        // sender's real HTTP port, which is where the other side then posts its signals.
        own->discovery()->handleDatagram(lanTestBeacon("U2", "Mia Chen", mia->httpPort()), QHostAddress::LocalHost);
        mia->discovery()->handleDatagram(lanTestBeacon("U1", "Ada Lane", own->httpPort()), QHostAddress::LocalHost);
        ASSERT_TRUE(waitUntil([&] { return engine->lanPeers().size() == 1 && mia->peers().size() == 1; }));
    }
    void enable() { ASSERT_EQ(settled(engine->enableLanSignaling("Ada Lane", "U1")), ""); }
    // Compared as a whole on arrival, so a field lost or altered on the way over the LAN would
    // show.
    const Json candidate = {
        {"candidate", "candidate:1 1 udp 1 10.77.0.1 5000 typ host"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}};

    FakePeerFactory peers;
    std::unique_ptr<CallManager> engine;
    std::unique_ptr<LanCallSignaling> mia;
    std::vector<CallLanReceived> atMia;
    std::vector<CallLanReceived> other;
    QStringList chatBinds;
    int chatUnbinds = 0;
    std::shared_ptr<LanChatTransport> chat;
};

TEST_F(CallLan, LanModeOpensAndClosesWithLanChatBoundToIt)
{
    int peerLists = 0;
    QObject::connect(engine.get(), &CallManager::lanPeersChanged, [&] { ++peerLists; });
    EXPECT_FALSE(engine->lanMode());
    EXPECT_TRUE(engine->lanPeers().empty());
    enable();
    EXPECT_TRUE(engine->lanMode());
    EXPECT_EQ(chatBinds, QStringList{"U1"});
    // Read now, while the service is there: the port is probed again after LAN mode is off.
    const quint16 port = CallManagerProbe::lanService(*engine)->httpPort();
    ASSERT_GT(port, 0);
    enable();  // on already: nothing new
    EXPECT_EQ(chatBinds.size(), 1);

    meet();
    EXPECT_GE(peerLists, 2);
    EXPECT_EQ(engine->lanPeers()[0].name, "Mia Chen");
    // LAN chat goes out through the engine's LAN transport, and Mia's texts come in through the hook.
    ASSERT_TRUE(chat);
    // U9 never sent a beacon, so the send fails by name. That the failure comes from the LAN table
    // shows which transport the hook was given.
    EXPECT_EQ(settled(chat->send("U9", Json{{"text", "hi"}})), "LanPeerUnreachable: LAN peer U9 not reachable");
    EXPECT_EQ(settled(mia->sendMessage("U1", Json{{"text", "hello"}, {"clientMsgId", "m1"}})), "");
    ASSERT_TRUE(waitUntil([&] { return other.size() == 1; }));
    EXPECT_EQ(other[0].from, "U2");
    EXPECT_EQ(other[0].payload["text"], "hello");

    EXPECT_EQ(settled(engine->disableLanSignaling()), "");
    EXPECT_FALSE(engine->lanMode());
    EXPECT_EQ(chatUnbinds, 1);
    EXPECT_TRUE(engine->lanPeers().empty());
    QTcpSocket probe;
    // With the listener gone the connection is refused and the socket falls back to unconnected; a
    // server still listening would take it to connected instead.
    probe.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(waitUntil([&] { return probe.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(settled(engine->disableLanSignaling()), "");  // off already
    EXPECT_EQ(chatUnbinds, 1);
}

TEST_F(CallLan, OneToOneSignalsGoOverTheLanAndComeInFromIt)
{
    // The hub is brought up first, so the empty SendOffer list below means the LAN was preferred,
    // not that it was the sole route.
    EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 4000), "");
    enable();
    meet();
    EXPECT_EQ(settled(engine->startCall("U2", false)), "");
    ASSERT_TRUE(waitUntil([&] { return !atMia.empty(); }));
    EXPECT_EQ(atMia[0].kind, "offer");
    EXPECT_EQ(atMia[0].from, "U1");
    EXPECT_TRUE(atMia[0].payload.contains("sdp"));
    EXPECT_TRUE(sent("SendOffer").empty());
    EXPECT_EQ(settled(CallManagerProbe::sendIce(*engine, "U2", candidate)), "");
    ASSERT_TRUE(waitUntil([&] { return atMia.size() == 2; }));
    EXPECT_EQ(atMia[1].kind, "ice");
    EXPECT_EQ(atMia[1].payload, candidate);
    EXPECT_TRUE(sent("SendIceCandidate").empty());

    // Mia's answer over the LAN reaches the same handler as the hub's.
    EXPECT_EQ(settled(mia->sendAnswer("U1", Json{{"sdp", "v=0\r\nm=audio 9\r\n"}, {"type", "answer"}})), "");
    ASSERT_TRUE(waitUntil([&] { return engine->statusText() == "Remote answered"; }));
    EXPECT_EQ(settled(mia->sendHangUp("U1", Json{{"reason", "hangup"}})), "");
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::idle; }));
}

TEST_F(CallLan, APeerGoneFromTheTableFallsBackToTheHubWhileItIsUp)
{
    EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 4000), "");
    ASSERT_TRUE(engine->hubConnected());
    enable();
    // In a call with Mia, whose beacons stopped: she is not in the table.
    CallManagerProbe::enterCall(*engine, CallPhase::inCall, "U2", CallManagerProbe::connect(*engine));
    // The connection that the probe's connect() has just made through the factory. The engine owns
    // it; this pointer is for looking on.
    FakePeerConnection* pc = peers.last();
    // Media is flowing, yet the restart is still expected: here the change of signalling route
    // calls for it.
    pc->setIceConnectionState(peer::IceConnectionState::connected);
    // The send itself reports no failure, although Mia is not in the table; the fallback shows up
    // afterwards, hence the wait.
    EXPECT_EQ(settled(CallManagerProbe::sendIce(*engine, "U2", candidate)), "");
    ASSERT_TRUE(waitUntil([&] { return !engine->lanMode(); }));
    EXPECT_EQ(engine->statusText(), "Reconnecting…");
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
    EXPECT_EQ(chatUnbinds, 1);
    // The restart offer goes through the hub.
    ASSERT_TRUE(waitUntil([&] { return !sent("SendOffer").empty(); }));
    EXPECT_EQ(sent("SendOffer")[0][0], "U2");
    EXPECT_EQ(sent("SendOffer")[0][1]["renegotiation"], true);
    EXPECT_TRUE(pc->calls().contains("createOffer:iceRestart"));
    // Later candidates too.
    EXPECT_EQ(settled(CallManagerProbe::sendIce(*engine, "U2", candidate)), "");
    // One, not two: the candidate that set off the fallback is not expected at the hub as well.
    EXPECT_TRUE(waitUntil([&] { return sent("SendIceCandidate").size() == 1; }));
}

TEST_F(CallLan, APeerGoneFromTheTableEndsTheCallWhileTheHubIsDown)
{
    enable();
    // Without initialize() the hub never came up, which leaves no route to fall back to.
    ASSERT_FALSE(engine->hubConnected());
    CallManagerProbe::enterCall(*engine, CallPhase::inCall, "U2", CallManagerProbe::connect(*engine));
    EXPECT_EQ(settled(CallManagerProbe::sendIce(*engine, "U2", candidate)), "");
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::idle; }));
    EXPECT_EQ(engine->statusText(), "Peer left the network");
    // Unlike the fallback to the hub, LAN mode stays on: the peer is gone, not the network.
    EXPECT_TRUE(engine->lanMode());
    EXPECT_TRUE(engine->lanUnreachablePeers().contains("U2"));
    EXPECT_FALSE(engine->hasPeerConnection());

    // A later candidate for her is not posted again, and changes nothing.
    meet();  // even when she is back
    EXPECT_EQ(settled(CallManagerProbe::sendIce(*engine, "U2", candidate)), "");
    // Gives a wrongly posted request a turn to run, since there is no event to wait for when
    // nothing should happen.
    QCoreApplication::processEvents();
    EXPECT_TRUE(atMia.empty());
    EXPECT_EQ(engine->statusText(), "Peer left the network");
    EXPECT_TRUE(sent("SendHangUp").empty());
}

TEST_F(CallLan, AnAnswerOverTheLanDoesNotWaitOnTheBackendSession)
{
    // A renewal of the session would ask the backend, which is out of reach
    // in LAN mode; this one would even send the user to sign in.
    int recoveries = 0;
    CallManager::setSessionRecovery([&recoveries]() -> QCoro::Task<bool> {
        ++recoveries;
        co_return false;
    });
    enable();
    meet();
    EXPECT_EQ(
        settled(mia->sendOffer("U1", Json{{"sdp", "v=0\r\nm=audio 9\r\n"}, {"type", "offer"}, {"callId", "c-1"}})), "");
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::ringing; }));
    EXPECT_EQ(settled(engine->acceptCall(false)), "");
    // Searches afresh on each call, because `atMia` may grow and invalidate an iterator kept from
    // before. It looks for the kind, not a position, as candidates may arrive ahead of the answer.
    const auto answer = [&] {
        return std::find_if(atMia.begin(), atMia.end(), [](const CallLanReceived& r) { return r.kind == "answer"; });
    };
    ASSERT_TRUE(waitUntil([&] { return answer() != atMia.end(); }));
    // The answer carries the id from Mia's offer, which ties it to that call.
    EXPECT_EQ(answer()->payload["callId"], "c-1");
    // Checked once the answer has arrived, so it covers the whole path from accepting to sending.
    EXPECT_EQ(recoveries, 0);
}

}  // namespace
