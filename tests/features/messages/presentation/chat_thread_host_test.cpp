// The thread page's view-model against the screen state it reads, with the
// fake backend and hub and a real chat cache: the peer's name and its
// fallbacks, the typing or presence line, the header menu, multi-select and
// its bulk actions, the call view with back minimising it, and a host that
// outlives its screen.

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/core/navigation/navigator.h"
#include "app/features/messages/presentation/chat_thread_host.h"
#include "app/services/call_push_bridge.h"
#include "tests/features/messages/presentation/messages_screen_fixture.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

// Drives a ChatThreadHost directly, without QML. A fixture test calls start(), then open(), which
// waits for the hub, opens the chat on the screen state and builds a host from it; after that the
// test changes the screen, the hub or the fake call source and reads what the host answers. The
// host belongs to the test and the screen to the base fixture, so either can be destroyed first.
// The subtitle rule is a plain function of presence and typing, and its test needs no fixture.
class ThreadHostTest : public MessagesScreenFixture {
protected:
    void SetUp() override
    {
        // The bridge is reached through static calls, so what one test leaves in it would be seen
        // by the next; it is reset on both sides of each test.
        MessagesScreenFixture::SetUp();
        CallPushBridge::resetForTest();
    }
    void TearDown() override
    {
        // The host goes while its screen still stands. The bridge is reset last, so that whatever
        // the teardown itself leaves there is wiped too.
        host.reset();
        MessagesScreenFixture::TearDown();
        CallPushBridge::resetForTest();
    }

    // Needs start() first. A failed assertion in here returns from open() alone, not from the
    // test, and then host keeps what it held before. The host that buildThreadHost() returns is a
    // bare pointer, and the unique_ptr takes ownership of it.
    void open(Json chat)
    {
        ASSERT_TRUE(waitUntil([&] { return dm().connectedCount() == 1; }));
        runSync(screen->openChat(std::move(chat)));
        settle();
        host.reset(screen->buildThreadHost());
    }

