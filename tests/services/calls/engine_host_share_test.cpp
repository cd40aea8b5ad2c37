// Screen sharing between two call engines in processes of their own on the
// real stack, on a private X server with a window manager and two solid
// windows: the far side hears "screenShare", shows the shared window's
// colour, follows a switch without a second message, and gets the camera
// back when the share stops.

#include "tests/services/calls/call_fixture.h"
#include "tests/support/engine_host_client.h"
#include "tests/support/test_desktop.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Red is 208, 48, 32 and blue 32, 96, 224. Their red channels lie 176 apart, far more than twice
// the tolerance of 28, so no picture can pass for both.
constexpr unsigned kShareRed = 0xd03020;
constexpr unsigned kShareBlue = 0x2060e0;

// Compares channel by channel, since video coding shifts colours a little: for kShareRed a red
// value from 180 to 236 passes. An empty or unreadable name gives an invalid colour and never
// matches, so a wait goes on until there is a picture.
bool shareColourNear(const std::string& name, unsigned rgb, int tolerance = 28)
{
    const QColor seen(QString::fromStdString(name));
    const QColor want = QColor::fromRgb(rgb);
    return seen.isValid() && std::abs(seen.red() - want.red()) <= tolerance &&
        std::abs(seen.green() - want.green()) <= tolerance && std::abs(seen.blue() - want.blue()) <= tolerance;
}

class EngineHostsShare : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        // The hosts inherit the desktop's display.
        ASSERT_TRUE(desktop_.start()) << desktop_.error().toStdString();
        // The two windows lie side by side, red ending at x = 580 and blue starting at 700, so
        // neither covers the other.
        red_ = desktop_.addWindow(QStringLiteral("Red notes"), QRect(100, 100, 480, 360), kShareRed);
        // An id of 0 means the window was not made. A fatal failure here skips the test body, but
        // TearDown still runs, with the hosts possibly unset.
        ASSERT_NE(red_, 0u) << desktop_.error().toStdString();
        blue_ = desktop_.addWindow(QStringLiteral("Blue board"), QRect(700, 200, 480, 360), kShareBlue);
        ASSERT_NE(blue_, 0u) << desktop_.error().toStdString();

        // No fake peers are asked for, so both hosts carry real media.
        caller_ = std::make_unique<EngineHost>(EngineHost::Options{.apiBase = backend->baseUrl()});
        callee_ = std::make_unique<EngineHost>(EngineHost::Options{.apiBase = backend->baseUrl()});
        ASSERT_TRUE(caller_->start()) << caller_->output().toStdString();
        ASSERT_TRUE(callee_->start()) << callee_->output().toStdString();
        caller_->signIn("U1", "tok-1", "refresh-1");
        callee_->signIn("U2", "tok-2", "refresh-2");
        EXPECT_EQ(caller_->command("initialize")["hubConnected"], true);
        EXPECT_EQ(callee_->command("initialize")["hubConnected"], true);
    }
    void TearDown() override
    {
        // The hosts go first, as they still use the desktop's display and the backend's hub.
        caller_.reset();
        callee_.reset();
        desktop_.stop();
        CallFixture::TearDown();
    }
    static bool inCall(EngineHost& h)
    {
        const Json s = h.state();
        // The phase alone is not enough: a call stays in inCall while its status says it is
        // reconnecting.
        return s["phase"] == "CallPhase.inCall" && s["status"] == "Connected";
    }
    // Reads the hub's record afresh on each call and keeps only share messages, as SendReaction
    // carries other types too. In each result [0] is the peer the message goes to and [1] its
    // content.
    std::vector<Json> shareMessages()
    {
        std::vector<Json> out;
        for (const auto& inv : callHub().invocations())
            if (inv.target == "SendReaction" && inv.arguments[1].value("type", "") == "screenShare")
                out.push_back(inv.arguments);
        return out;
    }

    TestDesktop desktop_;
    unsigned long red_ = 0;
    unsigned long blue_ = 0;
    std::unique_ptr<EngineHost> caller_;
    std::unique_ptr<EngineHost> callee_;
};

