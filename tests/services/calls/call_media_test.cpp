// The media side of the call engine on the fake WebRTC stack, its camera
// from the webcam broker over fake webcams, and the call hub on loopback:
// the local stream and its voice-only fallback, publishing, mute through
// the sender, the camera toggle with its renegotiation and "mediaState",
// the camera switch, DTMF, the output route and mute, and a build without a
// WebRTC stack.

#include <QVideoFrame>

#include "app/core/service_registry.h"
#include "app/services/call_manager.h"
#include "app/services/calls/call_audio_router.h"
#include "app/services/cameras/webcam_broker.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/fake_webcam_source.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using P = CallManagerProbe;

// Builds a call engine whose cameras run from the fake webcams through a real broker into the fake
// peer factory, which the engine finds in the service registry. A test enters a call through
// CallManagerProbe, calls the engine, then reads the result from the engine, the fake connection's
// senders, the webcam source or the hub.
class CallMedia : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        cams.add(QStringLiteral("cam-1"), QStringLiteral("Front camera"));
        cams.add(QStringLiteral("cam-2"), QStringLiteral("Rear camera"), QImage(), QColor(200, 40, 40));
        peers.cameras = &broker;
        // The device list is taken once, here. A webcam added to cams later in a test would not
        // show up in peers.devices.
        for (const auto& c : broker.cameras())
            peers.devices.push_back(c);
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        engine = std::make_unique<CallManager>(&network);
        // Without a context object the connection ends with its sender, so the captured this stays
        // valid as long as TearDown drops the engine.
        QObject::connect(engine.get(), &CallManager::changed, [this] { ++changes; });
    }
    void TearDown() override
    {
        // The engine goes first, while the factory is still registered, because it was built on
        // the base fixture's network and takes its streams from the factory.
        engine.reset();
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
        CallFixture::TearDown();
    }

    void connectHub()
    {
        EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 4000), "");
        ASSERT_TRUE(engine->hubConnected());
    }
    // A one-to-one call with U2 as the call flow sets it up: connection,
    // local stream, published tracks.
    FakePeerConnection* startCall(bool video, CallPhase phase = CallPhase::inCall)
    {
        // P::connect runs as an argument, so the connection exists before enterCall begins and
        // peers.last() on the next line is this call's connection. The pointer returned to the
        // test does not own it.
        P::enterCall(*engine, phase, QStringLiteral("U2"), P::connect(*engine));
        FakePeerConnection* pc = peers.last();
        runSync(P::ensureLocalStream(*engine, video));
        P::publish(*engine);
        return pc;
    }
    // Gives the argument lists of the hub calls to one target, in the order they were recorded.
    // The first index picks the call and the second the argument, so sent("SendOffer")[0][1] is
    // the payload of the first offer.
    std::vector<Json> sent(const QString& target)
    {
        std::vector<Json> out;
        for (const auto& inv : callHub().invocations())
            if (inv.target == target)
                out.push_back(inv.arguments);
        return out;
    }
    // Null stands for both no local stream and no track of that kind, so a test that dereferences
    // the result must know the call has such a track.
    std::shared_ptr<peer::MediaStreamTrack> localTrack(peer::MediaKind kind) const
    {
        const auto tracks = engine->localStream() ? engine->localStream()->tracksOf(kind)
                                                  : std::vector<std::shared_ptr<peer::MediaStreamTrack>>{};
        return tracks.empty() ? nullptr : tracks.front();
    }

    // Members are built in this order and destroyed in reverse. The broker is constructed from
    // cams, so cams has to stay above it.
    FakeWebcamSource cams;
    WebcamBroker broker{cams};
    FakePeerFactory peers;
    std::unique_ptr<CallManager> engine;
    int changes = 0;
};

// --- the local stream -------------------------------------------------------------

