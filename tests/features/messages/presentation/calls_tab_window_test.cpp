// The calls tab and the in-app incoming page in the real root window: the
// history the server returns fills the calls view of the messages tab (one
// row per call, the peer's name and the call's time), and a ringing call the
// app-wide overlay hands over fills the tab with the caller, "Decline" and
// "Answer", which answers through the engine.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/core/service_registry.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/services/call_push_bridge.h"
#include "app/services/chat_local_db.h"
#include "tests/support/call_window_test.h"
#include "tests/support/fake_call_source.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_shots.h"

namespace casoru {
namespace {

// Builds one call log record as the "/Call/logs" route returns it. The last name "Chen" and the
// type "voice" are fixed, so a record made with "Leo" has to show as "Leo Chen", and the callers
// vary only the peer, direction, outcome, start and length.
testing::Json callsWindowItem(const char* id, const char* peer, const char* first, const char* direction,
                              const char* outcome, const char* startedAt, int seconds)
{
    return testing::Json{{"id", id},
                         {"peerUserId", peer},
                         {"peerFirstName", first},
                         {"peerLastName", "Chen"},
                         {"direction", direction},
                         {"callType", "voice"},
                         {"outcome", outcome},
                         {"startedAt", startedAt},
                         {"durationSeconds", seconds}};
}

// Seeds the server's answers and the local chat cache before a window exists, then leaves each
// test to open the window itself. Both tests therefore start from one conversation, with Mia, and
// from the same call history.
class CallsTabInTheWindow : public testing::CallWindowTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the routes below are set on the backend that it provides.
        CallWindowTest::SetUp();
        backend->route("GET", "/DirectMessage/conversations",
                       testing::FakeResponse::envelope(
                           testing::Json{{"conversations",
                                          testing::Json::array({{{"OtherUserId", "p1"},
                                                                 {"DisplayName", "Mia Chen"},
                                                                 {"LastMessageAt", "2024-05-01T10:00:00Z"}}})}}));
        // Three records that have to become two rows. c1 and c2 agree in peer, direction and
        // outcome and start two seconds apart, so they count as one call; c3 differs in peer,
        // direction and day. With the newest first, Mia is row 0 and Leo row 1.
        backend->route("GET", "/Call/logs",
                       testing::FakeResponse::envelope(testing::Json{
                           {"items",
                            testing::Json::array({
                                callsWindowItem("c1", "p1", "Mia", "incoming", "missed", "2024-05-01T10:05:00Z", 0),
                                // The same call recorded twice: one row.
                                callsWindowItem("c2", "p1", "Mia", "incoming", "missed", "2024-05-01T10:05:02Z", 0),
                                callsWindowItem("c3", "p2", "Leo", "outgoing", "ended", "2024-04-30T18:00:00Z", 75),
                            })}}));
        // The cache stores its rows under the user's id, here "u1". runSync ends only when the
        // save has, so the conversation is on disk before a test opens the window.
        testing::runSync(ServiceRegistry::current().get<ChatLocalDb>().saveConversations(
            "u1",
            {testing::Json{{"userId", "p1"},
                           {"displayName", "Mia Chen"},
                           {"lastMessage", "Call me"},
                           {"lastAt", "2024-05-01T10:00:00.000"}}}));
    }
    void TearDown() override
    {
        // The window closes before the base tears down, while the backend and the services its
        // pages use still stand.
        closeWindow();
        CallWindowTest::TearDown();
    }
    // False for an item that doesn't exist as well as for a hidden one, so a negative check
    // doesn't tell the two apart. isVisible also takes the parents into account: an item on a
    // hidden page counts as not shown.
    bool shows(QQuickItem* root, const char* name) const
    {
        QQuickItem* i = find(root, QString::fromLatin1(name));
        return i && i->isVisible();
    }
    // A missing item gives an empty string, so a wrong name ends in a failed comparison that
    // prints both texts and not in a null access.
    QString textOf(QQuickItem* root, const char* name) const
    {
        QQuickItem* i = find(root, QString::fromLatin1(name));
        return i ? i->property("text").toString() : QString();
    }
};

