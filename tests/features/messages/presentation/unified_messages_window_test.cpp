// The messages tab in the real root window: without a signed-in user the
// sign-in screen takes its place and nothing is asked of the backend; a
// signed-in user sees the "Messages" frame with the conversations this
// computer has cached, named by the cached connections, before the server
// has answered; a tap on a row opens the chat's page, and leaving that page
// closes the chat. The rows say what was last written and when, and a
// wide window shows the view switch as a footer.
#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>

#include <QtTest/QTest>
#include <algorithm>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/unread_service.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/qml_input.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;

// The class adds nothing to WindowTest. Its own name gives these tests a suite of their own, so a
// gtest filter such as MessagesInTheWindow.* picks just them.
class MessagesInTheWindow : public casoru::testing::WindowTest {};

TEST_F(MessagesInTheWindow, WithoutAUserTheSignInScreenTakesTheTabsPlace)
{
    // The two checks at the end look for requests that must not have been made, so whatever was
    // recorded before this window existed must not count.
    backend->clearRequests();
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard/messages"));
    // The null check comes first because the condition is polled from the start, when there may be
    // no top screen yet.
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "LoginScreen"; }, 4000));
    // A depth of 1 means the sign-in screen replaced the tab's page. Had it been pushed on top of
    // that page, the depth would be 2.
    EXPECT_EQ(w.navigator()->depth(), 1);
    // These absences mean something only because the sign-in screen is already up. The first
    // request would be a user lookup, the second the start of a hub link, since SignalR negotiates
    // by POST before it connects.
    EXPECT_TRUE(backend->requestsTo("GET", "/user/get").isEmpty());
    EXPECT_TRUE(backend->requestsTo("POST", "/ConnectionsChatHub/negotiate").isEmpty());
}

