// The messages screen's hub events, through the real screen state, the fake
// direct-message hub over TLS and a real chat cache: messages from peers
// (row, count, badge, receipts, cache), confirmations paired with the
// bubbles of the user's own sends whatever chat is open, receipts, edits,
// deletions, reactions, pins, typing marks on the app clock, hub errors and
// the voice notice.

#include "app/features/messages/presentation/dm_event_router.h"

#include <gtest/gtest.h>

#include "app/shared/services/unread_service.h"
#include "tests/features/messages/presentation/live_messages_fixture.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

// Each message is addressed to U1, the user whose chats these tests open and cache, so the sender
// alone decides the conversation. The Json keeps its own copy of the strings, which lets callers
// pass pointers into temporaries, such as the c_str() of a formatted time, that die at the end of
// the calling statement.
Json incoming(const char* id, const char* from, const char* body, const char* at = "2024-05-01T10:00:00Z")
{
    return Json{{"id", id}, {"from", from}, {"to", "U1"}, {"body", body}, {"timestamp", at}};
}

// A missing key, a null and a value that is not a string all give an empty string, so a polling
// predicate can compare a field before it has been filled in without throwing. An empty result
// therefore doesn't tell an absent id from an empty one.
std::string routedText(const Json& record, const char* key)
{
    return record.contains(key) && record[key].is_string() ? record[key].get<std::string>() : std::string();
}

class DmEventsTest : public LiveMessagesTest {};

TEST_F(DmEventsTest, AMessageForAClosedChatRaisesItsCountAndIsAcknowledgedButNotRead)
{
    start();
    // Another chat starts with 2 unread so that the badge is shown to be a sum: 2 for P2 plus 1
    // for the new message from P1 gives the 3 expected below.
    list().setUnreadCount("P2", 2);
    event("DirectMessageReceived", incoming("m1", "P1", "hello there"));
    ASSERT_TRUE(waitUntil([&] { return invoked("AcknowledgeReceived").size() == 1; }));
    EXPECT_EQ(invoked("AcknowledgeReceived")[0].arguments, Json::array({"m1"}));
    EXPECT_EQ(list().unreadCount("P1"), 1);
    EXPECT_EQ(UnreadService::instance().dmCount(), 3);
    ASSERT_NE(list().conversationOf("P1"), nullptr);
    EXPECT_EQ(routedText(*list().conversationOf("P1"), "lastMessage"), "hello there");
    ASSERT_TRUE(waitUntil([&] { return hasRow(cached("P1"), "id", "m1"); }));
    // The two checks below are for things that must not happen, and they would pass trivially if
    // made too early. Settling first gives an unwanted read receipt or thread row time to turn up.
    settle();
    EXPECT_TRUE(invoked("MarkRead").empty());
    EXPECT_TRUE(thread().messages().empty());
}

TEST_F(DmEventsTest, AMessageForTheOpenChatIsReadAndShowsOnceThoughTheSyncBringsItAgain)
{
    start();
    open("P1");
    // Opening the chat may itself send a read receipt, so the test counts from here and expects
    // exactly one more for the live message.
    const auto readsBefore = invoked("MarkRead").size();
    const Json live = incoming("m7", "P1", "live", "2024-05-01T11:00:00Z");
    // Set only after the chat is open, so the opening itself isn't answered with m7. From here the
    // message can arrive twice by push and once by the sync, and the id has to keep it to one row.
    dm().onInvoke("GetMessagesSince",
                  [live](const Hub::Invocation&) { return Hub::Reply::value(Json::array({live})); });
    event("DirectMessageReceived", live);
    ASSERT_TRUE(waitUntil([&] { return invoked("MarkRead").size() == readsBefore + 1; }));
    EXPECT_EQ(invoked("MarkRead").back().arguments, Json::array({"P1"}));
    EXPECT_EQ(list().unreadCount("P1"), 0);
    runSync(thread().deltaSyncActiveChat());
    event("DirectMessageReceived", live);
    // The repeated push is acknowledged too, although it adds no row. Waiting for the second
    // acknowledgement keeps the row count below from being read before the repeat is handled.
    ASSERT_TRUE(waitUntil([&] { return invoked("AcknowledgeReceived").size() == 2; }));
    ASSERT_EQ(thread().messages().size(), 1u);
    EXPECT_EQ(routedText(thread().messages()[0], "body"), "live");
}