    // Peer messages m1 (oldest) .. mN (newest), cached so the chat opens with them.
    void cacheThread(int n)
    {
        // Rows are stored newest first. Each timestamp is a fixed instant plus i minutes, so with
        // n = 4 the first row is m4 at 240 s past it and the last is m1 at 60 s.
        std::vector<Json> rows;
        for (int i = n; i >= 1; --i)
            rows.push_back(Json{{"id", QStringLiteral("m%1").arg(i).toStdString()},
                                {"from", "P1"},
                                {"to", "U1"},
                                {"body", QStringLiteral("text %1").arg(i).toStdString()},
                                {"timestamp",
                                 QDateTime::fromSecsSinceEpoch(1'714'557'600LL + i * 60, Qt::UTC)
                                     .toString(Qt::ISODate)
                                     .toStdString()}});
        runSync(db().saveMessages("U1", "P1", std::move(rows)));
    }

    std::unique_ptr<ChatThreadHost> host;
};

TEST_F(ThreadHostTest, TheNameIsTheDisplayNameWhenHeldElseTheNamesElseTheEmailElseUser)
{
    start();
    // With no chat open the answer is already the last fallback, not an empty string.
    EXPECT_EQ(screen->activeChatDisplayName(), "User");
    struct Case {
        const char* what;
        Json chat;
        const char* name;
    };
    // A display name that is a string decides the matter even when blank: it is trimmed, and if
    // nothing remains the e-mail follows and the first and last names are passed over. Only a
    // missing or null one lets the names be used. The e-mail comes back with its blanks.
    const std::vector<Case> cases{
        {"trimmed display name", {{"userId", "P1"}, {"displayName", "  Mia Chen "}, {"email", "m@x.io"}}, "Mia Chen"},
        {"an empty display name skips the names",
         {{"userId", "P1"}, {"displayName", ""}, {"firstName", "Mia"}, {"lastName", "Chen"}, {"email", "m@x.io"}},
         "m@x.io"},
        {"a null display name counts as none",
         {{"userId", "P1"}, {"displayName", nullptr}, {"firstName", "Mia"}, {"lastName", "Chen"}},
         "Mia Chen"},
        {"a first name alone, no trailing blank", {{"userId", "P1"}, {"firstName", "Mia"}}, "Mia"},
        {"the e-mail as stored", {{"userId", "P1"}, {"displayName", " "}, {"email", " m@x.io "}}, " m@x.io "},
        {"nothing at all", {{"userId", "P1"}}, "User"},
    };
    for (const Case& c : cases) {
        open(c.chat);
        EXPECT_EQ(host->displayName(), QString::fromUtf8(c.name)) << c.what;
        // The cases share the peer P1, so the chat is closed in between and each case is opened
        // from its own JSON.
        screen->closeActiveChat();
    }
}

TEST(ThreadSubtitle, TypingWinsOverPresenceAndNoPresenceGivesNoLine)
{
    const DmPresence online{"P1", true, std::nullopt};
    // Offline, with a last-seen time ten minutes back; the optional third field is what separates
    // this from having nothing to show.
    const DmPresence away{"P1", false, QDateTime::currentDateTimeUtc().addSecs(-600)};

    const ChatThreadSubtitle typing = chatThreadSubtitle(online, true);
    EXPECT_EQ(typing.kind, ChatThreadSubtitleKind::typing);
    EXPECT_EQ(typing.text, QString::fromUtf8("typing…"));
    EXPECT_FALSE(typing.isOnline());

    const ChatThreadSubtitle here = chatThreadSubtitle(online, false);
    EXPECT_EQ(here.kind, ChatThreadSubtitleKind::presence);
    EXPECT_TRUE(here.isOnline());

    const ChatThreadSubtitle seen = chatThreadSubtitle(away, false);
    EXPECT_EQ(seen.kind, ChatThreadSubtitleKind::presence);
    // Only the start is compared, because the rest of the text depends on the time that has
    // passed.
    EXPECT_TRUE(seen.text.startsWith("Last seen")) << seen.text.toStdString();
    EXPECT_FALSE(seen.isOnline());

    EXPECT_EQ(chatThreadSubtitle(std::nullopt, false).kind, ChatThreadSubtitleKind::none);
    // Offline without a last-seen time counts the same as no presence at all.
    EXPECT_EQ(chatThreadSubtitle(DmPresence{"P1", false, std::nullopt}, false).kind, ChatThreadSubtitleKind::none);
}

TEST_F(ThreadHostTest, ThePeersTypingShowsOverItsPresenceUntilItStops)
{
    // Set before start(), so the answer is in place whenever the screen asks for the presence.
    dm().onInvoke("GetPresence", [](const Hub::Invocation&) {
        return Hub::Reply::value(Json::array({{{"userId", "P1"}, {"online", true}}}));
    });
    start();
    open({{"userId", "P1"}, {"displayName", "Mia"}});
    ASSERT_TRUE(waitUntil([&] { return host->isPeerOnline(); }));
    EXPECT_EQ(host->subtitle().value("text").toString(), "Online");
    EXPECT_TRUE(host->subtitle().value("isOnline").toBool());

    // Attached only after the peer is online, so the signals it counts come from the typing that
    // follows, not from the first presence. How often the host signals is left open: at least once
    // is enough.
    QSignalSpy activity(host.get(), &ChatThreadHost::peerActivityChanged);
    dm().invokeClient("DirectTyping", Json::array({{{"from", "P1"}, {"isTyping", true}}}));
    ASSERT_TRUE(waitUntil([&] { return host->subtitle().value("kind").toString() == "typing"; }));
    EXPECT_GE(activity.count(), 1);
    dm().invokeClient("DirectTyping", Json::array({{{"from", "P1"}, {"isTyping", false}}}));
    // No new presence is sent here: the host must still hold the old one beneath the typing line
    // and fall back to it.
    ASSERT_TRUE(waitUntil([&] { return host->subtitle().value("kind").toString() == "presence"; }));
    EXPECT_EQ(host->subtitle().value("text").toString(), "Online");
}

TEST_F(ThreadHostTest, SelectionCountsKeysAndTheBulkActionsGetTheSelectedMessagesNewestFirst)
{
    cacheThread(4);
    start();
    open({{"userId", "P1"}, {"displayName", "Mia"}});
    ASSERT_EQ(screen->timeline().rowCount(), 4);

    // One inner list per hook call, so the outer size counts the calls and the inner size the
    // messages handed over.
    std::vector<DirectMessageRecord::List> copied;
    std::vector<DirectMessageRecord::List> forwarded;
    int starred = 0;
    int deleted = 0;
    UnifiedMessagesScreenState::ThreadActionHooks hooks;
    hooks.copyMessages = [&](DirectMessageRecord::List list) -> QCoro::Task<> {
        copied.push_back(std::move(list));
        co_return;
    };
    hooks.forwardMessages = [&](DirectMessageRecord::List list) -> QCoro::Task<> {
        forwarded.push_back(std::move(list));
        co_return;
    };
    hooks.bulkStarSelected = [&]() -> QCoro::Task<> {
        ++starred;
        co_return;
    };
    hooks.bulkDeleteSelected = [&]() -> QCoro::Task<> {
        ++deleted;
        co_return;
    };
    screen->setThreadActionHooks(hooks);

    // Nothing selected: the bar's actions do nothing.
    host->copySelected();
    host->forwardSelected();
    host->starSelected();
    host->deleteSelected();
    // The actions start coroutines, so the zeros below mean something only after pending work has
    // had a chance to run.
    settle();
    EXPECT_TRUE(copied.empty() && forwarded.empty());
    EXPECT_EQ(starred + deleted, 0);

    screen->enterSelectionAt(3);   // m1, the oldest
    // Row 0 is the newest message, so with four cached a message mi stands at row 4 - i: m1 at 3,
    // m3 at 1.
    screen->toggleSelectionAt(1);  // m3
    EXPECT_TRUE(host->isSelectionMode());
    EXPECT_EQ(host->selectedCount(), 2);
    EXPECT_TRUE(screen->timeline().data(screen->timeline().index(1), MessageTimelineModel::SelectedRole).toBool());
    EXPECT_FALSE(screen->timeline().data(screen->timeline().index(0), MessageTimelineModel::SelectedRole).toBool());

    host->forwardSelected();
    settle();
    ASSERT_EQ(forwarded.size(), 1u);
    ASSERT_EQ(forwarded[0].size(), 2u);
    // m1 was selected first, yet m3 comes first: the list follows the timeline from newest to
    // oldest, not the order of selecting.
    EXPECT_EQ(forwarded[0][0]["id"], "m3");
    EXPECT_EQ(forwarded[0][1]["id"], "m1");
    EXPECT_TRUE(host->isSelectionMode()) << "forwarding leaves the mode itself";

    // These two hooks get no list and here only count their calls. They leave the selection alone,
    // so copying below still has both messages.
    host->starSelected();
    host->deleteSelected();
    settle();
    EXPECT_EQ(starred, 1);
    EXPECT_EQ(deleted, 1);

    // Copy ends the mode once it is done.
    host->copySelected();
    settle();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].size(), 2u);
    EXPECT_FALSE(host->isSelectionMode());
    EXPECT_EQ(host->selectedCount(), 0);

    // Deselecting the last message ends the mode; so does closing the chat.
    screen->enterSelectionAt(0);
    screen->toggleSelectionAt(0);
    EXPECT_FALSE(host->isSelectionMode());
    // Selection is active again here, so that closing the chat has something to end.
    screen->enterSelectionAt(2);
    screen->closeActiveChat();
    EXPECT_FALSE(host->isSelectionMode());
}

