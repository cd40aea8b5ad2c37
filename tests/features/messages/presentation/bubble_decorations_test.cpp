// The controls around message bubbles: the typing dots' brightness along
// their cycle, the swipe to reply (its cap, direction, haptic tap per
// crossing and reply on release, also with a real mouse drag), the reaction
// chips, the entrance's one done() and the pinned banner's two actions,
// offscreen and in two designs at both brightnesses.

#include "app/features/messages/presentation/widgets/bubble_decorations.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include <cmath>
#include <memory>

#include "app/core/service_registry.h"
#include "app/platform/haptics.h"
#include "tests/support/async_test.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"

using namespace casoru;
using namespace casoru::messages;
using casoru::testing::QmlHarness;

namespace {

// Stands in for the device's haptics and counts the taps, so a test can tell one crossing of the
// threshold from two.
struct CountingHaptics : Haptics {
    void lightImpact() override { ++light; }
    void mediumImpact() override { ++medium; }
    int light = 0;
    int medium = 0;
};

// Puts a fresh counter, starting at zero, into the current registry. The reference is taken before
// the move and stays good afterwards, because moving the unique_ptr hands over ownership without
// moving the object. It must not be used once the registry lets go of that object.
CountingHaptics& countHaptics()
{
    auto counting = std::make_unique<CountingHaptics>();
    CountingHaptics& ref = *counting;
    ServiceRegistry::current().provide<Haptics>(std::move(counting));
    return ref;
}

// A position t in the cycle, as a fraction from 0 to 1, with the brightness expected of dots 0, 1
// and 2.
struct DotCase {
    double t;
    double opacities[3];
};

TEST(TypingDots, EachDotBrightensAThirdOfACycleAfterTheOneBefore)
{
    // The values fit 0.35 + 0.65 * (1 - |2p - 1|), where p is t - i/3 wrapped into 0..1. For t =
    // 0.25 and dot 1, p is 0.9167, the bracket is 0.1667 and the brightness 0.4583. Dot 0 peaks at
    // t = 0.5.
    for (const DotCase& c : {DotCase{0.0, {0.35, 0.7833, 0.7833}}, DotCase{0.25, {0.675, 0.4583, 0.8917}},
                             DotCase{0.5, {1.0, 0.5667, 0.5667}}}) {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(TypingDotsTimeline::dotOpacity(c.t, i), c.opacities[i], 5e-4) << "t=" << c.t << " dot " << i;
    }
    // Never quite dark.
    for (double t = 0; t < 1; t += 0.01)
        EXPECT_GE(TypingDotsTimeline::dotOpacity(t, 0), 0.25);
}

TEST(SwipeToReply, AnIncomingBubbleTapsOncePerCrossingAndRepliesOnlyWhenLetGoBeyondTheThreshold)
{
    CountingHaptics& haptics = countHaptics();
    SwipeToReplyTracker swipe;
    int replies = 0;
    QObject::connect(&swipe, &SwipeToReplyTracker::replied, [&] { ++replies; });
    // Small steps add up to 70. The threshold of 64 is passed on the seventh step, from 60 to 70,
    // which gives the single tap counted below.
    for (int i = 0; i < 7; ++i)
        swipe.dragUpdate(10);
    EXPECT_EQ(swipe.offset(), 70);
    EXPECT_EQ(swipe.shift(), 70);
    EXPECT_TRUE(swipe.crossed());
    EXPECT_DOUBLE_EQ(swipe.badgeOpacity(), 1.0);
    // Drag updates are relative, so this goes back to 50, under the threshold. Falling below it
    // clears crossed() without a tap.
    swipe.dragUpdate(-20);
    EXPECT_EQ(swipe.offset(), 50);
    EXPECT_FALSE(swipe.crossed());
    // Below the threshold the badge fades with the distance, 50 / 64 = 0.78. At 70 it was already
    // full and went no higher than 1.
    EXPECT_NEAR(swipe.badgeOpacity(), 50.0 / 64, 1e-9);
    // Let go at 50, so the bubble returns to 0 without a reply, although the threshold had been
    // crossed earlier in the same drag. What counts is where the drag ends.
    swipe.dragEnd();
    EXPECT_EQ(haptics.medium, 1);
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(swipe.offset(), 0);

    // Back over the line and over again: a tap for each crossing.
    swipe.dragUpdate(70);
    // 70 crosses, 50 falls back and 80 crosses again: two more taps on top of the first drag's one
    // make three.
    swipe.dragUpdate(-20);
    swipe.dragUpdate(30);
    EXPECT_EQ(haptics.medium, 3);
    swipe.dragEnd();
    EXPECT_EQ(replies, 1);
}

TEST(SwipeToReply, AnOwnBubbleMovesOnlyLeftStopsAt88AndRepliesOnRelease)
{
    countHaptics();
    SwipeToReplyTracker swipe;
    swipe.setMine(true);
    int replies = 0;
    QObject::connect(&swipe, &SwipeToReplyTracker::replied, [&] { ++replies; });
    // The wrong direction for an own bubble. The movement is dropped, not remembered: if the 40
    // counted, the next drag of -100 would come to 60 instead of reaching the cap.
    swipe.dragUpdate(40);
    EXPECT_EQ(swipe.offset(), 0);
    swipe.dragUpdate(-100);
    EXPECT_EQ(swipe.offset(), SwipeToReplyTracker::kMaxOffset);
    // offset() is the distance and is positive for both sides; shift() carries the sign, here to
    // the left.
    EXPECT_EQ(swipe.shift(), -88);
    swipe.dragEnd();
    EXPECT_EQ(replies, 1);

    // A cancelled drag puts the bubble back without replying.
    swipe.dragUpdate(-80);
    // Cancelled at 80, which a release would have turned into a reply.
    swipe.dragCancel();
    EXPECT_EQ(swipe.offset(), 0);
    // An end that follows the cancel finds the offset at 0, so the count of replies stays at one.
    swipe.dragEnd();
    EXPECT_EQ(replies, 1);
}

TEST(SwipeToReply, ADisabledControlNeverMovesNorReplies)
{
    CountingHaptics& haptics = countHaptics();
    SwipeToReplyTracker swipe;
    swipe.setEnabled(false);
    int replies = 0;
    QObject::connect(&swipe, &SwipeToReplyTracker::replied, [&] { ++replies; });
    // Far enough to tap and reply if the control were enabled.
    swipe.dragUpdate(100);
    swipe.dragEnd();
    EXPECT_EQ(swipe.offset(), 0);
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(haptics.medium, 0);
}

// The design is declared before the harness, so it exists before any scene is shown and outlives
// the harness on destruction.
class BubbleDecorationsView : public ::testing::Test {
protected:
    casoru::testing::DesignFixture design;
    QmlHarness harness;
};

TEST_F(BubbleDecorationsView, AMouseDragPastTheThresholdMovesTheBubbleAndReplies)
{
    countHaptics();
    QQuickItem* root = harness.show(R"(
import QtQuick
import Casoru.Features
Item {
    property int replies: 0
    SwipeToReply {
        objectName: "swipe"
        y: 20
        width: 300
        height: 60
        onReply: function() { parent.replies += 1 }
        Rectangle { objectName: "bubble"; width: 200; height: 60; color: "steelblue" }
    }
})",
                                    {360, 100});
    ASSERT_NE(root, nullptr);
    QQuickItem* bubble = QmlHarness::find(root, "bubble");
    QQuickItem* swipe = QmlHarness::find(root, "swipe");
    // The middle of the 200 by 60 bubble, turned into scene coordinates because the mouse events
    // go to the window.
    const QPoint start = bubble->mapToScene({100, 30}).toPoint();
    QTest::mousePress(&harness.window(), Qt::LeftButton, Qt::NoModifier, start);
    // Eleven moves of 10 px with a short delay take the pointer to 110 px, as a hand would,
    // instead of one jump. The checks below ask for more than 64 and not for an exact offset, so
    // they do not depend on the travel used up before the drag is recognised.
    for (int dx = 10; dx <= 110; dx += 10)
        QTest::mouseMove(&harness.window(), start + QPoint(dx, 0), 5);
    harness.settle();
    // The QML control exposes its tracker as a property. The cast gives null if the property is
    // missing or of another type, hence the assertion before it is used.
    auto* tracker = swipe->property("tracker").value<SwipeToReplyTracker*>();
    ASSERT_NE(tracker, nullptr);
    EXPECT_GT(tracker->offset(), 64);
    EXPECT_GT(bubble->mapToScene({0, 0}).x(), 64);
    EXPECT_TRUE(QmlHarness::find(root, "swipeReplyBadge")->isVisible());
    // Released at the point of the last move, so the release itself adds no distance.
    QTest::mouseRelease(&harness.window(), Qt::LeftButton, Qt::NoModifier, start + QPoint(110, 0));
    harness.settle();
    EXPECT_EQ(root->property("replies").toInt(), 1);
    EXPECT_EQ(tracker->offset(), 0);
}

