// The floating call window, offscreen, over a call the engine holds: when it
// shows, where it opens and how drags, edges, long presses and pinches move
// and size it, what it draws, and that it draws the call only while it is
// the call's surface, handing the stream to and from the call console with
// one sink attached throughout (minimised and expanded 100 times).
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <cstdio>

#include "app/core/service_registry.h"
#include "app/services/call_push_bridge.h"
#include "app/shared/widgets/calls/call_video_renderer.h"
#include "app/widgets/calls/floating_call_pip_state.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

using casoru::testing::FakeStream;
using casoru::testing::FakeTrack;
using casoru::testing::QmlHarness;
using casoru::testing::waitUntil;

constexpr const char* kPipQml = R"(
import QtQuick
import Casoru.Widgets
FloatingCallPiP {
    Item { objectName: "page"; anchors.fill: parent }
})";

class FloatingCallPiPTest : public casoru::testing::CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        ServiceRegistry::current().replace<CallManager>(std::make_unique<CallManager>(&network));
        CallPushBridge::resetForTest();
        remoteTrack = std::make_shared<FakeTrack>("remote-video", peer::MediaKind::video);
        localTrack = std::make_shared<FakeTrack>("local-video", peer::MediaKind::video);
        remote = std::make_shared<FakeStream>("remote");
        remote->addTrack(remoteTrack);
        local = std::make_shared<FakeStream>("local");
        local->addTrack(localTrack);
    }
    void TearDown() override
    {
        harness.reset();
        CallPushBridge::resetForTest();
        CallFixture::TearDown();
    }
    FloatingCallPiPState* open()
    {
        harness = std::make_unique<QmlHarness>();
        // 1016 x 824: a movement area of 1000 x 720.
        root = harness->show(kPipQml, {1016, 824});
        return root ? root->property("pipState").value<FloatingCallPiPState*>() : nullptr;
    }
    CallManager& engine() { return CallManager::instance(); }
    void startCall(CallPhase phase = CallPhase::inCall)
    {
        CallManagerProbe::enterCall(engine(), phase, "U2");
        CallManagerProbe::setRemoteStream(engine(), remote);
        CallManagerProbe::setLocalStream(engine(), local);
    }
    void endCall()
    {
        CallManagerProbe::setRemoteStream(engine(), nullptr);
        CallManagerProbe::setLocalStream(engine(), nullptr);
        CallManagerProbe::setPhase(engine(), CallPhase::idle);
    }
    QQuickItem* item(const char* name) { return QmlHarness::find(root, QString::fromLatin1(name)); }
    // The window's place in the movement area, as drawn.
    QPointF drawnOffset()
    {
        QQuickItem* w = item("pipWindow");
        return {w->x() - 8, w->y() - 8};
    }

    std::shared_ptr<FakeTrack> remoteTrack;
    std::shared_ptr<FakeTrack> localTrack;
    std::shared_ptr<FakeStream> remote;
    std::shared_ptr<FakeStream> local;
    std::unique_ptr<QmlHarness> harness;
    QQuickItem* root = nullptr;
};

TEST_F(FloatingCallPiPTest, ShownOnlyWhileACallIsUnderWayAndTheConsoleDoesNotShowIt)
{
    FloatingCallPiPState* pip = open();
    ASSERT_NE(pip, nullptr);
    QQuickItem* window = item("pipWindow");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    CallManagerProbe::enterCall(engine(), CallPhase::ringing, "U2");
    harness->settle();
    EXPECT_FALSE(window->isVisible()) << "a ringing call has the overlay's card instead";
    for (CallPhase phase : {CallPhase::calling, CallPhase::connecting, CallPhase::inCall}) {
        CallManagerProbe::setPhase(engine(), phase);
        harness->settle();
        EXPECT_TRUE(window->isVisible()) << callPhaseText(phase).toStdString();
    }
    CallPushBridge::markCallPageVisible(true);
    harness->settle();
    EXPECT_FALSE(window->isVisible());
    CallPushBridge::minimizeCall();
    harness->settle();
    EXPECT_TRUE(window->isVisible());
    // No remote frame yet: a square at tier 0, 16 px from the top and right.
    EXPECT_EQ(QSizeF(window->width(), window->height()), QSizeF(160, 160));
    EXPECT_EQ(pip->offset(), QPointF(1000 - 160 - 16, 16));
    // Drawn there once it has slid into place.
    EXPECT_TRUE(waitUntil([&] { return drawnOffset() == pip->offset(); }, 2000));
}