TEST_F(MessagesInTheWindow, TheTabShowsTheFrameAndTheCachedConversations)
{
    // A request without a route of its own gets an empty object, so the window's other loads are
    // answered and only the routes set below matter to the test.
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(casoru::testing::Json::object());
    });
    ChatLocalDb& db = ServiceRegistry::current().get<ChatLocalDb>();
    // Only p1 gets a contact entry. runSync finishes each write before the next step, so the cache
    // is full by the time the window opens.
    casoru::testing::runSync(
        db.saveContacts("u1", {casoru::testing::Json{{"userId", "p1"}, {"firstName", "Mia"}, {"lastName", "Chen"}}}));
    // The two rows cover two ways of naming. p1 has a display name, "mia", that differs from the
    // contact's; p2 has an empty display name and an email but no contact. p1 is expected as row
    // 0: it is given first and has the later lastAt.
    casoru::testing::runSync(db.saveConversations("u1",
                                                  {casoru::testing::Json{{"userId", "p1"},
                                                                         {"displayName", "mia"},
                                                                         {"lastMessage", "See you at 8"},
                                                                         {"lastAt", "2024-05-01T10:05:00.000"}},
                                                   casoru::testing::Json{{"userId", "p2"},
                                                                         {"displayName", ""},
                                                                         {"email", "leo@casoru.test"},
                                                                         {"lastMessage", "Thanks!"},
                                                                         {"lastAt", "2024-04-30T09:00:00.000"}}}));

    // The server's list is on its way: what shows is the cache.
    auto hold = std::make_shared<casoru::testing::FakeHold>();
    // The held answer is an empty list, so no row seen below can have come from it. The route must
    // be set before the window opens, because the screen asks for its list as it loads.
    backend->route("GET", "/DirectMessage/conversations",
                   casoru::testing::FakeResponse::envelope(
                       casoru::testing::Json{{"conversations", casoru::testing::Json::array()}})
                       .heldBy(hold));
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/messages")));
    AppWindow& w = window();
    QQuickItem* screen = nullptr;
    // The condition stores what it finds, so once the wait succeeds screen is set and the searches
    // below can be limited to this screen.
    ASSERT_TRUE(w.waitFor([&] { return (screen = find(w.topScreen(), "UnifiedMessagesScreen")) != nullptr; }, 4000));
    QQuickItem* first = nullptr;
    ASSERT_TRUE(
        w.waitFor([&] { return (first = find(screen, "conversationRow:0")) != nullptr && first->isVisible(); }, 4000));
    EXPECT_EQ(textOf(screen, "appBarTitle"), "Messages");
    // The name is the contact's first and last name joined, which wins over the conversation's own
    // displayName "mia".
    EXPECT_EQ(textOf(first, "conversationName"), "Mia Chen");
    EXPECT_EQ(textOf(first, "conversationPreview"), "See you at 8");
    // The date and time come from lastAt, 2024-05-01T10:05. The saved row names neither a sender
    // nor a message type, so "Them" and "Text" are what the list says when it has neither.
    EXPECT_EQ(textOf(first, "conversationMeta"), "May 1 • 10:05 • Them • Text");
    // A wide window: the view switch sits in the footer, the plus button in the bar.
    EXPECT_TRUE(find(screen, "viewModeFooter")->isVisible());
    // Both forms of the switch must exist in the item tree, as each is looked up and asked
    // directly; visibility alone tells which layout is in use.
    EXPECT_FALSE(find(screen, "viewModeFloating")->isVisible());
    EXPECT_TRUE(find(screen, "plusButton")->isVisible());
    EXPECT_TRUE(find(screen, "chatsChip")->isVisible());
    // No name, no connection: the stored user id stands in.
    EXPECT_EQ(textOf(find(screen, "conversationRow:1"), "conversationName"), "p2");
    EXPECT_TRUE(find(screen, "mainBottomNav")->isVisible());
    // A QML warning would not fail a test by itself, so the collected list is checked here and its
    // text printed on failure. It covers everything up to this point, before the chat is opened.
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();

    // A tap opens the chat on its own page; leaving the page closes the chat.
    const QPointF centre = first->mapToScene(QPointF(first->width() / 2, first->height() / 2));
    // The mouse event takes window coordinates while the row knows only its own, hence the mapping
    // of its centre to the scene first.
    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "ChatThreadScreen"; }, 4000));
    // The property holds the state object as a variant. value() gives null if the property is
    // missing or holds another type, so the pointer is checked before use.
    auto* st = screen->property("screenState").value<messages::UnifiedMessagesScreenState*>();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->thread().activePeerId(), "p1");
    w.navigator()->pop();
    // The state belongs to the messages screen, not to the popped chat page, so it can still be
    // read here. The wait allows for a close that finishes after pop() returns.
    ASSERT_TRUE(w.waitFor([&] { return !st->thread().chatOpen(); }, 4000));
    hold->release();
}

