// The pushed thread page in the real root window: its header with the
// peer's name, online dot and presence giving way to "typing…" and back;
// the selection bar, which back leaves before a second back leaves the page;
// the call view during a call, minimised by back; the page popping itself
// when the screen state behind it is gone, still showing what it last built;
// scrolling: a live message 300 px up leaves the list still and counts on
// the button until the list is back within 200 px, a hundred of them read
// "99+", and a message scrolled to ends at 0.35 of the viewport even when
// its bubble was not built; and the selection bar alone with nothing chosen.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QtTest/QTest>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/features/messages/presentation/chat_thread_host.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/features/messages/presentation/widgets/chat_scroll_fab_controller.h"
#include "app/services/call_push_bridge.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/dms_signalr_service.h"
#include "tests/support/call_window_test.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_call_source.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_input.h"
#include "tests/support/test_paths.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeSignalRHub;
using casoru::testing::Json;
using casoru::testing::QmlHarness;
using Screen = messages::UnifiedMessagesScreenState;

// Runs the thread page in the application's root window against a fake backend, hub and call
// source, and reads the result back from the QML items by name. A window test seeds the cache,
// opens the chat, then drives it with taps, keys, hub messages or list positions and polls until
// the page has followed. Row 0 is the newest message, so a message's row number grows by one with
// each arrival. The lookup helpers accept a null root and a missing item, which lets a wait poll
// for things not yet built. The selection bar's own test loads that one component in a bare
// harness.
QQuickItem* findInThread(QQuickItem* root, const QString& name)
{
    return root ? QmlHarness::find(root, name) : nullptr;
}

bool threadShows(QQuickItem* root, const QString& name)
{
    // Qt Quick reports an item as invisible when a parent is hidden too. False thus covers three
    // cases: no root, no such item, and an item that is there but not shown.
    QQuickItem* item = findInThread(root, name);
    return item && item->isVisible();
}

QString textOf(QQuickItem* root, const char* name)
{
    QQuickItem* item = findInThread(root, QString::fromLatin1(name));
    // The marker keeps a missing item apart from one whose text is empty. Visibility is not looked
    // at.
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

// Whether a text item under root shows exactly `text`.
bool showsText(QQuickItem* root, const QString& text)
{
    if (!root)
        return false;
    // An item without a text property yields an empty string here, so the search is only of use
    // for text that is not empty.
    if (root->isVisible() && root->property("text").toString() == text)
        return true;
    for (QQuickItem* child : root->childItems())
        if (showsText(child, text))
            return true;
    return false;
}

QString stamp(qint64 secondsAgo)
{
    // Positive values lie in the past and negative ones ahead: stamp(60) is a minute ago,
    // stamp(-60) a minute from now. The ISO form has whole seconds only, so messages that must
    // sort apart need stamps at least a second apart.
    return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODate);
}

class ThreadPageInTheWindow : public casoru::testing::CallWindowTest {
protected:
    void SetUp() override
    {
        CallWindowTest::SetUp();
        // The server's empty list is held back until TearDown, so what the window shows is the
        // conversation saved to the cache below and not a list without Mia.
        backend->route("GET", "/DirectMessage/conversations",
                       casoru::testing::FakeResponse::envelope(Json{{"conversations", Json::array()}}).heldBy(hold));
        hub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/ConnectionsChatHub"));
        hub->onInvoke("GetPresence", [](const FakeSignalRHub::Invocation&) {
            return FakeSignalRHub::Reply::value(Json::array({{{"userId", "p1"}, {"online", true}}}));
        });
        // An empty history from the hub leaves the timeline to the cache alone, so the row counts
        // in the tests are exact.
        for (const char* target : {"GetMessages", "GetMessagesSince"})
            hub->onInvoke(
                target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(Json::array()); });
        for (const char* target : {"AcknowledgeReceived", "SendMessage", "Typing", "MarkRead"})
            hub->onInvoke(target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        // Saved before a test opens the window, so the chat is there to tap when the list is first
        // read.
        casoru::testing::runSync(db().saveConversations("u1",
                                                        {Json{{"userId", "p1"},
                                                              {"displayName", "Mia Chen"},
                                                              {"email", "mia@casoru.test"},
                                                              {"lastMessage", "Hi"},
                                                              {"lastAt", stamp(60).toStdString()}}}));
    }
    void TearDown() override
    {
        // The window closes first, while the services its QML uses still exist. Then the held
        // answer is let go, the client disconnects while the fake hub is still there to be left,
        // and the base teardown comes last because the service is looked up in the registry.
        closeWindow();
        hold->release();
        casoru::testing::runSync(ServiceRegistry::current().get<DMSSignalRService>().disconnect());
        hub.reset();
        CallWindowTest::TearDown();
    }

