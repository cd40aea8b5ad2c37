// The conversation pane and the screen's layout as state, against the fake
// backend and hub with a real chat cache: search, presence on the rows,
// blocking, the next page near the end of the list, the starred list, the
// nearby card's peers, the view modes, the plus button and a call on screen.

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/core/navigation/navigator.h"
#include "app/features/messages/presentation/conversation_pane_model.h"
#include "app/services/call_push_bridge.h"
#include "app/shared/services/unread_service.h"
#include "tests/features/messages/presentation/messages_screen_fixture.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

using Pane = ConversationPaneModel;

class ConversationPaneTest : public MessagesScreenFixture {
protected:
    void SetUp() override
    {
        MessagesScreenFixture::SetUp();
        NavigatorState::setRoot(&nav);
        nav.pushNamed(QStringLiteral("/dashboard/messages"));
        CallPushBridge::resetForTest();
    }
    void TearDown() override
    {
        MessagesScreenFixture::TearDown();
        NavigatorState::setRoot(nullptr);
        CallPushBridge::resetForTest();
    }

    // The server's conversations: `unread` per peer, `total` rows in all,
    // pages from 20 on held by `hold` when given.
    void serve(std::vector<int> unread, int total, std::shared_ptr<FakeHold> hold = {})
    {
        backend->route("GET", "/DirectMessage/conversations", [unread, total, hold](const RecordedRequest& r) {
            const int from = r.query.queryItemValue("from").toInt();
            const int to = r.query.queryItemValue("to").toInt();
            Json rows = Json::array();
            for (int i = from; i <= to && i < total; ++i)
                rows.push_back(Json{{"OtherUserId", QStringLiteral("s%1").arg(i).toStdString()},
                                    {"DisplayName", QStringLiteral("Server %1").arg(i).toStdString()},
                                    {"LastMessage", "hey"},
                                    {"UnreadCount", i < int(unread.size()) ? unread[std::size_t(i)] : 0},
                                    {"LastMessageAt", 1'700'000'000'000LL - i * 60'000LL}});
            FakeResponse answer = FakeResponse::envelope(Json{{"conversations", rows}, {"total", total}});
            return hold && from >= 20 ? answer.heldBy(hold) : answer;
        });
    }
    int pagesAsked() const { return int(backend->requestsTo("GET", "/DirectMessage/conversations").size()); }
    void waitForFirstPage()
    {
        ASSERT_TRUE(waitUntil([&] { return pagesAsked() >= 1 && !screen->conversations().isLoadingConversations(); }));
        settle();
    }
    QStringList shownPeers()
    {
        QStringList out;
        for (int i = 0; i < screen->pane().rowCount(); ++i)
            out << screen->pane().userIdAt(i);
        return out;
    }

    NavigatorState nav;
};

TEST_F(ConversationPaneTest, SearchFiltersTheRowsAndOnlinePeersCarryTheirDot)
{
    cacheConversations(3, [](Json& row, int i) {
        if (i == 2)
            row["email"] = "mia@casoru.test";
    });
    dm().onInvoke("GetPresence", [](const Hub::Invocation&) {
        return Hub::Reply::value(Json::array({Json{{"userId", "p1"}, {"online", true}}}));
    });
    start();
    waitForFirstPage();
    EXPECT_EQ(shownPeers(), QStringList({"p0", "p1", "p2"}));

    screen->setConversationSearchQuery(QStringLiteral("  PEER 1 "));
    EXPECT_EQ(shownPeers(), QStringList({"p1"}));
    screen->setConversationSearchQuery(QStringLiteral("mia@"));
    EXPECT_EQ(shownPeers(), QStringList({"p2"}));
    // Switching to the starred list keeps the search text.
    screen->setShowStarredOnly(true);
    screen->setShowStarredOnly(false);
    EXPECT_EQ(screen->conversationSearchQuery(), "mia@");
    screen->setConversationSearchQuery({});
    EXPECT_EQ(shownPeers().size(), 3);

    ASSERT_TRUE(waitUntil([&] { return screen->presenceOf("p1").has_value(); }));
    Pane& pane = screen->pane();
    EXPECT_FALSE(pane.data(pane.index(0, 0), Pane::OnlineRole).toBool());
    EXPECT_TRUE(pane.data(pane.index(1, 0), Pane::OnlineRole).toBool());
}

TEST_F(ConversationPaneTest, BlockingAPeerTakesItsRowAndItsUnreadMessagesOutOfTheBadge)
{
    serve({3, 2}, 2);
    start();
    waitForFirstPage();
    ASSERT_EQ(screen->conversations().count(), 2);
    EXPECT_EQ(UnreadService::instance().dmCount(), 5);
    Pane& pane = screen->pane();
    EXPECT_EQ(pane.data(pane.index(0, 0), Pane::BadgeRole).toString(), "3");

    screen->peerBlocked(QStringLiteral("s0"));
    EXPECT_EQ(UnreadService::instance().dmCount(), 2);
    EXPECT_EQ(shownPeers(), QStringList({"s1"}));
    // The cached row stays.
    settle();
    const std::vector<Json> cached = runSync(db().getConversations("U1"));
    EXPECT_TRUE(std::any_of(cached.begin(), cached.end(), [](const Json& r) { return r["userId"] == "s0"; }));
}

TEST_F(ConversationPaneTest, TheNextPageLoadsWithinOneHundredFiftyPixelsOfTheEndOneAtATime)
{
    auto hold = std::make_shared<FakeHold>();
    serve({}, 30, hold);
    start();
    waitForFirstPage();
    ASSERT_EQ(pagesAsked(), 1);
    ASSERT_EQ(screen->conversations().count(), 20);

    screen->handleConversationScroll(0, 1000);
    screen->handleConversationScroll(850, 1000);  // 150 left: not yet
    settle();
    EXPECT_EQ(pagesAsked(), 1);

    screen->handleConversationScroll(851, 1000);
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    EXPECT_TRUE(screen->conversations().isLoadingMoreConversations());
    screen->handleConversationScroll(990, 1000);
    screen->handleConversationScroll(1200, 1000);  // past the end counts as 0 left
    settle();
    EXPECT_EQ(pagesAsked(), 2);

    hold->release();
    ASSERT_TRUE(waitUntil([&] { return screen->conversations().count() == 30; }));
    settle();
    EXPECT_FALSE(screen->conversations().hasMoreConversations());
    screen->handleConversationScroll(1000, 1000);
    settle();
    EXPECT_EQ(pagesAsked(), 2);
    const auto asked = backend->requestsTo("GET", "/DirectMessage/conversations");
    EXPECT_EQ(asked[1].query.queryItemValue("from"), "20");
}

TEST_F(ConversationPaneTest, TheStarredListReadsOnOpeningAndAfterUnstarring)
{
    start();
    StarredMessageModel& starred = screen->starred();
    EXPECT_FALSE(starred.loaded());
    screen->setShowStarredOnly(true);
    ASSERT_TRUE(waitUntil([&] { return starred.loaded(); }));
    EXPECT_EQ(starred.count(), 0);

    runSync(db().starMessage("m1", "p7", Json{{"id", "m1"}, {"body", "  the plan "}}, "U1"));
    runSync(db().starMessage("m2", "p7", Json::object(), "U1"));
    // Selecting the chip again reads the store again.
    screen->setShowStarredOnly(true);
    ASSERT_TRUE(waitUntil([&] { return starred.count() == 2; }));
    QStringList titles;
    for (int i = 0; i < starred.count(); ++i) {
        titles << starred.data(starred.index(i), StarredMessageModel::TitleRole).toString();
        EXPECT_TRUE(starred.data(starred.index(i), StarredMessageModel::SubtitleRole).toString().startsWith("p7 • "));
    }
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Message", "the plan"}));

    const int row = starred.data(starred.index(0), StarredMessageModel::MessageIdRole).toString() == "m1" ? 0 : 1;
    screen->unstarAt(row);
    ASSERT_TRUE(waitUntil([&] { return starred.count() == 1; }));
    EXPECT_EQ(starred.entries()[0]["messageId"], "m2");
    EXPECT_EQ(runSync(db().getStarredMessageIds("U1")), QSet<QString>({"m2"}));
}

TEST_F(ConversationPaneTest, AStarredListThatCannotBeReadEndsItsSpinnerEmpty)
{
    QTemporaryDir dir;
    // A folder where the database file should be: it cannot be opened.
    QDir(dir.path()).mkpath("chat.db");
    ServiceRegistry::current().provide(std::make_unique<ChatLocalDb>(dir.filePath("chat.db")));
    start();
    screen->setShowStarredOnly(true);
    ASSERT_TRUE(waitUntil([&] { return screen->starred().loaded(); }));
    EXPECT_EQ(screen->starred().count(), 0);
}

TEST_F(ConversationPaneTest, OpeningAStarredMessageOpensItsChat)
{
    start();
    runSync(db().starMessage("m1", "p7", Json{{"id", "m1"}, {"body", "x"}}, "U1"));
    screen->setShowStarredOnly(true);
    ASSERT_TRUE(waitUntil([&] { return screen->starred().count() == 1; }));
    screen->openStarredAt(0);
    ASSERT_TRUE(waitUntil([&] { return screen->thread().chatOpen(); }));
    EXPECT_EQ(screen->thread().activePeerId(), "p7");
    EXPECT_FALSE(screen->showStarredOnly());
}

TEST_F(ConversationPaneTest, TheNearbyCardFollowsTheLocalNetworkPeers)
{
    start();
    EXPECT_FALSE(screen->lanActive());
    calls->lan_ = true;
    calls->set();
    EXPECT_TRUE(screen->lanActive());
    EXPECT_TRUE(screen->lanPeersList().isEmpty());
    calls->lanPeers_ = {{"p5", "Kitchen laptop"}};
    calls->set();
    ASSERT_EQ(screen->lanPeersList().size(), 1);
    EXPECT_EQ(screen->lanPeersList()[0].toMap().value("name"), "Kitchen laptop");
    calls->lan_ = false;
    calls->set();
    EXPECT_FALSE(screen->lanActive());
    EXPECT_TRUE(screen->lanPeersList().isEmpty());
}

TEST_F(ConversationPaneTest, CallsWithAChatOpenClosesItAndPopsItsPage)
{
    cacheConversations(1);
    start();
    screen->openConversation(QStringLiteral("p0"));
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(0);
        return nav.top() && nav.top()->name() == "/dashboard/messages/thread";
    }));
    ASSERT_TRUE(screen->thread().chatOpen());