// The tab by keyboard alone: Tab reaches the "+" button, the rows and the
// Messages/Calls switch, each ringed while it holds the keyboard, and Enter
// opens what it is on.
TEST_F(MessagesInTheWindow, PlusRowsAndTheViewSwitchAreReachedByTabAndOpenedByEnter)
{
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(casoru::testing::Json::object());
    });
    ChatLocalDb& db = ServiceRegistry::current().get<ChatLocalDb>();
    // No contact is saved this time; the row's display name is enough, and with a single
    // conversation row 0 is the only row to reach.
    casoru::testing::runSync(db.saveConversations("u1",
                                                  {casoru::testing::Json{{"userId", "p1"},
                                                                         {"displayName", "Mia Chen"},
                                                                         {"lastMessage", "See you at 8"},
                                                                         {"lastAt", "2024-05-01T10:05:00.000"}}}));
    auto hold = std::make_shared<casoru::testing::FakeHold>();
    backend->route("GET", "/DirectMessage/conversations",
                   casoru::testing::FakeResponse::envelope(
                       casoru::testing::Json{{"conversations", casoru::testing::Json::array()}})
                       .heldBy(hold));
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/messages")));
    AppWindow& w = window();
    QQuickItem* screen = nullptr;
    // The row is part of the condition, so no Tab is pressed before there is a visible row to stop
    // at. Until the screen exists, the inner search runs with a null root.
    ASSERT_TRUE(w.waitFor(
        [&] {
            screen = find(w.topScreen(), "UnifiedMessagesScreen");
            QQuickItem* row = find(screen, "conversationRow:0");
            return row && row->isVisible();
        },
        4000));
    auto* st = screen->property("screenState").value<messages::UnifiedMessagesScreenState*>();
    ASSERT_NE(st, nullptr);

    // Tab until the keyboard is inside the named item (at most 40 steps).
    const auto tabTo = [&](const char* name) {
        // An unknown name leaves target null, which skips the loop and returns false, so a renamed
        // item fails the assertion instead of crashing.
        QQuickItem* target = find(screen, name);
        // Tab is pressed before focus is looked at, so each call moves on from wherever the last
        // one stopped. Asking for the item that already has focus would mean going round the
        // chain. The cap ends the search when the item is never reached.
        for (int i = 0; target && i < 40; ++i) {
            QTest::keyClick(w.window(), Qt::Key_Tab);
            QQuickItem* focused = w.window()->activeFocusItem();
            // Focus may land on a control inside the named item, so an ancestor counts as a hit
            // too.
            if (focused && (focused == target || target->isAncestorOf(focused))) {
                // The ring is sought from the focused item, not from the target. An item that is
                // reached but shows no ring returns false as well, so the "not reached by Tab"
                // messages can also mean a missing ring.
                QQuickItem* ring = find(focused, "focusRing");
                return ring && ring->isVisible();
            }
        }
        return false;
    };
    ASSERT_TRUE(tabTo("plusButton")) << "the \"+\" button is not reached by Tab";
    ASSERT_TRUE(tabTo("conversationRow:0")) << "the first row is not reached by Tab";
    // Taken here because the first row holds the keyboard at this moment, so the pictures show its
    // ring.
    casoru::testing::saveWindowShots(w, QStringLiteral("messages_keyboard_row_"));
    ASSERT_TRUE(tabTo("viewMode:calls")) << "the Calls switch is not reached by Tab";
    QTest::keyClick(w.window(), Qt::Key_Return);
    EXPECT_TRUE(w.waitFor([&] { return st->viewMode() == QLatin1String("calls"); }, 2000));
    ASSERT_TRUE(tabTo("viewMode:messages"));
    QTest::keyClick(w.window(), Qt::Key_Return);
    // An ASSERT, unlike the check for calls above: the steps that follow need the conversation
    // list back.
    ASSERT_TRUE(w.waitFor([&] { return st->viewMode() == QLatin1String("messages"); }, 2000));

    ASSERT_TRUE(tabTo("conversationRow:0"));
    QTest::keyClick(w.window(), Qt::Key_Return);
    EXPECT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "ChatThreadScreen"; }, 4000))
        << "Enter on a row opens its chat";
    // Checks that Enter opened the chat of the row it was on, beyond the fact that some chat page
    // came up.
    EXPECT_EQ(st->thread().activePeerId(), "p1");
    hold->release();
}

// Whether a text item under root shows exactly `text`.
bool unifiedShowsText(QQuickItem* root, const QString& text)
{
    // Accepting null lets callers pass the result of a search straight in while they poll for an
    // item that may not exist yet.
    if (!root)
        return false;
    // An item without a text property reads as an empty string, so it can match only an empty
    // `text`. The whole string must be equal: "Hello" is not found in an item showing "Hello Mia".
    if (root->isVisible() && root->property("text").toString() == text)
        return true;
    // Depth first through the visual children, stopping at the first match. Qt Quick reports the
    // children of a hidden item as not visible, so text in a hidden branch never matches.
    for (QQuickItem* child : root->childItems())
        if (unifiedShowsText(child, text))
            return true;
    return false;
}

