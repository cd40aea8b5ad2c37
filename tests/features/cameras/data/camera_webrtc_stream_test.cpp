// Viewing sessions against the real camera host: the application's camera
// host runs in an engine host (its own process, peer stack and session) with
// fake webcams showing a moving pattern; the fake camera hub routes between
// it and the sessions as the backend does; the media goes over the real
// WebRTC stack on loopback and is decoded here.
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QVideoFrame>
#include <QVideoSink>

#include <gtest/gtest.h>

#include <map>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/features/cameras/data/camera_webrtc_manager.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/services/webrtc/tgowt_peer_factory.h"
#include "tests/services/cameras/camera_hub_fixture.h"
#include "tests/support/camera_hub_relay.h"
#include "tests/support/engine_host_client.h"
#include "tests/support/fake_webcam_source.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Ceiling in real milliseconds for waits that depend on the host process and on decoded media.
constexpr int kCameraStreamMediaMs = 30000;

// Counts the decoded frames of one received video track.
class CameraStreamFrames {
public:
    // A null stream, or one without a video track, attaches nothing: frames() then stays 0 and the
    // caller's wait for frames fails instead of the constructor crashing.
    explicit CameraStreamFrames(const std::shared_ptr<peer::MediaStream>& stream)
    {
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, [this](const QVideoFrame& f) {
            // A sink can also be handed an empty frame, which carries no picture and must not
            // count as received media.
            if (f.isValid())
                ++frames_;
        });
        const auto video =
            stream ? stream->tracksOf(peer::MediaKind::video) : std::vector<std::shared_ptr<peer::MediaStreamTrack>>{};
        if (!video.empty() && video.front()->videoSink()) {
            track_ = video.front();
            track_->videoSink()->attach(&sink_);
        }
    }
    // The track is shared and may outlive this counter, so it must let go of sink_ before the
    // members are destroyed. The video sink is looked up again because only the track is kept.
    ~CameraStreamFrames()
    {
        if (track_ && track_->videoSink())
            track_->videoSink()->attach(nullptr);
    }
    int frames() const { return frames_; }

private:
    QVideoSink sink_;
    std::shared_ptr<peer::MediaStreamTrack> track_;
    int frames_ = 0;
};

class CameraStreamFromHost : public CameraHubFixture {
protected:
    // Order matters here: the relay and the backend routes must stand before the host process
    // starts, because the host signs in and asks for its cameras through them. The viewer side
    // stays in this process with its own peer factory.
    void SetUp() override
    {
        CameraHubFixture::SetUp();
        relay = std::make_unique<CameraHubRelay>(cameraHub(), QHash<QString, QString>{{"tok-1", "U1"}});
        backend->route("GET", "/Call/ice-config", FakeResponse::envelope(Json{{"iceServers", Json::array()}}));
        backend->route("POST", "/cameras/local/upsert", FakeResponse::envelope(nullptr));
        // The ids tie three places together. localDeviceId matches the names in the host's webcams
        // option (video0, video1), and hostDeviceId matches the deviceId sent with hostCameras.
        // Changing one of them alone leaves the host without the two cameras asserted at the end
        // of SetUp.
        backend->route("GET", "/cameras",
                       FakeResponse::envelope(Json{{"cameras",
                                                    Json::array({{{"cameraId", "cam-desk"},
                                                                  {"name", "Desk camera"},
                                                                  {"cameraType", "local"},
                                                                  {"localDeviceId", "video0"},
                                                                  {"hostDeviceId", "linux_pc_1"}},
                                                                 {{"cameraId", "cam-side"},
                                                                  {"name", "Side camera"},
                                                                  {"cameraType", "local"},
                                                                  {"localDeviceId", "video1"},
                                                                  {"hostDeviceId", "linux_pc_1"}}})}}));
        peer::TgowtPeerFactory::Options o;
        o.networks = peer::TgowtPeerFactory::Networks::loopbackOnly;
        o.sound = peer::TgowtPeerFactory::Sound::testTone;
        stack = std::make_unique<peer::TgowtPeerFactory>(broker, o);
        // The registry borrows a raw pointer while the fixture keeps ownership, so TearDown has to
        // clear the entry before it frees the stack.
        ServiceRegistry::current().borrow<peer::PeerFactory>(stack.get());

        // The host runs on real time while this process moves its own clock by hand, so advancing
        // time here does not hurry the host.
        host =
            std::make_unique<EngineHost>(EngineHost::Options{.apiBase = backend->baseUrl(),
                                                             .virtualClock = false,
                                                             .webcams = {"video0=Desk camera", "video1=Side camera"}});
        // A fatal failure here skips the test body but not TearDown, which therefore has to cope
        // with a partly built fixture.
        ASSERT_TRUE(host->start()) << host->output().toStdString();
        host->signIn(QStringLiteral("U1"), QStringLiteral("tok-1"));
        const EngineHost::Json hosting = host->command(
            "hostCameras", EngineHost::Json{{"deviceId", "linux_pc_1"}, {"deviceName", "Linux PC"}}, 60000);
        ASSERT_EQ(hosting["cameras"], EngineHost::Json::array({"cam-desk", "cam-side"})) << hosting.dump();
    }
    void TearDown() override
    {
        // Teardown goes from users to providers: the sessions end while the peer stack and the hub
        // still exist, the host quits while its relay is still there, and the registry forgets the
        // factory before it is destroyed.
        sessions.clear();
        if (host)
            host->quit();
        host.reset();
        ServiceRegistry::current().borrow<peer::PeerFactory>(nullptr);
        stack.reset();
        relay.reset();
        CameraHubFixture::TearDown();
    }