TEST_F(BubbleDecorationsView, ChipsShowCountsFromTwoOutlineOwnReactionsAndFollowTheBubblesSide)
{
    QQuickItem* root = harness.show(R"(
import QtQuick
import Casoru.Features
Column {
    property string toggled: ""
    width: 300
    MessageReactionChips {
        objectName: "mine"
        width: 300
        isMine: true
        groups: [{emoji: "👍", count: 1, mine: false}, {emoji: "❤️", count: 2, mine: true}]
        onToggle: function(e) { parent.toggled = e }
    }
    MessageReactionChips { objectName: "theirs"; width: 300; groups: [{emoji: "😂", count: 3, mine: false}] }
    MessageReactionChips { objectName: "none"; width: 300; groups: [] }
})",
                                    {300, 120});
    ASSERT_NE(root, nullptr);
    QQuickItem* mine = QmlHarness::find(root, "mine");
    QQuickItem* thumbs = QmlHarness::find(mine, "reaction-👍");
    QQuickItem* heart = QmlHarness::find(mine, "reaction-❤️");
    ASSERT_TRUE(thumbs && heart);
    // With a count of 1 the number item still exists in the chip and is merely hidden, so it can
    // be found and asked.
    EXPECT_FALSE(QmlHarness::find(thumbs, "reactionCount")->isVisible());
    EXPECT_TRUE(QmlHarness::find(heart, "reactionCount")->isVisible());
    EXPECT_EQ(QmlHarness::find(heart, "reactionCount")->property("text").toString(), "2");
    // The border is a grouped QML property, so its width is read through the object behind it. The
    // heart is marked as an own reaction and needs the thicker outline.
    EXPECT_GT(heart->property("border").value<QObject*>()->property("width").toDouble(), 1.1);
    // Own bubble: the chips end at the right edge, in order from the right.
    EXPECT_NEAR(thumbs->mapToItem(mine, {thumbs->width(), 0}).x(), 300, 1);
    // Searched inside "theirs", so that the result cannot be a chip of another row.
    QQuickItem* laugh = QmlHarness::find(QmlHarness::find(root, "theirs"), "reaction-😂");
    EXPECT_NEAR(laugh->mapToItem(root, {0, 0}).x(), 0, 1);
    // Without reactions the row takes up no height and leaves no gap under the bubble.
    EXPECT_EQ(QmlHarness::find(root, "none")->height(), 0);
    harness.tap(heart);
    EXPECT_EQ(root->property("toggled").toString(), "❤️");
}