TEST_F(MessagesInTheWindow, ALiveMessageUpdatesItsConversationsPreviewAndCount)
{
    using casoru::testing::FakeSignalRHub;
    using casoru::testing::Json;
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(Json::object());
    });
    // The fake hub must be on the backend before the window opens, since the app links to it once
    // the user is signed in.
    FakeSignalRHub hub(*backend, QStringLiteral("/ConnectionsChatHub"));
    // Queries are answered with empty lists, so no message reaches the app by that way and the one
    // pushed below is the only new one.
    for (const char* target : {"GetPresence", "GetMessages", "GetMessagesSince"})
        hub.onInvoke(target,
                     [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(Json::array()); });
    hub.onInvoke("AcknowledgeReceived",
                 [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    ChatLocalDb& db = ServiceRegistry::current().get<ChatLocalDb>();
    casoru::testing::runSync(db.saveConversations("u1",
                                                  {Json{{"userId", "p1"},
                                                        {"displayName", "Mia"},
                                                        {"lastMessage", "See you at 8"},
                                                        {"lastAt", "2024-05-01T10:05:00.000"}}}));
    // The server's list stays on its way: the row is the cache's, then the hub's.
    auto hold = std::make_shared<casoru::testing::FakeHold>();
    backend->route("GET", "/DirectMessage/conversations",
                   casoru::testing::FakeResponse::envelope(Json{{"conversations", Json::array()}}).heldBy(hold));
    {
        ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/messages")));
        AppWindow& w = window();
        QQuickItem* screen = nullptr;
        ASSERT_TRUE(
            w.waitFor([&] { return (screen = find(w.topScreen(), "UnifiedMessagesScreen")) != nullptr; }, 4000));
        // The old preview must be seen first; otherwise the later change to the new text would
        // prove nothing.
        ASSERT_TRUE(
            w.waitFor([&] { return unifiedShowsText(find(screen, "conversationRow:0"), "See you at 8"); }, 4000));
        // A push sent before the link is up would have no client to reach.
        ASSERT_TRUE(w.waitFor([&] { return hub.connectedCount() == 1; }, 4000));

        // The outer array is the call's argument list, and the message object is its single
        // argument.
        hub.invokeClient("DirectMessageReceived",
                         Json::array({{{"id", "m9"},
                                       {"from", "p1"},
                                       {"to", "u1"},
                                       {"body", "Are you coming?"},
                                       {"timestamp", "2024-05-01T11:00:00Z"}}}));
        ASSERT_TRUE(w.waitFor(
            [&] {
                // Row and badge are looked up again on every poll, because an updated list may
                // replace its row items and leave an older pointer dangling.
                QQuickItem* row = find(screen, "conversationRow:0");
                QQuickItem* badge = row ? find(row, "conversationUnread") : nullptr;
                // The cached row carries no unread count, so this one message makes the badge read
                // "1".
                return unifiedShowsText(row, "Are you coming?") && badge && badge->isVisible() &&
                    textOf(badge, "badgeText") == "1";
            },
            4000));
        EXPECT_FALSE(unifiedShowsText(find(screen, "conversationRow:0"), "See you at 8"));
        // The app-wide count must agree with the row: the message is counted once, not once by
        // each part that hears of it.
        EXPECT_EQ(UnreadService::instance().dmCount(), 1);
        ASSERT_TRUE(w.waitFor(
            [&] {
                // The receipt carries the message's id as its only argument. It is waited for
                // because it may reach the hub after the row has changed.
                return std::any_of(hub.invocations().begin(), hub.invocations().end(), [](const auto& i) {
                    return i.target == "AcknowledgeReceived" && i.arguments == Json::array({"m9"});
                });
            },
            4000));
        EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
        closeWindow();
    }
    // Released after the window is closed, so the empty list arrives when there are no rows left
    // for it to change.
    hold->release();
    // The service lives in the registry and outlasts the window, so its link is ended by hand
    // while the local hub object still exists.
    casoru::testing::runSync(ServiceRegistry::current().get<DMSSignalRService>().disconnect());
}

TEST_F(MessagesInTheWindow, AChatOpensOnItsPageWhereATypedTextGoesOutAndThePeersAnswerShows)
{
    using casoru::testing::FakeSignalRHub;
    using casoru::testing::Json;
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(Json::object());
    });
    FakeSignalRHub hub(*backend, QStringLiteral("/ConnectionsChatHub"));
    for (const char* target : {"GetPresence", "GetMessages", "GetMessagesSince"})
        hub.onInvoke(target,
                     [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(Json::array()); });
    // Calls a chat makes while it is open and written in. They get an empty reply, but the hub
    // still records them, which is how the sent text is checked below.
    for (const char* target : {"AcknowledgeReceived", "SendMessage", "Typing", "MarkRead"})
        hub.onInvoke(target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    ChatLocalDb& db = ServiceRegistry::current().get<ChatLocalDb>();
    casoru::testing::runSync(db.saveConversations("u1",
                                                  {Json{{"userId", "p1"},
                                                        {"displayName", "Mia Chen"},
                                                        {"lastMessage", "Hi"},
                                                        {"lastAt", "2024-05-01T10:05:00.000"}}}));
    auto hold = std::make_shared<casoru::testing::FakeHold>();
    backend->route("GET", "/DirectMessage/conversations",
                   casoru::testing::FakeResponse::envelope(Json{{"conversations", Json::array()}}).heldBy(hold));
    {
        ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/messages")));
        AppWindow& w = window();
        QQuickItem* screen = nullptr;
        ASSERT_TRUE(
            w.waitFor([&] { return (screen = find(w.topScreen(), "UnifiedMessagesScreen")) != nullptr; }, 4000));
        QQuickItem* first = nullptr;
        ASSERT_TRUE(w.waitFor(
            [&] { return (first = find(screen, "conversationRow:0")) != nullptr && first->isVisible(); }, 4000));
        ASSERT_TRUE(w.waitFor([&] { return hub.connectedCount() == 1; }, 4000));
        casoru::testing::tapItem(w.window(), first);
        QQuickItem* page = nullptr;
        ASSERT_TRUE(w.waitFor(
            [&] { return (page = w.topScreen()) && page->objectName() == "ChatThreadScreen" && page->isVisible(); },
            4000));
        // Typing starts only after the page change has settled, so the keys go to a page that is
        // fully shown.
        w.waitForPagesShown();
        EXPECT_EQ(textOf(page, "appBarTitle"), "Mia Chen");
        QQuickItem* field = find(page, "composerField");
        ASSERT_NE(field, nullptr);
        // With nothing typed the composer offers the microphone; the send button is waited for
        // once there is text.
        EXPECT_TRUE(find(page, "composer-mic")->isVisible());

        // Enter sends; Ctrl+Enter breaks the line instead.
        casoru::testing::typeText(w.window(), field, QStringLiteral("Hello Mia"));
        ASSERT_TRUE(w.waitFor([&] { return find(page, "composer-send")->isVisible(); }, 2000));
        QTest::keyClick(w.window(), Qt::Key_Return);
        ASSERT_TRUE(w.waitFor([&] { return unifiedShowsText(find(page, "messageList"), "Hello Mia"); }, 4000));
        // The hub records every call, so the list is searched instead of reading its last entry.
        // The size check guards the index: the text is the second argument, and the first is not
        // looked at.
        EXPECT_TRUE(std::any_of(hub.invocations().begin(), hub.invocations().end(), [](const auto& i) {
            return i.target == "SendMessage" && i.arguments.size() >= 2 && i.arguments[1] == "Hello Mia";
        }));
        EXPECT_EQ(field->property("text").toString(), "");

        // The answer is dated a minute ahead so that it sorts after the text just sent. ISODate
        // keeps whole seconds only, so with the plain current time an answer could be dated
        // slightly before that text.
        hub.invokeClient(
            "DirectMessageReceived",
            Json::array(
                {{{"id", "r1"},
                  {"from", "p1"},
                  {"to", "u1"},
                  {"body", "Got it!"},
                  {"timestamp", QDateTime::currentDateTimeUtc().addSecs(60).toString(Qt::ISODate).toStdString()}}}));
        ASSERT_TRUE(w.waitFor([&] { return unifiedShowsText(find(page, "messageList"), "Got it!"); }, 4000));
        // Message rows are numbered from the newest, so the answer is row 0 and "Hello Mia" comes
        // after it.
        QQuickItem* newest = find(page, "messageRow:0");
        ASSERT_NE(newest, nullptr);
        EXPECT_TRUE(unifiedShowsText(newest, "Got it!"));

        const QString dir = casoru::testing::buildPath("/screenshots");
        // Saving an image fails if its folder is missing; mkpath creates it and also succeeds when
        // it is already there.
        QDir().mkpath(dir);
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            // The design changes under the open window, so the same chat is pictured four times.
            // The last choice, horizon dark, stays in force for the rest of the test.
            casoru::testing::DesignFixture::use(d, p, mode);
            // The condition is never true, so this is a plain pause that lets the new design be
            // applied and drawn before the grab. Its result is of no interest.
            w.waitFor([] { return false; }, 150);
            // Only the saving is checked, not what the picture shows. A file name reads, for
            // example, chat_thread_tidal_light.png.
            EXPECT_TRUE(w.window()->grabWindow().save(dir + "/chat_thread_" + name + ".png"));
        }

        casoru::testing::typeText(w.window(), field, QStringLiteral("one"));
        QTest::keyClick(w.window(), Qt::Key_Return, Qt::ControlModifier);
        casoru::testing::typeText(w.window(), field, QStringLiteral("two"));
        // Both words still being in the field also shows that Ctrl+Enter sent nothing, as sending
        // empties the field.
        EXPECT_EQ(field->property("text").toString(), "one\ntwo");
        EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
        closeWindow();
    }
    hold->release();
    casoru::testing::runSync(ServiceRegistry::current().get<DMSSignalRService>().disconnect());
}