TEST_F(ThreadHostTest, BackLeavesSelectionFirstAndDuringACallMinimisesIt)
{
    cacheThread(2);
    start();
    open({{"userId", "P1"}, {"displayName", "Mia"}});
    EXPECT_FALSE(host->refuseBack());

    screen->enterSelectionAt(0);
    // refuseBack() acts as well as answers: true means the back was used up, here by ending the
    // selection. Asking again therefore gives false, and the page may go.
    EXPECT_TRUE(host->refuseBack());
    EXPECT_FALSE(host->isSelectionMode());
    EXPECT_FALSE(host->refuseBack());

    calls->phase_ = CallPhase::inCall;
    // The fake's phase is a plain field; set() is what makes the change known to the host, so the
    // two lines go together.
    calls->set();
    EXPECT_EQ(host->fullScreenOverride(), "call");
    EXPECT_EQ(host->callPeer().value("name").toString(), "Mia");
    // Stands in for the page reporting that the call view is on screen; the bridge's visible flag
    // is checked after it.
    host->fullScreenShown();
    EXPECT_TRUE(CallPushBridge::isCallPageVisible());
    EXPECT_TRUE(host->refuseBack());
    EXPECT_EQ(host->fullScreenOverride(), "") << "minimised, the thread returns";
    // A minimised call no longer holds the page, so the next back is let through although the call
    // goes on.
    EXPECT_FALSE(host->refuseBack());

    // The call ends; the next one that connects takes the page again.
    calls->phase_ = CallPhase::idle;
    // Idle has to be published between the two calls: minimising lasts for one call, and its end
    // is what lets the next one take the page.
    calls->set();
    calls->phase_ = CallPhase::connecting;
    calls->set();
    EXPECT_EQ(host->fullScreenOverride(), "call");
}