    // Looked up anew on each call, so it is always the store of the registry that is current at
    // that moment.
    ChatLocalDb& db() { return ServiceRegistry::current().get<ChatLocalDb>(); }

    // The peer's messages m1 (oldest) .. mN (newest), a minute apart.
    void cacheThread(int n)
    {
        std::vector<Json> rows;
        for (int i = n; i >= 1; --i)
            rows.push_back(Json{{"id", QStringLiteral("m%1").arg(i).toStdString()},
                                {"from", "p1"},
                                {"to", "u1"},
                                {"body", QStringLiteral("Message number %1").arg(i).toStdString()},
                                {"isDelivered", true},
                                {"timestamp", stamp(3600 + (n - i) * 60).toStdString()}});
        casoru::testing::runSync(db().saveMessages("u1", "p1", std::move(rows)));
    }

    // The window on the messages tab, the chat with Mia opened on its page.
    QQuickItem* openThread(int messages)
    {
        if (messages > 0)
            cacheThread(messages);
        const OpenedChat chat = openFirstChat(*hub, QSize(420, 760));
        if (!chat.page)
            return nullptr;
        AppWindow& w = window();
        messagesScreen = chat.messagesScreen;
        state = messagesScreen->property("screenState").value<Screen*>();
        QQuickItem* page = chat.page;
        // Waits for the model and for the newest row's item, as the count alone can be right
        // before the view has built anything. The count must match exactly, so this suits only
        // threads that load in full at opening, not those longer than the first 200.
        if (messages > 0 &&
            !w.waitFor([&] { return state->timeline().rowCount() == messages && findInThread(page, "messageRow:0"); },
                       4000))
            return nullptr;
        // A condition that is never true makes this a plain pause with events running, here to let
        // layout and scrolling come to rest. The same form is used for pauses further on.
        w.waitFor([] { return false; }, 100);
        return page;
    }

    // Saves the window in two looks for people to view; nothing is compared, only that the file
    // was written. The design is not put back, so the rest of the test runs in the last one,
    // horizon dark.
    void screenshots(const QString& name)
    {
        const QString dir = casoru::testing::buildPath("/screenshots");
        QDir().mkpath(dir);
        for (auto [d, p, mode, look] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            casoru::testing::DesignFixture::use(d, p, mode);
            // Gives the window time to redraw in the new design before it is grabbed.
            window().waitFor([] { return false; }, 150);
            EXPECT_TRUE(window().window()->grabWindow().save(dir + "/" + name + "_" + look + ".png"));
        }
    }

    // Shared with the held route, which waits on the same object that TearDown releases.
    std::shared_ptr<casoru::testing::FakeHold> hold = std::make_shared<casoru::testing::FakeHold>();
    std::unique_ptr<FakeSignalRHub> hub;
    QQuickItem* messagesScreen = nullptr;
    // Borrowed from the messages screen, and set once openThread() has found the page.
    Screen* state = nullptr;
};

