// The one-to-one call view's logic against the real call engine, put into
// its states as the call flow would: the status line, which stream is large,
// the connection banner and the quality pill, the self tile's place and the
// auto-hide of the controls on virtual time.
#include <gtest/gtest.h>

#include "app/features/calls/presentation/wavechat_call_view_state.h"
#include "tests/services/calls/call_fixture.h"

namespace casoru {
namespace {

using P = CallManagerProbe;
using State = WavechatCallViewState;

std::shared_ptr<testing::FakeStream> videoStreamNamed(const QString& id, bool videoEnabled = true)
{
    auto stream = std::make_shared<testing::FakeStream>(id);
    stream->addTrack(std::make_shared<testing::FakeTrack>(id + "-a", peer::MediaKind::audio));
    auto video = std::make_shared<testing::FakeTrack>(id + "-v", peer::MediaKind::video);
    video->setEnabled(videoEnabled);
    stream->addTrack(video);
    return stream;
}

TEST(WavechatCallViewStatusLine, FollowsTheTimerTheMessageAndThePhase)
{
    struct Case {
        CallPhase phase;
        int seconds;
        QString message;
        QString expected;
    };
    const std::vector<Case> cases = {
        {CallPhase::inCall, 0, QStringLiteral("Remote answered"), QStringLiteral("Remote answered")},
        {CallPhase::inCall, 1, QStringLiteral("Remote answered"), QStringLiteral("00:01")},
        {CallPhase::inCall, 3661, QString(), QStringLiteral("61:01")},
        {CallPhase::inCall, 0, QStringLiteral("   "), QStringLiteral("00:00")},
        {CallPhase::calling, 0, QString(), QString::fromUtf8("Connecting…")},
        {CallPhase::connecting, 0, QStringLiteral("  Ringing… "), QString::fromUtf8("Ringing…")},
        // A stale duration outside a call never shows as a timer.
        {CallPhase::connecting, 12, QString(), QString::fromUtf8("Connecting…")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(State::statusLineFor(c.phase, c.seconds, c.message), c.expected)
            << callPhaseText(c.phase).toStdString() << " " << c.seconds << " " << c.message.toStdString();
}

TEST(WavechatCallViewPeer, InitialAndPictureAddress)
{
    EXPECT_EQ(State::initialOf(QStringLiteral("  mia Chen")), "M");
    EXPECT_EQ(State::initialOf(QStringLiteral("   ")), "?");
    EXPECT_EQ(State::safePictureAddress(QStringLiteral(" https://cdn.casoru.test/a.png ")),
              "https://cdn.casoru.test/a.png");
    for (const char* bad :
         {"http://cdn.casoru.test/a.png", "file:///etc/passwd", "javascript:alert(1)", "", "https://"})
        EXPECT_EQ(State::safePictureAddress(QString::fromUtf8(bad)), QString()) << bad;
}

TEST(WavechatCallViewSelfTile, ClampKeepsTheTileInsideFourteenPixelMargins)
{
    struct Case {
        QPointF in;
        State::Insets insets;
        QSizeF screen;
        QPointF expected;
    };
    const std::vector<Case> cases = {
        {{900, 600}, {0, 0}, {400, 500}, {286, 346}},
        {{-50, -50}, {20, 10}, {400, 500}, {14, 34}},
        {{200, 200}, {0, 0}, {400, 500}, {200, 200}},
        // A screen smaller than the tile keeps it at the top-left margins.
        {{50, 50}, {0, 0}, {80, 100}, {14, 14}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(State::clampSelfPreview(c.in, c.insets, c.screen), c.expected) << c.in.x() << "," << c.in.y();
}

class WavechatCallViewStateTest : public testing::CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        engine = std::make_unique<CallManager>(&network);
        ServiceRegistry::current().borrow<CallManager>(engine.get());
        state = std::make_unique<State>();
    }
    void TearDown() override
    {
        state.reset();
        ServiceRegistry::current().forget<CallManager>(engine.get());
        engine.reset();
        CallFixture::TearDown();
    }
    void videoCall(CallPhase phase)
    {
        P::enterCall(*engine, phase, QStringLiteral("U2"), nullptr, videoStreamNamed(QStringLiteral("local")));
        P::setRemoteStream(*engine, videoStreamNamed(QStringLiteral("remote")));
    }

    std::unique_ptr<CallManager> engine;
    std::unique_ptr<State> state;
};

TEST_F(WavechatCallViewStateTest, TheSelfTilePlacesSnapsTucksAndReclamps)
{
    state->layout(400, 800, 0, 20);
    // First place: width − 114, height − 140 − bottom inset − 130.
    EXPECT_EQ(QPointF(state->selfLeft(), state->selfTop()), QPointF(286, 510));

    // Released at left −40: tucked on the left, the handle at the tile's top.
    state->dragSelf(-326, -10);
    EXPECT_EQ(state->selfLeft(), -40);
    state->settleSelf();
    EXPECT_TRUE(state->tucked());
    EXPECT_FALSE(state->tuckRight());
    EXPECT_EQ(state->peekTop(), 500);
    state->untuck();
    EXPECT_FALSE(state->tucked());
    EXPECT_EQ(QPointF(state->selfLeft(), state->selfTop()), QPointF(14, 500));

    // The centre exactly on the middle snaps right.
    state->dragSelf(136, 0);
    EXPECT_EQ(state->selfLeft() + 50, 200);
    state->settleSelf();
    EXPECT_FALSE(state->tucked());
    EXPECT_EQ(state->selfLeft(), 286);

    // A drag cannot take more than 55 px of the tile off screen, nor pass the top.
    state->dragSelf(1000, -1000);
    EXPECT_EQ(QPointF(state->selfLeft(), state->selfTop()), QPointF(355, 8));
    state->settleSelf();
    EXPECT_TRUE(state->tucked());
    EXPECT_TRUE(state->tuckRight());
    state->untuck();
    EXPECT_EQ(state->selfLeft(), 286);

    // A shrinking window brings the tile back inside 14 px margins.
    state->dragSelf(0, 600);
    state->layout(300, 400, 0, 20);
    EXPECT_EQ(QPointF(state->selfLeft(), state->selfTop()), QPointF(186, 226));
    // The same size again moves nothing.
    state->dragSelf(-100, 0);
    state->layout(300, 400, 0, 20);
    EXPECT_EQ(state->selfLeft(), 86);
}

TEST_F(WavechatCallViewStateTest, BannersAndThePillFollowReconnectingAndQuality)
{
    videoCall(CallPhase::inCall);
    struct Case {
        QString status;
        std::optional<QString> quality;
        bool banner;
        bool pill;
        QString label;
    };
    const std::vector<Case> cases = {
        {QString::fromUtf8("Reconnecting…"), QStringLiteral("Good"), true, false, "Good"},
        {QStringLiteral("Connected"), QStringLiteral("Poor"), true, true, "Poor"},
        {QStringLiteral("Connected"), QStringLiteral("Unknown"), false, false, ""},
        {QStringLiteral("Connected"), QStringLiteral(""), false, false, ""},
        {QStringLiteral("Connected"), std::nullopt, false, false, ""},
        {QStringLiteral("Connected"), QStringLiteral("Fair"), false, true, "Fair"},
    };
    for (const Case& c : cases) {
        P::setStatusAndAnnounce(*engine, c.status);
        P::setQuality(*engine, c.quality);
        EXPECT_EQ(state->showConnectionBanner(), c.banner) << c.status.toStdString();
        EXPECT_EQ(state->showQualityPill(), c.pill) << c.status.toStdString();
        EXPECT_EQ(state->qualityLabel(), c.label);
    }
    P::setStatusAndAnnounce(*engine, QString::fromUtf8(" Reconnecting… "));
    EXPECT_TRUE(state->isReconnecting());
    // Outside a running call no quality shows, whatever the last poll said.
    P::setQuality(*engine, QStringLiteral("Poor"));
    P::setStatusAndAnnounce(*engine, QStringLiteral("Connected"));
    P::setPhase(*engine, CallPhase::connecting);
    EXPECT_FALSE(state->showQualityPill());
    EXPECT_FALSE(state->showConnectionBanner());

    const std::vector<std::pair<QString, QString>> tones = {
        {"Excellent", "success"}, {"Good", "success"}, {"Fair", "warning"}, {"Poor", "danger"}, {"Unknown", "muted"}};
    for (const auto& [label, tone] : tones)
        EXPECT_EQ(State::qualityTone(label), tone);
}

TEST_F(WavechatCallViewStateTest, WhichStreamIsLargeAndWhenTheSelfTileShows)
{
    // Calling: the own camera is large; no tile until the peer has video.
    P::enterCall(*engine, CallPhase::calling, QStringLiteral("U2"), nullptr, videoStreamNamed(QStringLiteral("local")));
    EXPECT_TRUE(state->showSelfMain());
    EXPECT_TRUE(state->mainHasVideo());
    EXPECT_FALSE(state->showSelfLayers());

    P::setRemoteStream(*engine, videoStreamNamed(QStringLiteral("remote")));
    P::setPhase(*engine, CallPhase::inCall);
    EXPECT_FALSE(state->showSelfMain());
    EXPECT_TRUE(state->showSelfLayers());
    EXPECT_TRUE(state->sideButtonsVisible());

    // The tile's tap swaps and tells the engine.
    state->toggleSelfFullscreen();
    EXPECT_TRUE(engine->selfMain());
    EXPECT_TRUE(state->showSelfMain());
    state->toggleSelfFullscreen();

    // A paused peer camera or the own camera off leave no empty surface.
    P::setRemoteVideoPaused(*engine, true);
    EXPECT_FALSE(state->mainHasVideo());
    P::setRemoteVideoPaused(*engine, false);
    P::setCameraOff(*engine, true);
    EXPECT_FALSE(state->showSelfLayers());
    P::setCameraOff(*engine, false);
    P::setLocalStream(*engine, videoStreamNamed(QStringLiteral("local2"), false));
    EXPECT_FALSE(state->showSelfLayers());
    P::setLocalStream(*engine, videoStreamNamed(QStringLiteral("local3")));

    // The peer shares: the peer stays large even when the own camera was
    // chosen, the tile dims and has no side buttons; own sharing hides the tile.
    state->toggleSelfFullscreen();
    P::setSharing(*engine, false, true);
    EXPECT_FALSE(state->showSelfMain());
    EXPECT_DOUBLE_EQ(state->cameraOpacity(), 0.28);
    EXPECT_FALSE(state->sideButtonsVisible());
    P::setSharing(*engine, true, false);
    EXPECT_FALSE(state->showSelfLayers());
    EXPECT_DOUBLE_EQ(state->cameraOpacity(), 0.28);
    P::setSharing(*engine, false, false);
    EXPECT_DOUBLE_EQ(state->cameraOpacity(), 1.0);
}

TEST_F(WavechatCallViewStateTest, ControlsHideAfterFiveSecondsOnlyInARunningCall)
{
    videoCall(CallPhase::calling);
    state = std::make_unique<State>();
    clock.advance(State::kControlsHideMs);
    EXPECT_TRUE(state->controlsVisible()) << "no hide while calling";

    // Reaching inCall starts no timer of its own.
    P::setPhase(*engine, CallPhase::inCall);
    clock.advance(State::kControlsHideMs * 2);
    EXPECT_TRUE(state->controlsVisible());

    state->scheduleControlsHide();
    clock.advance(State::kControlsHideMs - 1);
    EXPECT_TRUE(state->controlsVisible());
    clock.advance(1);
    EXPECT_FALSE(state->controlsVisible());

    // A tap brings them back for another five seconds.
    state->toggleControls();
    EXPECT_TRUE(state->controlsVisible());
    clock.advance(State::kControlsHideMs);
    EXPECT_FALSE(state->controlsVisible());

    // A view the host no longer shows keeps its state.
    state->toggleControls();
    state->setShown(false);
    clock.advance(State::kControlsHideMs);
    EXPECT_TRUE(state->controlsVisible());
}

}  // namespace
}  // namespace casoru
