// The blocked users page in the real root window against the fake backend:
// how each person is labelled, one unblock per person with its id kept to one
// path segment, a refused unblock that leaves the row, and a failed load that
// a pull retries.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <memory>

#include "app/features/settings/presentation/blocked_users_screen_state.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using testing::FakeHold;
using testing::FakeResponse;
using testing::Json;

// Opens the page through the real navigator after signing in, with the list and the unblock
// answers scripted on the fake backend. Each test sets its routes before openPage, since opening
// the page starts the load. It then finds rows by object name, clicks or drags them, and checks
// three things: the texts shown, the notices raised and the requests the backend recorded. Work
// finishes asynchronously, so checks follow a waitFor with a time limit.
class BlockedUsersInTheWindow : public testing::WindowTest {
protected:
    // Calling this again replaces the earlier answer for the same route, which the failed load
    // test uses to make the retry succeed.
    void blockedAre(Json rows) { backend->route("GET", "/Report/blocked", FakeResponse::envelope(std::move(rows))); }
    // Returns null when signing in or opening the page fails, so callers have to stop on null
    // before using the page.
    QQuickItem* openPage()
    {
        if (!openSignedIn())
            return nullptr;
        window().navigator()->pushScreen(QStringLiteral("BlockedUsersScreen"));
        if (!window().waitFor([&] { return topIs("BlockedUsersScreen"); }, 4000)) {
            ADD_FAILURE() << "the blocked users page did not show";
            return nullptr;
        }
        window().waitForPagesShown();
        return window().topScreen();
    }
    static BlockedUsersScreenState* stateOf(QQuickItem* page)
    {
        return qobject_cast<BlockedUsersScreenState*>(page->property("screenState").value<QObject*>());
    }
    // False both for an item that does not exist and for one that is hidden.
    bool shows(QQuickItem* page, const char* name) const
    {
        QQuickItem* i = find(page, QString::fromLatin1(name));
        return i && i->isVisible();
    }
    // Rows are named by position and not by user id, so row(page, 1) looks for "blocked:1" and
    // gives null when there is no such row.
    QQuickItem* row(QQuickItem* page, int i) const { return find(page, QStringLiteral("blocked:%1").arg(i)); }
    // The slash after "block" matters: it keeps the list's own path, "/Report/blocked", from
    // matching.
    QList<testing::RecordedRequest> unblocks() const
    {
        QList<testing::RecordedRequest> out;
        for (const testing::RecordedRequest& r : backend->requests())
            if (r.method == "DELETE" && r.path.startsWith("/Report/block/"))
                out << r;
        return out;
    }
    void pullDown(QQuickItem* area)
    {
        const QPoint top = area->mapToScene(QPointF(area->width() / 2, 40)).toPoint();
        QTest::mousePress(window().window(), Qt::LeftButton, {}, top);
        // Drags in 15 pixel steps, from 10 to 220, so the view sees a continuous pull and not one
        // jump. The condition in waitFor is never true, so each call simply spends its 5 ms
        // letting events be handled.
        for (int dy = 10; dy <= 220; dy += 15) {
            QTest::mouseMove(window().window(), top + QPoint(0, dy), 16);
            window().waitFor([] { return false; }, 5);
        }
        QTest::mouseRelease(window().window(), Qt::LeftButton, {}, top + QPoint(0, 220), 16);
    }
};

TEST_F(BlockedUsersInTheWindow, EachPersonShowsALabelAnInitialAndTheirEmailOnlyWhenItSaysMore)
{
    const QString longId = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    // Mixes the shapes an element may take: either spelling of the keys, an email with spaces
    // around it, a bare string as the id, and an object without an id. The first five become rows
    // 0 to 4 in this order, matching the cases below.
    blockedAre(
        Json::array({Json{{"userId", longId.toStdString()}}, Json{{"UserId", "u-mail"}, {"Email", " quiet@x.test "}},
                     Json{{"userId", "u-full"}, {"name", "zoe Park"}, {"email", "zoe@x.test"}},
                     Json{{"userId", "u-same"}, {"name", "same@x.test"}, {"email", "same@x.test"}}, "bare-id",
                     Json{{"name", "no id"}}}));
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return row(page, 3) != nullptr; }, 4000));
    EXPECT_TRUE(shows(page, "blockedExplanation"));

    struct Case {
        const char* label;
        const char* initial;
        const char* email;  // shown under the label; empty: none
    };
    const Case cases[] = {
        {"3f2504e0\u2026", "3", ""}, {"quiet@x.test", "Q", ""}, {"zoe Park", "Z", "zoe@x.test"},
        {"same@x.test", "S", ""},    {"bare-id", "B", ""},
    };
    // The element without an id is dropped.
    EXPECT_EQ(row(page, 5), nullptr);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].label);
        QQuickItem* r = row(page, i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(textOf(r, "blockedLabel"), QString::fromUtf8(cases[i].label));
        EXPECT_EQ(textOf(r, "blockedInitial"), QString::fromUtf8(cases[i].initial));
        // The email item exists in every row, so its visibility is what tells whether it is used.
        EXPECT_EQ(find(r, "blockedEmail")->isVisible(), cases[i].email[0] != '\0');
        if (cases[i].email[0] != '\0') {
            EXPECT_EQ(textOf(r, "blockedEmail"), QString::fromUtf8(cases[i].email));
        }
        EXPECT_TRUE(find(r, "unblockButton")->isVisible());
    }
    // A name of only spaces has no letter to show and falls back to a question mark.
    EXPECT_EQ(BlockedUsersScreenState::initialOf(QStringLiteral("   ")), "?");
    EXPECT_TRUE(window().warnings().isEmpty()) << window().warnings().join("\n").toStdString();
    saveWindowShots(window(), "blocked_users_");
}