TEST_F(ThreadPageInTheWindow, TheHeaderShowsPresenceThenTypingAndSelectionIsLeftByTheFirstBack)
{
    QQuickItem* page = openThread(3);
    ASSERT_NE(page, nullptr);
    AppWindow& w = window();
    EXPECT_EQ(textOf(page, "appBarTitle"), "Mia Chen");
    // The presence arrives from the hub after the page is built, so it is waited for; the title is
    // there at once from the cached chat.
    ASSERT_TRUE(w.waitFor([&] { return threadShows(page, "chatThreadPresence"); }, 4000));
    EXPECT_EQ(textOf(page, "chatThreadPresence"), "Online");
    EXPECT_TRUE(threadShows(page, "chatThreadOnlineDot"));
    EXPECT_TRUE(threadShows(page, "voiceCallButton"));
    EXPECT_TRUE(threadShows(page, "videoCallButton"));
    EXPECT_TRUE(threadShows(page, "moreButton"));

    hub->invokeClient("DirectTyping", Json::array({{{"from", "p1"}, {"isTyping", true}}}));
    ASSERT_TRUE(w.waitFor([&] { return threadShows(page, "chatThreadTyping"); }, 4000));
    EXPECT_EQ(textOf(page, "chatThreadTypingText"), QString::fromUtf8("typing…"));
    // Typing takes the place of the presence line and does not stand beside it.
    EXPECT_FALSE(threadShows(page, "chatThreadPresence"));
    screenshots(QStringLiteral("chat_thread_header_typing"));
    hub->invokeClient("DirectTyping", Json::array({{{"from", "p1"}, {"isTyping", false}}}));
    ASSERT_TRUE(w.waitFor([&] { return threadShows(page, "chatThreadPresence"); }, 4000));
    EXPECT_FALSE(threadShows(page, "chatThreadTyping"));

    // The profile sheet from a tap on the name.
    casoru::testing::tapItem(w.window(), findInThread(page, "appBarTitle"));
    QQuickItem* sheet = nullptr;
    // The lambda stores the item while polling, so sheet is set once the wait succeeds. The search
    // starts at the window's content item because the sheet is not looked for inside the page.
    ASSERT_TRUE(w.waitFor(
        [&] { return (sheet = findInThread(w.window()->contentItem(), "peerProfileSheet")) && sheet->isVisible(); },
        4000));
    EXPECT_EQ(textOf(sheet, "profileName"), "Mia Chen");
    EXPECT_EQ(textOf(sheet, "profileEmail"), "mia@casoru.test");
    EXPECT_EQ(textOf(sheet, "profilePresence"), "Online");
    screenshots(QStringLiteral("chat_thread_profile"));
    QTest::keyClick(w.window(), Qt::Key_Escape);
    // Waits until the sheet no longer exists, not just until it is hidden, so the Escape presses
    // further down cannot be taken by it.
    ASSERT_TRUE(w.waitFor([&] { return !findInThread(w.window()->contentItem(), "peerProfileSheet"); }, 4000));

    // Selection: the bar replaces the header; the selected bubble is ringed.
    state->enterSelectionAt(0);
    ASSERT_TRUE(w.waitFor([&] { return threadShows(page, "chatThreadSelectionBar"); }, 2000));
    EXPECT_FALSE(threadShows(page, "chatThreadHeader"));
    EXPECT_EQ(textOf(page, "selectionTitle"), "1 selected");
    for (const char* action : {"selectionCopy", "selectionForward", "selectionStar", "selectionDelete"})
        EXPECT_TRUE(findInThread(page, action)->isEnabled()) << action;
    EXPECT_TRUE(threadShows(findInThread(page, "messageRow:0"), "selectionRing"));
    // In selection mode an unselected row shows its mark as well; only the ring tells that a row
    // is chosen.
    EXPECT_TRUE(threadShows(findInThread(page, "messageRow:1"), "selectionMark"));
    EXPECT_FALSE(threadShows(findInThread(page, "messageRow:1"), "selectionRing"));
    // A tap on another bubble adds it.
    casoru::testing::tapItem(w.window(), findInThread(findInThread(page, "messageRow:1"), "bubble"));
    ASSERT_TRUE(w.waitFor([&] { return textOf(page, "selectionTitle") == "2 selected"; }, 2000));
    screenshots(QStringLiteral("chat_thread_selection"));

    QTest::keyClick(w.window(), Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor([&] { return threadShows(page, "chatThreadHeader"); }, 2000));
    EXPECT_FALSE(state->selection().isActive());
    // The first Escape is used up by the selection, so the page must still be on top.
    EXPECT_EQ(w.topScreen(), page);
    QTest::keyClick(w.window(), Qt::Key_Escape);
    // During the change there may be no top screen for a moment, hence the null check. Leaving the
    // page also has to close the chat in the state, which the next line checks.
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() != "ChatThreadScreen"; }, 4000));
    EXPECT_FALSE(state->thread().chatOpen());
}