TEST_F(CallMedia, AVideoCallAsksForTheCallsConstraintsAndPublishesOneTrackOfEachKind)
{
    EXPECT_EQ(CallManager::mediaConstraints(true), Json::parse(R"({
        "audio": {"echoCancellation": true, "noiseSuppression": true},
        "video": {"width": {"min": 320, "ideal": 640, "max": 1280}, "height": {"min": 240, "ideal": 480, "max": 720}}})"));
    EXPECT_EQ(CallManager::mediaConstraints(false)["video"], Json(false));

    FakePeerConnection* pc = startCall(true);
    // One request means the camera opened at the first try. The voice-only fallback would show as
    // a second one.
    ASSERT_EQ(peers.requests.size(), 1u);
    const peer::MediaConstraints& asked = peers.requests[0];
    EXPECT_TRUE(asked.audio && asked.video && asked.echoCancellation && asked.noiseSuppression);
    // The size asked for is the ideal pair of the constraints, not the minimum 320x240 or the
    // maximum 1280x720.
    EXPECT_EQ(asked.videoSize, QSize(640, 480));
    EXPECT_TRUE(engine->isVideoCall());
    EXPECT_FALSE(engine->isCameraOff());
    ASSERT_TRUE(pc->audioSender() && pc->videoSender());
    EXPECT_EQ(pc->audioSender()->track(), localTrack(peer::MediaKind::audio));
    EXPECT_EQ(pc->videoSender()->track(), localTrack(peer::MediaKind::video));
    EXPECT_EQ(pc->calls().count("addTrack"), 2);
    // The camera track is fed by the broker's one open of the first webcam.
    EXPECT_EQ(cams.opens(QStringLiteral("cam-1")), 1);

    // The end of the call lets the webcam go.
    P::disposePeer(*engine);
    EXPECT_FALSE(cams.openNow(QStringLiteral("cam-1")));
}

TEST_F(CallMedia, AVideoCallWhoseCameraFailsGoesOnAsAVoiceCall)
{
    cams.failOpen(QStringLiteral("cam-1"));
    FakePeerConnection* pc = startCall(true, CallPhase::connecting);
    ASSERT_TRUE(engine->localStream());
    EXPECT_EQ(engine->localStream()->tracksOf(peer::MediaKind::audio).size(), 1u);
    EXPECT_TRUE(engine->localStream()->tracksOf(peer::MediaKind::video).empty());
    EXPECT_FALSE(engine->isVideoCall());
    EXPECT_TRUE(engine->isCameraOff());
    EXPECT_EQ(engine->phase(), CallPhase::connecting);
    EXPECT_TRUE(pc->audioSender());
    EXPECT_FALSE(pc->videoSender());
    // First audio with video, which fails on the webcam, then audio alone.
    ASSERT_EQ(peers.requests.size(), 2u);
    EXPECT_FALSE(peers.requests[1].video);
}

TEST_F(CallMedia, AMicrophoneThatFailsFailsTheSetUp)
{
    peers.microphoneFails = true;
    P::enterCall(*engine, CallPhase::calling, QStringLiteral("U2"), P::connect(*engine));
    // The fallback to voice needs the microphone as well, so asking for video ends in the same
    // error as asking for voice alone.
    EXPECT_THROW(runSync(P::ensureLocalStream(*engine, true)), peer::PeerError);
    EXPECT_THROW(runSync(P::ensureLocalStream(*engine, false)), peer::PeerError);
    EXPECT_FALSE(engine->localStream());
}

TEST_F(CallMedia, AStreamOfTheRightKindsIsReusedAndAnyOtherReplaced)
{
    startCall(false);
    const auto voice = engine->localStream();
    const auto voiceTrack = std::static_pointer_cast<FakeTrack>(localTrack(peer::MediaKind::audio));
    // Leaves the track as a muted call would, to show that reuse switches it on again.
    voiceTrack->setEnabled(false);
    EXPECT_EQ(runSync(P::ensureLocalStream(*engine, false)), voice);
    EXPECT_TRUE(voiceTrack->enabled());

    // Video wanted: the audio-only stream goes, a new one with both kinds comes.
    const auto both = runSync(P::ensureLocalStream(*engine, true));
    EXPECT_NE(both, voice);
    EXPECT_TRUE(voiceTrack->stopped());
    EXPECT_EQ(both->tracks().size(), 2u);
    for (const auto& t : both->tracks())
        t->setEnabled(false);
    EXPECT_EQ(runSync(P::ensureLocalStream(*engine, true)), both);
    for (const auto& t : both->tracks())
        EXPECT_TRUE(t->enabled());
}