    screen->selectViewMode(QStringLiteral("calls"));
    EXPECT_FALSE(screen->thread().chatOpen());
    EXPECT_EQ(nav.top()->name(), "/dashboard/messages");
    EXPECT_EQ(screen->viewMode(), "calls");
    EXPECT_EQ(screen->pageTitle(), "Calls");

    QSignalSpy changes(screen.get(), &Screen::changed);
    screen->selectViewMode(QStringLiteral("calls"));
    EXPECT_EQ(changes.count(), 0);
    screen->selectViewMode(QStringLiteral("messages"));
    EXPECT_EQ(screen->pageTitle(), "Messages");
}

TEST_F(ConversationPaneTest, ThePlusButtonAsksForTheDialogOfTheMode)
{
    start();
    QSignalSpy conversation(screen.get(), &Screen::newConversationRequested);
    QSignalSpy call(screen.get(), &Screen::newCallRequested);
    screen->handlePlusPressed();
    EXPECT_EQ(conversation.count(), 1);
    screen->selectViewMode(QStringLiteral("calls"));
    screen->handlePlusPressed();
    EXPECT_EQ(call.count(), 1);
    EXPECT_EQ(conversation.count(), 1);
}

TEST_F(ConversationPaneTest, ACallUnderWayTakesTheScreenUntilBackMinimisesIt)
{
    start();
    EXPECT_FALSE(screen->handleBackAttempt());
    calls->phase_ = CallPhase::inCall;
    calls->set();
    EXPECT_TRUE(screen->callOnScreen());
    clock.advance(0);
    settle();
    EXPECT_TRUE(CallPushBridge::isCallPageVisible());

    EXPECT_TRUE(screen->handleBackAttempt());
    EXPECT_FALSE(screen->callOnScreen());
    EXPECT_FALSE(screen->inCall());
}

}  // namespace