TEST_F(ThreadPageInTheWindow, ACallTakesThePageUntilBackMinimisesOrHangUpEndsIt)
{
    QQuickItem* page = openThread(2);
    ASSERT_NE(page, nullptr);
    AppWindow& w = window();
    calls->phase_ = CallPhase::inCall;
    calls->set();
    ASSERT_TRUE(w.waitFor([&] { return threadShows(page, "chatThreadCallView"); }, 2000));
    // The thread is hidden beneath the call view, not popped: page stays the same item throughout.
    EXPECT_FALSE(threadShows(page, "chatThreadPage"));
    EXPECT_EQ(textOf(page, "callPeerName"), "Mia Chen");
    ASSERT_TRUE(w.waitFor([] { return CallPushBridge::isCallPageVisible(); }, 2000));
    screenshots(QStringLiteral("chat_thread_call"));

    QTest::keyClick(w.window(), Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor([&] { return threadShows(page, "chatThreadPage"); }, 2000));
    EXPECT_FALSE(threadShows(page, "chatThreadCallView"));
    EXPECT_EQ(w.topScreen(), page);
    // Minimising is neither a pop nor a close; the chat stays open in the state.
    EXPECT_TRUE(state->thread().chatOpen());

    // The next call takes the page again; its hang-up ends it.
    calls->phase_ = CallPhase::idle;
    // Idle is published before the next call begins, as a minimised call stays minimised until it
    // ends.
    calls->set();
    calls->phase_ = CallPhase::inCall;
    calls->set();
    ASSERT_TRUE(w.waitFor([&] { return threadShows(page, "callHangUpButton"); }, 2000));
    casoru::testing::tapItem(w.window(), findInThread(page, "callHangUpButton"));
    // Exactly one end reaches the call source for one tap.
    ASSERT_TRUE(w.waitFor([&] { return calls->endedCalls_ == 1; }, 2000));
    EXPECT_TRUE(w.waitFor([&] { return threadShows(page, "chatThreadPage"); }, 2000));
}

