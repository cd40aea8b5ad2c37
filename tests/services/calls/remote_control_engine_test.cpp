// Remote control through the call engine and the real call hub client: the
// peer's words arrive as call reactions, this side's leave as "SendReaction",
// a request counts only while the engine shares its screen with that peer,
// pointers land in the shared source, a group ends control, and the end of
// the call ends it without a word.

#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/call_manager.h"
#include "app/services/calls/call_shared_screen.h"
#include "app/services/calls/remote_control_event.h"
#include "app/services/calls/remote_control_service.h"
#include "app/services/calls/remote_input_injector.h"
#include "app/services/calls/shared_screen_info.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "tests/services/calls/call_fixture.h"

namespace casoru {
namespace {

using State = RemoteControlService::State;

// One side's CallManager runs against a fake hub, and the test plays the peer by sending
// "ReceiveReaction" to U1. What this side says is read from the hub's recorded "SendReaction"
// calls, and what would reach the desktop from a channel handler in the host's place.
// CallManagerProbe puts the engine straight into a phase or a share, so a test can skip ringing
// and answering. Where something must not happen, time is advanced and the counters are checked
// afterwards, since nothing signals a dropped message.
QCoro::Task<> remoteControlUpgrade(CallManager& e, bool& done)
{
    co_await e.upgradeToGroup(QStringLiteral("U3"), nlohmann::ordered_json::object());
    // Reached only when the upgrade ended without throwing, so the flag also stands for success.
    done = true;
}

class RemoteControlThroughTheEngine : public testing::CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        // The engine's own share answers for remote control, as in the application.
        ServiceRegistry::current().provide<SharedScreenInfo>(std::make_unique<CallSharedScreen>());
        // Borrowed, not owned: the fake factory is a member of the fixture, so TearDown has to
        // take it out of the registry before the fixture dies.
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        ServiceRegistry::current().borrow<engine::BinaryMessenger>(&messenger);
        // Each method is answered with true, the readiness question included, so accepting a
        // request here leads to a grant.
        channel.setMethodCallHandler([this](const engine::MethodCall& c, std::shared_ptr<engine::MethodResult> r) {
            if (c.method == "inject") {
                ++injected;
                lastInjected = c.arguments;
            }
            if (c.method == "releaseHeld")
                ++releases;
            r->success(true);
        });
        engine = std::make_unique<CallManager>(&network);
        ServiceRegistry::current().borrow<CallManager>(engine.get());
        EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 4000), "");
        // Messages to U1 need a live connection, so no test begins before the hub counts it.
        ASSERT_TRUE(waitUntil([&] { return callHub().connectedCount() == 1; }));
    }
    void TearDown() override
    {
        // Taken out of the registry before it is destroyed, so that no lookup can return a dead
        // engine.
        ServiceRegistry::current().forget<CallManager>(engine.get());
        engine.reset();
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
        channel.setMethodCallHandler({});
        CallFixture::TearDown();
    }
    // In a call with U2 that U2 controls, sharing the primary screen.
    void controlledByU2()
    {
        // The share has to stand before the request is sent, because a request without one is
        // ignored. An assertion that fails in here leaves only this helper, not the test that
        // called it.
        CallManagerProbe::enterCall(*engine, CallPhase::inCall, "U2");
        CallManagerProbe::shareSource(*engine, std::nullopt);
        from("U2", RemoteControlEvent::control(RemoteControlKind::requestControl));
        ASSERT_TRUE(waitUntil([] { return remote().state() == State::incomingRequest; }));
        runSync(remote().acceptIncomingAsync());
        ASSERT_EQ(remote().state(), State::beingControlled);
    }
    // The result of find is used unchecked, so call this only after an injected event that carries
    // the key.
    double injectedReal(const char* key) const { return lastInjected.find(key)->asReal(); }
    void from(const char* user, const RemoteControlEvent& e)
    {
        router->toUser("U1", "ReceiveReaction", Json::array({user, e.toJson()}));
    }
    // Each entry is the argument list, with the recipient at index 0 and the payload at index 1.
    // Reactions that have nothing to do with remote control are included.
    std::vector<Json> sentReactions()
    {
        std::vector<Json> out;
        for (const auto& inv : callHub().invocations())
            if (inv.target == QLatin1String("SendReaction"))
                out.push_back(inv.arguments);
        return out;
    }
    static RemoteControlService& remote() { return RemoteControlService::instance(); }

    testing::FakePeerFactory peers;
    engine::BinaryMessenger messenger;
    engine::MethodChannel channel{&messenger, RemoteInputInjector::kChannel};
    std::unique_ptr<CallManager> engine;
    int injected = 0;
    int releases = 0;
    engine::Value lastInjected;
};

