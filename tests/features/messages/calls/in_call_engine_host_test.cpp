// The messages screen's call console on a real call: this process's call
// engine (U1) on the real WebRTC stack over loopback calls U2, a call engine
// in a process of its own (the engine host), through the fake call hub. The
// console binds U2's video to the remote renderer, lets go of it while the
// call is minimised and binds it again 160 ms after the restore.

#include <QVideoFrame>
#include <QVideoSink>

#include "app/core/service_registry.h"
#include "app/features/messages/data/call_source.h"
#include "app/features/messages/data/chat_outbox.h"
#include "app/features/messages/data/chat_view_service.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/in_call_controller.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/services/call_push_bridge.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/chat_local_db.h"
#include "app/services/webrtc/peer_stack.h"
#include "app/shared/services/dms_signalr_service.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/engine_host_client.h"
#include "tests/support/fake_webcam_source.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

// Joins both ends of a call to the console. The local engine reports through the source, whose
// changed signal drives the console; the console gives the remote stream to its renderer, and the
// frames that reach remoteSink are counted. The far engine is steered by commands to its process.
class InCallEngineHost : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        cams.add(QStringLiteral("cam-1"), QStringLiteral("Front camera"));
        peer::PeerStackOptions options;
        options.networks = peer::PeerStackOptions::Networks::loopbackOnly;
        options.sound = peer::PeerStackOptions::Sound::testTone;
        stack = peer::makeProgramPeerFactory(provider, options);
        // The registry only borrows the factory. The fixture owns it and has to withdraw it before
        // destroying it.
        ServiceRegistry::current().borrow<peer::PeerFactory>(stack.get());
        backend->route("GET", "/User/get",
                       FakeResponse::envelope(Json{{"id", "U1"}, {"firstName", "Uma"}, {"lastName", "One"}}));
        engine = std::make_unique<CallManager>(&network);
        // The hub connection needs virtual time to move on, so the clock advances while
        // initialize() runs; an empty string means that it did not fail.
        ASSERT_EQ(failureWhileAdvancing(engine->initialize(), 4000), "");
        ASSERT_TRUE(engine->hubConnected());

        // Given the same backend address as the local engine, so that the two can meet at one hub.
        far = std::make_unique<EngineHost>(EngineHost::Options{.apiBase = backend->baseUrl()});
        ASSERT_TRUE(far->start()) << far->output().toStdString();
        far->signIn("U2", "tok-2", "refresh-2");
        ASSERT_EQ(far->command("initialize")["hubConnected"], true) << far->output().toStdString();

        source = std::make_unique<CallManagerSource>(*engine);
        auto& registry = ServiceRegistry::current();
        session = std::make_unique<MessagesSession>(MessagesSession{registry.get<DMSSignalRService>(),
                                                                    *source,
                                                                    registry.get<ChatLocalDb>(),
                                                                    registry.get<ChatOutbox>(),
                                                                    registry.get<ChatViewService>(),
                                                                    {},
                                                                    {},
                                                                    {}});
        people = std::make_unique<ConversationListModel>(*session);
        console = std::make_unique<InCallController>(*source, *people);
        // The source does not reach the console by itself: without this connection no change of
        // the call would get to handleCallUpdate.
        QObject::connect(source.get(), &CallSource::changed, console.get(), &InCallController::handleCallUpdate);
        console->remoteVideo()->setVideoSink(&remoteSink);
        QObject::connect(&remoteSink, &QVideoSink::videoFrameChanged, &remoteSink, [this](const QVideoFrame& frame) {
            // An invalid frame carries no picture, so it must not count as video that arrived.
            if (frame.isValid())
                ++remoteFrames;
        });
    }
    void TearDown() override
    {
        // Taken down from the user to the used: the console holds the source and the list, the
        // list the session, and the source the engine. The far side may be null here, because a
        // failed assertion in SetUp skips the rest of it but TearDown still runs.
        console.reset();
        people.reset();
        session.reset();
        source.reset();
        if (far)
            far->quit();
        far.reset();
        engine.reset();
        // Comes after the engine is gone, since its connections are made by this factory, and
        // before the reset, so the registry is not left with a dangling pointer.
        ServiceRegistry::current().forget<peer::PeerFactory>(stack.get());
        stack.reset();
        CallFixture::TearDown();
    }
    // Frames arrive at the remote renderer's sink while virtual time moves on.
    bool remoteFramesArrive(int count, qint64 maxMs = 30000)
    {
        // Counts from the present total, so earlier frames cannot satisfy the wait: with 40
        // already in and a count of 5, it waits for 45.
        const int from = remoteFrames;
        return advanceUntil([&] { return remoteFrames >= from + count; }, maxMs);
    }

    // The broker refers to cams and the provider to the broker, so this order of declaration keeps
    // each alive longer than its user.
    FakeWebcamSource cams;
    WebcamBroker broker{cams};
    WebcamBrokerProvider provider{broker};
    std::unique_ptr<peer::PeerFactory> stack;
    std::unique_ptr<CallManager> engine;
    std::unique_ptr<EngineHost> far;
    std::unique_ptr<CallManagerSource> source;
    std::unique_ptr<MessagesSession> session;
    std::unique_ptr<ConversationListModel> people;
    std::unique_ptr<InCallController> console;
    QVideoSink remoteSink;
    int remoteFrames = 0;
};