// Follows one window through two stages: the history read from the server, then a ringing call
// that takes over the tab and is answered from there.
TEST_F(CallsTabInTheWindow, TheHistoryFillsTheCallsViewAndARingingCallFillsTheTab)
{
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/messages"), QSize(1280, 720)));
    testing::AppWindow& w = window();
    QQuickItem* screen = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            // The screen is looked up again on each poll, since it may not be built yet when the
            // wait begins. The pointer left by the last poll serves the rest of the test.
            screen = find(w.topScreen(), QStringLiteral("UnifiedMessagesScreen"));
            return shows(screen, "conversationRow:0");
        },
        4000));
    auto* st = screen->property("screenState").value<messages::UnifiedMessagesScreenState*>();
    ASSERT_NE(st, nullptr);

    testing::tapItem(w.window(),
                     find(find(screen, QStringLiteral("viewModeFooter")), QStringLiteral("viewMode:calls")));
    // Rows count from 0, so "callRow:1" is the second one. Waiting for it first gives the next
    // check its meaning: "callRow:2" is missing from a list that has been filled, not from one
    // still loading.
    ASSERT_TRUE(w.waitFor([&] { return shows(screen, "callRow:1"); }, 4000));
    EXPECT_FALSE(shows(screen, "callRow:2")) << "two records of one call are one row";
    // The name is searched inside its row, because the rows share the item name "callRowName".
    EXPECT_EQ(textOf(find(screen, QStringLiteral("callRow:0")), "callRowName"), "Mia Chen");
    EXPECT_EQ(textOf(find(screen, QStringLiteral("callRow:1")), "callRowName"), "Leo Chen");
    // 75 seconds are 1 minute and 15 seconds. Only the end of the subtitle is compared, which
    // leaves the text before the bullet open.
    EXPECT_TRUE(textOf(find(screen, QStringLiteral("callRow:1")), "callRowSubtitle").endsWith(" • 1m 15s"));
    testing::saveWindowShots(w, QStringLiteral("calls_tab_window_"));

    // Mia rings; the overlay accepted the page for it.
    calls->offerCaller_ = QStringLiteral("p1");
    calls->set();
    EXPECT_FALSE(shows(screen, "incomingCallPage")) << "an offer alone is the overlay's";
    CallPushBridge::requestIncomingCallPage();
    ASSERT_TRUE(w.waitFor([&] { return shows(screen, "incomingCallPage"); }, 2000));
    QQuickItem* page = find(screen, QStringLiteral("incomingCallPage"));
    // The test gave the offer nothing but the id "p1", yet the page has to show the full name.
    EXPECT_EQ(textOf(page, "incomingCallerName"), "Mia Chen");
    EXPECT_EQ(textOf(page, "incomingCallTitle"), "Incoming voice call...");
    EXPECT_TRUE(shows(page, "incomingDecline"));
    EXPECT_TRUE(shows(page, "incomingAnswer"));
    // The page takes the place of the calls list; it doesn't lie beside it.
    EXPECT_FALSE(shows(screen, "callsList"));
    testing::saveWindowShots(w, QStringLiteral("incoming_call_page_"));

    testing::tapItem(w.window(), find(page, QStringLiteral("incomingAnswer")));
    ASSERT_TRUE(w.waitFor([&] { return !calls->acceptedCalls_.empty(); }, 2000));
    // The entry recorded for this voice call is false. The wait above ensures that there is an
    // entry, since front() on an empty list is undefined.
    EXPECT_EQ(calls->acceptedCalls_.front(), false);
    // Nothing but the tap has happened since the page came up, so answering alone has to take it
    // away.
    EXPECT_TRUE(w.waitFor([&] { return !shows(screen, "incomingCallPage"); }, 2000));
}