TEST_F(RemoteControlThroughTheEngine, ARequestOfThePeerIsGrantedOverTheHubAndEndsWithTheCall)
{
    const auto request = RemoteControlEvent::control(RemoteControlKind::requestControl);
    // While the call is still being placed, and from anyone but the peer, nothing asks.
    CallManagerProbe::enterCall(*engine, CallPhase::calling, "U2");
    CallManagerProbe::shareSource(*engine, std::nullopt);
    from("U2", request);
    CallManagerProbe::setPhase(*engine, CallPhase::inCall);
    from("U3", request);
    advance(300);
    EXPECT_EQ(remote().state(), State::idle);
    // Nor while this side shows the peer nothing of its screen.
    CallManagerProbe::setSharing(*engine, false, false);
    from("U2", request);
    advance(300);
    EXPECT_EQ(remote().state(), State::idle);
    CallManagerProbe::shareSource(*engine, std::nullopt);

    from("U2", request);
    ASSERT_TRUE(waitUntil([] { return remote().state() == State::incomingRequest; }));
    runSync(remote().acceptIncomingAsync());
    // The first reaction of the whole test is the grant: neither the ignored requests nor the
    // accepted one got an answer before consent.
    ASSERT_TRUE(waitUntil([&] { return sentReactions().size() == 1; }));
    EXPECT_EQ(sentReactions()[0], Json::parse(R"(["U2", {"type": "remoteControl", "k": "grantControl"}])"));

    // Both moves go out together, so once the first has arrived, the extra time gives the one from
    // U3 its chance to show up as a second.
    from("U2", RemoteControlEvent::pointerMove(0.5, 0.5));
    from("U3", RemoteControlEvent::pointerMove(0.5, 0.5));
    ASSERT_TRUE(waitUntil([&] { return injected == 1; }));
    advance(200);
    EXPECT_EQ(injected, 1) << "input from someone who is not the controller";

    // The call ends: control ends here too, and nothing more is said.
    CallManagerProbe::disposePeer(*engine);
    // Checked without waiting: control must be over by the time the peer has been disposed of.
    EXPECT_EQ(remote().state(), State::idle);
    from("U2", RemoteControlEvent::pointerMove(0.25, 0.25));
    advance(300);
    EXPECT_EQ(injected, 1);
    // Still the grant alone, so no "stopControl" was sent when the call ended.
    EXPECT_EQ(sentReactions().size(), 1u);
}

TEST_F(RemoteControlThroughTheEngine, TheControllerAsksOverTheHubAndFollowsTheAnswer)
{
    // No share is set up: asking for control of the peer does not depend on what this side shows.
    CallManagerProbe::enterCall(*engine, CallPhase::inCall, "U2");
    remote().requestControl("U2");
    ASSERT_TRUE(waitUntil([&] { return sentReactions().size() == 1; }));
    EXPECT_EQ(sentReactions()[0], Json::parse(R"(["U2", {"type": "remoteControl", "k": "requestControl"}])"));
    from("U2", RemoteControlEvent::control(RemoteControlKind::grantControl));
    ASSERT_TRUE(waitUntil([] { return remote().state() == State::controlling; }));
    remote().sendInput(RemoteControlEvent::pointerScroll(0, 100));
    ASSERT_TRUE(waitUntil([&] { return sentReactions().size() == 2; }));
    // The second reaction's payload; the whole number 100 travels as a real.
    EXPECT_EQ(sentReactions()[1][1]["dy"], 100.0);
    from("U2", RemoteControlEvent::control(RemoteControlKind::stopControl));
    ASSERT_TRUE(waitUntil([] { return remote().state() == State::idle; }));
}

