// The message menu and the deletes in the real root window: a secondary
// click on a bubble opens the menu card beside the pointer, "+" opens the
// "React" sheet, "Forward" the forward sheet, "Delete" its confirmation;
// the header's "Delete chat" closes the open chat and pops its page; the
// row's menu deletes a conversation from the list. Screenshots of the card
// and the forward sheet in two designs and both brightnesses. The
// selection bar copies, stars, forwards and deletes what is selected.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QtTest/QTest>

#include <algorithm>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_input.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::FakeSignalRHub;
using casoru::testing::Json;
using casoru::testing::QmlHarness;

// Drives the root window with pointer and keyboard input against a fake HTTP backend and a fake
// SignalR hub, and checks both what the window shows and what reaches the server. Each test first
// sets the server's answers and seeds the local chat database, then opens the first chat and acts
// on bubbles, menus and sheets. The helpers look items up by object name, search for visible text,
// take screenshots and search the hub's recorded calls. Most steps are polled with waitFor,
// because menus, sheets and requests arrive some time after the tap. Teardown order matters: the
// window closes first, then the held response is released and the hub connection is dropped.
class MessageActionsInTheWindow : public casoru::testing::WindowTest {
protected:
    // The first visible item of that name anywhere in the window (popups
    // live on the window's overlay, not under the page).
    static QQuickItem* shown(AppWindow& w, const QString& name)
    {
        QQuickItem* item = QmlHarness::find(w.window()->contentItem(), name);
        // nullptr stands for both absent and hidden, so the checks that an entry is missing from a
        // menu pass in either case.
        return item && item->isVisible() ? item : nullptr;
    }
    static bool showsText(QQuickItem* root, const QString& text)
    {
        // A null root counts as no text, so a poll can start before the list it looks into exists.
        if (!root)
            return false;
        // The match is on the whole text, not a part of it. isVisible() is the effective
        // visibility, so text under a hidden parent does not count.
        if (root->isVisible() && root->property("text").toString() == text)
            return true;
        const auto children = root->childItems();
        return std::any_of(children.begin(), children.end(), [&](QQuickItem* c) { return showsText(c, text); });
    }
    static void rightClick(AppWindow& w, QQuickItem* item)
    {
        QTest::mouseClick(w.window(), Qt::RightButton, Qt::NoModifier, casoru::testing::centreOf(item));
    }
    static void shoot(AppWindow& w, const QString& prefix)
    {
        const QString dir = casoru::testing::buildPath("/screenshots");
        QDir().mkpath(dir);
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            casoru::testing::DesignFixture::use(d, p, mode);
            // The condition is never true, so the wait runs to its timeout. It serves as a fixed
            // pause that lets the window redraw in the new design before it is grabbed. The same
            // trick is used below before taps on sheets and dialogs.
            w.waitFor([] { return false; }, 150);
            EXPECT_TRUE(w.window()->grabWindow().save(dir + "/" + prefix + name + ".png"));
        }
        // Puts the light tidal design back so the steps after a screenshot run in a known look.
        // The loop uses EXPECT rather than ASSERT, so this line is reached even when an image
        // could not be saved.
        casoru::testing::DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    }
    static bool invokedWith(const FakeSignalRHub& hub, const char* target, const Json& arguments)
    {
        // Target and the whole argument array must be equal. Any recorded call counts, however
        // early, so a caller needs arguments that no previous step has sent.
        return std::any_of(hub.invocations().begin(), hub.invocations().end(),
                           [&](const auto& i) { return i.target == target && i.arguments == arguments; });
    }
};

