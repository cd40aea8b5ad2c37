// In-call reactions over the real engine and the fake call hub: an own pick
// plays once on the screen's overlay, reaches the peer as one "SendReaction"
// and is counted once; received stickers each float on their own and are
// gone 2.6 s later on the virtual clock; stickers that do not fit show
// nothing; and where a reaction is drawn over its life.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/core/service_registry.h"
#include "app/features/calls/data/sticker_usage_store.h"
#include "app/features/calls/domain/call_stickers.h"
#include "app/features/calls/presentation/call_controls_state.h"
#include "app/features/calls/presentation/call_reaction_overlay.h"
#include "app/platform/haptics.h"
#include "tests/services/calls/call_fixture.h"

namespace casoru {
namespace {

using P = CallManagerProbe;
using Json = nlohmann::ordered_json;

// Counts the light ticks a pick gives.
class ReactionTicks final : public Haptics {
public:
    void lightImpact() override { ++ticks; }
    int ticks = 0;
};

class CallReactions : public testing::CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        engine = std::make_unique<CallManager>(&network);
        ServiceRegistry::current().borrow<CallManager>(engine.get());
        overlay = std::make_unique<CallReactionOverlayState>();
        overlay->setController(&controller);
    }
    void TearDown() override
    {
        overlay.reset();
        ServiceRegistry::current().forget<CallManager>(engine.get());
        engine.reset();
        CallFixture::TearDown();
    }
    void connectInCallWith(const QString& peer)
    {
        EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 4000), "");
        ASSERT_TRUE(engine->hubConnected());
        ASSERT_TRUE(testing::waitUntil([&] { return callHub().connectedCount() == 1; }));
        P::enterCall(*engine, CallPhase::inCall, peer);
    }
    std::vector<Json> reactionsSent()
    {
        std::vector<Json> out;
        for (const auto& inv : callHub().invocations())
            if (inv.target == QLatin1String("SendReaction"))
                out.push_back(inv.arguments);
        return out;
    }

    std::unique_ptr<CallManager> engine;
    CallReactionOverlayController controller;
    std::unique_ptr<CallReactionOverlayState> overlay;
};

TEST_F(CallReactions, AnOwnPickPlaysOnceIsSentOnceAndCountedOnce)
{
    connectInCallWith(QStringLiteral("U2"));
    P::setOutgoingCallId(*engine, QStringLiteral("call-7"));
    auto recording = std::make_unique<ReactionTicks>();
    ReactionTicks* haptics = recording.get();
    ServiceRegistry::current().replace<Haptics>(std::move(recording));
    CallControlsState controls;
    controls.setReactionController(&controller);
    controls.sendReaction(QStringLiteral("🎉"));
    EXPECT_EQ(overlay->count(), 1) << "shown at once, before the hub answers";
    EXPECT_EQ(haptics->ticks, 1);
    ASSERT_TRUE(testing::waitUntil([&] { return reactionsSent().size() == 1; }));
    EXPECT_EQ(reactionsSent()[0], Json::parse(R"(["U2", {"sticker": "🎉", "fromUserId": "U1", "callId": "call-7"}])"));
    const auto counts = ServiceRegistry::current().get<StickerUsageStore>().counts();
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0], std::make_pair(QStringLiteral("🎉"), 1));
    EXPECT_EQ(controls.recentStickers(), QStringList{"🎉"});

    // Nothing for an empty sticker or a screen that has gone.
    controls.sendReaction(QString());
    controls.setShown(false);
    controls.sendReaction(QStringLiteral("👍"));
    advance(300);
    EXPECT_EQ(reactionsSent().size(), 1u);
    EXPECT_EQ(overlay->count(), 1);
    EXPECT_EQ(haptics->ticks, 1);
    EXPECT_EQ(ServiceRegistry::current().get<StickerUsageStore>().counts().size(), 1u);
}