TEST_F(CallMedia, WithoutAWebRtcStackCallsSayTheyCannotStart)
{
    // The engine was built in SetUp while the fake was registered. It still reports no stack
    // below, so it has to look the factory up when asked and must not keep the one from its
    // construction.
    ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
    ServiceRegistry::current().provideFactory<peer::PeerFactory>([] { return std::unique_ptr<peer::PeerFactory>(); });
    EXPECT_FALSE(engine->callsAvailable());
    // The message is checked too, so the error is caught by hand. ADD_FAILURE is reached when
    // nothing was thrown; an exception of another type leaves the test and fails it.
    try {
        runSync(P::ensureLocalStream(*engine, true));
        ADD_FAILURE() << "no error";
    } catch (const peer::PeerError& e) {
        EXPECT_STREQ(e.what(), CallManager::kNoStackError);
    }
}

// --- mute -------------------------------------------------------------------------

TEST_F(CallMedia, MuteTakesTheMicrophoneOffTheSenderAndUnmutePutsItBack)
{
    FakePeerConnection* pc = startCall(false);
    const auto mic = localTrack(peer::MediaKind::audio);
    engine->toggleMute();
    EXPECT_TRUE(engine->isMuted());
    EXPECT_FALSE(mic->enabled());
    // The flag and the track change at once, while the sender may follow later on the event loop,
    // hence the wait.
    EXPECT_TRUE(waitUntil([&] { return pc->audioSender()->track() == nullptr; }));

    engine->toggleMute();
    EXPECT_FALSE(engine->isMuted());
    EXPECT_TRUE(mic->enabled());
    EXPECT_TRUE(waitUntil([&] { return pc->audioSender()->track() == mic; }));
    // One replacement for each toggle, null and then the same track. The microphone is not
    // captured anew.
    EXPECT_EQ(pc->audioSender()->replacements(), (std::vector<std::shared_ptr<peer::MediaStreamTrack>>{nullptr, mic}));
}

TEST_F(CallMedia, MuteWithoutAStreamStillFlipsTheFlag)
{
    const int before = changes;
    engine->toggleMute();
    EXPECT_TRUE(engine->isMuted());
    EXPECT_EQ(changes, before + 1);
    engine->toggleMute();
    EXPECT_FALSE(engine->isMuted());
}

// --- camera ------------------------------------------------------------------------

TEST_F(CallMedia, TurningTheCameraOnInAVoiceCallRenegotiatesOnceAndOffTellsThePeer)
{
    connectHub();
    P::setOutgoingCallId(*engine, QStringLiteral("call-7"));
    FakePeerConnection* pc = startCall(false);
    // A voice call starts without a video sender. Turning the camera on therefore has to add a
    // track, and the peer learns of that through a new offer.
    ASSERT_FALSE(pc->videoSender());

    bool done = false;
    QString failure;
    start(engine->toggleCamera(), done, failure);
    ASSERT_TRUE(advanceUntil([&] { return done; }, 3000));
    EXPECT_EQ(failure, "");
    EXPECT_FALSE(engine->isCameraOff());
    EXPECT_TRUE(engine->isVideoCall());
    ASSERT_TRUE(pc->videoSender());
    EXPECT_EQ(pc->videoSender()->track(), localTrack(peer::MediaKind::video));
    EXPECT_EQ(pc->offers(), 1);
    ASSERT_TRUE(advanceUntil([&] { return sent("SendOffer").size() == 1 && sent("SendReaction").size() == 1; }, 3000));
    const Json offer = sent("SendOffer")[0];
    EXPECT_EQ(offer[0], "U2");
    EXPECT_EQ(offer[1]["renegotiation"], true);
    EXPECT_EQ(offer[1]["callType"], "video");
    EXPECT_EQ(offer[1]["callId"], "call-7");
    // A video section in the SDP shows that the track was added before the offer was created.
    EXPECT_NE(offer[1]["sdp"].get<std::string>().find("m=video"), std::string::npos);
    EXPECT_EQ(sent("SendReaction")[0][1]["video"], true);
    EXPECT_EQ(engine->statusText(), "Updating call settings…");

    done = false;
    start(engine->toggleCamera(), done, failure);
    ASSERT_TRUE(advanceUntil([&] { return done && sent("SendReaction").size() == 2; }, 3000));
    EXPECT_TRUE(engine->isCameraOff());
    EXPECT_FALSE(engine->isVideoCall());
    // Off keeps the track in the local stream, merely disabled, and takes it from the sender. That
    // is why turning the camera on again can put it back.
    EXPECT_FALSE(localTrack(peer::MediaKind::video)->enabled());
    EXPECT_TRUE(waitUntil([&] { return pc->videoSender()->track() == nullptr; }));
    EXPECT_EQ(sent("SendReaction")[1],
              Json::parse(R"(["U2", {"kind": "mediaState", "video": false, "fromUserId": "U1", "callId": "call-7"}])"));
    // Turning off renegotiates nothing.
    EXPECT_EQ(pc->offers(), 1);

    // Back on with the track there: it returns to the sender.
    done = false;
    start(engine->toggleCamera(), done, failure);
    ASSERT_TRUE(advanceUntil([&] { return done; }, 3000));
    EXPECT_TRUE(waitUntil([&] { return pc->videoSender()->track() == localTrack(peer::MediaKind::video); }));
    EXPECT_TRUE(localTrack(peer::MediaKind::video)->enabled());
}