TEST_F(InCallEngineHost, TheFarSidesVideoIsBoundAndAMinimiseAndRestoreBindsItAgain)
{
    bool placed = false;
    QString failure;
    // Only sets the call going. The two locals are filled in while time advances below, so they
    // are checked after the call is up.
    start(engine->startCall("U2", true), placed, failure);
    ASSERT_TRUE(advanceUntil([&] { return far->phase() == "CallPhase.ringing"; }, 20000))
        << far->output().toStdString();
    far->command("acceptCall", Json{{"video", true}});
    // The phase alone is not enough: with no remote stream yet, the comparison of the two stream
    // pointers below could pass with null on both sides.
    ASSERT_TRUE(advanceUntil([&] { return engine->phase() == CallPhase::inCall && engine->remoteStream(); }, 60000))
        << far->output().toStdString();
    EXPECT_TRUE(placed);
    EXPECT_EQ(failure, "");

    // U2's pattern camera reaches the console's remote renderer.
    ASSERT_TRUE(remoteFramesArrive(5)) << far->state().dump();
    EXPECT_EQ(console->remoteVideo()->stream(), engine->remoteStream());
    EXPECT_TRUE(console->remoteVideo()->hasVideo());

    // Minimised: the floating window has the call, the console no stream.
    console->minimize();
    EXPECT_TRUE(CallPushBridge::isMinimised());
    EXPECT_EQ(console->remoteVideo()->stream(), nullptr);
    advance(500);
    // The condition is never true, so this simply spends its 200 ms handling events. Frames
    // already on their way can land before the count is taken.
    waitUntil([] { return false; }, 200);
    const int whileMinimised = remoteFrames;
    advance(1000);
    waitUntil([] { return false; }, 300);
    // The far side is still in the call and sending, so an unchanged count comes from the detached
    // renderer and not from a silent peer.
    EXPECT_EQ(remoteFrames, whileMinimised) << "no frame reaches a detached renderer";

    // The floating window's tap: 160 ms on, the same stream shows again.
    CallPushBridge::expandCall();
    EXPECT_FALSE(console->minimized());
    // Checked before time moves: the console is already restored, but a stream bound at once would
    // fail here.
    EXPECT_EQ(console->remoteVideo()->stream(), nullptr);
    step(160);
    EXPECT_EQ(console->remoteVideo()->stream(), engine->remoteStream());
    // The right pointer does not prove a picture, so five new frames have to come through the
    // renewed binding.
    EXPECT_TRUE(remoteFramesArrive(5)) << far->state().dump();

    // The far side hangs up, so the local engine has to learn of the end from its peer. The
    // console must have let go of the stream by the time the phase is idle.
    far->command("endCall");
    ASSERT_TRUE(advanceUntil([&] { return engine->phase() == CallPhase::idle; }, 10000));
    EXPECT_EQ(console->remoteVideo()->stream(), nullptr);
}

}  // namespace