// While "Calling…" covers the page, the keyboard is the call screen's: what
// is typed never reaches the composer beneath, Enter sends nothing, Tab puts
// a ring on one of the call's controls and Escape minimises the call.
TEST_F(ThreadPageInTheWindow, KeysDuringACallGoToTheCallScreenNotTheComposerBeneath)
{
    QQuickItem* page = openThread(2);
    ASSERT_NE(page, nullptr);
    AppWindow& w = window();
    QQuickItem* composer = findInThread(page, "composerField");
    ASSERT_NE(composer, nullptr);
    // The composer gets the focus first, so that the call screen has to take it away; without this
    // the test could pass with nothing ever focused.
    casoru::testing::tapItem(w.window(), composer);
    ASSERT_TRUE(w.waitFor([&] { return composer->hasActiveFocus(); }, 2000));

    calls->phase_ = CallPhase::calling;
    calls->set();
    ASSERT_TRUE(w.waitFor([&] { return threadShows(page, "chatThreadCallView"); }, 2000));
    QQuickItem* view = findInThread(page, "wavechatCallView");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return view->hasActiveFocus(); }, 2000)) << "the call screen takes the keyboard";
    EXPECT_FALSE(composer->hasActiveFocus());

    // Sends are compared before and after, so that any made while the chat was opening do not
    // matter.
    const int sendsBefore = int(std::count_if(hub->invocations().begin(), hub->invocations().end(),
                                              [](const auto& i) { return i.target == "SendMessage"; }));
    // A std::string is walked, not the literal, whose terminating zero would be typed as a sixth
    // key.
    for (const char c : std::string("hello"))
        QTest::keyClick(w.window(), c);
    QTest::keyClick(w.window(), Qt::Key_Return);
    // Time for a message sent by mistake to reach the hub before the second count.
    w.waitFor([] { return false; }, 200);
    const int sendsAfter = int(std::count_if(hub->invocations().begin(), hub->invocations().end(),
                                             [](const auto& i) { return i.target == "SendMessage"; }));
    EXPECT_EQ(sendsAfter, sendsBefore) << "Enter during the call sent a message";
    EXPECT_EQ(composer->property("text").toString(), "");

    // Tab: a control of the call takes the keyboard, ringed; it stays there.
    QTest::keyClick(w.window(), Qt::Key_Tab);
    QQuickItem* focused = w.window()->activeFocusItem();
    ASSERT_NE(focused, nullptr);
    // An item is not its own ancestor, so this also proves that the focus moved from the call view
    // itself to something inside it.
    EXPECT_TRUE(view->isAncestorOf(focused)) << focused->objectName().toStdString();
    QQuickItem* ring = findInThread(focused, "focusRing");
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    // Going on with Tab shows that the focus goes round among the call's controls and does not
    // slip to the page hidden beneath.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(w.window(), Qt::Key_Tab);
        EXPECT_TRUE(view->isAncestorOf(w.window()->activeFocusItem())) << "Tab left the call screen at " << i;
    }
    screenshots(QStringLiteral("chat_thread_call_keyboard"));

    QTest::keyClick(w.window(), Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor([&] { return threadShows(page, "chatThreadPage"); }, 2000));
    EXPECT_FALSE(threadShows(page, "chatThreadCallView"));
}

TEST_F(ThreadPageInTheWindow, WhenTheScreenStateIsGoneThePageKeepsItsHeaderAndPops)
{
    QQuickItem* page = openThread(2);
    ASSERT_NE(page, nullptr);
    AppWindow& w = window();
    // Popping may destroy the page, and the guarded pointer is then null. The wait below tests it
    // first, so the bare pointer is compared only while the item exists.
    QPointer<QQuickItem> alive(page);
    // The test destroys the state itself to stand for a screen that went away, and clears its own
    // pointer at once.
    delete state;
    state = nullptr;
    // Read before any event runs: the title must survive from what was last built, though its
    // source is gone.
    EXPECT_EQ(textOf(page, "appBarTitle"), "Mia Chen");
    ASSERT_TRUE(w.waitFor([&] { return !alive || w.topScreen() != page; }, 4000));
    EXPECT_NE(w.topScreen() ? w.topScreen()->objectName() : QString(), "ChatThreadScreen");
}