// The direct-message hub with the answers a chat asks of it: empty lists,
// and nothing for receipts and typing.
void answerChatQueries(casoru::testing::FakeSignalRHub& hub)
{
    using casoru::testing::FakeSignalRHub;
    using casoru::testing::Json;
    // Call this before the window opens, as some of these are asked as soon as the hub is linked.
    // SendMessage has no answer here, so a test that sends text must add its own.
    for (const char* target : {"GetPresence", "GetMessages", "GetMessagesSince", "GetMessagesBefore"})
        hub.onInvoke(target,
                     [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(Json::array()); });
    for (const char* target : {"AcknowledgeReceived", "MarkRead", "SendTyping"})
        hub.onInvoke(target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
}

// Builds the argument list of a DirectMessageReceived push addressed to u1. All messages share one
// timestamp, so give each its own id to keep them apart.
casoru::testing::Json pushedMessage(const char* id, const char* from, const char* body)
{
    return casoru::testing::Json::array(
        {{{"id", id}, {"from", from}, {"to", "u1"}, {"body", body}, {"timestamp", "2024-05-01T11:00:00Z"}}});
}

// Signed in on the home tab: the messages screen and everything it loads
// (its lists, the call history, the AI chat-room hub) wait for its first
// visit, while the direct-message hub is linked from sign-in and a pushed
// message raises the bottom bar's badge. The screen, built on selection,
// keeps that count.
TEST_F(MessagesInTheWindow, OnTheHomeTabMessagesWaitsForItsFirstVisitWhileTheBadgeCountsFromSignIn)
{
    using casoru::testing::FakeSignalRHub;
    using casoru::testing::Json;
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(Json::object());
    });
    FakeSignalRHub hub(*backend, QStringLiteral("/ConnectionsChatHub"));
    // Present only so that its negotiations can be counted: none before the tab is visited, at
    // least one after.
    FakeSignalRHub chatRooms(*backend, QStringLiteral("/ChatHub"));
    answerChatQueries(hub);
    // Lists the paths the messages screen loads from, in the order asked and with repeats. An
    // empty list therefore means that none of them has been requested.
    const auto messagesLoads = [&] {
        QStringList seen;
        for (const auto& r : backend->requests()) {
            // This path counts only with type=connected; a request for another type is left out,
            // so it does not look like a load by the messages screen.
            const bool connected = r.path == "/connections/list" && r.query.queryItemValue("type") == "connected";
            if (r.path == "/DirectMessage/conversations" || r.path == "/contacts" || r.path == "/Call/logs" ||
                connected)
                seen << r.path;
        }
        return seen;
    };
    {
        ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard")));
        AppWindow& w = window();
        // The search covers the whole window, because the bottom bar is not part of the messages
        // screen, which must not exist yet.
        QQuickItem* root = w.window()->contentItem();
        ASSERT_TRUE(w.waitFor([&] { return hub.connectedCount() == 1; }, 8000));
        // The hub may connect before the home's bottom bar is laid out.
        QQuickItem* messagesTab = nullptr;
        ASSERT_TRUE(w.waitFor([&] { return (messagesTab = find(root, "dest:/dashboard/messages")) != nullptr; }, 8000));
        QQuickItem* badge = find(messagesTab, "unreadBadge");
        ASSERT_NE(badge, nullptr);
        // At zero the label is empty, not "0". This is the starting point for the counts below.
        EXPECT_EQ(badge->property("label").toString(), "");

        // Two senders, so the badge must add up over conversations: one from p1 and one from p2
        // make 2.
        hub.invokeClient("DirectMessageReceived", pushedMessage("m9", "p1", "Are you coming?"));
        hub.invokeClient("DirectMessageReceived", pushedMessage("m10", "p2", "Hello"));
        ASSERT_TRUE(w.waitFor([&] { return badge->property("label").toString() == "2"; }, 4000))
            << badge->property("label").toString().toStdString();
        w.waitForPagesShown();
        // The badge has already reached 2 and the pages have settled, so the app has had time to
        // load too much. The screen must not be built at all, not merely hidden.
        EXPECT_EQ(find(root, "UnifiedMessagesScreen"), nullptr);
        EXPECT_EQ(messagesLoads(), QStringList());
        EXPECT_EQ(chatRooms.negotiateCount(), 0);

        click(messagesTab);
        QQuickItem* screen = nullptr;
        ASSERT_TRUE(w.waitFor(
            [&] {
                screen = find(root, "UnifiedMessagesScreen");
                return screen && screen->isVisible();
            },
            4000));
        ASSERT_TRUE(w.waitFor([&] { return messagesLoads().contains("/DirectMessage/conversations"); }, 4000));
        // More than zero, not exactly one, so a repeated negotiation does not fail the test.
        EXPECT_TRUE(w.waitFor([&] { return chatRooms.negotiateCount() > 0; }, 4000));
        // The screen keeps the count that came before it: a third message makes three.
        hub.invokeClient("DirectMessageReceived", pushedMessage("m11", "p1", "Still there?"));
        // m9, m10 and m11 make 3. Had building the screen reset the count, m11 alone would leave
        // it at 1.
        EXPECT_TRUE(w.waitFor([&] { return UnreadService::instance().dmCount() == 3; }, 4000))
            << UnreadService::instance().dmCount();
        EXPECT_TRUE(w.waitFor([&] { return badge->property("label").toString() == "3"; }, 4000));
        EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
        closeWindow();
    }
    casoru::testing::runSync(ServiceRegistry::current().get<DMSSignalRService>().disconnect());
}