TEST_F(DmEventsTest, ABurstOfMessagesChangesTheThreadRowByRowWithoutRebuildingIt)
{
    start();
    open("P1");
    int inserted = 0;
    int rebuilt = 0;
    // The thread is ordered newest first, so each arrival must go in at row 0. All 500 messages
    // carry the same timestamp, which means a tie also puts the later arrival in front.
    QObject::connect(&thread(), &ChatThreadController::messageInserted, [&](int row) {
        EXPECT_EQ(row, 0);
        ++inserted;
    });
    // This signal stands for a rebuild of the whole thread; a single one during the burst fails
    // the test, even if all 500 rows end up present.
    QObject::connect(&thread(), &ChatThreadController::changed, [&] { ++rebuilt; });
    for (int i = 0; i < 500; ++i)
        event("DirectMessageReceived",
              incoming(QStringLiteral("b%1").arg(i).toUtf8().constData(), "P1", "burst", "2024-05-01T12:00:00Z"));
    ASSERT_TRUE(waitUntil([&] { return inserted == 500; }, 20000));
    EXPECT_EQ(rebuilt, 0);
    EXPECT_EQ(thread().messages().size(), 500u);
}

TEST_F(DmEventsTest, AConfirmationGoesToTheNewestUnconfirmedBubbleOfItsTextAndItsPlaceholderLeavesTheCache)
{
    start();
    open("P1");
    // Both bubbles have the same text, peer and timestamp, so only the order of insertion tells
    // them apart: local-2 goes in last and sits at index 0, local-1 at index 1.
    for (const char* local : {"local-1", "local-2"}) {
        const Json bubble{{"from", "U1"},
                          {"to", "P1"},
                          {"body", "same"},
                          {"type", "text"},
                          {"localId", local},
                          {"isDelivered", false},
                          {"timestamp", "2024-05-01T10:00:00.000"}};
        thread().insertOrUpdateMessage(bubble);
        // The thread and the cache are filled by separate calls, and the confirmation has to
        // correct both, so each needs the placeholder.
        router().persistMessageLocally(bubble);
    }
    // The cache write finishes later than the call that starts it. Without this wait the
    // confirmation could overtake it, and the check that local-2 is gone would say nothing about a
    // replacement.
    ASSERT_TRUE(waitUntil([&] { return hasRow(cached("P1"), "localId", "local-2"); }));
    event("DirectMessageSent",
          Json{{"id", "S1"},
               {"from", "U1"},
               {"to", "P1"},
               {"body", "same"},
               {"isDelivered", true},
               {"timestamp", "2024-05-01T10:00:01Z"}});
    // The confirmation carries no localId, so it is paired by text. Index 0, formerly local-2,
    // takes S1 as both id and messageId and loses its localId, while index 1 stays local-1 with no
    // id, still waiting for a confirmation of its own.
    ASSERT_TRUE(waitUntil([&] { return routedText(thread().messages()[0], "id") == "S1"; }));
    EXPECT_TRUE(thread().messages()[0]["localId"].is_null());
    EXPECT_EQ(routedText(thread().messages()[0], "messageId"), "S1");
    EXPECT_EQ(thread().messages()[0]["isDelivered"], true);
    EXPECT_EQ(routedText(thread().messages()[1], "localId"), "local-1");
    EXPECT_EQ(routedText(thread().messages()[1], "id"), "");
    // Both conditions are tested on one snapshot of the cache: the confirmed row must be there and
    // the placeholder gone, otherwise the message would show twice when the chat is next loaded
    // from the cache.
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = cached("P1");
        return hasRow(rows, "messageId", "S1") && !hasRow(rows, "localId", "local-2");
    }));
    EXPECT_TRUE(hasRow(cached("P1"), "localId", "local-1"));
}