TEST_F(ThreadPageInTheWindow, LiveMessagesWhileScrolledUpLeaveTheListStillAndCountOnTheButton)
{
    QQuickItem* page = openThread(60);
    ASSERT_NE(page, nullptr);
    AppWindow& w = window();
    auto* list = qobject_cast<QQuickItem*>(findInThread(page, "messageList"));
    ASSERT_NE(list, nullptr);
    messages::ChatScrollFabController* fab = &state->thread().scrollFab();

    // The chat opens at its newest message, so the current position is the bottom; 300 px above it
    // is outside the 200 px that count as being there.
    const double bottomY = list->property("contentY").toDouble();
    list->setProperty("contentY", bottomY - 300);
    w.waitFor([] { return false; }, 50);
    QQuickItem* reading = findInThread(page, "messageRow:5");
    ASSERT_NE(reading, nullptr);
    // Taken in scene coordinates, because contentY and the row's place inside the list may both
    // change while the row stands still on screen.
    const QPointF before = reading->mapToScene(QPointF(0, 0));

    hub->invokeClient("DirectMessageReceived",
                      Json::array({{{"id", "live-1"},
                                    {"from", "p1"},
                                    {"to", "u1"},
                                    {"body", "Are you there?"},
                                    {"timestamp", stamp(-60).toStdString()}}}));
    ASSERT_TRUE(w.waitFor([&] { return state->timeline().rowCount() == 61; }, 4000));
    w.waitFor([] { return false; }, 100);
    // The row read before is row 6 now and stands where it stood.
    QQuickItem* same = findInThread(page, "messageRow:6");
    ASSERT_NE(same, nullptr);
    // Row 6 of 61 is m55, the same message that was row 5 of 60.
    EXPECT_TRUE(showsText(same, "Message number 55"));
    EXPECT_NEAR(same->mapToScene(QPointF(0, 0)).y(), before.y(), 1.0);
    EXPECT_EQ(fab->unseenCount(), 1);
    EXPECT_EQ(fab->badgeText(), "1");
    // The live bubble enters once; those built before stand still.
    QQuickItem* newest = findInThread(page, "messageRow:0");
    ASSERT_NE(newest, nullptr);
    EXPECT_TRUE(findInThread(newest, "bubbleEntrance")->property("play").toBool());
    EXPECT_FALSE(findInThread(same, "bubbleEntrance")->property("play").toBool());
    // The keys of messages still to be animated have to empty out, or a bubble built again later
    // would enter a second time.
    ASSERT_TRUE(w.waitFor([&] { return state->thread().entranceKeys().isEmpty(); }, 2000));

    // Back within 200 px of the newest message the count clears.
    const auto bottomOffset = [&] {
        // The contentY at which the list's end meets the bottom edge. With an origin of -3000, a
        // content height of 4000, a margin of 8 and a view of 600 it is 408. It is computed anew
        // on each use, since origin and content height shift as rows are built.
        return list->property("originY").toDouble() + list->property("contentHeight").toDouble() +
            list->property("bottomMargin").toDouble() - list->height();
    };
    list->setProperty("contentY", bottomOffset() - 250);
    w.waitFor([] { return false; }, 50);
    EXPECT_EQ(fab->unseenCount(), 1) << "250 px away it still counts";
    list->setProperty("contentY", bottomOffset() - 150);
    ASSERT_TRUE(w.waitFor([&] { return fab->unseenCount() == 0; }, 2000));

    // Far up, the button shows; a hundred messages read "99+".
    list->setProperty("contentY", list->property("contentY").toDouble() - 2 * list->height());
    ASSERT_TRUE(w.waitFor([&] { return threadShows(page, "chatScrollToBottomFab"); }, 2000));
    for (int i = 0; i < 100; ++i)
        hub->invokeClient("DirectMessageReceived",
                          Json::array({{{"id", QStringLiteral("burst-%1").arg(i).toStdString()},
                                        {"from", "p1"},
                                        {"to", "u1"},
                                        {"body", "more"},
                                        {"timestamp", stamp(-120 - i).toStdString()}}}));
    // 60 cached, one live and 100 in the burst.
    ASSERT_TRUE(w.waitFor([&] { return state->timeline().rowCount() == 161; }, 8000));
    ASSERT_TRUE(w.waitFor([&] { return threadShows(page, "chatScrollToBottomBadge"); }, 2000));
    // The count was cleared above, so the burst brings it to exactly 100, the first value that no
    // longer reads as a plain number.
    EXPECT_EQ(textOf(findInThread(page, "chatScrollToBottomFab"), "chatScrollToBottomBadgeText"), "99+");
    screenshots(QStringLiteral("chat_thread_scroll_button"));

    // Its tap goes back to the newest message and clears it.
    casoru::testing::tapItem(w.window(), findInThread(page, "chatScrollToBottomFab"));
    ASSERT_TRUE(w.waitFor([&] { return !threadShows(page, "chatScrollToBottomFab"); }, 2000));
    // The tap scrolls to the end, and arriving there clears the count without a separate step.
    EXPECT_EQ(fab->unseenCount(), 0);
}

