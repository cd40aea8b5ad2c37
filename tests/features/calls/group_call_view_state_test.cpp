// The logic of the group call view over the real call engine, put into a
// group call as the room would (members on the fake WebRTC stack): the
// grid's row and column tables, the 80 px floor with scrolling, the tiles'
// order and flags, the roster frozen at its opening, the status line and
// the controls' 6 s hide, which only a running call has.
#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/calls/presentation/group_call_view_state.h"
#include "tests/services/calls/call_fixture.h"

namespace casoru {
namespace {

using P = CallManagerProbe;
using St = GroupCallViewState;

TEST(GroupCallGrid, ColumnsFollowTheirTable)
{
    struct Case {
        int count;
        QSizeF size;
        int columns;
    };
    const QSizeF landscape(1280, 720), portrait(420, 760), square(500, 500);
    const Case cases[] = {
        {0, landscape, 1}, {1, landscape, 1}, {2, portrait, 1}, {2, landscape, 2}, {2, square, 1},
        {3, portrait, 2},  {4, landscape, 2}, {5, portrait, 2}, {5, landscape, 3}, {9, square, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(St::columnsFor(c.count, c.size), c.columns)
            << c.count << " tiles in " << c.size.width() << "x" << c.size.height();
}

TEST(GroupCallGrid, UpToSixTilesFillRowsOfTheirTable)
{
    const QList<QList<int>> landscape = {{1}, {2}, {3}, {2, 2}, {3, 2}, {3, 3}};
    const QList<QList<int>> portrait = {{1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}};
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(St::rowGroups(n, true), landscape[n - 1]) << n;
        EXPECT_EQ(St::rowGroups(n, false), portrait[n - 1]) << n;
    }
    // Five in portrait: two tiles share the top half, three the bottom; 3 px around each.
    const St::Grid g = St::gridFor(5, QSizeF(420, 600), QSizeF(420, 760));
    ASSERT_EQ(g.tiles.size(), 5u);
    EXPECT_EQ(g.tiles[0], QRectF(3, 3, 204, 294));
    EXPECT_EQ(g.tiles[1], QRectF(213, 3, 204, 294));
    EXPECT_EQ(g.tiles[2], QRectF(3, 303, 134, 294));
    EXPECT_EQ(g.tiles[4].right(), 417);
    EXPECT_FALSE(g.scrolls);
    // Two in a landscape window sit side by side, in portrait one above the other.
    EXPECT_EQ(St::gridFor(2, QSizeF(1280, 624), QSizeF(1280, 720)).tiles[1].left(), 643);
    EXPECT_EQ(St::gridFor(2, QSizeF(420, 664), QSizeF(420, 760)).tiles[1].top(), 335);
}

TEST(GroupCallGrid, SevenOrMoreFlowInAUniformGridThatScrollsAtEightyPixels)
{
    // Seven in landscape: 3 columns, 3 rows, the last one tile at the left.
    const St::Grid wide = St::gridFor(7, QSizeF(1280, 624), QSizeF(1280, 720));
    ASSERT_EQ(wide.tiles.size(), 7u);
    EXPECT_EQ(wide.tiles[6].topLeft(), QPointF(0, 2 * (wide.tiles[0].height() + 6)));
    EXPECT_DOUBLE_EQ(wide.tiles[0].width(), (1280.0 - 12) / 3);
    EXPECT_DOUBLE_EQ(wide.tiles[0].height(), (624.0 - 12) / 3);
    EXPECT_FALSE(wide.scrolls);
    // In portrait: 2 columns and 4 rows.
    const St::Grid tall = St::gridFor(7, QSizeF(420, 664), QSizeF(420, 760));
    EXPECT_EQ(tall.tiles[6].topLeft(), QPointF(0, 3 * (tall.tiles[0].height() + 6)));
    EXPECT_EQ(tall.tiles[1].left(), tall.tiles[0].width() + 6);
    // A very low window: tiles stay 80 px high and the grid scrolls.
    const St::Grid low = St::gridFor(8, QSizeF(1280, 150), QSizeF(1280, 246));
    EXPECT_EQ(low.tiles[0].height(), 80);
    EXPECT_EQ(low.contentHeight, 3 * 80 + 2 * 6);
    EXPECT_TRUE(low.scrolls);
    // Narrower than 80 px: 80 all the same.
    EXPECT_EQ(St::gridFor(9, QSizeF(60, 600), QSizeF(60, 700)).tiles[0].width(), 80);
}

TEST(GroupCallGrid, TheStatusLineCountsPeopleOnlyInARunningCall)
{
    EXPECT_EQ(St::statusLineFor(CallPhase::inCall, 3, "Group call"), "3 in call");
    EXPECT_EQ(St::statusLineFor(CallPhase::calling, 1, "  Starting group call…  "), "Starting group call…");
    EXPECT_EQ(St::statusLineFor(CallPhase::connecting, 1, ""), "Connecting…");
    EXPECT_EQ(St::initialOf("  mia"), "M");
    EXPECT_EQ(St::initialOf(" "), "?");
}

class GroupCallViewStateTest : public testing::CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        engine = std::make_unique<CallManager>(&network);
        ServiceRegistry::current().borrow<CallManager>(engine.get());
        auto local = std::make_shared<testing::FakeStream>("own");
        local->addTrack(std::make_shared<testing::FakeTrack>("own-a", peer::MediaKind::audio));
        local->addTrack(std::make_shared<testing::FakeTrack>("own-v", peer::MediaKind::video));
        P::enterCall(*engine, CallPhase::calling, {}, nullptr, local);
    }
    void TearDown() override
    {
        state.reset();
        ServiceRegistry::current().forget<CallManager>(engine.get());
        engine.reset();
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
        CallFixture::TearDown();
    }
    std::vector<GroupCallTileModel::Tile> tiles() const { return state->tiles()->tiles(); }

