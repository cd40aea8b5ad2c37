// The messages screen's page on the offscreen platform: the wide and the
// narrow layout at 900 and 899 px, the loading page, the rows' texts, one
// fetch per avatar address while the list scrolls both ways, the nearby
// card and the empty lists; with screenshots in two designs and both
// brightnesses.

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include "tests/features/messages/presentation/messages_screen_fixture.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

// Encodes a small picture of a single colour in memory. Since it is the same all over, one pixel
// taken from a painted avatar is enough to tell whether the right picture is there.
QByteArray png(QColor colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into bytes and has to be open for writing before the image is
    // saved to it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Adds a start that leaves the page ready to be read. Conversations have to be cached before it is
// called, because the expected row count comes from them.
class MessagesPageTest : public MessagesScreenFixture {
protected:
    // Opens the page and waits until its rows are there.
    Screen* openWithRows(QSize size, int rows)
    {
        // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void. The
        // caller has to check the returned state for null instead.
        EXPECT_NE(openPage(size), nullptr);
        Screen* st = pageState();
        EXPECT_NE(st, nullptr);
        if (!st)
            return nullptr;
        // Both conditions are needed: initialising can be over before the pane has its rows.
        EXPECT_TRUE(waitUntil([&] { return !st->isInitializing() && st->pane().rowCount() == rows; }));
        harness().settle();
        return st;
    }
};

TEST_F(MessagesPageTest, FromNineHundredPixelsTheSwitchIsAFooterBelowThatAFloatingPill)
{
    // Row 1 gets an outgoing last message and row 2 a call text, so that "You" against "Them" and
    // "Text" against "Call" can be read from their meta lines.
    cacheConversations(4, [](Json& row, int i) {
        if (i == 1)
            row["lastOutgoing"] = true;
        if (i == 2)
            row["lastMessage"] = "Missed video call";
    });
    Screen* st = openWithRows({900, 640}, 4);
    ASSERT_NE(st, nullptr);
    // Set on the running state and not through the cache, so the badge also has to follow a live
    // change.
    st->conversations().setUnreadCount("p0", 12);
    harness().settle();
    EXPECT_TRUE(shown("viewModeFooter"));
    EXPECT_FALSE(shown("viewModeFloating"));
    EXPECT_FALSE(shown("messagesBannerSlot"));
    EXPECT_TRUE(shown("plusButton"));
    EXPECT_EQ(find("plusButton")->property("tip").toString(), "New conversation");
    EXPECT_EQ(textOf(find("conversationRow:0"), "badgeText"), "12");
    // Called on the item itself and not through shown(), so the marker has to exist in the row and
    // merely be hidden.
    EXPECT_FALSE(QmlHarness::find(find("conversationRow:1"), "conversationUnread")->isVisible());
    // Only the end is compared, because what stands before it may vary.
    EXPECT_TRUE(textOf(find("conversationRow:1"), "conversationMeta").endsWith(" • You • Text"));
    EXPECT_TRUE(textOf(find("conversationRow:2"), "conversationMeta").endsWith(" • Them • Call"));
    screenshots("messages_wide_");

    // One pixel narrower is enough to switch the layout. The page is built anew, so st has to be
    // taken again; the old pointer belongs to the page that is gone.
    st = openWithRows({899, 640}, 4);
    ASSERT_NE(st, nullptr);
    EXPECT_FALSE(shown("viewModeFooter"));
    EXPECT_TRUE(shown("viewModeFloating"));
    EXPECT_TRUE(shown("messagesBannerSlot"));
    screenshots("messages_narrow_");

    // "Calls": its (empty) list and the same plus button.
    harness().tap(QmlHarness::find(find("viewModeFloating"), "viewMode:calls"));
    EXPECT_EQ(st->viewMode(), "calls");
    EXPECT_TRUE(shown("callsPane"));
    EXPECT_FALSE(shown("callsList"));
    EXPECT_TRUE(shown("callsEmpty"));
    EXPECT_EQ(find("callsEmpty")->property("text").toString(), "No call history yet.");
    screenshots("messages_calls_empty_");
    EXPECT_FALSE(shown("conversationPane"));
    EXPECT_EQ(textOf(page(), "appBarTitle"), "Calls");
    EXPECT_EQ(find("plusButton")->property("tip").toString(), "New conversation");
}

TEST_F(MessagesPageTest, WithNothingCachedStartUpShowsTheSkeletonWithoutSwitchOrPlus)
{
    // Holds back the answer about the user, which keeps the screen in its start-up for as long as
    // the checks need. Without it the skeleton could be gone before it is looked at.
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/user/get", FakeResponse::envelope(Json{{"firstName", "Uma"}}).heldBy(hold));
    ASSERT_NE(openPage({900, 640}), nullptr);
    // Makes sure start-up has really come as far as the held request before the page is read.
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    harness().settle();
    EXPECT_TRUE(shown("messagesLoadingPage"));
    EXPECT_TRUE(shown("ConversationsLoadingSkeleton"));
    EXPECT_FALSE(shown("plusButton"));
    EXPECT_FALSE(shown("viewModeFooter"));
    EXPECT_FALSE(shown("viewModeFloating"));
    EXPECT_EQ(textOf(page(), "appBarTitle"), "Messages");
    screenshots("messages_loading_");

    hold->release();
    ASSERT_TRUE(waitUntil([&] { return !pageState()->isInitializing(); }));
    // The list's first page is asked for only after the cache was read, so
    // "not loading" alone also holds before that request went out.
    ASSERT_TRUE(waitUntil([&] {
        return !backend->requestsTo("GET", "/DirectMessage/conversations").isEmpty() &&
            !pageState()->conversations().isLoadingConversations();
    }));
    harness().settle();
    EXPECT_FALSE(shown("messagesLoadingPage"));
    EXPECT_TRUE(shown("plusButton"));
    EXPECT_TRUE(shown("viewModeFooter"));
    EXPECT_TRUE(shown("conversationsEmpty"));
    // The empty text may only appear after the server has answered. During the loading above, the
    // skeleton stands in its place.
    EXPECT_EQ(textOf(page(), "conversationsEmpty"), "No conversations yet. Click + to start one.");
}

TEST_F(MessagesPageTest, ATypingPeerReadsTypingInPlaceOfThePreview)
{
    cacheConversations(2);
    Screen* st = openWithRows({900, 640}, 2);
    ASSERT_NE(st, nullptr);
    // Read before the tests are set, to show that the preview is replaced and was not missing from
    // the start.
    EXPECT_EQ(textOf(find("conversationRow:1"), "conversationPreview"), "hello 1");
    // The first function answers who is online, the second who is typing. p0 and p1 each satisfy
    // only one of them, so mixing the two up would fail on both rows.
    st->pane().setPeerTests([](const QString& peer) { return peer == "p0"; },
                            [](const QString& peer) { return peer == "p1"; });
    harness().settle();
    EXPECT_EQ(textOf(find("conversationRow:1"), "conversationPreview"), "typing…");
    EXPECT_EQ(textOf(find("conversationRow:0"), "conversationPreview"), "hello 0");
    EXPECT_TRUE(QmlHarness::find(find("conversationRow:0"), "presenceDot")->isVisible());
    EXPECT_FALSE(QmlHarness::find(find("conversationRow:1"), "presenceDot")->isVisible());
}

TEST_F(MessagesPageTest, AvatarsAreFetchedOncePerAddressWhileTheListScrollsBothWays)
{
    // Avatar u gets colour u % 5. Row 1 uses avatar 1, so its picture is dark green, which the
    // pixel check at the end relies on.
    const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::darkCyan, Qt::magenta};
    for (int u = 0; u < 20; ++u)
        backend->route("GET", QStringLiteral("/avatars/%1.png").arg(u),
                       FakeResponse::text(200, png(colours[u % 5]), "image/png"));
    backend->route("GET", "/avatars/gone.png", FakeResponse::text(404, "no"));
    const QString base = backend->baseUrl();
    // A hundred rows share 20 addresses, so avatar 1 is wanted by rows 1, 21, 41, 61 and 81. Row 0
    // alone asks for the missing picture, which makes 21 addresses in all.
    cacheConversations(100, [base](Json& row, int i) {
        row["pictureUrl"] =
            (i == 0 ? base + "/avatars/gone.png" : base + QStringLiteral("/avatars/%1.png").arg(i % 20)).toStdString();
    });
    // The server's first page replaces the cache's rows; scrolling to the
    // end brings the rest, 20 at a time.
    Screen* st = openWithRows({900, 640}, 20);
    ASSERT_NE(st, nullptr);
    auto avatarGets = [&] {
        int n = 0;
        for (const RecordedRequest& r : backend->requests())
            n += r.method == "GET" && r.path.startsWith("/avatars/") ? 1 : 0;
        return n;
    };
    auto* list = qobject_cast<QQuickItem*>(find("conversationList"));
    ASSERT_NE(list, nullptr);
    // Worked out anew on each call, because the content grows as further pages arrive.
    const auto end = [&] { return list->property("contentHeight").toDouble() - list->height(); };
    // Goes on until all 100 rows are there and the end has been passed. While rows are still
    // missing, y may run beyond the end; the position set below is held at the end, which lets the
    // next page load.
    for (double y = 0; st->pane().rowCount() < 100 || y <= end(); y += 150) {
        list->setProperty("contentY", std::min(y, end()));
        harness().settle();
        // The condition is never true, so this only lets events run for a moment.
        waitUntil([] { return false; }, 20);
        // Ends the loop if the remaining pages never arrive; y would reach 20,000 by then.
        ASSERT_LT(y, 100 * 200.0);
    }
    EXPECT_EQ(st->pane().rowCount(), 100);
    for (double y = end(); y >= 0; y -= 150) {
        list->setProperty("contentY", y);
        harness().settle();
        waitUntil([] { return false; }, 20);
    }
    // Steps of 150 from the end need not land on 0, so the top is set outright. Rows 0 and 1 are
    // read below and have to be in view.
    list->setProperty("contentY", 0);
    harness().settle();
    ASSERT_TRUE(waitUntil([&] { return avatarGets() >= 21; }));
    // The wait above ends at the 21st request. This pause gives a surplus one time to show up
    // before the exact count.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(avatarGets(), 21);
    // The total alone could hide one address fetched twice and another not at all.
    for (int u = 0; u < 20; ++u)
        EXPECT_EQ(backend->requestsTo("GET", QStringLiteral("/avatars/%1.png").arg(u)).size(), 1) << u;
    // A failed fetch counts as well: the 404 is not asked for again when row 0 scrolls back into
    // view.
    EXPECT_EQ(backend->requestsTo("GET", "/avatars/gone.png").size(), 1);

    // The 404 keeps the initial; a loaded picture replaces it.
    ASSERT_TRUE(waitUntil([&] {
        harness().settle();
        // Looked up afresh in each round, as the list may have replaced the row's item in the
        // meantime.
        QQuickItem* second = QmlHarness::find(find("conversationRow:1"), "conversationAvatar");
        return second && second->property("showingPicture").toBool();
    }));
    // Row 1's picture is dark green, and it is what the avatar paints.
    QQuickItem* second = QmlHarness::find(find("conversationRow:1"), "conversationAvatar");
    // The item's own coordinates have to be turned into those of the window before a pixel can be
    // taken from the grabbed image.
    const QPointF centre = second->mapToScene(QPointF(second->width() / 2, second->height() / 2));
    const QColor painted = harness().grab().pixelColor(centre.toPoint());
    // Qt::darkGreen has green 128 and no red. The bounds leave room for scaling and still rule out
    // the other four colours.
    EXPECT_GT(painted.green(), 80) << painted.name().toStdString();
    EXPECT_LT(painted.red(), 40) << painted.name().toStdString();
    QQuickItem* first = QmlHarness::find(find("conversationRow:0"), "conversationAvatar");
    EXPECT_FALSE(first->property("showingPicture").toBool());
    // The first letter of "Peer 0".
    EXPECT_EQ(textOf(first, "avatarInitials"), "P");
    screenshots("messages_avatars_");
}

