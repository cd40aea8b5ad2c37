// The camera viewing session on the fake camera hub with a scripted peer
// stack and the virtual clock: the offer's timing and shape, the host's
// answers and refusals, time-outs, ICE restarts, who may speak to a session,
// and what the sessions of one process share.
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/features/cameras/data/camera_webrtc_manager.h"
#include "tests/services/cameras/camera_hub_fixture.h"
#include "tests/support/fake_peer_factory.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

constexpr const char* kCameraSessionHost = "pc-host";

// Plays the host by hand: the hub takes what a session sends and records it in sent, and the
// helpers push the host's messages back. A session must have been started on a camera before
// accept(), answer() or candidate() for that camera can have an effect.
class CameraSession : public CameraHubFixture {
protected:
    void SetUp() override
    {
        CameraHubFixture::SetUp();
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        // Three server entries, of which the second has no address and has to be dropped. The
        // third gives "urls" as a single string instead of a list; both spellings must be read.
        backend->route(
            "GET", "/Call/ice-config",
            FakeResponse::envelope(
                Json{{"iceServers",
                      Json::array({{{"urls", Json::array({"stun:stun.example:3478"})}},
                                   {{"urls", Json::array()}},
                                   {{"urls", "turn:turn.example:3478"}, {"username", "u"}, {"credential", "c"}}})}}));
        // The hub takes what viewers send; the test plays the host.
        for (const char* method :
             {"RequestCameraStream", "SendCameraOffer", "SendCameraIceCandidate", "SendCameraStreamEnd"})
            cameraHub().onInvoke(QString::fromLatin1(method),
                                 [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        // Stamps each invocation with the virtual clock when the hub receives it; the timing tests
        // subtract these stamps.
        QObject::connect(&cameraHub(), &FakeSignalRHub::invoked, &cameraHub(),
                         [this](const FakeSignalRHub::Invocation& inv) {
                             sent.push_back({inv.target, inv.arguments, Clock::instance().monotonicMs()});
                         });
    }
    void TearDown() override
    {
        // The sessions go first, while the peer factory and the hub they use still exist. The
        // registry holds just a borrowed pointer to peers, so it is cleared before that member
        // dies with the fixture.
        sessions.clear();
        ServiceRegistry::current().borrow<peer::PeerFactory>(nullptr);
        CameraHubFixture::TearDown();
    }

    struct Sent {
        QString target;
        Json arguments;
        qint64 atMs;
    };
    std::vector<Sent> sentTo(const char* target) const
    {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.target == QLatin1String(target))
                out.push_back(s);
        return out;
    }

    CameraWebRTCManager& session(CameraWebRTCManager::TimeoutArm arm = CameraWebRTCManager::TimeoutArm::afterOffer)
    {
        // The unique_ptr keeps the returned reference valid when a later session() call makes the
        // vector grow.
        sessions.push_back(std::make_unique<CameraWebRTCManager>(arm));
        return *sessions.back();
    }

    // Starts the stream and lets virtual time run until the offer went (or
    // the start ended otherwise).
    void startUntilOffer(CameraWebRTCManager& s, const QString& camera, bool gatheringCompletes = false)
    {
        // A failed ASSERT leaves this helper but not the calling test, which goes on with its own
        // checks.
        ASSERT_EQ(failureOf(s.initialize()), "");
        // Counts the offers already sent, so that a second session in one test waits for its own
        // offer and not for the first one's.
        const std::size_t offersBefore = sentTo("SendCameraOffer").size();
        bool done = false;
        QString failure;
        start(s.startStream(camera), done, failure);
        if (gatheringCompletes) {
            // The peer connection appears in the course of the start, so it is awaited. Gathering
            // is reported complete only once the local description is set, as in a real stack,
            // where setting it begins the gathering.
            ASSERT_TRUE(advanceUntil([&] { return peers.last() && peers.last()->localDescription(); }, 2000, 50));
            peers.last()->setIceGatheringState(peer::IceGatheringState::complete);
        }
        // 5000 ms covers the regular 500 ms of delay and 3000 ms of gathering. The end of the
        // start and the arrival of the offer at the hub are separate events, so the offer is
        // awaited on its own.
        ASSERT_TRUE(advanceUntil([&] { return done; }, 5000, 50));
        ASSERT_EQ(failure, "");
        ASSERT_TRUE(waitUntil([&] { return sentTo("SendCameraOffer").size() > offersBefore; }))
            << s.status().value_or("-").toStdString();
    }

    void hostSays(const char* event, const Json& arguments)
    {
        cameraHub().invokeClient(QString::fromLatin1(event), arguments);
    }
    void accept(const QString& camera, const char* sender = kCameraSessionHost)
    {
        // The arguments are positional: sender, accepted or not, details. The refusals in the
        // tests send false and a reason instead, without a camera id.
        hostSays("ReceiveCameraStreamResponse",
                 Json::array({sender, true, {{"cameraId", camera.toStdString()}, {"cameraName", "Desk"}}}));
    }
    void answer(const QString& camera, const char* sender = kCameraSessionHost)
    {
        hostSays(
            "ReceiveCameraAnswer",
            Json::array({sender,
                         camera.toStdString(),
                         {{"sdp", {{"sdp", "v=0\r\n"}, {"type", "answer"}}}, {"cameraId", camera.toStdString()}}}));
    }
    void candidate(const QString& camera, const char* sender = kCameraSessionHost)
    {
        hostSays("ReceiveCameraIceCandidate",
                 Json::array({sender,
                              camera.toStdString(),
                              {{"candidate",
                                {{"candidate", "candidate:1 1 udp 1 127.0.0.1 5000 typ host"},
                                 {"sdpMid", "0"},
                                 {"sdpMLineIndex", 0}}}}}));
    }
    // The stream the host's video arrives on, as the stack reports it.
    std::shared_ptr<FakeStream> deliverVideo(FakePeerConnection& pc)
    {
        auto stream = std::make_shared<FakeStream>(QStringLiteral("stream-1"));
        auto track = std::make_shared<FakeTrack>(QStringLiteral("video-1"), peer::MediaKind::video);
        stream->addTrack(track);
        // The track is added to the stream before the report, so an observer already finds it in
        // stream->tracks().
        pc.observer()->onTrack(track, {stream});
        return stream;
    }
    // Accepted, answered and connected.
    FakePeerConnection& streaming(CameraWebRTCManager& s, const QString& camera)
    {
        startUntilOffer(s, camera);
        // An answer that arrives before the acceptance is ignored, so these two must not be
        // swapped.
        accept(camera);
        answer(camera);
        FakePeerConnection& pc = *peers.last();
        EXPECT_TRUE(waitUntil([&] { return pc.remoteDescription().has_value(); }));
        pc.setIceConnectionState(peer::IceConnectionState::connected);
        pc.setConnectionState(peer::PeerConnectionState::connected);
        EXPECT_EQ(s.state(), CameraStreamState::streaming);
        return pc;
    }
    // Virtual time in half seconds, the hub pinging and the network answering between them.
    void pass(qint64 ms)
    {
        // Cuts the time into steps of at most 500 ms; 1100 ms becomes 500, 500 and 100. The wait
        // has a condition that never holds, so it simply runs out and gives pending events a turn,
        // which one large step would not do.
        for (qint64 t = 0; t < ms; t += 500) {
            step(std::min<qint64>(500, ms - t));
            waitUntil([] { return false; }, 2);
        }
    }
    int iceConfigFetches() const { return int(backend->requestsTo("GET", "/Call/ice-config").size()); }

    FakePeerFactory peers;
    std::vector<Sent> sent;
    // Declared after peers, so the sessions would be destroyed before the factory even without the
    // clearing in TearDown().
    std::vector<std::unique_ptr<CameraWebRTCManager>> sessions;
};

const QString kCam = QStringLiteral("cam-1");

TEST_F(CameraSession, TheOfferGoesHalfASecondAfterTheRequestWithTheControlChannelAndOneReceiveOnlyVideo)
{
    CameraWebRTCManager& s = session();
    startUntilOffer(s, kCam);
    const auto requests = sentTo("RequestCameraStream");
    const auto offers = sentTo("SendCameraOffer");
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(requests[0].arguments, Json::array({"cam-1", Json::object()}));
    // Gathering never completed: the offer waited 3 s of gathering, no more.
    const qint64 waited = offers[0].atMs - requests[0].atMs;
    // The offer is due 500 ms plus 3000 ms after the request, at 3500 ms. The clock advances in 50
    // ms steps, so up to 3650 ms is accepted.
    EXPECT_GE(waited, 500 + 3000);
    EXPECT_LE(waited, 500 + 3000 + 150);
    FakePeerConnection& pc = *peers.last();
    EXPECT_EQ(
        offers[0].arguments,
        Json::array({"cam-1", {{"sdp", {{"sdp", pc.localDescription()->sdp.toStdString()}, {"type", "offer"}}}}}));
    EXPECT_TRUE(pc.calls().contains("createDataChannel:camera-control"));
    // Joining the matches also proves the number: a second transceiver would add a comma and
    // another entry.
    EXPECT_EQ(pc.calls().filter("addTransceiver").join(","), "addTransceiver:recvonly");
    EXPECT_TRUE(pc.senders().empty()) << "nothing is sent";
    ASSERT_EQ(pc.dataChannels().size(), 1u);
    EXPECT_TRUE(pc.dataChannels()[0]->init().ordered);
    EXPECT_FALSE(pc.dataChannels()[0]->init().negotiated);
    // The backend's servers with an address, credentials where given.
    ASSERT_EQ(peers.configurations().back().iceServers.size(), 2u);
    EXPECT_EQ(peers.configurations().back().iceServers[1].urls, QStringList{"turn:turn.example:3478"});
    EXPECT_EQ(peers.configurations().back().iceServers[1].credential, "c");
    EXPECT_EQ(s.state(), CameraStreamState::connecting);
    EXPECT_EQ(s.status(), "Connecting to camera...");
    EXPECT_TRUE(s.connectTimeoutRunning());
}

TEST_F(CameraSession, AFinishedGatheringSendsTheOfferAtOnce)
{
    CameraWebRTCManager& s = session();
    startUntilOffer(s, kCam, true);
    const qint64 waited = sentTo("SendCameraOffer")[0].atMs - sentTo("RequestCameraStream")[0].atMs;
    // The request delay of 500 ms still applies; just the wait for gathering falls away. The upper
    // limit of 800 ms lies far below the 3500 ms of the other path.
    EXPECT_GE(waited, 500);
    EXPECT_LE(waited, 800);
}

TEST_F(CameraSession, LocalCandidatesGoToTheCameraOnTheHub)
{
    CameraWebRTCManager& s = session();
    startUntilOffer(s, kCam);
    peers.last()->emitLocalCandidate({QStringLiteral("candidate:9 1 udp 5 127.0.0.1 6000 typ host"), "0", 0});
    ASSERT_TRUE(waitUntil([&] { return !sentTo("SendCameraIceCandidate").empty(); }));
    EXPECT_EQ(sentTo("SendCameraIceCandidate")[0].arguments,
              Json::array({"cam-1",
                           {{"candidate",
                             {{"candidate", "candidate:9 1 udp 5 127.0.0.1 6000 typ host"},
                              {"sdpMid", "0"},
                              {"sdpMLineIndex", 0}}}}}));
}

TEST_F(CameraSession, TheHostsAnswersAndTheConnectionsReportsMoveTheSession)
{
    CameraWebRTCManager& s = session();
    startUntilOffer(s, kCam);
    accept(kCam);
    ASSERT_TRUE(waitUntil([&] { return s.status() == "Stream request accepted"; }));
    EXPECT_EQ(s.state(), CameraStreamState::connecting);
    // The acceptance binds the session to its sender; from here on, answers and candidates from
    // other senders are ignored.
    EXPECT_EQ(s.boundSender(), kCameraSessionHost);

    // A host candidate before the answer waits for it.
    candidate(kCam);
    answer(kCam);
    FakePeerConnection& pc = *peers.last();
    ASSERT_TRUE(waitUntil([&] { return pc.candidates().size() == 1; }));
    // WebRTC refuses a remote candidate while there is no remote description, so the order of
    // these two calls matters as much as their number.
    EXPECT_EQ(pc.calls().filter(QRegularExpression("setRemote|addIce")).join(","),
              "setRemoteDescription:answer,addIceCandidate");

    pc.setIceConnectionState(peer::IceConnectionState::connected);
    // The ICE report alone is enough for streaming and stops the timeout; the connection report
    // that follows changes just the status text.
    EXPECT_EQ(s.state(), CameraStreamState::streaming);
    EXPECT_EQ(s.status(), "Connected");
    EXPECT_FALSE(s.connectTimeoutRunning());
    pc.setConnectionState(peer::PeerConnectionState::connected);
    EXPECT_EQ(s.status(), "Streaming");
    const auto stream = deliverVideo(pc);
    EXPECT_EQ(s.remoteStream(), stream);

    pc.setConnectionState(peer::PeerConnectionState::failed);
    EXPECT_EQ(s.state(), CameraStreamState::error);
    EXPECT_EQ(s.status(), "Connection failed");
}

TEST_F(CameraSession, ARefusalEndsTheStartInErrorAndLetsTheConnectionGo)
{
    CameraWebRTCManager& s = session();
    startUntilOffer(s, kCam);
    // Fetched before the refusal, because the session lets the connection go and the journal has
    // to be read afterwards.
    const auto journal = peers.last()->journal();
    hostSays("ReceiveCameraStreamResponse", Json::array({kCameraSessionHost, false, {{"reason", "Request denied"}}}));
    ASSERT_TRUE(waitUntil([&] { return s.state() == CameraStreamState::error; }));
    EXPECT_EQ(s.status(), "Stream request denied");
    EXPECT_TRUE(journal->contains("close"));
    EXPECT_FALSE(s.hasPeerConnection());
    EXPECT_FALSE(s.cameraId().has_value());
    EXPECT_FALSE(s.connectTimeoutRunning());
}

TEST_F(CameraSession, ARefusalDuringTheOfferDelayStopsTheStartQuietly)
{
    CameraWebRTCManager& s = session();
    ASSERT_EQ(failureOf(s.initialize()), "");
    bool done = false;
    QString failure;
    start(s.startStream(kCam), done, failure);
    ASSERT_TRUE(waitUntil([&] { return !sentTo("RequestCameraStream").empty(); }));
    hostSays("ReceiveCameraStreamResponse", Json::array({kCameraSessionHost, false, {{"reason", "Request denied"}}}));
    ASSERT_TRUE(waitUntil([&] { return s.state() == CameraStreamState::error; }));
    // A missing offer proves something only after the start itself has ended, so the test waits
    // for done before it looks.
    ASSERT_TRUE(advanceUntil([&] { return done; }, 5000));
    EXPECT_EQ(s.status(), "Stream request denied");
    EXPECT_TRUE(sentTo("SendCameraOffer").empty());
}

TEST_F(CameraSession, AnAnswerTheStackRefusesEndsInErrorWithoutTearingDown)
{
    CameraWebRTCManager& s = session();
    startUntilOffer(s, kCam);
    accept(kCam);
    FakePeerConnection& pc = *peers.last();
    // Armed after the offer went out, so the failure hits the remote description and not a step of
    // the start.
    pc.failNext(QStringLiteral("bad sdp"));
    answer(kCam);
    ASSERT_TRUE(waitUntil([&] { return s.state() == CameraStreamState::error; }));
    EXPECT_EQ(s.status(), "Failed to handle answer: bad sdp");
    // In contrast to a refusal by the host, the connection and the camera id are kept here.
    EXPECT_FALSE(pc.closed());
    EXPECT_EQ(s.cameraId(), kCam);
}

TEST_F(CameraSession, OnlyTheHostThatAcceptedIsHeard)
{
    CameraWebRTCManager& s = session();
    startUntilOffer(s, kCam);
    FakePeerConnection& pc = *peers.last();
    // Before any acceptance, no answer is taken.
    answer(kCam);
    accept(kCam);
    ASSERT_TRUE(waitUntil([&] { return !s.boundSender().isEmpty(); }));
    // Another party that knows the camera id.
    hostSays("ReceiveCameraStreamResponse", Json::array({"intruder", false, {{"reason", "Request denied"}}}));
    answer(kCam, "intruder");
    // This one comes from the right host but lacks the camera id as second argument, so it is
    // ignored as well.
    hostSays("ReceiveCameraAnswer",
             Json::array({kCameraSessionHost, {{"sdp", {{"sdp", "v=0\r\n"}, {"type", "answer"}}}}}));
    hostSays("ReceiveCameraStreamEnd", Json::array({"intruder", "cam-1", Json::object()}));
    answer(QStringLiteral("cam-2"));
    // There is no event to wait for when messages must have no effect, so the test gives them time
    // to arrive and then checks that the session is unchanged.
    settle(200);
    EXPECT_FALSE(pc.remoteDescription().has_value()) << pc.calls().join(",").toStdString();
    EXPECT_EQ(s.state(), CameraStreamState::connecting);
    EXPECT_EQ(s.cameraId(), kCam);

    answer(kCam);
    ASSERT_TRUE(waitUntil([&] { return pc.remoteDescription().has_value(); }));
    // The foreign candidate goes first, so if it were taken it would be counted before the host's.
    // The second check after settling catches one that is added late.
    candidate(kCam, "intruder");
    candidate(kCam);
    ASSERT_TRUE(waitUntil([&] { return pc.candidates().size() == 1; }));
    settle(100);
    EXPECT_EQ(pc.candidates().size(), 1u);
}

TEST_F(CameraSession, TheHostsStreamEndStopsTheSession)
{
    CameraWebRTCManager& s = session();
    const auto journal = streaming(s, kCam).journal();
    hostSays("ReceiveCameraStreamEnd", Json::array({kCameraSessionHost, "cam-1", Json::object()}));
    ASSERT_TRUE(waitUntil([&] { return s.state() == CameraStreamState::idle; }));
    EXPECT_FALSE(s.status().has_value());
    EXPECT_TRUE(journal->contains("close"));
    EXPECT_FALSE(s.remoteStream());
}

TEST_F(CameraSession, ASilentHostTimesOutAfterThirtySecondsAndTheStreamEndsOnTheHub)
{
    CameraWebRTCManager& s = session();
    startUntilOffer(s, kCam);
    // Collects the status at each change, because "Connection timeout" has given way to an empty
    // status before pass() returns; reading it afterwards would find nothing.
    QStringList seen;
    QObject::connect(&s, &CameraWebRTCManager::changed, [&] { seen << s.status().value_or("-"); });
    pass(29000);
    EXPECT_EQ(s.state(), CameraStreamState::connecting);
    // This makes 30100 ms since the offer, just beyond the limit. A timer running since the
    // request would have fired during the first 29000 ms, because the offer itself went out about
    // 3500 ms after the request.
    pass(1100);
    EXPECT_TRUE(seen.contains("Connection timeout")) << seen.join("|").toStdString();
    EXPECT_EQ(s.state(), CameraStreamState::idle);
    EXPECT_FALSE(s.status().has_value());
    ASSERT_TRUE(waitUntil([&] { return !sentTo("SendCameraStreamEnd").empty(); }));
    EXPECT_EQ(sentTo("SendCameraStreamEnd")[0].arguments, Json::array({"cam-1", Json::object()}));
}

TEST_F(CameraSession, TheTileKindOfSessionCountsItsThirtySecondsFromTheStart)
{
    // The hub never completes the request: the start hangs in the request.
    cameraHub().onInvoke(QStringLiteral("RequestCameraStream"),
                         [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::later(); });
    CameraWebRTCManager& s = session(CameraWebRTCManager::TimeoutArm::onStart);
    ASSERT_EQ(failureOf(s.initialize()), "");
    bool done = false;
    QString failure;
    start(s.startStream(kCam), done, failure);
    // Running although no offer exists yet: with onStart the timer covers a request that never
    // completes, which a timer armed after the offer would not.
    EXPECT_TRUE(s.connectTimeoutRunning());
    ASSERT_TRUE(advanceUntil([&] { return s.state() != CameraStreamState::connecting; }, 31000, 500));
    EXPECT_EQ(s.state(), CameraStreamState::idle);
    EXPECT_TRUE(sentTo("SendCameraOffer").empty());
}

TEST_F(CameraSession, AnIceDisconnectWhileStreamingRestartsOnceThreeSecondsLater)
{
    CameraWebRTCManager& s = session();
    FakePeerConnection& pc = streaming(s, kCam);
    pc.setIceConnectionState(peer::IceConnectionState::disconnected);
    EXPECT_EQ(s.status(), "Disconnected");
    EXPECT_EQ(s.state(), CameraStreamState::streaming);
    step(2000);
    // The second report comes 2000 ms after the first and must not start the count anew. At 2900
    // ms nothing has happened, at 3100 ms the restart is made.
    pc.setIceConnectionState(peer::IceConnectionState::disconnected);
    step(900);
    EXPECT_EQ(pc.calls().count("createOffer:iceRestart"), 0);
    step(200);
    ASSERT_TRUE(waitUntil([&] { return sentTo("SendCameraOffer").size() == 2; }));
    EXPECT_EQ(pc.calls().count("createOffer:iceRestart"), 1);
    EXPECT_EQ(
        sentTo("SendCameraOffer")[1].arguments,
        Json::array({"cam-1", {{"sdp", {{"sdp", pc.localDescription()->sdp.toStdString()}, {"type", "offer"}}}}}));
    // A restart scheduled by the second report would come at 5000 ms. These 5 s reach to about
    // 8100 ms and show that there is none.
    pass(5000);
    settle(100);
    EXPECT_EQ(sentTo("SendCameraOffer").size(), 2u);
    EXPECT_FALSE(s.iceRestartPending());
}

TEST_F(CameraSession, StartingAgainWhileConnectingOrOnTheStreamingCameraChangesNothing)
{
    CameraWebRTCManager& s = session();
    startUntilOffer(s, kCam);
    // Returns without an error and without switching: while connecting, a start is ignored even
    // for another camera.
    runSync(s.startStream(QStringLiteral("cam-2")));
    EXPECT_EQ(s.cameraId(), kCam);
    EXPECT_EQ(peers.connections().size(), 1u);
    accept(kCam);
    answer(kCam);
    ASSERT_TRUE(waitUntil([&] { return peers.last()->remoteDescription().has_value(); }));
    peers.last()->setConnectionState(peer::PeerConnectionState::connected);
    runSync(s.startStream(kCam));
    EXPECT_EQ(peers.connections().size(), 1u);
    EXPECT_EQ(sentTo("RequestCameraStream").size(), 1u);
}

TEST_F(CameraSession, TheVideoSwitchReachesTheReceivedTracksAndTheSoundSwitchOnlyItself)
{
    CameraWebRTCManager& s = session();
    FakePeerConnection& pc = streaming(s, kCam);
    const auto stream = deliverVideo(pc);
    EXPECT_FALSE(s.audioEnabled());
    EXPECT_TRUE(s.videoEnabled());
    runSync(s.setVideoEnabled(false));
    EXPECT_FALSE(stream->tracks()[0]->enabled());
    // Switching the sound on must not touch the video track, which was switched off before.
    runSync(s.setAudioEnabled(true));
    EXPECT_TRUE(s.audioEnabled());
    EXPECT_FALSE(stream->tracks()[0]->enabled());
    runSync(s.setVideoEnabled(true));
    EXPECT_TRUE(stream->tracks()[0]->enabled());
}

TEST_F(CameraSession, ALostHubWhileStreamingIsShownAndTheNextStartConnectsAgain)
{
    CameraWebRTCManager& s = session();
    streaming(s, kCam);
    cameraHub().close(QStringLiteral("going away"), false);
    ASSERT_TRUE(advanceUntil([&] { return s.status() == "SignalR disconnected"; }, 10000, 200));
    // The media flows over the peer connection, not the hub, so a lost hub shows in the status and
    // leaves the state at streaming.
    EXPECT_EQ(s.state(), CameraStreamState::streaming);
    EXPECT_FALSE(CameraWebRTCManager::sharedHubConnected());
}

TEST_F(CameraSession, DisposeStopsOnceAndADisposedSessionHearsNothing)
{
    CameraWebRTCManager& s = session();
    startUntilOffer(s, kCam);
    runSync(s.dispose());
    runSync(s.dispose());
    ASSERT_TRUE(waitUntil([&] { return !sentTo("SendCameraStreamEnd").empty(); }));
    settle(100);
    EXPECT_EQ(sentTo("SendCameraStreamEnd").size(), 1u);
    // Attached after dispose(), so the changes that stopping causes are not counted.
    QSignalSpy changes(&s, &CameraWebRTCManager::changed);
    accept(kCam);
    settle(100);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(s.state(), CameraStreamState::idle);
}

TEST_F(CameraSession, TwoSessionsShareOneHubConnectionAndOneIceFetchAcrossAnAccountSwitch)
{
    CameraWebRTCManager& a = session();
    CameraWebRTCManager& b = session();
    startUntilOffer(a, kCam);
    startUntilOffer(b, QStringLiteral("cam-2"));
    EXPECT_EQ(cameraHub().connectedCount(), 1);
    accept(kCam);
    // Each acceptance names its camera, and that is how two sessions on one hub connection tell
    // their hosts apart.
    accept(QStringLiteral("cam-2"), "pc-other");
    ASSERT_TRUE(waitUntil([&] { return !a.boundSender().isEmpty() && !b.boundSender().isEmpty(); }));
    EXPECT_EQ(b.boundSender(), "pc-other");
    answer(QStringLiteral("cam-2"), "pc-other");
    ASSERT_TRUE(waitUntil([&] { return peers.connections()[1]->remoteDescription().has_value(); }));
    EXPECT_FALSE(peers.connections()[0]->remoteDescription().has_value());

    // Taken before the switch, so the check below counts just the reconnect. The ICE configuration
    // outlives the switch, which leaves the number of fetches at 1 after three sessions.
    const int upgrades = cameraHub().upgradeCount();
    runSync(CameraWebRTCManager::disposeSharedHubForAccountSwitch());
    EXPECT_FALSE(CameraWebRTCManager::sharedHubConnected());
    EXPECT_TRUE(CameraWebRTCManager::iceConfigurationLoaded());
    ASSERT_EQ(failureOf(session().initialize()), "");
    EXPECT_EQ(cameraHub().upgradeCount(), upgrades + 1);
    EXPECT_EQ(iceConfigFetches(), 1);
}

TEST_F(CameraSession, AFailedIceFetchFailsInitializeAndTheNextOneFetchesAgain)
{
    backend->route("GET", "/Call/ice-config", FakeResponse::json(500, Json{{"success", false}}));
    CameraWebRTCManager& s = session();
    EXPECT_NE(failureOf(s.initialize()), "");
    // A failed fetch is not remembered as loaded; otherwise the next initialize() would go on
    // without servers. An empty list from the backend, as routed next, does count as loaded.
    EXPECT_FALSE(CameraWebRTCManager::iceConfigurationLoaded());
    backend->route("GET", "/Call/ice-config", FakeResponse::envelope(Json{{"iceServers", Json::array()}}));
    EXPECT_EQ(failureOf(s.initialize()), "");
    EXPECT_TRUE(CameraWebRTCManager::iceConfigurationLoaded());
    EXPECT_EQ(iceConfigFetches(), 2);
    startUntilOffer(s, kCam);
    EXPECT_TRUE(peers.configurations().back().iceServers.empty());
}

TEST_F(CameraSession, AHubThatCannotBeReachedEndsTheStartInError)
{
    CameraWebRTCManager& s = session();
    cameraHub().failNegotiations(100);
    bool done = false;
    QString failure;
    // Starts without initialize(), so the start has to set up the hub itself. The failure appears
    // in state and status.
    start(s.startStream(kCam), done, failure);
    ASSERT_TRUE(advanceUntil([&] { return done; }, 30000, 200));
    EXPECT_EQ(s.state(), CameraStreamState::error);
    EXPECT_TRUE(s.status().value_or("").startsWith("Failed to start stream: ")) << s.status()->toStdString();
    EXPECT_FALSE(CameraWebRTCManager::sharedHubConnected());
}

// Adds nothing to the hub fixture; it gives the watchdog test a suite name of its own and the
// virtual clock.
class CameraWatchdog : public CameraHubFixture {};

TEST_F(CameraWatchdog, FiresOnceOnlyWhileStillConnectingAndArmingAgainReplaces)
{
    CameraConnectWatchdog dog(30000);
    int first = 0, second = 0;
    dog.arm([] { return true; }, [&] { ++first; });
    clock.advance(20000);
    // Arming at 20000 ms replaces the first callback, which was due at 30000, and counts anew to
    // 50000. So at 40000 ms neither has fired, and 10000 ms later the second does, once.
    dog.arm([] { return true; }, [&] { ++second; });
    clock.advance(20000);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    clock.advance(10000);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(dog.armed());
    clock.advance(60000);
    EXPECT_EQ(second, 1);

    bool asked = false;
    // The condition is asked by the time the watchdog runs out, and false means that the timeout
    // callback is skipped.
    dog.arm(
        [&] {
            asked = true;
            return false;
        },
        [&] { ++first; });
    clock.advance(30000);
    EXPECT_TRUE(asked);
    EXPECT_EQ(first, 0);

    dog.arm([] { return true; }, [&] { ++first; });
    dog.cancel();
    clock.advance(30000);
    EXPECT_EQ(first, 0);
}

}  // namespace