    testing::FakePeerFactory peers;
    std::unique_ptr<CallManager> engine;
    std::unique_ptr<GroupCallViewState> state;
};

TEST_F(GroupCallViewStateTest, TilesGoYouThenMembersThenInviteesAndTheRosterKeepsItsMoment)
{
    P::enterGroup(*engine, "zz", {"b2", "c3"}, {"d4"});
    ASSERT_TRUE(testing::waitUntil([&] { return engine->groupParticipantIds().size() == 2; }));
    peers.connections()[0]->setConnectionState(peer::PeerConnectionState::connected);
    state = std::make_unique<GroupCallViewState>();
    state->setNames({{"b2", "Mia Chen"}, {"d4", "Leo Park"}});
    state->layout(1280, 720);

    const auto t = tiles();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].name, "You");
    EXPECT_TRUE(t[0].local);
    EXPECT_TRUE(t[0].hasVideo);
    EXPECT_FALSE(t[0].pending);
    EXPECT_EQ(t[1].name, "Mia Chen");
    EXPECT_FALSE(t[1].pending) << "connected";
    EXPECT_TRUE(t[2].pending) << "joined, not connected";
    EXPECT_FALSE(t[2].name.isEmpty());
    EXPECT_NE(t[2].name, "c3") << "never a raw id";
    EXPECT_EQ(t[3].name, "Leo Park");
    EXPECT_TRUE(t[3].pending);
    EXPECT_FALSE(t[3].hasVideo);
    // Four tiles, 2 × 2, in the area above the control bar.
    EXPECT_EQ(t[3].rect, QRectF(643, 315, 634, 306));
    EXPECT_EQ(state->participantCount(), 3);
    EXPECT_EQ(state->tileCount(), 4);

    state->openRoster();
    const auto rows = state->roster()->rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "You");
    EXPECT_EQ(rows[1].subtitle, "Connected");
    EXPECT_FALSE(rows[1].waiting);
    EXPECT_EQ(rows[2].subtitle, "Connecting…");
    EXPECT_TRUE(rows[2].waiting);
    EXPECT_EQ(rows[3].name, "Leo Park");
    EXPECT_EQ(rows[3].subtitle, "Ringing…");
    // The sheet shows its moment; the tiles follow the engine.
    peers.connections()[1]->setIceConnectionState(peer::IceConnectionState::connected);
    EXPECT_EQ(state->roster()->rows()[2].subtitle, "Connecting…");
    EXPECT_FALSE(tiles()[2].pending);
    state->closeRoster();
    state->openRoster();
    EXPECT_EQ(state->roster()->rows()[2].subtitle, "Connected");

    // The camera off: the own tile shows the avatar face; muted shows the mark.
    P::setCameraOff(*engine, true);
    engine->toggleMute();
    EXPECT_FALSE(tiles()[0].hasVideo);
    EXPECT_TRUE(tiles()[0].muted);
}

TEST_F(GroupCallViewStateTest, AMembersSharedScreenKeepsTheFocusWhileTheCamerasStepBack)
{
    GroupCallSession& group = P::enterGroup(*engine, "zz", {"b2", "c3"});
    ASSERT_TRUE(testing::waitUntil([&] { return engine->groupParticipantIds().size() == 2; }));
    state = std::make_unique<GroupCallViewState>();
    state->layout(1280, 720);
    EXPECT_EQ(state->cameraOpacity(), 1.0);
    EXPECT_FALSE(tiles()[1].sharing);

    // What the engine does with c3's screen-share message.
    ASSERT_TRUE(group.setPeerScreenSharing(QStringLiteral("c3"), true));
    P::setSharing(*engine, false, group.anyPeerScreenSharing());
    EXPECT_DOUBLE_EQ(state->cameraOpacity(), 0.28);
    const auto t = tiles();
    EXPECT_FALSE(t[0].sharing);
    EXPECT_FALSE(t[1].sharing);
    EXPECT_TRUE(t[2].sharing);

    // Sharing its own screen dims the cameras too and puts the placeholder up.
    P::setSharing(*engine, true, false);
    EXPECT_TRUE(state->isScreenSharing());
    EXPECT_DOUBLE_EQ(state->cameraOpacity(), 0.28);
    P::setSharing(*engine, false, false);
    EXPECT_EQ(state->cameraOpacity(), 1.0);
}

TEST_F(GroupCallViewStateTest, ControlsHideSixSecondsAfterTheLastUseOnlyInARunningCall)
{
    P::enterGroup(*engine, "zz", {});
    state = std::make_unique<GroupCallViewState>();
    advance(7000);
    EXPECT_TRUE(state->controlsVisible()) << "still starting";
    P::setPhase(*engine, CallPhase::inCall);
    state->scheduleControlsHide();
    advance(5900);
    EXPECT_TRUE(state->controlsVisible());
    advance(200);
    EXPECT_FALSE(state->controlsVisible());
    state->toggleControls();
    EXPECT_TRUE(state->controlsVisible());
    EXPECT_TRUE(state->hideScheduled());
    // An open roster keeps them.
    state->openRoster();
    advance(7000);
    EXPECT_TRUE(state->controlsVisible());
    EXPECT_EQ(state->statusLine(), "1 in call");
}

}  // namespace
}  // namespace casoru