TEST_F(MessagesPageTest, TheNearbyCardAndTheEmptyStarredList)
{
    cacheConversations(2);
    Screen* st = openWithRows({899, 700}, 2);
    ASSERT_NE(st, nullptr);
    EXPECT_FALSE(shown("nearbyPeersCard"));
    // The scripted source is changed in two steps: first its fields, then set(). The page is read
    // only after it has settled. With the network on and no peers yet, the card shows that it is
    // searching.
    calls->lan_ = true;
    calls->set();
    harness().settle();
    EXPECT_TRUE(shown("nearbySearching"));
    EXPECT_EQ(textOf(page(), "nearbySearching"), "Searching the local network…");
    calls->lanPeers_ = {{"p5", "Kitchen laptop"}};
    calls->set();
    harness().settle();
    EXPECT_FALSE(shown("nearbySearching"));
    EXPECT_EQ(textOf(find("nearbyPeer:0"), "nearbyPeerName"), "Kitchen laptop");
    screenshots("messages_nearby_");
    // The peer is left in the list on purpose: switching the network off has to hide the card even
    // though a peer is still known.
    calls->lan_ = false;
    calls->set();
    harness().settle();
    EXPECT_FALSE(shown("nearbyPeersCard"));

    harness().tap(find("starredChip"));
    ASSERT_TRUE(waitUntil([&] {
        harness().settle();
        return shown("starredEmpty");
    }));
    EXPECT_EQ(textOf(page(), "starredEmpty"), "No starred messages yet.\nLong-press a message and choose Star.");
    // The starred list takes the place of the conversations, so the two cached rows must not
    // remain visible beside it.
    EXPECT_FALSE(shown("conversationList"));
    screenshots("messages_starred_");
}

}  // namespace