// A message shown in the open chat is read: with Nadia's chat open, her
// message leaves the bottom bar's badge as it was; Omar's raises it by one,
// and the badge always equals the list's own counts.
TEST_F(MessagesInTheWindow, AMessageInTheOpenChatNeverCountsOneFromAnotherPeerDoes)
{
    using casoru::testing::FakeSignalRHub;
    using casoru::testing::Json;
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(Json::object());
    });
    // This answer is not held, so the unread counts come from the server's list: 1 for Nadia and 2
    // for Omar, 3 in all. Nadia is given first and has the later message, so hers is the chat that
    // openFirstChat should open.
    backend->route("GET", "/DirectMessage/conversations",
                   casoru::testing::FakeResponse::envelope(
                       Json{{"conversations",
                             Json::array({Json{{"otherUserId", "nadia"},
                                               {"displayName", "Nadia Rahimi"},
                                               {"lastMessage", "Tea?"},
                                               {"lastMessageAt", "2024-05-01T10:30:00Z"},
                                               {"unreadCount", 1}},
                                          Json{{"otherUserId", "omar"},
                                               {"displayName", "Omar Haddad"},
                                               {"lastMessage", "Call me back"},
                                               {"lastMessageAt", "2024-05-01T09:00:00Z"},
                                               {"unreadCount", 2}}})}}));
    FakeSignalRHub hub(*backend, QStringLiteral("/ConnectionsChatHub"));
    answerChatQueries(hub);
    {
        const OpenedChat chat = openFirstChat(hub);
        // A null page means the chat did not open, and everything below reads from that page.
        ASSERT_NE(chat.page, nullptr);
        AppWindow& w = window();
        auto* st = chat.messagesScreen->property("screenState").value<messages::UnifiedMessagesScreenState*>();
        ASSERT_NE(st, nullptr);
        // Adds up the list's own count for each peer, to compare with the total kept by
        // UnreadService. The two are read from different objects and must not drift apart.
        const auto listSum = [&] {
            int sum = 0;
            for (const QString& peer : {QStringLiteral("nadia"), QStringLiteral("omar")})
                sum += st->conversations().unreadCount(peer);
            return sum;
        };
        // Opening Nadia's chat read her message: Omar's two remain.
        ASSERT_TRUE(w.waitFor([&] { return UnreadService::instance().dmCount() == 2; }, 4000))
            << UnreadService::instance().dmCount();
        EXPECT_EQ(listSum(), 2);

        hub.invokeClient("DirectMessageReceived", pushedMessage("n1", "nadia", "Milk or lemon?"));
        // The unchanged count is checked only after the message is on the page. Checked sooner, it
        // would pass simply because nothing had arrived yet.
        ASSERT_TRUE(w.waitFor([&] { return unifiedShowsText(chat.page, "Milk or lemon?"); }, 4000));
        w.waitForPagesShown();
        EXPECT_EQ(UnreadService::instance().dmCount(), 2);
        EXPECT_EQ(listSum(), 2);

        hub.invokeClient("DirectMessageReceived", pushedMessage("o1", "omar", "Are you there?"));
        // Omar's 2 become 3, and with Nadia at 0 the total is 3 as well. A total of 4 would mean
        // that Nadia's message had been counted.
        ASSERT_TRUE(w.waitFor([&] { return st->conversations().unreadCount("omar") == 3; }, 4000));
        w.waitForPagesShown();
        EXPECT_EQ(UnreadService::instance().dmCount(), 3);
        EXPECT_EQ(listSum(), 3);
        // The bar lies outside the chat page, so its Messages entry is looked up in the whole
        // scene.
        QQuickItem* badge = find(findInScene("dest:/dashboard/messages"), "unreadBadge");
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->property("label").toString(), "3");
        closeWindow();
    }
    casoru::testing::runSync(ServiceRegistry::current().get<DMSSignalRService>().disconnect());
}

}  // namespace
}  // namespace casoru
