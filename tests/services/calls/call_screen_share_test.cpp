// Screen sharing in the call engine on the fake WebRTC stack with the call
// hub on loopback: the refusals, the microphone hand-over and its mute, the
// "screenShare" message, switching, and the camera coming back as it was.

#include "app/core/service_registry.h"
#include "app/services/call_manager.h"
#include "tests/services/calls/call_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using P = CallManagerProbe;
using Kind = peer::MediaKind;

// The hub is connected in SetUp because starting and stopping a share send an offer and a message
// through it. The fake desktop serves the capture requests, and a test follows one microphone
// track and one video sender as the engine swaps the local stream between camera and screen.
class CallScreenShare : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        // A test asks for window:99, which is not in this list, to play a window that has closed.
        peers.fakeDesktop().sources_ = {{QStringLiteral("screen:0"), QStringLiteral("screen"), false},
                                        {QStringLiteral("window:11"), QStringLiteral("Notes"), true},
                                        {QStringLiteral("window:12"), QString(), true}};
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        engine = std::make_unique<CallManager>(&network);
        EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 4000), "");
        P::setOutgoingCallId(*engine, QStringLiteral("call-9"));
    }
    void TearDown() override
    {
        engine.reset();
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
        CallFixture::TearDown();
    }
    FakePeerConnection* startCall(bool video)
    {
        P::enterCall(*engine, CallPhase::inCall, QStringLiteral("U2"), P::connect(*engine));
        FakePeerConnection* pc = peers.last();
        runSync(P::ensureLocalStream(*engine, video));
        P::publish(*engine);
        return pc;
    }
    // Advances the clock until the task ends and returns its error text, which is empty on
    // success. The check is an EXPECT because an ASSERT cannot stand in a function that returns a
    // value.
    QString run(QCoro::Task<> task)
    {
        bool done = false;
        QString failure;
        start(std::move(task), done, failure);
        EXPECT_TRUE(advanceUntil([&] { return done; }, 3000));
        return failure;
    }
    std::vector<Json> shareMessages()
    {
        std::vector<Json> out;
        for (const auto& inv : callHub().invocations())
            if (inv.target == "SendReaction" && inv.arguments[1].value("type", "") == "screenShare")
                out.push_back(inv.arguments);
        return out;
    }
    // Takes the stream as an argument, because tests compare the saved camera stream with the
    // current one. Null comes back for no stream and for no track.
    std::shared_ptr<peer::MediaStreamTrack> first(const std::shared_ptr<peer::MediaStream>& s, Kind kind)
    {
        const auto tracks = s ? s->tracksOf(kind) : std::vector<std::shared_ptr<peer::MediaStreamTrack>>{};
        return tracks.empty() ? nullptr : tracks.front();
    }

    FakePeerFactory peers;
    std::unique_ptr<CallManager> engine;
};

TEST_F(CallScreenShare, TheCaptureRequestNamesTheSourceOnlyWhenThereIsOne)
{
    // No audio is captured with the screen; the share carries the call's microphone track instead.
    EXPECT_EQ(CallManager::screenShareConstraints(QStringLiteral("window:11")), Json::parse(R"({"audio": false,
        "video": {"deviceId": {"exact": "window:11"}, "frameRate": {"ideal": 15, "max": 30}}})"));
    EXPECT_EQ(CallManager::screenShareConstraints(std::nullopt),
              Json::parse(R"({"audio": false, "video": {"frameRate": {"ideal": 15, "max": 30}}})"));
}

TEST_F(CallScreenShare, AVoiceCallWithoutAVideoSenderAndNoCallAtAllAreRefused)
{
    EXPECT_FALSE(engine->canShareScreen());
    EXPECT_EQ(run(engine->startScreenShare(QStringLiteral("window:11"))),
              "Screen sharing needs an active video sender");
    // A voice call has a connection but no video sender to hand the screen to, so it is refused
    // like no call at all.
    startCall(false);
    EXPECT_FALSE(engine->canShareScreen());
    EXPECT_EQ(run(engine->toggleScreenShare()), "Screen sharing needs an active video sender");
    EXPECT_FALSE(engine->isScreenSharing());
    // The refusal comes before any capture is requested.
    EXPECT_TRUE(peers.displayRequests.isEmpty());
}