TEST_F(CallMedia, ACameraThatCannotOpenDuringACallChangesNothing)
{
    FakePeerConnection* pc = startCall(false);
    cams.failOpen(QStringLiteral("cam-1"));
    const int before = changes;
    // runSync would pass an exception on, so the toggle has to swallow the camera's failure.
    // switchCamera differs and hands it to the caller.
    runSync(engine->toggleCamera());
    EXPECT_TRUE(engine->isCameraOff());
    EXPECT_FALSE(engine->isVideoCall());
    EXPECT_FALSE(pc->videoSender());
    EXPECT_EQ(pc->offers(), 0);
    EXPECT_EQ(changes, before);
}

TEST_F(CallMedia, SwitchingTheCameraMovesTheTrackToTheNextWebcamAndRoundAgain)
{
    FakePeerConnection* pc = startCall(true);
    const auto first = std::static_pointer_cast<FakeTrack>(localTrack(peer::MediaKind::video));
    EXPECT_EQ(first->cameraId(), "cam-1");

    // Two webcams are enough to show the wrap: cam-1 goes to cam-2, and the next switch starts
    // again at cam-1.
    runSync(engine->switchCamera());
    const auto second = std::static_pointer_cast<FakeTrack>(localTrack(peer::MediaKind::video));
    EXPECT_EQ(second->cameraId(), "cam-2");
    EXPECT_EQ(pc->videoSender()->track(), second);
    // The test still holds first, so the webcam closes because the track was stopped and not
    // because its last owner went.
    EXPECT_TRUE(first->stopped());
    EXPECT_FALSE(cams.openNow(QStringLiteral("cam-1")));
    EXPECT_EQ(engine->localStream()->tracksOf(peer::MediaKind::video).size(), 1u);

    runSync(engine->switchCamera());
    EXPECT_EQ(std::static_pointer_cast<FakeTrack>(localTrack(peer::MediaKind::video))->cameraId(), "cam-1");
}

TEST_F(CallMedia, ASwitchToAWebcamThatFailsReachesTheCallerAndKeepsTheCamera)
{
    startCall(true);
    const auto track = localTrack(peer::MediaKind::video);
    cams.failOpen(QStringLiteral("cam-2"));
    EXPECT_THROW(runSync(engine->switchCamera()), peer::PeerError);
    // Keeping the old track means the new webcam has to open before the old one is released.
    EXPECT_EQ(localTrack(peer::MediaKind::video), track);
    EXPECT_TRUE(cams.openNow(QStringLiteral("cam-1")));
}

// --- DTMF ----------------------------------------------------------------------------

TEST_F(CallMedia, DtmfGoesOutOnTheAudioSenderOnlyWhileACallRuns)
{
    EXPECT_FALSE(engine->canSendDtmf());
    EXPECT_FALSE(engine->sendDtmf(QStringLiteral("12#")));

    FakePeerConnection* pc = startCall(false, CallPhase::calling);
    EXPECT_TRUE(engine->canSendDtmf());
    EXPECT_TRUE(engine->sendDtmf(QStringLiteral("12#")));
    ASSERT_EQ(pc->audioSender()->fakeDtmf().sent.size(), 1u);
    const auto& tone = pc->audioSender()->fakeDtmf().sent[0];
    EXPECT_EQ(tone.tones, "12#");
    EXPECT_EQ(tone.durationMs, 100);
    EXPECT_EQ(tone.gapMs, 70);
    EXPECT_FALSE(engine->sendDtmf(QString()));
    pc->audioSender()->fakeDtmf().refuse = true;
    EXPECT_FALSE(engine->sendDtmf(QStringLiteral("5")));

    // The audio sender is still there, so it is the phase that takes the permission away.
    P::setPhase(*engine, CallPhase::ringing);
    EXPECT_FALSE(engine->canSendDtmf());
}