TEST_F(DmEventsTest, AConfirmationForAClosedChatIsOfferedToPendingDeletesThenReplacesItsPlaceholderInTheCache)
{
    start();
    // The placeholder exists only in the cache, with its local id in both id fields, and P2's chat
    // is never opened. The confirmation must therefore find it by peer and text, with no bubble to
    // go by.
    runSync(db().saveMessage("U1",
                             Json{{"id", "obx-5-1"},
                                  {"localId", "obx-5-1"},
                                  {"from", "U1"},
                                  {"to", "P2"},
                                  {"body", "later"},
                                  {"type", "text"},
                                  {"timestamp", "2024-05-01T10:00:00.000"}}));
    std::vector<QString> pending;
    // Returning false means that no pending delete claims the message, so handling goes on to the
    // cache. The handler records its arguments to show what it was offered.
    screen->removal().setPendingDeleteHandler(
        [&](const QString& kind, const QString& serverId, const QString& to, const QString& body, const QDateTime&) {
            pending.push_back(kind + "|" + serverId + "|" + to + "|" + body);
            return false;
        });
    event("DirectMessageSent",
          Json{{"id", "S9"}, {"from", "U1"}, {"to", "P2"}, {"body", "later"}, {"timestamp", "2024-05-01T10:00:02Z"}});
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = cached("P2");
        return hasRow(rows, "messageId", "S9") && !hasRow(rows, "localId", "obx-5-1");
    }));
    // Comparing the whole vector also proves that the handler ran exactly once. The event has no
    // type, yet the kind arrives as "text".
    EXPECT_EQ(pending, std::vector<QString>{"text|S9|P2|later"});
}

TEST_F(DmEventsTest, ReceiptsEditsReactionsPinsAndDeletionsChangeTheOpenThreadAndTheCache)
{
    // Saved before the screen starts, so that opening the chat shows one message from each side: a
    // is the user's own and undelivered, b is the peer's.
    runSync(db().saveMessages("U1", "P1",
                              {Json{{"id", "a"},
                                    {"from", "U1"},
                                    {"to", "P1"},
                                    {"body", "mine"},
                                    {"timestamp", "2024-05-01T10:00:00Z"},
                                    {"isDelivered", false}},
                               Json{{"id", "b"},
                                    {"from", "P1"},
                                    {"to", "U1"},
                                    {"body", "theirs"},
                                    {"timestamp", "2024-05-01T10:01:00Z"},
                                    {"isDelivered", true}}}));
    start();
    open("P1");
    ASSERT_EQ(thread().messages().size(), 2u);
    // Looks the message up afresh on each call, because an event may replace or move the stored
    // record and leave an older reference dangling. An unknown id gives a static empty object, so
    // value() falls back to its default and the polling goes on.
    const auto find = [&](const char* id) -> const Json& {
        for (const Json& m : thread().messages())
            if (routedText(m, "id") == id)
                return m;
        static const Json none = Json::object();
        return none;
    };
    event("DirectDelivered", Json{{"messageId", "a"}});
    ASSERT_TRUE(waitUntil([&] { return find("a").value("isDelivered", false); }));
    // A read receipt names only the reader, no message. It marks what the user sent to that
    // reader, so a becomes read while b, written by P1, must not.
    event("DirectRead", Json{{"reader", "P1"}});
    ASSERT_TRUE(waitUntil([&] { return find("a").value("isRead", false); }));
    EXPECT_FALSE(find("b").value("isRead", false));
    event("DirectRead", Json{{"reader", "P5"}});

    // The event carries the new wording under "text", while the thread and the cache keep it under
    // "body".
    event(
        "DirectMessageEdited",
        Json{
            {"id", "a"}, {"text", "mine, edited"}, {"from", "U1"}, {"to", "P1"}, {"editedAt", "2024-05-01T10:30:00Z"}});
    ASSERT_TRUE(waitUntil([&] { return routedText(find("a"), "body") == "mine, edited"; }));
    EXPECT_TRUE(find("a").value("isEdited", false));
    ASSERT_TRUE(waitUntil([&] {
        for (const Json& r : cached("P1"))
            if (routedText(r, "id") == "a")
                return routedText(r, "body") == "mine, edited";
        return false;
    }));

    event("DirectReactionChanged",
          Json{{"id", "b"},
               {"from", "P1"},
               {"to", "U1"},
               {"reactions", Json::array({{{"userId", "U1"}, {"emoji", "👍"}}})}});
    ASSERT_TRUE(waitUntil([&] { return find("b").value("reactions", Json::array()).size() == 1; }));
    // The event's byUserId is stored on the message as pinnedByUserId, which is checked below.
    event("DirectMessagePinned",
          Json{{"id", "b"},
               {"from", "P1"},
               {"to", "U1"},
               {"pinned", true},
               {"pinnedAt", "2024-05-01T11:00:00Z"},
               {"byUserId", "P1"}});
    ASSERT_TRUE(waitUntil([&] { return find("b").value("isPinned", false); }));
    EXPECT_EQ(routedText(find("b"), "pinnedByUserId"), "P1");

    // b is the newer of the two messages, so its removal also takes away the conversation's last
    // message, and the list's preview has to fall back to a.
    event("DirectMessageDeleted", Json{{"messageId", "b"}, {"from", "P1"}, {"to", "U1"}});
    ASSERT_TRUE(waitUntil([&] { return thread().messages().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !hasRow(cached("P1"), "id", "b"); }));
    // The row follows what is left: the edited text.
    ASSERT_TRUE(waitUntil([&] {
        const Json* row = list().conversationOf("P1");
        return row && routedText(*row, "lastMessage") == "mine, edited";
    }));
}