    CameraWebRTCManager& session()
    {
        // The vector holds pointers, so references handed out earlier stay valid when a later
        // session() makes it grow. The two-camera test relies on this with three sessions.
        sessions.push_back(std::make_unique<CameraWebRTCManager>());
        return *sessions.back();
    }
    // Starts the stream and moves virtual time on until the offer went.
    void startStreaming(CameraWebRTCManager& s, const QString& camera)
    {
        ASSERT_EQ(failureOf(s.initialize()), "");
        bool done = false;
        QString failure;
        // Two waits follow, on different clocks. startStream has delays on virtual time, so the
        // clock is stepped until the coroutine ends. The host's answer then needs real time, so
        // the state and the remote stream are awaited without advancing the clock.
        start(s.startStream(camera), done, failure);
        ASSERT_TRUE(advanceUntil([&] { return done; }, 5000, 50));
        ASSERT_EQ(failure, "");
        ASSERT_TRUE(waitUntil([&] { return s.state() == CameraStreamState::streaming && s.remoteStream(); },
                              kCameraStreamMediaMs))
            << s.status().value_or("-").toStdString() << host->output().toStdString();
    }
    Json offerFor(const QString& camera)
    {
        // Returns the first offer sent for the camera, or null when there is none, so callers
        // check is_object() before reading it.
        for (const FakeSignalRHub::Invocation& inv : cameraHub().invocations())
            if (inv.target == QLatin1String("SendCameraOffer") && inv.arguments[0] == camera.toStdString())
                return inv.arguments[1];
        return nullptr;
    }
    EngineHost::Json hostStreams() { return host->state()["cameraHost"]["streams"]; }
    int iceConfigFetches() const { return int(backend->requestsTo("GET", "/Call/ice-config").size()); }

    FakeWebcamSource viewerCams;
    WebcamBroker broker{viewerCams};
    std::unique_ptr<peer::TgowtPeerFactory> stack;
    std::unique_ptr<CameraHubRelay> relay;
    std::unique_ptr<EngineHost> host;
    std::vector<std::unique_ptr<CameraWebRTCManager>> sessions;
};

TEST_F(CameraStreamFromHost, TheOfferAsksOnlyForVideoAndTheHostsPatternArrives)
{
    CameraWebRTCManager& s = session();
    startStreaming(s, QStringLiteral("cam-desk"));
    EXPECT_EQ(s.boundSender(), "linux_pc_1");
    EXPECT_TRUE(s.status() == "Streaming" || s.status() == "Connected") << s.status()->toStdString();

    const Json offer = offerFor(QStringLiteral("cam-desk"));
    ASSERT_TRUE(offer.is_object()) << offer.dump();
    EXPECT_EQ(offer["sdp"]["type"], "offer");
    const QString sdp = QString::fromStdString(offer["sdp"]["sdp"].get<std::string>());
    const QStringList sections = sdp.split(QStringLiteral("\r\nm="));
    QStringList kinds;
    // Splitting at the line break before "m=" leaves the session part at index 0, hence the start
    // at 1. A section beginning "video 9 UDP/TLS..." yields "video" as its first word.
    for (qsizetype i = 1; i < sections.size(); ++i)
        kinds << sections[i].section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(kinds.count("video"), 1) << sdp.toStdString();
    EXPECT_EQ(kinds.count("audio"), 0) << sdp.toStdString();
    EXPECT_EQ(kinds.count("application"), 1) << sdp.toStdString();
    for (qsizetype i = 1; i < sections.size(); ++i) {
        if (sections[i].startsWith(QLatin1String("video"))) {
            EXPECT_TRUE(sections[i].contains(QLatin1String("a=recvonly"))) << sdp.toStdString();
        }
    }

    CameraStreamFrames frames(s.remoteStream());
    ASSERT_TRUE(waitUntil([&] { return frames.frames() >= 5; }, kCameraStreamMediaMs));
    // The host names a stream by viewer and camera: U1 and cam-desk give "U1-cam-desk".
    EXPECT_EQ(hostStreams(), EngineHost::Json::array({"U1-cam-desk"}));

    runSync(s.stopStream());
    EXPECT_EQ(s.state(), CameraStreamState::idle);
    // The session is idle at once, but the host learns of the stop through the hub in its own
    // process, so its list is polled.
    ASSERT_TRUE(waitUntil([&] { return hostStreams().empty(); }, 10000)) << hostStreams().dump();
}