TEST_F(EngineHostsShare, ASharedWindowReachesThePeerASwitchFollowsAndStopBringsTheCameraBack)
{
    auto& a = caller_;
    auto& b = callee_;
    a->command("startCall", Json{{"peerId", "U2"}, {"video", true}});
    ASSERT_TRUE(waitUntil([&] { return b->phase() == "CallPhase.ringing"; }, 20000)) << b->output().toStdString();
    b->command("acceptCall", Json{{"video", true}});
    ASSERT_TRUE(waitUntil([&] { return inCall(*a) && inCall(*b); }, 60000)) << a->state().dump() << b->state().dump();
    // Camera frames must have arrived before the share starts, so that the colour seen later is a
    // change in a running video.
    ASSERT_TRUE(waitUntil([&] { return b->state()["remoteVideoFrames"].get<int>() > 0; }, 30000));

    const QString red = QStringLiteral("window:") + QString::number(red_);
    const QString blue = QStringLiteral("window:") + QString::number(blue_);
    const Json sharing = a->command("startScreenShare", Json{{"sourceId", red.toStdString()}});
    EXPECT_EQ(sharing["isScreenSharing"], true);
    // The message and the picture travel separately, so the flag is awaited here and the colour
    // further down.
    ASSERT_TRUE(waitUntil([&] { return b->state()["remoteScreenSharing"] == true; }, 20000));
    ASSERT_EQ(shareMessages().size(), 1u);
    EXPECT_EQ(shareMessages()[0][0], "U2");
    EXPECT_EQ(shareMessages()[0][1]["sharing"], true);
    EXPECT_EQ(shareMessages()[0][1]["fromUserId"], "U1");
    std::string seen;
    EXPECT_TRUE(waitUntil(
        [&] {
            // Kept outside the lambda so that a timeout can print the last colour seen.
            seen = b->state()["remoteVideoCentre"].get<std::string>();
            return shareColourNear(seen, kShareRed);
        },
        30000))
        << "last colour " << seen;

    a->command("startScreenShare", Json{{"sourceId", blue.toStdString()}});
    EXPECT_EQ(a->state()["isScreenSharing"], true) << "a second start while sharing does nothing";
    // The picker's next choice while sharing is a switch.
    a->command("switchScreenSource", Json{{"sourceId", blue.toStdString()}});
    EXPECT_TRUE(waitUntil(
        [&] {
            seen = b->state()["remoteVideoCentre"].get<std::string>();
            return shareColourNear(seen, kShareBlue);
        },
        30000))
        << "last colour " << seen;
    // Counted only once blue has arrived, when the switch has fully taken effect.
    EXPECT_EQ(shareMessages().size(), 1u) << "a switch sends no second message";

    const Json stopped = a->command("stopScreenShare");
    EXPECT_EQ(stopped["isScreenSharing"], false);
    // Sharing took the place of the camera within the same call, so stopping it leaves a video
    // call and not a voice call.
    EXPECT_EQ(stopped["isVideo"], true);
    ASSERT_TRUE(waitUntil([&] { return b->state()["remoteScreenSharing"] == false; }, 20000));
    ASSERT_EQ(shareMessages().size(), 2u);
    EXPECT_EQ(shareMessages()[1][1]["sharing"], false);
    // The camera's test pattern replaces the window's colour at the far side.
    EXPECT_TRUE(waitUntil(
        [&] {
            seen = b->state()["remoteVideoCentre"].get<std::string>();
            // An empty colour is not near blue either. Without the first check the wait would end
            // before any picture had been seen.
            return !seen.empty() && !shareColourNear(seen, kShareBlue);
        },
        30000))
        << "last colour " << seen;
    a->command("endCall");
}

}  // namespace