// Without a call the window still follows the page's size, at once: a glide
// there would keep the page drawing frames that show nothing new. On screen
// it glides to its new place.
TEST_F(FloatingCallPiPTest, GlidesToANewPlaceOnlyWhileShown)
{
    FloatingCallPiPState* pip = open();
    ASSERT_NE(pip, nullptr);
    QQuickItem* window = item("pipWindow");
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->isVisible());
    const QPointF wide = pip->offset();
    root->setWidth(816);
    ASSERT_NE(pip->offset(), wide) << "the upper right corner moved with the page's edge";
    EXPECT_EQ(drawnOffset(), pip->offset()) << "a hidden window gliding";

    startCall();
    harness->settle();
    ASSERT_TRUE(window->isVisible());
    ASSERT_TRUE(waitUntil([&] { return drawnOffset() == pip->offset(); }, 2000));
    const QPointF narrow = pip->offset();
    root->setWidth(1016);
    ASSERT_NE(pip->offset(), narrow);
    EXPECT_EQ(drawnOffset(), narrow) << "the shown window jumped instead of gliding";
    EXPECT_TRUE(waitUntil([&] { return drawnOffset() == pip->offset(); }, 2000));
}

TEST_F(FloatingCallPiPTest, DragsSnapHideAndResizeAndANewCallStartsSmallInTheRememberedCorner)
{
    FloatingCallPiPState* pip = open();
    ASSERT_NE(pip, nullptr);
    startCall();
    harness->settle();
    remoteTrack->bridge().push(QVideoFrame(QVideoFrameFormat(QSize(1280, 720), QVideoFrameFormat::Format_RGBA8888)));
    harness->settle();
    ASSERT_EQ(pip->size(), QSizeF(160, 90));
    EXPECT_EQ(pip->offset(), QPointF(824, 16));

    // To the lower left: it snaps there.
    pip->gestureStart();
    pip->dragBy(-600, 400);
    EXPECT_EQ(pip->offset(), QPointF(224, 416));
    pip->gestureEnd();
    EXPECT_EQ(FloatingCallPiPState::sessionCorner(), PipCorner::bottomLeft);
    EXPECT_EQ(pip->offset(), QPointF(16, 720 - 90 - 16));

    // Released with its centre at 10 % of the width: hidden at the left.
    pip->gestureStart();
    pip->dragBy(100 - 80 - 16, -300);
    pip->gestureEnd();
    EXPECT_EQ(pip->hiddenEdge(), PipEdge::left);
    EXPECT_EQ(pip->offset().x(), 26 - 160);
    harness->settle();
    QQuickItem* handle = item("pipHandle");
    ASSERT_TRUE(handle && handle->isVisible());
    EXPECT_FALSE(item("pipBox")->isVisible());
    // The tab sits in the strip that stays on screen, its chevron pointing in.
    QQuickItem* tab = item("pipTab");
    EXPECT_EQ(tab->x(), 160 - 26);
    EXPECT_EQ(item("pipChevron")->rotation(), 0);
    harness->tap(handle);
    EXPECT_EQ(pip->hiddenEdge(), PipEdge::none);
    EXPECT_EQ(pip->offset(), QPointF(16, 614)) << "back in the remembered corner";

    // Long presses step through the tiers; a pinch picks the nearest one.
    pip->longPress();
    EXPECT_EQ(pip->size(), QSizeF(220, 220 / (1280.0 / 720)));
    pip->longPress();
    pip->longPress();
    EXPECT_EQ(pip->tier(), 0);
    pip->gestureStart();
    pip->pinch(1.5);
    EXPECT_EQ(pip->tier(), 1);
    pip->pinch(190.0 / 160);
    EXPECT_EQ(pip->tier(), 0);
    pip->pinch(280.0 / 160);
    pip->gestureEnd();
    EXPECT_EQ(pip->tier(), 2);
    EXPECT_EQ(FloatingCallPiPState::sessionCorner(), PipCorner::bottomLeft) << "a pinch moves no corner";

    // Too big to reach the edge at tier 2: released as far right as it goes,
    // its centre is at 86 % and it snaps to the lower right.
    pip->gestureStart();
    pip->dragBy(1000, 0);
    pip->gestureEnd();
    EXPECT_EQ(pip->hiddenEdge(), PipEdge::none);
    EXPECT_EQ(FloatingCallPiPState::sessionCorner(), PipCorner::bottomRight);
    // Ended while hidden at tier 2: the next call opens small, in that corner.
    pip->longPress();
    pip->gestureStart();
    pip->dragBy(1000, 0);
    pip->gestureEnd();
    ASSERT_EQ(pip->hiddenEdge(), PipEdge::right);
    pip->longPress();
    pip->longPress();
    ASSERT_EQ(pip->tier(), 2);
    endCall();
    startCall(CallPhase::calling);
    EXPECT_EQ(pip->tier(), 0);
    EXPECT_EQ(pip->hiddenEdge(), PipEdge::none);
    // A new surface has had no frame yet: square.
    EXPECT_EQ(pip->size(), QSizeF(160, 160));
    EXPECT_EQ(pip->offset(), QPointF(1000 - 160 - 16, 720 - 160 - 16));
}