TEST_F(ThreadPageInTheWindow, TheNewestMessageStandsWhollyInViewAtOpeningAndWhenOneArrives)
{
    // The hub knows one message newer than the cache holds.
    const Json newer = Json::array({{{"id", "m-newer"},
                                     {"from", "p1"},
                                     {"to", "u1"},
                                     {"body", "Newer than the cache"},
                                     {"isDelivered", true},
                                     {"timestamp", stamp(30).toStdString()}}});
    // Replaces the empty answers from SetUp, before the window opens and asks. The message is
    // captured by value, so each handler has its own copy.
    for (const char* target : {"GetMessages", "GetMessagesSince"})
        hub->onInvoke(target,
                      [newer](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(newer); });
    cacheThread(30);
    // Opened directly because openThread() waits for exactly the cached number of rows, and here
    // the hub adds one more.
    const OpenedChat chat = openFirstChat(*hub, QSize(420, 760));
    ASSERT_NE(chat.page, nullptr);
    QQuickItem* page = chat.page;
    AppWindow& w = window();
    auto* list = qobject_cast<QQuickItem*>(findInThread(page, "messageList"));
    ASSERT_NE(list, nullptr);
    const auto newestInView = [&](const char* text) {
        QQuickItem* newest = findInThread(page, "messageRow:0");
        // The text is checked first: until the new message is in, row 0 is still the old one and
        // may well be in view.
        if (!newest || !showsText(newest, text))
            return false;
        const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        const QRectF row = newest->mapRectToScene(QRectF(0, 0, newest->width(), newest->height()));
        // Both edges are compared in scene coordinates, with half a pixel allowed for rounding.
        return row.top() >= shown.top() - 0.5 && row.bottom() <= shown.bottom() + 0.5;
    };
    EXPECT_TRUE(w.waitFor([&] { return newestInView("Newer than the cache"); }, 4000));

    hub->invokeClient("DirectMessageReceived",
                      Json::array({{{"id", "live-1"},
                                    {"from", "p1"},
                                    {"to", "u1"},
                                    {"body", "Live at the bottom"},
                                    {"timestamp", stamp(10).toStdString()}}}));
    EXPECT_TRUE(w.waitFor([&] { return newestInView("Live at the bottom"); }, 4000));
}

TEST_F(ThreadPageInTheWindow, AMessageScrolledToEndsAtAThirdOfTheViewportBuiltOrNot)
{
    QQuickItem* page = openThread(60);
    ASSERT_NE(page, nullptr);
    AppWindow& w = window();
    auto* list = findInThread(page, "messageList");
    ASSERT_NE(list, nullptr);
    // m10 is far above, its bubble not built; then m40 from there.
    ASSERT_EQ(findInThread(page, "messageRow:50"), nullptr);
    // With 60 messages m10 is row 50 and m40 row 20. The second jump starts from the first one's
    // place, so the list is scrolled in both directions.
    for (const char* id : {"m10", "m40"}) {
        state->thread().scrollToMessage(QString::fromLatin1(id));
        // The optional is read without a check because both messages are among those cached and
        // loaded.
        const int row = *state->timeline().rowOfMessage(QString::fromLatin1(id));
        QQuickItem* item = nullptr;
        ASSERT_TRUE(
            w.waitFor([&] { return (item = findInThread(page, QStringLiteral("messageRow:%1").arg(row))); }, 2000));
        // The alignment animates for 320 ms; a loaded machine may take longer to draw it.
        const auto offFromTarget = [&] {
            const double viewport = list->height();
            const double bottom = list->mapFromItem(item, QPointF(0, item->height())).y();
            // The space below the row should be 0.35 of the space it leaves free. In a view of 600
            // px a row of 100 px leaves 500, so 175 px belong below it and its bottom stands at
            // 425. The result is the distance from that, in pixels.
            return (viewport - bottom) - 0.35 * (viewport - item->height());
        };
        // The outcome of this wait is not used: when it runs out, the check below fails and
        // reports how far off the row stopped.
        w.waitFor([&] { return std::abs(offFromTarget()) <= 2.0; }, 5000);
        EXPECT_NEAR(offFromTarget(), 0.0, 2.0) << id;
    }
}