TEST_F(DmEventsTest, APeerDeletingTheOpenConversationClosesItAndForgetsItsCache)
{
    runSync(db().saveMessages(
        "U1", "P1",
        {Json{{"id", "a"}, {"from", "P1"}, {"to", "U1"}, {"body", "x"}, {"timestamp", "2024-05-01T10:00:00Z"}}}));
    start();
    open("P1");
    ASSERT_TRUE(thread().chatOpen());
    event("DirectConversationDeleted", Json{{"from", "P1"}, {"to", "U1"}});
    ASSERT_TRUE(waitUntil([&] { return !thread().chatOpen(); }));
    // The row and the cache are checked with no wait of their own, so both must already be cleared
    // by the time the chat is seen to close.
    EXPECT_EQ(list().conversationOf("P1"), nullptr);
    EXPECT_TRUE(cached("P1").empty());
}

TEST_F(DmEventsTest, ATypingMarkLastsFiveSecondsOnTheAppClockAndGoesWithinTheNextSecond)
{
    start();
    const int tick = screen->peerActivityTick();
    event("DirectTyping", Json{{"from", "P1"}, {"isTyping", true}});
    ASSERT_TRUE(waitUntil([&] { return router().isPeerTyping("P1"); }));
    EXPECT_GT(screen->peerActivityTick(), tick);
    clock.advance(4000);
    EXPECT_TRUE(router().isPeerTyping("P1"));
    const int before = screen->peerActivityTick();
    // This reaches 5000 ms after the mark was set, and the mark has already ended at that exact
    // moment. The query goes by the clock and doesn't depend on the sweep having run.
    clock.advance(1000);
    EXPECT_FALSE(router().isPeerTyping("P1"));
    clock.advance(1000);
    // The sweep announced the mark's end, then stopped.
    EXPECT_EQ(screen->peerActivityTick(), before + 1);

    event("DirectTyping", Json{{"from", "P2"}, {"isTyping", true}});
    ASSERT_TRUE(waitUntil([&] { return router().isPeerTyping("P2"); }));
    // An explicit stop ends the mark at once: the clock isn't moved here, so expiry can't be the
    // cause.
    event("DirectTyping", Json{{"from", "P2"}, {"isTyping", false}});
    ASSERT_TRUE(waitUntil([&] { return !router().isPeerTyping("P2"); }));
}