TEST_F(BubbleDecorationsView, AnEntranceSaysDoneOnceWhetherItEndsOrItsBubbleGoesFirst)
{
    // Not shown, so not the harness's: the test owns it.
    const std::unique_ptr<QObject> owned(harness.create(R"(
import QtQuick
import Casoru.Features
Item {
    property int done: 0
    property alias active: loader.active
    Loader {
        id: loader
        sourceComponent: BubbleEntrance {
            onDone: parent.parent.done += 1
            Rectangle { width: 100; height: 40 }
        }
    }
})"));
    QObject* root = owned.get();
    ASSERT_NE(root, nullptr);
    // Unloading destroys the entrance while it may still be running. done() has to come all the
    // same, or whoever waits for it would wait for good.
    root->setProperty("active", false);
    harness.settle();
    EXPECT_EQ(root->property("done").toInt(), 1);
    // Loads a second entrance, which is left to run to its end and brings the count to 2.
    root->setProperty("active", true);
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return root->property("done").toInt() == 2; }, 2000));
    // Destroying an entrance that has already reported must not report again, so the count stays
    // at 2.
    root->setProperty("active", false);
    harness.settle();
    EXPECT_EQ(root->property("done").toInt(), 2);
}

TEST_F(BubbleDecorationsView, ThePinnedBannerGoesToItsMessageOrUnpinsItInBothDesignsAndBrightnesses)
{
    QQuickItem* root = harness.show(R"(
import QtQuick
import Casoru.Ui
import Casoru.Features
Rectangle {
    property int taps: 0
    property int unpins: 0
    color: Ko.bg
    Column {
        width: parent.width
        spacing: 12
        PinnedMessageBanner {
            objectName: "banner"
            width: parent.width
            text: "Dinner moved to 8 — bring the plug adapter, please, and the long cable too"
            onTap: function() { taps += 1 }
            onUnpin: function() { unpins += 1 }
        }
        MessageReactionChips {
            x: 16
            width: parent.width - 32
            groups: [{emoji: "👍", count: 1, mine: false}, {emoji: "❤️", count: 2, mine: true}]
        }
        Row {
            x: 16
            spacing: 12
            Rectangle {
                width: 56
                height: 28
                radius: 14
                color: Ko.surfaceAlt
                TypingDots { anchors.centerIn: parent; color: Ko.textMuted }
            }
            SwipeToReply {
                objectName: "swipe"
                width: 220
                height: 44
                Rectangle { width: 180; height: 44; radius: 16; color: Ko.surfaceAlt
                    Text { anchors.centerIn: parent; text: "Swipe me"; color: Ko.text } }
            }
        }
    }
})",
                                    {420, 200});
    ASSERT_NE(root, nullptr);
    QQuickItem* banner = QmlHarness::find(root, "banner");
    EXPECT_EQ(QmlHarness::find(banner, "pinnedText")->property("text").toString().left(6), "Dinner");
    harness.tap(QmlHarness::find(banner, "pinnedText"));
    EXPECT_EQ(root->property("taps").toInt(), 1);
    harness.tap(QmlHarness::find(banner, "pinnedUnpin"));
    EXPECT_EQ(root->property("unpins").toInt(), 1);
    // The unpin button lies within the banner, yet its tap must not also count as a tap on the
    // banner.
    EXPECT_EQ(root->property("taps").toInt(), 1);

    // A bubble held past the threshold shows the filled reply badge.
    countHaptics();
    // The tracker is driven directly, without a mouse. No dragEnd() follows, so the bubble stays
    // at 70 through all the screenshots.
    auto* tracker = QmlHarness::find(root, "swipe")->property("tracker").value<SwipeToReplyTracker*>();
    tracker->dragUpdate(70);
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "bubble_decor_tidal_light"},
          std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "bubble_decor_tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "bubble_decor_horizon_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "bubble_decor_horizon_dark"}}) {
        // The design changes under the scene that is already shown, so the bindings need to settle
        // before the picture is taken.
        casoru::testing::DesignFixture::use(d, p, mode);
        harness.settle();
        harness.saveScreenshot(QString::fromLatin1(name));
    }
}

}  // namespace