// Takes one outgoing call through the tab: shown, minimised, brought back, and then widened from
// two people to four.
TEST_F(CallsTabInTheWindow, ACallFillsTheTabMinimisesToTheFloatingWindowAndTakesMorePeople)
{
    const auto person = [](const char* id, const char* first, const char* last) {
        // The explicit std::string is needed, as two character pointers can't be added. For "p1"
        // the connection id becomes "k-p1".
        return testing::Json{{"connectionId", std::string("k-") + id},
                             {"status", "connected"},
                             {"user", {{"userId", id}, {"firstName", first}, {"lastName", last}}}};
    };
    // Mia is among the three connections on purpose: she is already in the call, so the sheet has
    // to leave her out.
    backend->route("GET", "/connections/list",
                   testing::FakeResponse::envelope(
                       testing::Json{{"data",
                                      testing::Json::array({person("p1", "Mia", "Chen"), person("p2", "Leo", "Park"),
                                                            person("p3", "Ana", "Ruiz")})}}));
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/messages"), QSize(1280, 720)));
    testing::AppWindow& w = window();
    QQuickItem* screen = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            screen = find(w.topScreen(), QStringLiteral("UnifiedMessagesScreen"));
            return shows(screen, "conversationRow:0");
        },
        4000));

    // Calling Mia: the call view fills the tab.
    calls->phase_ = CallPhase::calling;
    calls->peer_ = QStringLiteral("p1");
    calls->video_ = true;
    calls->set();
    ASSERT_TRUE(w.waitFor([&] { return shows(screen, "callConsolePage"); }, 2000));
    EXPECT_FALSE(shows(screen, "conversationRow:0"));
    testing::saveWindowShots(w, QStringLiteral("in_call_view_"));

    // Minimised: the tab is back, the bridge hands the call to the floating
    // window; its tap brings the call view back.
    QQuickItem* page = find(screen, QStringLiteral("callConsolePage"));
    // The method is invoked by name through the meta-object, so the test needs no C++ type for the
    // page's "screen" object.
    QMetaObject::invokeMethod(page->property("screen").value<QObject*>(), "minimizeCall");
    ASSERT_TRUE(w.waitFor([&] { return !shows(screen, "callConsolePage"); }, 2000));
    EXPECT_TRUE(CallPushBridge::isMinimised());
    EXPECT_TRUE(shows(screen, "conversationRow:0"));
    // Stands in for the tap on the floating window, by calling the bridge directly.
    CallPushBridge::expandCall();
    ASSERT_TRUE(w.waitFor([&] { return shows(screen, "callConsolePage"); }, 2000));

    // "Add people": everyone but Mia to tick; Leo and Ana, in that order.
    testing::tapItem(w.window(), find(page, QStringLiteral("addPeopleButton")));
    QQuickItem* sheet = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            // The sheet is searched from the window's content item, as it isn't part of the
            // screen. Waiting for Ana's row as well means that the list has been filled, so the
            // missing row for Mia below is a real result.
            sheet = find(w.window()->contentItem(), QStringLiteral("addPeopleSheet"));
            return sheet && sheet->isVisible() && find(w.window()->contentItem(), QStringLiteral("addPeopleRow_p3"));
        },
        2000));
    QQuickItem* overlay = w.window()->contentItem();
    EXPECT_EQ(find(overlay, QStringLiteral("addPeopleRow_p1")), nullptr);
    testing::saveWindowShots(w, QStringLiteral("add_people_sheet_"));
    testing::tapItem(w.window(),
                     find(find(overlay, QStringLiteral("addPeopleRow_p2")), QStringLiteral("addPeopleCheck")));
    testing::tapItem(w.window(),
                     find(find(overlay, QStringLiteral("addPeopleRow_p3")), QStringLiteral("addPeopleCheck")));
    QQuickItem* confirm = find(overlay, QStringLiteral("addPeopleConfirm"));
    ASSERT_NE(confirm, nullptr);
    // The label counts the ticked people, Leo and Ana.
    EXPECT_EQ(textOf(confirm, "addPeopleConfirmLabel"), "Add (2)");
    testing::tapItem(w.window(), confirm);
    // Two picks are handled in two ways: the first in the list, p2, turns the call into a group
    // call, and the remaining one, p3, gets an invitation to it. The invitation is what the test
    // waits for, and the upgrade has to be there by then.
    ASSERT_TRUE(w.waitFor([&] { return calls->groupInvites_.size() == 1; }, 2000));
    ASSERT_EQ(calls->upgrades_.size(), 1u);
    EXPECT_EQ(calls->upgrades_[0].first, "p2");
    EXPECT_EQ(calls->groupInvites_, QStringList{"p3"});
}

}  // namespace
}  // namespace casoru