TEST_F(ThreadHostTest, TheMenuOffersProfileStarredAndDeletingTheChat)
{
    start();
    open({{"userId", "P1"}, {"displayName", "Mia"}, {"email", " mia@x.io "}});
    const QVariantList menu = host->menuActions();
    ASSERT_EQ(menu.size(), 3);
    QStringList labels;
    for (const QVariant& entry : menu)
        labels << entry.toMap().value("label").toString();
    // runMenuAction() takes an index into this list, so the order is part of the contract: 0 is
    // the profile, 1 the starred messages, 2 the deletion.
    EXPECT_EQ(labels, QStringList({"View profile", "View starred", "Delete chat"}));
    EXPECT_FALSE(menu[0].toMap().value("destructive").toBool());
    EXPECT_TRUE(menu[2].toMap().value("destructive").toBool());

    QSignalSpy profile(host.get(), &ChatThreadHost::profileRequested);
    host->runMenuAction(0);
    ASSERT_EQ(profile.count(), 1);
    const QVariantMap details = profile.at(0).at(0).toMap();
    EXPECT_EQ(details.value("name").toString(), "Mia");
    // Trimmed for the sheet, unlike the e-mail used as a fallback name, which keeps its blanks.
    EXPECT_EQ(details.value("email").toString(), "mia@x.io");
    EXPECT_EQ(details.value("presence").toString(), "");

    std::vector<Json> confirmed;
    UnifiedMessagesScreenState::ThreadActionHooks hooks;
    // The menu entry only hands the chat to this hook, which asks for confirmation.
    hooks.confirmConversationDeletion = [&](Json chat) { confirmed.push_back(std::move(chat)); };
    screen->setThreadActionHooks(hooks);
    host->runMenuAction(2);
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0]["userId"], "P1");

    // Run after the deletion entry because it closes the chat, and both the profile and the
    // deletion need one open.
    host->runMenuAction(1);
    EXPECT_FALSE(screen->thread().chatOpen());
    EXPECT_TRUE(screen->showStarredOnly());
    // Without an open chat neither the sheet nor the deletion happens.
    host->openProfile();
    host->runMenuAction(2);
    EXPECT_EQ(profile.count(), 1);
    EXPECT_EQ(confirmed.size(), 1u);
}

TEST_F(ThreadHostTest, AHostWhoseScreenIsGoneAnswersNothingAndSaysSoOnce)
{
    cacheThread(1);
    start();
    open({{"userId", "P1"}, {"displayName", "Mia"}});
    ASSERT_TRUE(host->alive());
    QSignalSpy gone(host.get(), &ChatThreadHost::aliveChanged);
    screen.reset();
    // No event loop runs between the reset and this check, so the signal has to be sent during the
    // screen's destruction.
    EXPECT_EQ(gone.count(), 1);
    EXPECT_FALSE(host->alive());
    EXPECT_EQ(host->screenStateObject(), nullptr);
    // Empty rather than "User": that fallback is for a live screen without a name.
    EXPECT_EQ(host->displayName(), "");
    EXPECT_TRUE(host->menuActions().isEmpty());
    EXPECT_FALSE(host->refuseBack());
    host->voiceCall();
    host->copySelected();
    host->runMenuAction(0);
    host->scrollToBottom();
    // None of the calls on the dead host may crash, and none may announce the loss a second time.
    EXPECT_EQ(gone.count(), 1);
}

}  // namespace