TEST_F(CallScreenShare, ASharedWindowTakesTheVideoSenderCarriesTheMicrophoneAndTellsThePeer)
{
    FakePeerConnection* pc = startCall(true);
    // Kept aside because localStream() gives the screen stream once sharing starts.
    const auto camera = engine->localStream();
    const auto mic = first(camera, Kind::audio);
    const int offersBefore = pc->offers();
    EXPECT_EQ(run(engine->startScreenShare(QStringLiteral("window:11"))), "");
    ASSERT_TRUE(engine->isScreenSharing());
    EXPECT_EQ(engine->screenSourceId(), QStringLiteral("window:11"));
    EXPECT_EQ(engine->localStream()->id(), "screen-window:11");
    // The same track moves into the screen stream, so mute state and sender stay with it.
    EXPECT_EQ(first(engine->localStream(), Kind::audio), mic);
    EXPECT_EQ(pc->videoSender()->track(), first(engine->localStream(), Kind::video));
    EXPECT_EQ(pc->audioSender()->track(), mic);
    // One renegotiation for the start. The switches below exchange the sender's track and need
    // none.
    EXPECT_EQ(pc->offers(), offersBefore + 1);
    // The camera keeps running underneath.
    EXPECT_FALSE(std::static_pointer_cast<FakeTrack>(first(camera, Kind::video))->stopped());
    ASSERT_TRUE(advanceUntil([&] { return shareMessages().size() == 1; }, 3000));
    EXPECT_EQ(shareMessages()[0], Json::parse(R"(["U2", {"type": "screenShare", "sharing": true,
        "fromUserId": "U1", "callId": "call-9"}])"));

    // Starting again does nothing; a switch changes the track and sends nothing.
    EXPECT_EQ(run(engine->startScreenShare(QStringLiteral("window:12"))), "");
    EXPECT_EQ(engine->screenSourceId(), QStringLiteral("window:11"));
    const auto oldScreen = std::static_pointer_cast<FakeTrack>(first(engine->localStream(), Kind::video));
    // Switching to the source already shared asks for no new capture, so the request count stays
    // at one.
    EXPECT_EQ(run(engine->switchScreenSource(QStringLiteral("window:11"))), "");
    EXPECT_EQ(peers.displayRequests.size(), 1);
    EXPECT_EQ(run(engine->switchScreenSource(QStringLiteral("window:12"))), "");
    EXPECT_EQ(engine->screenSourceId(), QStringLiteral("window:12"));
    EXPECT_EQ(first(engine->localStream(), Kind::audio), mic);
    EXPECT_EQ(pc->videoSender()->track(), first(engine->localStream(), Kind::video));
    EXPECT_TRUE(oldScreen->stopped());
    EXPECT_EQ(engine->statusText(), "Sharing screen");
    // The condition never holds, so this just lets time pass for a late message to turn up before
    // the counts are checked.
    advanceUntil([] { return false; }, 500);
    EXPECT_EQ(shareMessages().size(), 1u);
    EXPECT_EQ(pc->offers(), offersBefore + 1);
}

TEST_F(CallScreenShare, AWindowClosedBeforeTheShareFailsAndLeavesTheCameraAsItWas)
{
    FakePeerConnection* pc = startCall(true);
    const auto camera = engine->localStream();
    EXPECT_EQ(run(engine->startScreenShare(QStringLiteral("window:99"))), "No screen video track was selected");
    EXPECT_FALSE(engine->isScreenSharing());
    EXPECT_EQ(engine->localStream(), camera);
    EXPECT_EQ(pc->videoSender()->track(), first(camera, Kind::video));
    EXPECT_FALSE(engine->isCameraOff());

    // While sharing, a switch to it keeps the old source shared.
    ASSERT_EQ(run(engine->startScreenShare(QStringLiteral("window:11"))), "");
    const auto screen = engine->localStream();
    // The new capture has to succeed before the old one is let go, or a failed switch would leave
    // the sender without a picture.
    EXPECT_EQ(run(engine->switchScreenSource(QStringLiteral("window:99"))), "No screen video track was selected");
    EXPECT_EQ(engine->localStream(), screen);
    EXPECT_EQ(engine->screenSourceId(), QStringLiteral("window:11"));
    EXPECT_EQ(pc->videoSender()->track(), first(screen, Kind::video));
}