TEST_F(BlockedUsersInTheWindow, UnblockTwiceSendsOneRequestWithTheIdAsOneSegmentAndTheLastLeavesTheEmptyPage)
{
    // The slash in the id would split the path in two if it were sent unescaped.
    blockedAre(Json::array({Json{{"userId", "a/b"}, {"name", "Ann Lee"}}}));
    // Holds back the answer until release(), so the row can be examined while its request is still
    // under way.
    auto hold = std::make_shared<FakeHold>();
    backend->route("DELETE", "/Report/block/*", FakeResponse::envelope(nullptr).heldBy(hold));
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return row(page, 0) != nullptr; }, 4000));

    click(find(row(page, 0), "unblockButton"));
    ASSERT_TRUE(window().waitFor([&] { return hold->waiting() == 1; }, 4000));
    EXPECT_TRUE(find(row(page, 0), "blockedBusy")->isVisible());
    EXPECT_FALSE(find(row(page, 0), "unblockButton")->isVisible());
    // A second press before the answer (a double click lands on the button
    // before it gives way to the circle) asks nothing more.
    stateOf(page)->unblock(QStringLiteral("a/b"));
    // Runs the full 200 ms, giving a wrongly sent second request time to arrive before the count.
    window().waitFor([] { return false; }, 200);
    ASSERT_EQ(unblocks().size(), 1);
    // The raw path is compared because it keeps the escape: "a/b" has to go out as "a%2Fb".
    EXPECT_TRUE(unblocks()[0].rawPath.startsWith("/Report/block/a%2Fb")) << unblocks()[0].rawPath.toStdString();

    hold->release();
    ASSERT_TRUE(window().waitFor([&] { return shows(page, "blockedEmptyText"); }, 4000));
    EXPECT_EQ(textOf(page, "blockedEmptyText"), "You haven't blocked anyone.");
    // value() yields an empty text for index -1, so having no notices fails the check without
    // reading outside the list.
    EXPECT_EQ(notices.value(notices.size() - 1), "Unblocked Ann Lee.");
    // Counted again after the answer, in case the second press had been queued behind the first.
    EXPECT_EQ(unblocks().size(), 1);
    saveWindowShots(window(), "blocked_users_empty_");
}

TEST_F(BlockedUsersInTheWindow, ARefusedUnblockLeavesTheRowReadyToTryAgain)
{
    blockedAre(Json::array({Json{{"userId", "u1x"}, {"name", "Max"}}, Json{{"userId", "u2x"}, {"name", "Noa"}}}));
    backend->route("DELETE", "/Report/block/*",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "Server exploded"}}));
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return row(page, 1) != nullptr; }, 4000));
    // The second row is used so that a mix-up of rows would show; both labels are checked at the
    // end.
    click(find(row(page, 1), "unblockButton"));
    ASSERT_TRUE(window().waitFor([&] { return !notices.isEmpty(); }, 4000));
    // The page shows its own wording, not the server's "Server exploded".
    EXPECT_EQ(notices.last(), QString::fromUtf8("Couldn't unblock — try again."));
    // The notice may appear before the button has replaced the busy circle, so this waits
    // separately.
    ASSERT_TRUE(window().waitFor([&] { return find(row(page, 1), "unblockButton")->isVisible(); }, 2000));
    EXPECT_EQ(textOf(row(page, 1), "blockedLabel"), "Noa");
    EXPECT_EQ(textOf(row(page, 0), "blockedLabel"), "Max");
}

TEST_F(BlockedUsersInTheWindow, AFailedLoadSaysSoAndAPullLoadsAgain)
{
    backend->route("GET", "/Report/blocked",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "Server exploded"}}));
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return shows(page, "blockedEmptyText"); }, 4000));
    // A failed load and an empty list share this text item, so only the wording tells them apart.
    EXPECT_EQ(textOf(page, "blockedEmptyText"), "Couldn't load your blocked users. Pull to retry.");
    EXPECT_FALSE(shows(page, "blockedExplanation"));

    blockedAre(Json::array({Json{{"userId", "u9"}, {"name", "Spam Bot"}}}));
    pullDown(find(page, "blockedEmptyPage"));
    ASSERT_TRUE(window().waitFor([&] { return row(page, 0) && row(page, 0)->isVisible(); }, 4000));
    EXPECT_EQ(textOf(row(page, 0), "blockedLabel"), "Spam Bot");
    // One request from opening the page and one from the pull; a retry made without the pull would
    // raise the count.
    EXPECT_EQ(backend->requestsTo("GET", "/Report/blocked").size(), 2);
    EXPECT_TRUE(window().warnings().isEmpty()) << window().warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