class SelectionBarAlone : public ::testing::Test {
protected:
    casoru::testing::DesignFixture design;
    QmlHarness harness;
};

TEST_F(SelectionBarAlone, WithNothingSelectedItSaysZeroAndItsFourActionsDoNothing)
{
    // One counter takes all four signals, so a single number shows whether any action fired.
    QQuickItem* bar = harness.show(R"(
        import QtQuick
        import Casoru.Features
        ChatThreadSelectionBar {
            property int fired: 0
            width: 420
            onCopyRequested: fired++
            onForwardRequested: fired++
            onStarRequested: fired++
            onDeleteRequested: fired++
        }
    )",
                                   QSize(420, 56));
    ASSERT_NE(bar, nullptr);
    bar->setProperty("count", 0);
    harness.settle();
    EXPECT_EQ(textOf(bar, "selectionTitle"), "0 selected");
    for (const char* action : {"selectionCopy", "selectionForward", "selectionStar", "selectionDelete"}) {
        QQuickItem* button = findInThread(bar, QString::fromLatin1(action));
        ASSERT_NE(button, nullptr) << action;
        EXPECT_FALSE(button->isEnabled()) << action;
        // The tap is made on the disabled button as well, to show that being disabled really keeps
        // the signal from being sent.
        casoru::testing::tapItem(&harness.window(), button);
    }
    EXPECT_EQ(bar->property("fired").toInt(), 0);
    // Cancel must work at zero too, as it is the way out of the mode.
    EXPECT_TRUE(findInThread(bar, "selectionCancel")->isEnabled());

    bar->setProperty("count", 3);
    harness.settle();
    EXPECT_EQ(textOf(bar, "selectionTitle"), "3 selected");
    for (const char* action : {"selectionCopy", "selectionForward", "selectionStar", "selectionDelete"})
        casoru::testing::tapItem(&harness.window(), findInThread(bar, QString::fromLatin1(action)));
    // It was zero before, so the four taps account for the whole count.
    EXPECT_EQ(bar->property("fired").toInt(), 4);
}

}  // namespace
}  // namespace casoru

namespace {

// A long cached thread opens on its newest 200 messages; scrolling to the
// top of the list pages the next ones in from the cache, and the bubbles
// show them in order.
TEST_F(ThreadPageInTheWindow, ScrollingToTheTopPagesOlderMessagesInFromTheCache)
{
    // Longer than one page on purpose. openThread() would wait for all 320 rows, so the chat is
    // opened by hand here.
    cacheThread(320);
    const OpenedChat chat = openFirstChat(*hub, QSize(420, 760));
    ASSERT_NE(chat.page, nullptr);
    AppWindow& w = window();
    state = chat.messagesScreen->property("screenState").value<Screen*>();
    ASSERT_TRUE(w.waitFor([&] { return state->timeline().rowCount() == 200; }, 4000));
    auto* list = qobject_cast<QQuickItem*>(findInThread(chat.page, "messageList"));
    ASSERT_NE(list, nullptr);
    // The condition also acts: each poll moves the list to its top again, since the origin shifts
    // as rows are built and a top computed once would soon be out of date. Polling ends when 100
    // more rows are in.
    ASSERT_TRUE(w.waitFor(
        [&] {
            // The view reports its scrolling; at its top end the next page comes.
            const double top = list->property("originY").toDouble() - list->property("topMargin").toDouble();
            list->setProperty("contentY", top);
            return state->timeline().rowCount() >= 300;
        },
        8000));
    // Row 299 of a list that starts at m320 is m21, so the second page joined the first with no
    // gap and no repeat.
    EXPECT_EQ(state->timeline().recordAt(299)["body"], "Message number 21");
    w.waitFor([] { return false; }, 100);
    QQuickItem* oldest = findInThread(chat.page, "messageRow:299");
    // The view builds only rows near what it shows, so this item may be absent; the model was
    // checked above in either case.
    if (oldest) {
        EXPECT_TRUE(showsText(oldest, "Message number 21"));
    }
    screenshots(QStringLiteral("thread_paged"));
}

}  // namespace
