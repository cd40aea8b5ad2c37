// Remote control between two call engines in processes of their own on the
// real stack, on a private X server with a window manager: U1 shares one of
// its windows with U2, and only then does U2's request ask; once allowed,
// U2's pointer lands inside that window on U1's display through the host
// program's own injection, and the end of the call ends control on both sides.

#include "tests/services/calls/call_fixture.h"
#include "tests/support/engine_host_client.h"
#include "tests/support/test_desktop.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class RemoteControlHosts : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        // The hosts inherit the desktop's display: U1 shares from it and
        // injects into it.
        ASSERT_TRUE(desktop_.start()) << desktop_.error().toStdString();
        shared_ = desktop_.addWindow(QStringLiteral("Shared notes"), QRect(300, 200, 640, 400), 0x30a050);
        ASSERT_NE(shared_, 0u) << desktop_.error().toStdString();

        owner_ = std::make_unique<EngineHost>(EngineHost::Options{.apiBase = backend->baseUrl(), .remoteInput = true});
        guest_ = std::make_unique<EngineHost>(EngineHost::Options{.apiBase = backend->baseUrl()});
        ASSERT_TRUE(owner_->start()) << owner_->output().toStdString();
        ASSERT_TRUE(guest_->start()) << guest_->output().toStdString();
        owner_->signIn("U1", "tok-1", "refresh-1");
        guest_->signIn("U2", "tok-2", "refresh-2");
        EXPECT_EQ(owner_->command("initialize")["hubConnected"], true);
        EXPECT_EQ(guest_->command("initialize")["hubConnected"], true);
    }
    void TearDown() override
    {
        owner_.reset();
        guest_.reset();
        desktop_.stop();
        CallFixture::TearDown();
    }
    static std::string control(EngineHost& h) { return h.state()["remoteControl"]["state"].get<std::string>(); }
    // The remote-control words that reached the hub from either side.
    int controlWords(const char* kind)
    {
        int n = 0;
        for (const auto& inv : callHub().invocations())
            if (inv.target == "SendReaction" && inv.arguments[1].value("k", "") == kind)
                ++n;
        return n;
    }
    bool pointerNear(QPoint expected)
    {
        return waitUntil([&] { return (desktop_.client().pointer() - expected).manhattanLength() <= 2; }, 10000);
    }

    TestDesktop desktop_;
    unsigned long shared_ = 0;
    std::unique_ptr<EngineHost> owner_;
    std::unique_ptr<EngineHost> guest_;
};

TEST_F(RemoteControlHosts, OnlyAShareAsksAndThePeersPointerLandsInTheSharedWindowUntilTheCallEnds)
{
    auto& a = owner_;
    auto& b = guest_;
    a->command("startCall", Json{{"peerId", "U2"}, {"video", true}});
    ASSERT_TRUE(waitUntil([&] { return b->phase() == "CallPhase.ringing"; }, 20000)) << b->output().toStdString();
    b->command("acceptCall", Json{{"video", true}});
    ASSERT_TRUE(waitUntil([&] { return a->phase() == "CallPhase.inCall" && b->phase() == "CallPhase.inCall"; }, 60000))
        << a->state().dump() << b->state().dump();

    // Nothing of U1's screen goes to U2 yet: the request reaches U1 and asks nothing.
    b->command("requestControl", Json{{"peerId", "U1"}});
    ASSERT_TRUE(waitUntil([&] { return controlWords("requestControl") == 1; }, 10000));
    EXPECT_FALSE(waitUntil([&] { return control(*a) != "idle"; }, 1500)) << a->state().dump();
    b->command("stopControl");

    const std::string window = "window:" + std::to_string(shared_);
    ASSERT_EQ(a->command("startScreenShare", Json{{"sourceId", window}})["isScreenSharing"], true);
    ASSERT_TRUE(waitUntil([&] { return b->state()["remoteScreenSharing"] == true; }, 20000));
    b->command("requestControl", Json{{"peerId", "U1"}});
    ASSERT_TRUE(waitUntil([&] { return control(*a) == "incomingRequest"; }, 10000)) << a->state().dump();
    EXPECT_EQ(a->state()["remoteControl"]["peerId"], "U2");
    // The host program's injection reaches the display: consent is granted.
    EXPECT_EQ(a->command("acceptControl")["remoteControl"]["state"], "beingControlled");
    ASSERT_TRUE(waitUntil([&] { return control(*b) == "controlling"; }, 10000)) << b->state().dump();

    const QRect place = desktop_.client().placeOf(shared_);
    ASSERT_FALSE(place.isEmpty());
    b->command("controlInput",
               Json{{"event", {{"type", "remoteControl"}, {"k", "pointerMove"}, {"x", 0.25}, {"y", 0.5}}}});
    EXPECT_TRUE(pointerNear(place.topLeft() + QPoint(place.width() / 4, place.height() / 2)))
        << "pointer at " << desktop_.client().pointer().x() << "," << desktop_.client().pointer().y() << ", window at "
        << place.x() << "," << place.y();

    // The call ends: both sides are idle without a word, and later input goes nowhere.
    const int stops = controlWords("stopControl");
    a->command("endCall");
    ASSERT_TRUE(waitUntil([&] { return control(*a) == "idle" && control(*b) == "idle"; }, 20000))
        << a->state().dump() << b->state().dump();
    EXPECT_EQ(controlWords("stopControl"), stops);
    const QPoint before = desktop_.client().pointer();
    b->command("controlInput", Json{{"event", {{"type", "remoteControl"}, {"k", "pointerMove"}, {"x", 1}, {"y", 1}}}});
    EXPECT_FALSE(waitUntil([&] { return desktop_.client().pointer() != before; }, 1000));
}

}  // namespace