// --- output route and mute ----------------------------------------------------------

TEST_F(CallMedia, TheUsersRouteOutlivesTheCallAndTheNextStartAppliesItsDefault)
{
    EXPECT_EQ(CallAudioRouter::availableRoutes(), (std::vector<AudioRoute>{AudioRoute::earpiece, AudioRoute::speaker}));
    EXPECT_EQ(audioRouteText(AudioRoute::speaker), "AudioRoute.speaker");
    // The router is reached through static functions and keeps its state apart from the engine.
    // prepareCallAudio puts it into a known state first.
    P::prepareCallAudio(*engine, true);
    EXPECT_EQ(CallAudioRouter::current(), AudioRoute::speaker);
    engine->setAudioRoute(AudioRoute::earpiece);
    // A manual choice holds against the default for the rest of the call...
    CallAudioRouter::applyDefaultForCallType(true);
    EXPECT_EQ(CallAudioRouter::current(), AudioRoute::earpiece);
    // ...and after it.
    P::disposePeer(*engine);
    EXPECT_EQ(CallAudioRouter::current(), AudioRoute::earpiece);
    EXPECT_TRUE(CallAudioRouter::manualRoute());

    // The next call forgets the choice and applies its own default.
    P::prepareCallAudio(*engine, true);
    EXPECT_FALSE(CallAudioRouter::manualRoute());
    EXPECT_EQ(CallAudioRouter::current(), AudioRoute::speaker);
    P::prepareCallAudio(*engine, false);
    EXPECT_EQ(CallAudioRouter::current(), AudioRoute::earpiece);

    const int before = changes;
    engine->toggleSpeaker();
    EXPECT_TRUE(CallAudioRouter::speakerActive());
    // The toggle changes the router without raising changed, so a view cannot learn of the new
    // route from that signal.
    EXPECT_EQ(changes, before);
}

TEST_F(CallMedia, OutputMuteSilencesEveryRemoteAudioTrackIncludingOnesArrivingLater)
{
    startCall(false);
    auto remote = std::make_shared<FakeStream>(QStringLiteral("remote"));
    auto voice = std::make_shared<FakeTrack>(QStringLiteral("r-audio"), peer::MediaKind::audio);
    remote->addTrack(voice);
    P::remoteTrack(*engine, voice, {remote});
    EXPECT_EQ(engine->remoteStream(), remote);

    EXPECT_TRUE(engine->toggleOutputMute());
    EXPECT_FALSE(voice->enabled());
    auto late = std::make_shared<FakeTrack>(QStringLiteral("r-audio-2"), peer::MediaKind::audio);
    // The track comes without a stream. The engine must put it into the remote stream it already
    // has, which the count of two shows, and mute it on arrival because the toggle ran before it
    // existed.
    P::remoteTrack(*engine, late, {});
    EXPECT_FALSE(late->enabled());
    EXPECT_EQ(remote->tracks().size(), 2u);

    EXPECT_FALSE(engine->toggleOutputMute());
    EXPECT_TRUE(voice->enabled());
    EXPECT_TRUE(late->enabled());
    // The next call starts unmuted.
    EXPECT_TRUE(engine->toggleOutputMute());
    P::prepareCallAudio(*engine, false);
    EXPECT_FALSE(CallAudioRouter::outputMuted());
}

TEST_F(CallMedia, VoiceIsolationIsRecordedAndKeptAcrossCalls)
{
    EXPECT_TRUE(engine->voiceIsolation());
    startCall(false);
    EXPECT_FALSE(engine->setVoiceIsolation(false));
    P::disposePeer(*engine);
    EXPECT_FALSE(engine->voiceIsolation());
    startCall(false);
    // A new microphone still asks for its processing.
    EXPECT_TRUE(peers.requests.back().echoCancellation);
    EXPECT_TRUE(peers.requests.back().noiseSuppression);
}

}  // namespace