TEST_F(RemoteControlThroughTheEngine, PointersLandInTheSharedWindowWhereverItIsAndNowhereOnceItHasGone)
{
    const QString window = QStringLiteral("window:4242");
    // The pair holds the window's rectangle and then that of the screen it lies on.
    peers.fakeDesktop().geometries_.insert(window, {QRect(480, 270, 960, 540), QRect(0, 0, 1920, 1080)});
    CallManagerProbe::enterCall(*engine, CallPhase::inCall, "U2");
    CallManagerProbe::shareSource(*engine, window);
    from("U2", RemoteControlEvent::control(RemoteControlKind::requestControl));
    ASSERT_TRUE(waitUntil([] { return remote().state() == State::incomingRequest; }));
    runSync(remote().acceptIncomingAsync());

    from("U2", RemoteControlEvent::pointerMove(0.25, 0.5));
    ASSERT_TRUE(waitUntil([&] { return injected == 1; }));
    // A quarter of the window's 960 is 240, and with its left edge at 480 that makes 720 of 1920,
    // or 0.375. Vertically, 270 plus half of 540 is 540 of 1080, or 0.5.
    EXPECT_DOUBLE_EQ(injectedReal("x"), (480 + 240) / 1920.0);
    EXPECT_DOUBLE_EQ(injectedReal("y"), 0.5);
    // The window moved: the next pointer follows it.
    peers.fakeDesktop().geometries_.insert(window, {QRect(0, 0, 960, 540), QRect(0, 0, 1920, 1080)});
    from("U2", RemoteControlEvent::pointerMove(1.0, 1.0));
    ASSERT_TRUE(waitUntil([&] { return injected == 2; }));
    // The window now starts at the origin, so its far corner is 960 of 1920 and 540 of 1080. The
    // geometry is therefore looked up for each pointer and not kept from the start of the share.
    EXPECT_DOUBLE_EQ(injectedReal("x"), 0.5);
    EXPECT_DOUBLE_EQ(injectedReal("y"), 0.5);
    // Closed: a pointer has nowhere to land.
    peers.fakeDesktop().geometries_.remove(window);
    from("U2", RemoteControlEvent::pointerMove(0.5, 0.5));
    advance(300);
    EXPECT_EQ(injected, 2);
}

TEST_F(RemoteControlThroughTheEngine, WhileAGroupSessionExistsRemoteControlReactionsAreDropped)
{
    controlledByU2();
    // A session came in by a way that did not end control: its reactions still count for nothing.
    CallManagerProbe::enterGroup(*engine, "U9", {"U2"});
    from("U2", RemoteControlEvent::pointerMove(0.5, 0.5));
    from("U2", RemoteControlEvent::control(RemoteControlKind::stopControl));
    advance(300);
    EXPECT_EQ(injected, 0);
    // The engine drops the peer's words before they reach the service, and that includes a stop,
    // not just input.
    EXPECT_EQ(remote().state(), State::beingControlled) << "the stop was taken";
}

TEST_F(RemoteControlThroughTheEngine, TurningTheCallIntoAGroupStopsControlAndTellsTheFormerPeer)
{
    backend->route("GET", "/User/get", testing::FakeResponse::envelope(Json{{"id", "U1"}, {"firstName", "Ada"}}));
    controlledByU2();
    bool done = false;
    // The coroutine runs on its own and writes to a local, so the wait below must see it finish
    // before the test goes on.
    spawnGuarded(remoteControlUpgrade(*engine, done), QStringLiteral("tests.remoteControl.upgrade"));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(engine->inGroupCall());
    EXPECT_EQ(remote().state(), State::idle);
    // Beside the group's own media-state words, the grant and then the stop.
    std::vector<Json> sent;
    // The group sends reactions of its own, so the total would say nothing about control.
    for (const Json& r : sentReactions())
        if (r[1].value("type", "") == "remoteControl")
            sent.push_back(r);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], Json::parse(R"(["U2", {"type": "remoteControl", "k": "stopControl"}])"));
}