TEST_F(CallReactions, ReceivedStickersFloatApartAndAreGoneAfterTheirLife)
{
    connectInCallWith(QStringLiteral("U2"));
    for (int i = 0; i < 3; ++i)
        router->toUser("U1", "ReceiveReaction", Json::array({"U2", {{"sticker", "👍"}, {"fromUserId", "U2"}}}));
    ASSERT_TRUE(testing::waitUntil([&] { return overlay->count() == 3; }));
    const std::vector<double> xs = overlay->xFractions();
    EXPECT_EQ(std::set<double>(xs.begin(), xs.end()).size(), 3u) << "three places";
    for (double x : xs) {
        EXPECT_GE(x, 0.18);
        EXPECT_LE(x, 0.82);
    }
    EXPECT_TRUE(ServiceRegistry::current().get<StickerUsageStore>().counts().empty())
        << "received ones are not counted";

    clock.advance(CallReactionOverlayState::kLifeMs - 1);
    EXPECT_EQ(overlay->count(), 3);
    clock.advance(1);
    EXPECT_EQ(overlay->count(), 0) << "every finished reaction leaves the list at once";

    // The place of each new reaction follows the run's counter.
    overlay->spawn(QStringLiteral("🔥"));
    const double next = overlay->xFractions().back();
    EXPECT_DOUBLE_EQ(next, CallReactionOverlayState::xFractionFor(4));
}

TEST_F(CallReactions, StickersThatDoNotFitShowNothing)
{
    const QString sixteen = QString(QStringLiteral("🙂")).repeated(16);
    const QString seventeen = QString(QStringLiteral("🙂")).repeated(17);
    // Flags and joined families are one cluster each, however many code units.
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    EXPECT_EQ(stickerClusterCount(family), 1);
    EXPECT_EQ(stickerClusterCount(QStringLiteral("✌️")), 1);
    struct Case {
        QString sticker;
        bool shows;
    };
    const Case cases[] = {{QString(), false},           {sixteen, true},
                          {seventeen, false},           {family.repeated(16), true},
                          {family.repeated(17), false}, {QStringLiteral("hi"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sticker.toStdString());
        const int before = overlay->count();
        controller.play(c.sticker);
        EXPECT_EQ(overlay->count() - before, c.shows ? 1 : 0);
    }
    // Not while the overlay is off screen.
    overlay->setShown(false);
    controller.play(QStringLiteral("👍"));
    EXPECT_EQ(overlay->count(), 3);
}

TEST_F(CallReactions, TheControllerFollowsItsOverlay)
{
    CallReactionOverlayState second;
    second.setController(&controller);
    controller.play(QStringLiteral("👍"));
    EXPECT_EQ(second.count(), 1);
    EXPECT_EQ(overlay->count(), 0);
    // The first overlay moving to another controller leaves this one alone.
    CallReactionOverlayController other;
    overlay->setController(&other);
    EXPECT_EQ(controller.overlay(), &second);
    {
        CallReactionOverlayState gone;
        gone.setController(&controller);
        gone.spawn(QStringLiteral("😮"));
    }
    controller.play(QStringLiteral("👍"));
    EXPECT_EQ(controller.overlay(), nullptr) << "an overlay that ended detached itself";
    EXPECT_EQ(second.count(), 1);
}

TEST_F(CallReactions, AReactionGrowsInRisesSwaysAndFadesOut)
{
    using S = CallReactionOverlayState;
    EXPECT_DOUBLE_EQ(S::scaleAt(0), 0);
    EXPECT_DOUBLE_EQ(S::scaleAt(0.09), 0.5);
    EXPECT_DOUBLE_EQ(S::fontSizeAt(0), 0.7 * 96);
    // At half its life: full size and opacity, the bottom at 47 % of the height.
    EXPECT_DOUBLE_EQ(S::fontSizeAt(0.5), 96);
    EXPECT_DOUBLE_EQ(S::opacityAt(0.5), 1);
    EXPECT_DOUBLE_EQ(S::bottomAt(0.5, 1000), 470);
    EXPECT_NEAR(S::leftAt(0.5, 1000, 0.5), 500 - 48 + 22 * std::sin(1.25 * M_PI), 1e-9);
    EXPECT_NEAR(S::opacityAt(0.85), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(S::opacityAt(1), 0);
    EXPECT_DOUBLE_EQ(S::bottomAt(0, 1000), 220);
    EXPECT_DOUBLE_EQ(S::bottomAt(1, 1000), 720);
}

}  // namespace
}  // namespace casoru