TEST_F(FloatingCallPiPTest, WhatTheWindowDraws)
{
    FloatingCallPiPState* pip = open();
    ASSERT_NE(pip, nullptr);
    startCall(CallPhase::calling);
    harness->settle();
    // Placing the call: the peer's video is not live yet; the own camera is main.
    EXPECT_TRUE(pip->localIsMain());
    EXPECT_TRUE(pip->mainShown());
    EXPECT_FALSE(pip->thumbnailShown());
    CallManagerProbe::setPhase(engine(), CallPhase::inCall);
    harness->settle();
    EXPECT_FALSE(pip->localIsMain());
    EXPECT_TRUE(pip->thumbnailShown());
    EXPECT_TRUE(item("pipThumbnail")->isVisible());
    engine().setSelfMain(true);
    EXPECT_TRUE(pip->localIsMain());
    // The peer shares a screen: it is main, letterboxed, whatever the choice.
    CallManagerProbe::setSharing(engine(), false, true);
    EXPECT_FALSE(pip->localIsMain());
    EXPECT_TRUE(pip->mainFitContain());
    CallManagerProbe::setSharing(engine(), false, false);
    engine().setSelfMain(false);
    // No video on either side: the phone icon, no thumbnail.
    CallManagerProbe::setCameraOff(engine(), true);
    CallManagerProbe::setRemoteVideoPaused(engine(), true);
    harness->settle();
    EXPECT_FALSE(pip->mainShown());
    EXPECT_FALSE(pip->thumbnailShown());
    EXPECT_TRUE(item("pipPhoneIcon")->isVisible());
    EXPECT_FALSE(item("pipMainVideo")->isVisible());
}

TEST_F(FloatingCallPiPTest, MinimisedAndExpandedAHundredTimesOneSinkHoldsTheStream)
{
    FloatingCallPiPState* pip = open();
    ASSERT_NE(pip, nullptr);
    startCall();
    // The call console's view of the peer, as the messages screen has it.
    CallVideoRenderer console;
    QVideoSink consoleSink;
    console.setVideoSink(&consoleSink);
    CallPushBridge::markCallPageVisible(true);
    console.setStream(remote);
    harness->settle();
    ASSERT_EQ(remoteTrack->bridge().sink(), &consoleSink);
    EXPECT_EQ(pip->remoteRenderer()->stream(), nullptr);
    EXPECT_EQ(localTrack->bridge().sink(), nullptr);

    const int before = remoteTrack->bridge().attaches() + localTrack->bridge().attaches();
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        CallPushBridge::minimizeCall();
        harness->settle();
        QVideoSink* pipSink = pip->remoteRenderer()->videoSink();
        ASSERT_NE(pipSink, nullptr);
        ASSERT_EQ(remoteTrack->bridge().sink(), pipSink);
        // The console lets its view go after the window took the stream.
        console.setStream(nullptr);
        ASSERT_EQ(remoteTrack->bridge().sink(), pipSink) << "the console took the window's stream away";
        ASSERT_NE(localTrack->bridge().sink(), nullptr);

        CallPushBridge::expandCall();
        CallPushBridge::markCallPageVisible(true);
        harness->settle();
        ASSERT_EQ(pip->remoteRenderer()->stream(), nullptr);
        ASSERT_EQ(localTrack->bridge().sink(), nullptr) << "the window kept the own camera";
        console.setStream(remote);
        ASSERT_EQ(remoteTrack->bridge().sink(), &consoleSink);
    }
    const int calls = remoteTrack->bridge().attaches() + localTrack->bridge().attaches() - before;
    std::printf("[bench] floating call window: %.2f attach/detach calls per minimise-expand cycle\n", calls / 100.0);
}

}  // namespace
}  // namespace casoru