TEST_F(CallScreenShare, StoppingRestoresTheCameraStateThatHeldBeforeTheShare)
{
    struct Case {
        bool cameraOff;
        const char* status;
    };
    // Both cases run on one engine and one hub, so the call is disposed at the end of the loop and
    // the message count carries over.
    for (const Case& c : {Case{false, "Camera restored"}, Case{true, "Screen sharing stopped"}}) {
        SCOPED_TRACE(c.status);
        FakePeerConnection* pc = startCall(true);
        if (c.cameraOff) {
            ASSERT_EQ(run(engine->toggleCamera()), "");
        }
        const auto camera = engine->localStream();
        const auto cameraTrack = first(camera, Kind::video);
        ASSERT_EQ(run(engine->toggleScreenShare()), "");
        ASSERT_TRUE(engine->isScreenSharing());
        EXPECT_EQ(engine->screenSourceId(), std::nullopt);
        EXPECT_EQ(peers.displayRequests.back(), QString());
        // While sharing, the camera counts as on even if it was off before, so the earlier state
        // has to be remembered for the stop.
        EXPECT_FALSE(engine->isCameraOff());

        QStringList statuses;
        const auto watch =
            QObject::connect(engine.get(), &CallManager::changed, [&] { statuses << engine->statusText(); });
        ASSERT_EQ(run(engine->toggleScreenShare()), "");
        // The handler writes to a list that lives for one round of the loop, so it has to go
        // before the round ends.
        QObject::disconnect(watch);
        EXPECT_FALSE(engine->isScreenSharing());
        // The renegotiation that follows may put its own text over it.
        EXPECT_TRUE(statuses.contains(QString::fromUtf8(c.status))) << statuses.join(u'|').toStdString();
        EXPECT_FALSE(statuses.contains(QString::fromUtf8(c.cameraOff ? "Camera restored" : "Screen sharing stopped")));
        EXPECT_EQ(engine->localStream(), camera);
        EXPECT_EQ(engine->isCameraOff(), c.cameraOff);
        EXPECT_EQ(cameraTrack->enabled(), !c.cameraOff);
        // The camera track is back on the sender in both cases; with the camera off it is there
        // but disabled.
        EXPECT_EQ(pc->videoSender()->track(), cameraTrack);
        EXPECT_TRUE(engine->isVideoCall());
        // Each round sends a start and a stop: 0 + 2 in the first, 2 + 2 = 4 in the second.
        const size_t sentBefore = c.cameraOff ? 2 : 0;
        ASSERT_TRUE(advanceUntil([&] { return shareMessages().size() == sentBefore + 2; }, 3000));
        EXPECT_EQ(shareMessages().back()[1]["sharing"], false);
        P::disposePeer(*engine);
    }
}

TEST_F(CallScreenShare, MuteDuringTheShareMutesTheSameMicrophoneWhichGoesBackWithItsState)
{
    FakePeerConnection* pc = startCall(true);
    const auto camera = engine->localStream();
    const auto mic = first(camera, Kind::audio);
    ASSERT_EQ(run(engine->startScreenShare(QStringLiteral("window:11"))), "");
    engine->toggleMute();
    EXPECT_FALSE(mic->enabled());
    EXPECT_TRUE(waitUntil([&] { return pc->audioSender()->track() == nullptr; }));
    ASSERT_EQ(run(engine->stopScreenShare()), "");
    EXPECT_EQ(engine->localStream(), camera);
    // Exactly one entry: the microphone must not be added twice when the share gives it back.
    EXPECT_EQ(camera->tracksOf(Kind::audio), std::vector<std::shared_ptr<peer::MediaStreamTrack>>{mic});
    EXPECT_TRUE(engine->isMuted());
    EXPECT_FALSE(mic->enabled());
    // Stopping must respect the mute and leave the sender empty. The track returns to it on
    // unmuting.
    EXPECT_EQ(pc->audioSender()->track(), nullptr);
    engine->toggleMute();
    EXPECT_TRUE(waitUntil([&] { return pc->audioSender()->track() == mic; }));
}

TEST_F(CallScreenShare, EndingTheCallWhileSharingSendsNoScreenShareMessage)
{
    startCall(true);
    ASSERT_EQ(run(engine->startScreenShare(QStringLiteral("window:11"))), "");
    // The start message is awaited first so that the count at the end can only grow through a
    // message sent by the clean-up.
    ASSERT_TRUE(advanceUntil([&] { return shareMessages().size() == 1; }, 3000));
    // Held here because the engine has no local stream left after disposePeer.
    const auto screenTrack = std::static_pointer_cast<FakeTrack>(first(engine->localStream(), Kind::video));
    P::disposePeer(*engine);
    EXPECT_FALSE(engine->isScreenSharing());
    EXPECT_EQ(engine->screenSourceId(), std::nullopt);
    EXPECT_TRUE(screenTrack->stopped());
    EXPECT_FALSE(engine->localStream());
    advanceUntil([] { return false; }, 500);
    EXPECT_EQ(shareMessages().size(), 1u);
}

TEST_F(CallScreenShare, TheSourceListCarriesPicturesOfTheAskedSize)
{
    const std::vector<ScreenSource> listed = runSync(engine->listScreenSources());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_FALSE(listed[0].isWindow);
    EXPECT_EQ(listed[1].name, "Notes");
    // The size defaults to 320x180 and the entries keep the order of the fake desktop.
    EXPECT_EQ(listed[2].thumbnail.size(), QSize(320, 180));
    EXPECT_EQ(runSync(engine->listScreenSources(QSize(160, 90)))[0].thumbnail.size(), QSize(160, 90));
}

}  // namespace