TEST_F(CameraStreamFromHost, TwoCamerasStreamOverOneHubConnectionWhichAnAccountSwitchReplaces)
{
    CameraWebRTCManager& desk = session();
    CameraWebRTCManager& side = session();
    startStreaming(desk, QStringLiteral("cam-desk"));
    startStreaming(side, QStringLiteral("cam-side"));
    CameraStreamFrames deskFrames(desk.remoteStream());
    CameraStreamFrames sideFrames(side.remoteStream());
    ASSERT_TRUE(waitUntil([&] { return deskFrames.frames() >= 3 && sideFrames.frames() >= 3; }, kCameraStreamMediaMs));
    // The host's connection and the sessions' one.
    EXPECT_EQ(cameraHub().connectedCount(), 2);
    EXPECT_EQ(hostStreams(), EngineHost::Json::array({"U1-cam-desk", "U1-cam-side"}));

    // Taken as a baseline because the host and the first sessions have already connected; only the
    // difference counts.
    const int upgrades = cameraHub().upgradeCount();
    runSync(CameraWebRTCManager::disposeSharedHubForAccountSwitch());
    ASSERT_TRUE(waitUntil([&] { return cameraHub().connectedCount() == 1; }));
    CameraWebRTCManager& next = session();
    ASSERT_EQ(failureOf(next.initialize()), "");
    EXPECT_EQ(cameraHub().upgradeCount(), upgrades + 1);
    // Three sessions have initialised by now, one of them after the switch, yet the backend saw a
    // single fetch.
    EXPECT_EQ(iceConfigFetches(), 1);
    // The sessions keep what they had; the media does not need the hub.
    EXPECT_EQ(desk.state(), CameraStreamState::streaming);
    const int before = deskFrames.frames();
    EXPECT_TRUE(waitUntil([&] { return deskFrames.frames() > before; }, 10000));
}

TEST_F(CameraStreamFromHost, AStunServerThatNeverAnswersHoldsTheOfferNoLongerThanThreeSeconds)
{
    // It takes every request and answers none, so gathering never completes.
    QUdpSocket silent;
    // Port 0 lets the system pick a free port, which goes into the STUN address below.
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    QObject::connect(&silent, &QUdpSocket::readyRead, [&] {
        while (silent.hasPendingDatagrams())
            silent.receiveDatagram();
    });
    backend->route(
        "GET", "/Call/ice-config",
        FakeResponse::envelope(Json{
            {"iceServers",
             Json::array(
                 {{{"urls",
                    Json::array({QStringLiteral("stun:127.0.0.1:%1").arg(silent.localPort()).toStdString()})}}})}}));
    std::map<QString, qint64> at;
    QObject::connect(&cameraHub(), &FakeSignalRHub::invoked, &cameraHub(), [&](const FakeSignalRHub::Invocation& inv) {
        // emplace keeps the first time for a method and ignores repeats. The times come from the
        // application's clock, which startStreaming steps.
        at.emplace(inv.target, Clock::instance().monotonicMs());
    });
    CameraWebRTCManager& s = session();
    startStreaming(s, QStringLiteral("cam-desk"));
    // Checked first because operator[] below would insert 0 for a missing method and give a
    // meaningless difference.
    ASSERT_TRUE(at.count("RequestCameraStream") && at.count("SendCameraOffer"));
    const qint64 waited = at["SendCameraOffer"] - at["RequestCameraStream"];
    // The wait must lie between 3500 and 3600 ms. The 100 ms of slack equals two of the 50 ms
    // steps with which startStreaming moves the clock.
    EXPECT_GE(waited, 500 + 3000);
    EXPECT_LE(waited, 3600);
    CameraStreamFrames frames(s.remoteStream());
    EXPECT_TRUE(waitUntil([&] { return frames.frames() >= 3; }, kCameraStreamMediaMs));
}

TEST_F(CameraStreamFromHost, ACameraTheHostDoesNotServeIsRefused)
{
    CameraWebRTCManager& s = session();
    ASSERT_EQ(failureOf(s.initialize()), "");
    bool done = false;
    QString failure;
    start(s.startStream(QStringLiteral("cam-elsewhere")), done, failure);
    // A refusal is reported through state and status, not as an exception: the coroutine ends
    // normally and failure stays empty. Both conditions are awaited, so neither is read too early.
    ASSERT_TRUE(advanceUntil([&] { return s.state() == CameraStreamState::error && done; }, 4000, 50));
    EXPECT_EQ(s.status(), "Stream request denied");
    EXPECT_EQ(failure, "");
}

}  // namespace