TEST_F(RemoteControlThroughTheEngine, TheShareEndingOrChangingEndsControlAtOnceAndTheNextShareAsksAgain)
{
    using P = CallManagerProbe;
    peers.fakeDesktop().sources_ = {{QStringLiteral("window:11"), QStringLiteral("Notes"), true}};
    // This test uses the real startScreenShare, not the probe's shortcut, so it first needs a
    // connected peer and a published local stream.
    P::enterCall(*engine, CallPhase::inCall, "U2", P::connect(*engine));
    runSync(P::ensureLocalStream(*engine, true));
    P::publish(*engine);
    const auto share = [&](std::optional<QString> source) {
        ASSERT_EQ(failureWhileAdvancing(engine->startScreenShare(std::move(source)), 3000), "");
        ASSERT_TRUE(engine->isScreenSharing());
    };
    const auto granted = [&] {
        from("U2", RemoteControlEvent::control(RemoteControlKind::requestControl));
        ASSERT_TRUE(waitUntil([] { return remote().state() == State::incomingRequest; }));
        runSync(remote().acceptIncomingAsync());
        ASSERT_EQ(remote().state(), State::beingControlled);
    };
    // Counts over the whole test, so the expected values below are running totals: one after the
    // first ending, two after the second.
    const auto stopsSent = [&] {
        int n = 0;
        for (const Json& r : sentReactions())
            n += r[1].value("k", "") == "stopControl" ? 1 : 0;
        return n;
    };
    share(std::nullopt);
    granted();
    from("U2", RemoteControlEvent::keyDown(0x08));
    // Shows that control works before the share is taken away; later counts build on this one.
    ASSERT_TRUE(waitUntil([&] { return injected == 1; }));

    // Stop sharing: control is over before the share's own work is done,
    // what the peer held is let go, and the peer hears it.
    bool stopped = false;
    QString failure;
    // The stop is only started here. The state and the release are checked as soon as it returns,
    // so both must happen before its first real wait, while the message to the peer may follow
    // later.
    start(engine->stopScreenShare(), stopped, failure);
    EXPECT_EQ(remote().state(), State::idle);
    EXPECT_EQ(releases, 1);
    ASSERT_TRUE(advanceUntil([&] { return stopped && stopsSent() == 1; }, 3000));
    EXPECT_EQ(sentReactions().back()[0], "U2");

    // A new share: the peer's input is not injected until it asks and is let in again.
    share(std::nullopt);
    from("U2", RemoteControlEvent::pointerMove(0.5, 0.5));
    from("U2", RemoteControlEvent::textInput(QStringLiteral("x")));
    advance(300);
    EXPECT_EQ(injected, 1);
    granted();
    from("U2", RemoteControlEvent::textInput(QStringLiteral("y")));
    ASSERT_TRUE(waitUntil([&] { return injected == 2; }));

    // Another source is another picture: control ends there too.
    bool switched = false;
    // The share stays on throughout a switch, so its on/off state alone cannot tell that the
    // consent is over. Consent holds for one source.
    start(engine->switchScreenSource(QStringLiteral("window:11")), switched, failure);
    EXPECT_EQ(remote().state(), State::idle);
    EXPECT_EQ(releases, 2);
    ASSERT_TRUE(advanceUntil([&] { return switched && stopsSent() == 2; }, 3000));
    EXPECT_TRUE(engine->isScreenSharing());
    from("U2", RemoteControlEvent::textInput(QStringLiteral("z")));
    advance(300);
    EXPECT_EQ(injected, 2);
}

TEST_F(RemoteControlThroughTheEngine, ThisSideStoppingItsOwnShareKeepsItsControlOfThePeer)
{
    using P = CallManagerProbe;
    P::enterCall(*engine, CallPhase::inCall, "U2", P::connect(*engine));
    runSync(P::ensureLocalStream(*engine, true));
    P::publish(*engine);
    ASSERT_EQ(failureWhileAdvancing(engine->startScreenShare(std::nullopt), 3000), "");
    remote().requestControl("U2");
    // Taken because this side asked just before; a grant without a request is ignored.
    from("U2", RemoteControlEvent::control(RemoteControlKind::grantControl));
    ASSERT_TRUE(waitUntil([] { return remote().state() == State::controlling; }));
    // Driven to its end, so that an end of control anywhere along the way would show in the state.
    // Controlling concerns the peer's screen and does not hang on this side's share.
    ASSERT_EQ(failureWhileAdvancing(engine->stopScreenShare(), 3000), "");
    EXPECT_EQ(remote().state(), State::controlling);
}

}  // namespace
}  // namespace casoru