// The name becomes part of the generated test's name, so it must be unique and made of letters,
// digits or underscores. The list holds every notice expected, and an empty one means that nothing
// may be shown.
struct ErrorCase {
    const char* name;
    Json payload;
    QStringList shown;
};

// The fixture already derives from the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class DmErrorNotice : public DmEventsTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(DmErrorNotice, TheServersTextShowsAsItCame)
{
    start();
    event("DirectError", GetParam().payload);
    // A later message proves the error was handled first.
    event("DirectMessageReceived", incoming("m1", "P1", "after"));
    ASSERT_TRUE(waitUntil([&] { return list().unreadCount("P1") == 1; }));
    EXPECT_EQ(notices, GetParam().shown);
}

// The text is shown with its outer spaces trimmed: "  Blocked  " gives "Blocked". A text of spaces
// only and a payload without the key both show nothing.
INSTANTIATE_TEST_SUITE_P(Errors, DmErrorNotice,
                         ::testing::Values(ErrorCase{"text", Json{{"error", "x"}}, {"x"}},
                                           ErrorCase{"padded", Json{{"error", "  Blocked  "}}, {"Blocked"}},
                                           ErrorCase{"blank", Json{{"error", "   "}}, {}},
                                           ErrorCase{"none", Json::object(), {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DmEventsTest, AVoiceNoteWithNoChatOpenShowsANoticeWhoseViewOpensTheSendersChat)
{
    start();
    event(
        "DirectVoiceReceived",
        Json{{"id", "v1"}, {"from", "P7"}, {"to", "U1"}, {"audio", "UklGRg=="}, {"timestamp", "2024-05-01T10:00:00Z"}});
    ASSERT_TRUE(waitUntil([&] { return router().voiceNoticeVisible(); }));
    // P7 has no known name in this test, so the notice uses its fallback. The note otherwise
    // counts as a message: it raises the unread count, is acknowledged and is cached.
    EXPECT_EQ(router().voiceNoticeName(), "Someone");
    EXPECT_EQ(router().voiceNoticeLine(), "🎤 Voice message");
    EXPECT_EQ(haptics->light, 1);
    EXPECT_EQ(list().unreadCount("P7"), 1);
    ASSERT_TRUE(waitUntil([&] { return invoked("AcknowledgeReceived").size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return hasRow(cached("P7"), "id", "v1"); }));

    // Opening from the notice must do two things: open the chat of the note's sender, and take the
    // notice down.
    router().openVoiceNotice();
    ASSERT_TRUE(waitUntil([&] { return thread().chatOpen(); }));
    EXPECT_EQ(thread().activePeerId(), "P7");
    EXPECT_FALSE(router().voiceNoticeVisible());
}

TEST_F(DmEventsTest, AVoiceNoteThatArrivesWhileItsChatIsClosedShowsWhenTheChatOpens)
{
    runSync(db().saveMessages("U1", "P1", {incoming("m1", "P1", "earlier", "2024-05-01T09:00:00Z")}));
    start();
    open("P1");
    // The chat has been opened once and closed again before the note comes, so the thread can't
    // receive it directly and the second opening must not rely on what the first one loaded.
    thread().closeActiveChat();
    event(
        "DirectVoiceReceived",
        Json{{"id", "v1"}, {"from", "P1"}, {"to", "U1"}, {"audio", "UklGRg=="}, {"timestamp", "2024-05-01T10:00:00Z"}});
    ASSERT_TRUE(waitUntil([&] { return invoked("AcknowledgeReceived").size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return hasRow(cached("P1"), "id", "v1"); }));

    // The hub has nothing newer than the note: only the cache can bring it.
    open("P1");
    ASSERT_EQ(thread().messages().size(), 2u);
    EXPECT_EQ(routedText(thread().messages()[0], "id"), "v1");
    EXPECT_EQ(routedText(thread().messages()[0], "type"), "voice");
}

TEST_F(DmEventsTest, APeersMessageSentDuringAnOutageShowsAfterReconnectingThoughATextWasQueuedLater)
{
    // The times are taken from the app clock and form the case: m1 is 600 seconds old, m2 60
    // seconds old, and the queued text is written at the current time, after both.
    const QDateTime now = clock.now().toUTC();
    const auto iso = [](const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs).toStdString(); };
    const QDateTime duringOutage = now.addSecs(-60);
    runSync(db().saveMessages("U1", "P1", {incoming("m1", "P1", "before", iso(now.addSecs(-600)).c_str())}));
    start();
    open("P1");
    // The server answers what it holds after the cursor, as the real one does.
    const Json missed = incoming("m2", "P1", "sent while you were away", iso(duringOutage).c_str());
    // Argument 1 is the cursor. With m1's time, 600 seconds back, m2 is newer and is returned;
    // with the queued text's time the answer would be empty and m2 would never show.
    dm().onInvoke("GetMessagesSince", [missed, duringOutage](const Hub::Invocation& i) {
        const QDateTime since =
            QDateTime::fromString(QString::fromStdString(i.arguments[1].get<std::string>()), Qt::ISODateWithMs);
        return Hub::Reply::value(since < duringOutage ? Json::array({missed}) : Json::array());
    });

    dm().drop();
    // The text must be queued only once the client knows that the connection is gone, so that it
    // is still unsent and on top of the thread when the reconnect picks its cursor.
    ASSERT_TRUE(waitUntil([&] { return !dms().isConnected(); }));
    runSync(composer().enqueueOfflineText("P1", "queued here", Json()));
    ASSERT_EQ(routedText(thread().messages()[0], "sendStatus"), "queued");

    clock.runDue();
    ASSERT_TRUE(waitUntil([&] { return dms().isConnected(); }));
    ASSERT_TRUE(waitUntil([&] {
        for (const Json& m : thread().messages())
            if (routedText(m, "id") == "m2")
                return true;
        return false;
    })) << "the reconnect's read skipped the peer's message";
    // The cursor must be the time of m1, the newest message received before the outage, and not
    // that of the newer row queued on this device.
    EXPECT_EQ(invoked("GetMessagesSince").back().arguments[1], iso(now.addSecs(-600)));
}

TEST_F(DmEventsTest, APeersEditInAConversationNeverOpenedHereKeepsTheConversation)
{
    // P3 is known only from the backend's conversation list; no message of that chat is in the
    // local cache. The edit below thus refers to a message, e1, that can't be found here.
    backend->route("GET", "/DirectMessage/conversations",
                   FakeResponse::envelope(Json{{"total", 1},
                                               {"conversations",
                                                Json::array({Json{{"OtherUserId", "P3"},
                                                                  {"DisplayName", "Pat"},
                                                                  {"LastMessage", "first wording"},
                                                                  {"LastMessageAt", 1'714'550'000'000LL}}})}}));
    start();
    // The row must be there before the edit arrives, or the test couldn't tell a conversation that
    // was kept from one that was loaded afterwards.
    ASSERT_TRUE(waitUntil([&] { return list().conversationOf("P3") != nullptr; }));
    event("DirectMessageEdited", Json{{"id", "e1"}, {"from", "P3"}, {"to", "U1"}, {"text", "second wording"}});
    // The row is already present, so the checks below would pass at once. The pause gives the edit
    // time to be handled, and a wrong removal time to show, in the list and in the cache.
    settle(200);
    ASSERT_NE(list().conversationOf("P3"), nullptr);
    EXPECT_FALSE(runSync(db().getConversations("U1")).empty());
}

}  // namespace
