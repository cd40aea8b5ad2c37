// Remote control through the call engine and the real call hub client: the
// peer's words arrive as call reactions, this side's leave as "SendReaction",
// and the end of the call ends control without a word.

#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/services/call_manager.h"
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

class RemoteControlEngineShare final : public SharedScreenInfo {
public:
    bool sharingTo(const QString& peerId) const override { return peerId == QLatin1String("U2"); }
};

class RemoteControlThroughTheEngine : public testing::CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        ServiceRegistry::current().provide<SharedScreenInfo>(std::make_unique<RemoteControlEngineShare>());
        ServiceRegistry::current().borrow<engine::BinaryMessenger>(&messenger);
        channel.setMethodCallHandler([this](const engine::MethodCall& c, std::shared_ptr<engine::MethodResult> r) {
            if (c.method == "inject")
                ++injected;
            r->success(true);
        });
        engine = std::make_unique<CallManager>(&network);
        EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 4000), "");
        ASSERT_TRUE(waitUntil([&] { return callHub().connectedCount() == 1; }));
    }
    void TearDown() override
    {
        engine.reset();
        channel.setMethodCallHandler({});
        CallFixture::TearDown();
    }
    void from(const char* user, const RemoteControlEvent& e)
    {
        router->toUser("U1", "ReceiveReaction", Json::array({user, e.toJson()}));
    }
    std::vector<Json> sentReactions()
    {
        std::vector<Json> out;
        for (const auto& inv : callHub().invocations())
            if (inv.target == QLatin1String("SendReaction"))
                out.push_back(inv.arguments);
        return out;
    }
    static RemoteControlService& remote() { return RemoteControlService::instance(); }

    engine::BinaryMessenger messenger;
    engine::MethodChannel channel{&messenger, RemoteInputInjector::kChannel};
    std::unique_ptr<CallManager> engine;
    int injected = 0;
};

TEST_F(RemoteControlThroughTheEngine, ARequestOfThePeerIsGrantedOverTheHubAndEndsWithTheCall)
{
    const auto request = RemoteControlEvent::control(RemoteControlKind::requestControl);
    // While the call is still being placed, and from anyone but the peer, nothing asks.
    CallManagerProbe::enterCall(*engine, CallPhase::calling, "U2");
    from("U2", request);
    CallManagerProbe::setPhase(*engine, CallPhase::inCall);
    from("U3", request);
    advance(300);
    EXPECT_EQ(remote().state(), State::idle);

    from("U2", request);
    ASSERT_TRUE(waitUntil([] { return remote().state() == State::incomingRequest; }));
    runSync(remote().acceptIncomingAsync());
    ASSERT_TRUE(waitUntil([&] { return sentReactions().size() == 1; }));
    EXPECT_EQ(sentReactions()[0], Json::parse(R"(["U2", {"type": "remoteControl", "k": "grantControl"}])"));

    from("U2", RemoteControlEvent::pointerMove(0.5, 0.5));
    from("U3", RemoteControlEvent::pointerMove(0.5, 0.5));
    ASSERT_TRUE(waitUntil([&] { return injected == 1; }));
    advance(200);
    EXPECT_EQ(injected, 1) << "input from someone who is not the controller";

    // The call ends: control ends here too, and nothing more is said.
    CallManagerProbe::disposePeer(*engine);
    EXPECT_EQ(remote().state(), State::idle);
    from("U2", RemoteControlEvent::pointerMove(0.25, 0.25));
    advance(300);
    EXPECT_EQ(injected, 1);
    EXPECT_EQ(sentReactions().size(), 1u);
}

TEST_F(RemoteControlThroughTheEngine, TheControllerAsksOverTheHubAndFollowsTheAnswer)
{
    CallManagerProbe::enterCall(*engine, CallPhase::inCall, "U2");
    remote().requestControl("U2");
    ASSERT_TRUE(waitUntil([&] { return sentReactions().size() == 1; }));
    EXPECT_EQ(sentReactions()[0], Json::parse(R"(["U2", {"type": "remoteControl", "k": "requestControl"}])"));
    from("U2", RemoteControlEvent::control(RemoteControlKind::grantControl));
    ASSERT_TRUE(waitUntil([] { return remote().state() == State::controlling; }));
    remote().sendInput(RemoteControlEvent::pointerScroll(0, 100));
    ASSERT_TRUE(waitUntil([&] { return sentReactions().size() == 2; }));
    EXPECT_EQ(sentReactions()[1][1]["dy"], 100.0);
    from("U2", RemoteControlEvent::control(RemoteControlKind::stopControl));
    ASSERT_TRUE(waitUntil([] { return remote().state() == State::idle; }));
}

}  // namespace
}  // namespace casoru