TEST_F(MessageActionsInTheWindow, TheMenuReactsForwardsAndDeletesAndTheConversationDeleteClosesThePage)
{
    // Answers requests that have no route of their own with an empty object. In this test that
    // includes the DELETE calls for messages and conversations.
    backend->setFallback(
        [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    FakeSignalRHub hub(*backend, QStringLiteral("/ConnectionsChatHub"));
    // The hub's lookups return empty arrays, so the messages on screen can only be the ones seeded
    // in the database below.
    for (const char* target : {"GetPresence", "GetMessages", "GetMessagesSince"})
        hub.onInvoke(target,
                     [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(Json::array()); });
    for (const char* target : {"AcknowledgeReceived", "SendMessage", "Typing", "MarkRead", "AddReaction"})
        hub.onInvoke(target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    ChatLocalDb& db = ServiceRegistry::current().get<ChatLocalDb>();
    // Mia's lastAt is the later one, so her chat is the first row and the one that openFirstChat
    // opens; Leo's is second. Leo has an email because the forward sheet is searched with "leo@",
    // which his display name does not contain.
    casoru::testing::runSync(db.saveConversations("u1",
                                                  {Json{{"userId", "p1"},
                                                        {"displayName", "Mia Chen"},
                                                        {"lastMessage", "Keep this"},
                                                        {"lastAt", "2024-05-01T10:05:00.000"}},
                                                   Json{{"userId", "p2"},
                                                        {"displayName", "Leo Park"},
                                                        {"email", "leo@casoru.test"},
                                                        {"lastMessage", "Later"},
                                                        {"lastAt", "2024-05-01T09:00:00.000"}}}));
    // The sender decides which menu a bubble gets: m1 is from u1, the user's own, and m2 is from
    // the peer. Rows run newest first, so m2 (10:05) is row 0 and m1 (10:00) is row 1.
    casoru::testing::runSync(db.saveMessages(
        "u1", "p1",
        {Json{{"id", "m1"}, {"from", "u1"}, {"to", "p1"}, {"body", "Delete me"}, {"timestamp", "2024-05-01T10:00:00Z"}},
         Json{{"id", "m2"},
              {"from", "p1"},
              {"to", "u1"},
              {"body", "Keep this"},
              {"timestamp", "2024-05-01T10:05:00Z"}}}));
    // The server's conversation list is empty. Holding that answer back until the window has
    // closed keeps it from affecting the two seeded conversations while the test works with them.
    auto hold = std::make_shared<casoru::testing::FakeHold>();
    backend->route("GET", "/DirectMessage/conversations",
                   FakeResponse::envelope(Json{{"conversations", Json::array()}}).heldBy(hold));
    {
        const OpenedChat chat = openFirstChat(hub);
        ASSERT_NE(chat.page, nullptr);
        AppWindow& w = window();
        QQuickItem* screen = chat.messagesScreen;
        QQuickItem* page = chat.page;
        auto* st = screen->property("screenState").value<messages::UnifiedMessagesScreenState*>();
        ASSERT_NE(st, nullptr);
        ASSERT_TRUE(w.waitFor([&] { return showsText(find(page, "messageList"), "Keep this"); }, 4000));

        // The peer's message: the menu beside the pointer, "+" and an emoji.
        QQuickItem* theirs = find(find(page, "messageRow:0"), "bubble");
        // This pointer is used again for the forward step after the reaction has been added, so
        // the row's bubble must survive that update rather than be rebuilt.
        ASSERT_NE(theirs, nullptr);
        rightClick(w, theirs);
        QQuickItem* card = nullptr;
        ASSERT_TRUE(w.waitFor([&] { return (card = shown(w, "messageContextMenuCard")) != nullptr; }, 2000));
        EXPECT_NE(shown(w, "quick-react-👍"), nullptr);
        // The peer's message offers neither entry. The own message further down is expected to
        // have "menu-info".
        EXPECT_EQ(shown(w, "menu-edit"), nullptr);
        EXPECT_EQ(shown(w, "menu-info"), nullptr);
        const QPointF at = card->mapToScene({0, 0});
        // The card must stay 8 from both window edges, wherever the click was. The right edge is
        // taken as x + 260, with 0.5 of slack for fractional positions: in a window 800 wide, x
        // may be at most 532.5.
        EXPECT_GE(at.x(), 8);
        EXPECT_LE(at.x() + 260, w.window()->width() - 8 + 0.5);
        shoot(w, "message_menu_");
        casoru::testing::tapItem(w.window(), shown(w, "quick-react-more"));
        QQuickItem* fire = nullptr;
        ASSERT_TRUE(w.waitFor([&] { return (fire = shown(w, "sheet-emoji-🔥")) != nullptr; }, 2000));
        // The sheet replaces the card: once an emoji can be seen, the menu must already be gone.
        EXPECT_EQ(shown(w, "messageContextMenuCard"), nullptr);
        // Being visible does not mean being at rest. The tap goes to a position in the window, so
        // the sheet gets time to settle first.
        w.waitFor([] { return false; }, 250);
        casoru::testing::tapItem(w.window(), fire);
        // m2 confirms that the menu acted on row 0, the bubble that was clicked.
        ASSERT_TRUE(w.waitFor([&] { return invokedWith(hub, "AddReaction", Json::array({"m2", "🔥"})); }, 4000));
        // The hub's reply to AddReaction carries no value, so the reaction drawn on the row cannot
        // have been built from that reply.
        ASSERT_TRUE(w.waitFor([&] { return find(find(page, "messageRow:0"), "reaction-🔥") != nullptr; }, 2000));

        // Forward it to Leo through the sheet.
        rightClick(w, theirs);
        ASSERT_TRUE(w.waitFor([&] { return shown(w, "menu-forward") != nullptr; }, 2000));
        casoru::testing::tapItem(w.window(), shown(w, "menu-forward"));
        QQuickItem* sheet = nullptr;
        ASSERT_TRUE(w.waitFor([&] { return (sheet = shown(w, "forwardSheet")) != nullptr; }, 2000));
        w.waitFor([] { return false; }, 250);
        EXPECT_EQ(find(sheet, "forwardTitle")->property("text").toString(), "Forward message");
        EXPECT_EQ(find(sheet, "forwardSend")->property("label").toString(), "Send");
        casoru::testing::typeText(w.window(), find(sheet, "searchInput"), QStringLiteral("leo@"));
        // Row 0 present and row 1 absent means the search has narrowed the list to exactly one
        // recipient. The next line checks that it is Leo.
        ASSERT_TRUE(w.waitFor([&] { return find(sheet, "forwardRow:0") && !find(sheet, "forwardRow:1"); }, 2000));
        EXPECT_EQ(find(find(sheet, "forwardRow:0"), "forwardRowTitle")->property("text").toString(), "Leo Park");
        casoru::testing::tapItem(w.window(), find(find(sheet, "forwardRow:0"), "forwardCheck"));
        // The label follows the number of ticked recipients: "Send" with none, as checked above,
        // and "Send to 1" after this tick. Waiting for it ensures that the tick has registered
        // before sending.
        ASSERT_TRUE(
            w.waitFor([&] { return find(sheet, "forwardSend")->property("label").toString() == "Send to 1"; }, 2000));
        shoot(w, "forward_sheet_");
        casoru::testing::tapItem(w.window(), find(sheet, "forwardSend"));
        ASSERT_TRUE(w.waitFor(
            [&] {
                // A forward goes out as an ordinary SendMessage, addressed to p2 and carrying the
                // body of m2.
                return invokedWith(hub, "SendMessage", Json::array({"p2", "Keep this", ""}));
            },
            4000));

        // The own message: "Delete", then "Delete for everyone".
        QQuickItem* own = find(find(page, "messageRow:1"), "bubble");
        ASSERT_NE(own, nullptr);
        rightClick(w, own);
        ASSERT_TRUE(w.waitFor([&] { return shown(w, "menu-delete") != nullptr; }, 2000));
        EXPECT_NE(shown(w, "menu-info"), nullptr);
        casoru::testing::tapItem(w.window(), shown(w, "menu-delete"));
        QQuickItem* everyone = nullptr;
        ASSERT_TRUE(w.waitFor([&] { return (everyone = shown(w, "choice-Delete for everyone")) != nullptr; }, 2000));
        w.waitFor([] { return false; }, 250);
        casoru::testing::tapItem(w.window(), everyone);
        ASSERT_TRUE(w.waitFor([&] { return !showsText(find(page, "messageList"), "Delete me"); }, 4000));
        const auto deletes = backend->requestsTo("DELETE", "/DirectMessage/message");
        // Stops the test here if the count is wrong, since the next line indexes the first
        // request. The query is compared as text, so the order of its parameters matters too.
        ASSERT_EQ(deletes.size(), 1);
        EXPECT_EQ(deletes[0].query.toString(), "userId=u1&messageId=m1&deleteForEveryone=true");

        // The header's "Delete chat" closes the chat and its page.
        casoru::testing::tapItem(w.window(), find(page, "moreButton"));
        QQuickItem* deleteChat = nullptr;
        // The entry is found by its number, not its label, so reordering the header menu changes
        // what this step taps.
        ASSERT_TRUE(w.waitFor([&] { return (deleteChat = shown(w, "chatThreadMenu:2")) != nullptr; }, 2000));
        w.waitFor([] { return false; }, 250);
        casoru::testing::tapItem(w.window(), deleteChat);
        QQuickItem* forMe = nullptr;
        ASSERT_TRUE(w.waitFor([&] { return (forMe = shown(w, "choice-Delete for me")) != nullptr; }, 2000));
        w.waitFor([] { return false; }, 250);
        casoru::testing::tapItem(w.window(), forMe);
        // The chat page has left the top of the stack, so `page` and the items found in it must
        // not be used from here on. The remaining steps go through `screen` and `st`.
        ASSERT_TRUE(
            w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() != "ChatThreadScreen"; }, 4000));
        EXPECT_FALSE(st->thread().chatOpen());
        ASSERT_TRUE(w.waitFor([&] { return st->conversations().conversationOf("p1") == nullptr; }, 4000));

        // The row's own menu: "Delete" on Leo's conversation.
        QQuickItem* leo = nullptr;
        // With Mia's conversation gone, Leo moves up from row 1 to row 0. Checking the name as
        // well keeps the poll from accepting row 0 while it still belongs to Mia.
        ASSERT_TRUE(
            w.waitFor([&] { return (leo = find(screen, "conversationRow:0")) && showsText(leo, "Leo Park"); }, 4000));
        // The list is only just returning to the front, so the page change has to finish before
        // its buttons are tapped.
        w.waitForPagesShown();
        casoru::testing::tapItem(w.window(), find(leo, "conversationMenuButton"));
        QQuickItem* rowDelete = nullptr;
        ASSERT_TRUE(w.waitFor([&] { return (rowDelete = shown(w, "menu-delete")) != nullptr; }, 2000));
        w.waitFor([] { return false; }, 250);
        casoru::testing::tapItem(w.window(), rowDelete);
        // `forMe` is reused here and now holds the "Delete for everyone" choice, which is why the
        // query below ends in deleteForEveryone=true.
        ASSERT_TRUE(w.waitFor([&] { return (forMe = shown(w, "choice-Delete for everyone")) != nullptr; }, 2000));
        w.waitFor([] { return false; }, 250);
        casoru::testing::tapItem(w.window(), forMe);
        ASSERT_TRUE(w.waitFor([&] { return st->conversations().count() == 0; }, 4000));
        const auto conversationDeletes = backend->requestsTo("DELETE", "/DirectMessage/conversation");
        // Two requests are expected over the whole test: the header's delete for p1 and then this
        // one for p2, hence index 1 below.
        ASSERT_EQ(conversationDeletes.size(), 2);
        EXPECT_EQ(conversationDeletes[1].query.toString(), "userId=u1&otherUserId=p2&deleteForEveryone=true");
        EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
        closeWindow();
    }
    hold->release();
    // The hub is a local of this test, so the client disconnects, and runSync waits for it, before
    // the hub is destroyed on return.
    casoru::testing::runSync(ServiceRegistry::current().get<DMSSignalRService>().disconnect());
}

TEST_F(MessageActionsInTheWindow, TheSelectionBarCopiesStarsForwardsAndDeletesWhatIsSelected)
{
    backend->setFallback(
        [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    FakeSignalRHub hub(*backend, QStringLiteral("/ConnectionsChatHub"));
    for (const char* target : {"GetPresence", "GetMessages", "GetMessagesSince"})
        hub.onInvoke(target,
                     [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(Json::array()); });
    for (const char* target : {"AcknowledgeReceived", "SendMessage", "Typing", "MarkRead"})
        hub.onInvoke(target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    ChatLocalDb& db = ServiceRegistry::current().get<ChatLocalDb>();
    casoru::testing::runSync(db.saveConversations("u1",
                                                  {Json{{"userId", "p1"},
                                                        {"displayName", "Mia Chen"},
                                                        {"lastMessage", "Three"},
                                                        {"lastAt", "2024-05-01T10:02:00.000"}},
                                                   Json{{"userId", "p2"},
                                                        {"displayName", "Leo Park"},
                                                        {"lastMessage", "Later"},
                                                        {"lastAt", "2024-05-01T09:00:00.000"}}}));
    // The senders alternate so that a selection can be all own messages (rows 0 and 2, m3 and m1),
    // only the peer's (row 1, m2) or mixed.
    casoru::testing::runSync(db.saveMessages(
        "u1", "p1",
        {Json{{"id", "m1"}, {"from", "u1"}, {"to", "p1"}, {"body", "One"}, {"timestamp", "2024-05-01T10:00:00Z"}},
         Json{{"id", "m2"}, {"from", "p1"}, {"to", "u1"}, {"body", "Two"}, {"timestamp", "2024-05-01T10:01:00Z"}},
         Json{{"id", "m3"}, {"from", "u1"}, {"to", "p1"}, {"body", "Three"}, {"timestamp", "2024-05-01T10:02:00Z"}}}));
    auto hold = std::make_shared<casoru::testing::FakeHold>();
    backend->route("GET", "/DirectMessage/conversations",
                   FakeResponse::envelope(Json{{"conversations", Json::array()}}).heldBy(hold));
    {
        const OpenedChat chat = openFirstChat(hub);
        ASSERT_NE(chat.page, nullptr);
        AppWindow& w = window();
        QQuickItem* screen = chat.messagesScreen;
        QQuickItem* page = chat.page;
        auto* st = screen->property("screenState").value<messages::UnifiedMessagesScreenState*>();
        ASSERT_NE(st, nullptr);
        ASSERT_TRUE(w.waitFor([&] { return showsText(find(page, "messageList"), "One"); }, 4000));

        // Rows run newest first: 0 "Three", 1 "Two", 2 "One".
        const auto bubble = [&](int row) {
            return find(find(page, QStringLiteral("messageRow:%1").arg(row)), "bubble");
        };
        // Selects the given rows and reports whether the title shows their count. The first row
        // enters selection mode through the context menu, and the others are added by plain taps:
        // select({0, 2}) right-clicks "Three", picks "menu-select", taps "One" and waits for "2
        // selected". The list must not be empty, since its first element is read at once, and no
        // earlier selection may still be active.
        const auto select = [&](std::initializer_list<int> rows) {
            auto it = rows.begin();
            rightClick(w, bubble(*it));
            QQuickItem* entry = nullptr;
            if (!w.waitFor([&] { return (entry = shown(w, "menu-select")) != nullptr; }, 2000))
                return false;
            casoru::testing::tapItem(w.window(), entry);
            for (++it; it != rows.end(); ++it)
                casoru::testing::tapItem(w.window(), bubble(*it));
            QQuickItem* title = nullptr;
            return w.waitFor(
                [&] {
                    return (title = shown(w, "selectionTitle")) &&
                        title->property("text").toString() == QStringLiteral("%1 selected").arg(rows.size());
                },
                2000);
        };
        const auto barAction = [&](const char* name) {
            casoru::testing::tapItem(w.window(), find(find(page, "chatThreadSelectionBar"), name));
        };
        // An action on the bar is expected to end the selection. Waiting for that also prepares
        // the next select(), which has to start from the context menu again.
        const auto barGone = [&] {
            return w.waitFor([&] { return shown(w, "chatThreadSelectionBar") == nullptr; }, 2000);
        };

        ASSERT_TRUE(select({0, 2}));
        ASSERT_NE(shown(w, "selectionRing"), nullptr);
        shoot(w, "message_selection_");
        barAction("selectionCopy");
        // The text is in time order, not in the order of selection: row 0 "Three" was picked
        // first, yet "One" leads.
        ASSERT_TRUE(w.waitFor([] { return QGuiApplication::clipboard()->text() == "One\nThree"; }, 2000));
        EXPECT_TRUE(barGone());

        ASSERT_TRUE(select({2, 1}));
        barAction("selectionStar");
        // Rows 2 and 1 are m1 and m2, one own and one from the peer, so starring works on a mixed
        // selection. A set is compared, so order plays no part.
        ASSERT_TRUE(w.waitFor([&] { return st->starredMessageIds() == QSet<QString>{"m1", "m2"}; }, 4000));
        EXPECT_TRUE(barGone());

        ASSERT_TRUE(select({1}));
        barAction("selectionForward");
        QQuickItem* sheet = nullptr;
        ASSERT_TRUE(w.waitFor([&] { return (sheet = shown(w, "forwardSheet")) != nullptr; }, 2000));
        w.waitFor([] { return false; }, 250);
        QQuickItem* leo = nullptr;
        // The order of recipients in the sheet is not assumed: both possible rows are searched for
        // Leo's name. A row that is missing is skipped.
        for (int i = 0; i < 2 && !leo; ++i)
            if (QQuickItem* r = find(sheet, QStringLiteral("forwardRow:%1").arg(i)); r && showsText(r, "Leo Park"))
                leo = r;
        ASSERT_NE(leo, nullptr);
        casoru::testing::tapItem(w.window(), find(leo, "forwardCheck"));
        ASSERT_TRUE(
            w.waitFor([&] { return find(sheet, "forwardSend")->property("label").toString() == "Send to 1"; }, 2000));
        casoru::testing::tapItem(w.window(), find(sheet, "forwardSend"));
        ASSERT_TRUE(w.waitFor([&] { return invokedWith(hub, "SendMessage", Json::array({"p2", "Two", ""})); }, 4000));
        EXPECT_TRUE(barGone());

        // Both own: the choice of everyone or me; everyone deletes both on the server.
        ASSERT_TRUE(select({0, 2}));
        barAction("selectionDelete");
        QQuickItem* everyone = nullptr;
        ASSERT_TRUE(w.waitFor([&] { return (everyone = shown(w, "choice-Delete for everyone")) != nullptr; }, 2000));
        w.waitFor([] { return false; }, 250);
        casoru::testing::tapItem(w.window(), everyone);
        ASSERT_TRUE(w.waitFor([&] { return !showsText(find(page, "messageList"), "One"); }, 4000));
        ASSERT_TRUE(w.waitFor([&] { return !showsText(find(page, "messageList"), "Three"); }, 4000));
        // The message that was not selected must stay, which shows that the delete took the chosen
        // rows and not the range between them.
        EXPECT_TRUE(showsText(find(page, "messageList"), "Two"));
        EXPECT_TRUE(barGone());
        QStringList queries;
        for (const auto& r : backend->requestsTo("DELETE", "/DirectMessage/message"))
            queries << r.query.toString();
        // The list comparison is strict about order: m3 is deleted before m1, newest first, the
        // reverse of the order used for the clipboard.
        EXPECT_EQ(queries,
                  (QStringList{"userId=u1&messageId=m3&deleteForEveryone=true",
                               "userId=u1&messageId=m1&deleteForEveryone=true"}));
        // Read before closeWindow(), so the check covers the warnings gathered while the window
        // was in use.
        EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
        closeWindow();
    }
    hold->release();
    casoru::testing::runSync(ServiceRegistry::current().get<DMSSignalRService>().disconnect());
}

}  // namespace
}  // namespace casoru
