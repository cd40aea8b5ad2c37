// Opening a chat against the fake direct-message hub over TLS and a real
// chat cache: cache first, then "GetMessagesSince" or "GetMessages", the
// wait for a hub that is late or down, acknowledgements, outbox states,
// answers that arrive for a chat no longer open, older pages, the thread
// page, and the scroll-to-bottom button.

#include "app/features/messages/presentation/chat_thread_controller.h"

#include <gtest/gtest.h>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/features/messages/data/chat_outbox.h"
#include "app/features/messages/data/chat_view_service.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/features/messages/presentation/widgets/chat_scroll_fab_controller.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/unread_service.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/fake_call_source.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

using Hub = FakeSignalRHub;

// The body follows from the id, "text m1" for "m1". `delivered` is true by default, so only a test
// that asks for it gets a message still to be acknowledged.
Json message(const char* id, const char* from, const char* to, const char* at, bool delivered = true)
{
    return Json{{"id", id},        {"from", from},
                {"to", to},        {"body", std::string("text ") + id},
                {"timestamp", at}, {"isDelivered", delivered}};
}

// A server page with the newest row first: h0 is at 07:53:20 UTC on 2024-05-01 and each further
// row is a minute older, so h1 is at 07:52:20. The rows come from `peer` and are addressed to
// "U1".
Json page(int n, const char* peer)
{
    Json rows = Json::array();
    for (int i = 0; i < n; ++i)
        rows.push_back(Json{{"id", QStringLiteral("h%1").arg(i).toStdString()},
                            {"from", peer},
                            {"to", "U1"},
                            {"body", "old"},
                            {"isDelivered", true},
                            {"timestamp",
                             QDateTime::fromMSecsSinceEpoch(1'714'550'000'000LL - i * 60'000LL, Qt::UTC)
                                 .toString(Qt::ISODateWithMs)
                                 .toStdString()}});
    return rows;
}

// Joins the controller to a real cache and a real hub client that talks to a fake hub, on a
// virtual clock. The hub isn't connected in SetUp: a test that doesn't call connectHub() opens its
// chat offline.
class ChatThreadTest : public HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        session = std::make_unique<MessagesSession>(MessagesSession{dms(),
                                                                    calls,
                                                                    db(),
                                                                    ServiceRegistry::current().get<ChatOutbox>(),
                                                                    ServiceRegistry::current().get<ChatViewService>(),
                                                                    QStringLiteral("U1"),
                                                                    {},
                                                                    {}});
        // The order matters: the list needs the session, and the controller needs both. TearDown
        // lets them go the other way round.
        list = std::make_unique<ConversationListModel>(*session);
        thread = std::make_unique<ChatThreadController>(*session, *list);
        NavigatorState::setRoot(&nav);
        // One page lies on the navigator from the start, so a depth of 2 later means that the
        // thread page is open on top of it.
        nav.pushNamed(QStringLiteral("/dashboard/messages"));
        for (const char* target : {"MarkRead", "AcknowledgeReceived"})
            dm().onInvoke(target, [](const Hub::Invocation&) { return Hub::Reply::none(); });
        // By default nothing is newer than the cache. Tests that care about another call add a
        // handler for it.
        dm().onInvoke("GetMessagesSince", [](const Hub::Invocation&) { return Hub::Reply::value(Json::array()); });
    }
    void TearDown() override
    {
        // The controller goes before the list it works with. Disconnecting and settling come next,
        // so that work still under way ends before the navigator root and the hubs go.
        thread.reset();
        list.reset();
        runSync(dms().disconnect());
        settle();
        NavigatorState::setRoot(nullptr);
        HubFixture::TearDown();
    }

    Hub& dm() { return hub(QStringLiteral("/ConnectionsChatHub")); }
    ChatLocalDb& db() { return ServiceRegistry::current().get<ChatLocalDb>(); }
    DMSSignalRService& dms() { return ServiceRegistry::current().get<DMSSignalRService>(); }
    // Copies the recorded calls of one target in the order they came. A result is a snapshot:
    // later calls don't appear in it, so tests ask again after each wait.
    std::vector<Hub::Invocation> invoked(const QString& target)
    {
        std::vector<Hub::Invocation> out;
        for (const Hub::Invocation& i : dm().invocations())
            if (i.target == target)
                out.push_back(i);
        return out;
    }
    void connectHub() { runSync(dms().connect()); }
    // Lets an opening reach its wait for the hub, then lets `ms` pass.
    void wait(qint64 ms)
    {
        settle();
        // Time moves one poll interval at a time, so that a poll can set up the next one before
        // the clock moves again. If `ms` isn't a multiple of the interval, the last step goes past
        // it.
        for (qint64 t = 0; t < ms; t += ChatThreadController::kHubPollMs)
            clock.advance(ChatThreadController::kHubPollMs);
    }
    // Awaits an opening while virtual time goes on: on a busy machine the
    // opening may reach its wait for the hub only after wait() advanced the
    // clock, and it must still get its full wait instead of sleeping on a
    // clock nobody moves.
    void finishOpening(QCoro::Task<> opening)
    {
        // driveVoid reports through these two locals, which is why the function stays in its loop
        // until `done` is set or the rounds run out.
        std::exception_ptr error;
        bool done = false;
        casoru::testing::detail::driveVoid(std::move(opening), error, done);
        for (int i = 0; i < 200 && !done; ++i) {
            // Real time comes first, so that work on other threads can finish; only when that
            // brings no end does the virtual clock move one poll further. The 200 rounds keep a
            // stuck opening from hanging the run.
            if (!waitUntil([&] { return done; }, 20))
                clock.advance(ChatThreadController::kHubPollMs);
        }
        ASSERT_TRUE(done) << "the opening never ended";
        // An exception thrown inside the opening surfaces here, in the test that awaited it.
        if (error)
            std::rethrow_exception(error);
    }
    // Returns when the opening has ended, so what it asked the hub for can be checked right away.
    // What follows an opening, such as read marks and cache writes, may still need a wait.
    void open(const char* peer) { runSync(thread->openChat(Json{{"userId", peer}, {"displayName", peer}})); }

    // Declared before the session, which is given it, and so destroyed after it: members go in
    // reverse order.
    FakeCallSource calls;
    NavigatorState nav;
    std::unique_ptr<MessagesSession> session;
    std::unique_ptr<ConversationListModel> list;
    std::unique_ptr<ChatThreadController> thread;
};

TEST_F(ChatThreadTest, ACachedChatAsksForWhatIsNewerThanItsNewestMessage)
{
    // The newest message, m2, is the user's own. The starting point is therefore the newest
    // message of either side, not the peer's last one, m1.
    runSync(db().saveMessages(
        "U1", "P1",
        {message("m1", "P1", "U1", "2024-05-01T10:00:00Z"), message("m2", "U1", "P1", "2024-05-01T10:05:00Z")}));
    list->setUnreadCount("P1", 4);
    connectHub();
    open("P1");
    const auto since = invoked("GetMessagesSince");
    ASSERT_EQ(since.size(), 1u);
    // The time goes out in UTC with milliseconds: "10:05:00Z" in the cache becomes "10:05:00.000Z"
    // in the call.
    EXPECT_EQ(since[0].arguments, Json::array({"P1", "2024-05-01T10:05:00.000Z"}));
    EXPECT_TRUE(invoked("GetMessages").empty());
    // Two cached messages don't prove that the history ends there, so paging stays on.
    EXPECT_TRUE(thread->hasMoreOlderMessages());
    EXPECT_EQ(thread->messages().size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return invoked("MarkRead").size() == 1; }));
    // The 4 unread set above are cleared by the opening itself, in the list as well as in the
    // total.
    EXPECT_EQ(list->unreadCount("P1"), 0);
    EXPECT_EQ(UnreadService::instance().dmCount(), 0);
    EXPECT_TRUE(ServiceRegistry::current().get<ChatViewService>().isViewingThread("P1"));
}

// What live messages alone left in the cache (a first read that failed, a
// chat never opened here) is not the whole history: the opening asks for
// what lies before it at once, not only after a scroll a short list never
// gives, and a restart finds the history cached.
TEST_F(ChatThreadTest, AShortCacheLeftByLiveMessagesBringsTheHistoryBeforeItOnOpening)
{
    runSync(db().saveMessages("U1", "P1", {message("live", "P1", "U1", "2024-05-01T12:00:00Z")}));
    // The 32 rows start at 07:53:20, before the live message at 12:00, so the thread should end up
    // with 1 + 32 = 33 messages.
    dm().onInvoke("GetMessagesBefore", [](const Hub::Invocation&) { return Hub::Reply::value(page(32, "P1")); });
    connectHub();
    open("P1");
    ASSERT_TRUE(waitUntil([&] { return thread->messages().size() == 33u; }));
    // One request, and the test never scrolled: the opening alone caused it.
    ASSERT_EQ(invoked("GetMessagesBefore").size(), 1u);
    EXPECT_EQ(invoked("GetMessagesBefore")[0].arguments[0], "P1");
    ASSERT_TRUE(waitUntil([&] { return runSync(db().getMessages("U1", "P1")).size() == 33u; }));
}

// `rows` is how many messages the server returns for the first page, and `more` is whether paging
// should stay on afterwards.
struct FirstPageCase {
    const char* name;
    int rows;
    bool more;
};

// WithParamInterface adds the parameter to a fixture that is already a test class; TestWithParam
// would bring in a second test base.
class ChatThreadFirstPage : public ChatThreadTest, public ::testing::WithParamInterface<FirstPageCase> {};

TEST_P(ChatThreadFirstPage, WithoutACacheTheNewest200AreAskedForAndPagingFollowsTheirCount)
{
    const int rows = GetParam().rows;
    dm().onInvoke("GetMessages", [rows](const Hub::Invocation&) { return Hub::Reply::value(page(rows, "P1")); });
    connectHub();
    open("P1");
    const auto asked = invoked("GetMessages");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].arguments, Json::array({"P1", 200}));
    EXPECT_EQ(int(thread->messages().size()), rows);
    // 200 rows for a request of 200 may have been cut off, so there may be more; 3 rows show that
    // the history is complete.
    EXPECT_EQ(thread->hasMoreOlderMessages(), GetParam().more);
    // What came is in the cache for the next opening.
    ASSERT_TRUE(waitUntil([&] { return runSync(db().getMessagesCount("U1", "P1")) == std::min(rows, 200); }));
}

// The case's name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ChatThreadFirstPage,
                         ::testing::Values(FirstPageCase{"full_page_pages_on", 200, true},
                                           FirstPageCase{"short_page_ends", 3, false}),
                         [](const ::testing::TestParamInfo<FirstPageCase>& info) { return info.param.name; });

TEST_F(ChatThreadTest, ThePeersUnconfirmedMessagesAreAcknowledgedOnceAndOwnOnesNever)
{
    dm().onInvoke("GetMessages", [](const Hub::Invocation&) {
        // Only a1 is both from the peer and unconfirmed. a2 is already delivered, and a3 is
        // unconfirmed but the user's own, so neither may be acknowledged.
        return Hub::Reply::value(Json::array({message("a1", "P1", "U1", "2024-05-01T10:00:00Z", false),
                                              message("a2", "P1", "U1", "2024-05-01T10:01:00Z", true),
                                              message("a3", "U1", "P1", "2024-05-01T10:02:00Z", false)}));
    });
    connectHub();
    open("P1");
    ASSERT_TRUE(waitUntil([&] { return invoked("AcknowledgeReceived").size() == 1; }));
    // The wait above ends at the first acknowledgement; settling gives a wrong second one the time
    // to arrive before the count is checked.
    settle();
    const auto acks = invoked("AcknowledgeReceived");
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].arguments, Json::array({"a1"}));
    // The loaded message has to change as well, not only the server's record, so that it isn't
    // taken for unconfirmed again.
    ASSERT_TRUE(waitUntil([&] {
        for (const Json& m : thread->messages())
            if (m["id"] == "a1")
                return m["isDelivered"] == true;
        return false;
    }));
}

TEST_F(ChatThreadTest, CachedOutboxTextsShowTheirQueueState)
{
    // Both rows have a "localId" and no "id", as the server hasn't confirmed them. Their state
    // isn't in the message but in the outbox, under the same local id.
    runSync(db().saveMessages("U1", "P1",
                              {Json{{"localId", "obx-1-1"},
                                    {"from", "U1"},
                                    {"to", "P1"},
                                    {"body", "waiting"},
                                    {"timestamp", "2024-05-01T10:00:00Z"}},
                               Json{{"localId", "obx-2-2"},
                                    {"from", "U1"},
                                    {"to", "P1"},
                                    {"body", "gave up"},
                                    {"timestamp", "2024-05-01T10:01:00Z"}}}));
    runSync(db().outboxEnqueue("obx-1-1", Json{{"body", "waiting"}}, "P1", "U1"));
    runSync(db().outboxEnqueue("obx-2-2", Json{{"body", "gave up"}}, "P1", "U1"));
    runSync(db().outboxSetState("obx-2-2", "failed"));
    connectHub();
    open("P1");
    QStringList states;
    for (const Json& m : thread->messages())
        states << QString::fromStdString(m.value("sendStatus", std::string()));
    // Messages are held newest first, so the failed text of 10:01 comes before the queued one of
    // 10:00.
    EXPECT_EQ(states, (QStringList{"failed", "queued"}));
}

// Two openings without a hub: the first gets its hub after three seconds, while the opening still
// waits; the second waits in vain and recovers only through a later connection.
TEST_F(ChatThreadTest, AHubThatComesUpWithinFiveSecondsIsAskedThenOneThatDoesNotIsNot)
{
    dm().onInvoke("GetMessages", [](const Hub::Invocation&) { return Hub::Reply::value(page(2, "P1")); });
    // Started and not awaited: the opening has to stay suspended while the test moves the clock.
    auto opening = thread->openChat(Json{{"userId", "P1"}});
    wait(3000);
    EXPECT_TRUE(invoked("GetMessages").empty());
    connectHub();
    // Moves the clock on after the connection, so that the waiting opening looks at the hub again.
    clock.advance(200);
    runSync(std::move(opening));
    EXPECT_EQ(invoked("GetMessages").size(), 1u);
    EXPECT_EQ(invoked("MarkRead").size(), 1u);

    // Down for good: after five seconds the cache is all there is, and no
    // paging until the chat opens again.
    runSync(dms().disconnect());
    auto second = thread->openChat(Json{{"userId", "P2"}});
    // 5200 ms is just past the five seconds an opening waits.
    wait(5200);
    finishOpening(std::move(second));
    // Still the one request of the first chat; P2 was never asked for.
    EXPECT_EQ(invoked("GetMessages").size(), 1u);
    EXPECT_FALSE(thread->hasMoreOlderMessages());
    // Nothing cached and nothing fetched: the page says so rather than stand blank.
    EXPECT_TRUE(thread->historyUnavailable());
    EXPECT_EQ(invoked("MarkRead").size(), 1u);
    // The read mark follows once the hub is up, while the chat is open.
    connectHub();
    ASSERT_TRUE(waitUntil([&] { return invoked("MarkRead").size() == 2; }));
    // The late read mark names P2, the chat now open, and P1 isn't marked again.
    EXPECT_EQ(invoked("MarkRead")[1].arguments, Json::array({"P2"}));
    // The reconnection's read brings the newest page of the chat that opened blank.
    runSync(thread->deltaSyncActiveChat());
    EXPECT_EQ(invoked("GetMessages").size(), 2u);
    EXPECT_EQ(thread->messages().size(), 2u);
    EXPECT_FALSE(thread->historyUnavailable());
}

// Opens A, whose answer is held back, then B, and only then lets A's answer in.
TEST_F(ChatThreadTest, AHeldAnswerForOneChatNeverEntersTheNextOne)
{
    dm().onInvoke("GetMessages", [](const Hub::Invocation& i) {
        if (i.arguments[0] == "A")
            return Hub::Reply::later();
        return Hub::Reply::value(Json::array({message("b1", "B", "U1", "2024-05-01T10:00:00Z")}));
    });
    connectHub();
    auto first = thread->openChat(Json{{"userId", "A"}});
    // The request for A has to be on record before B opens, because its invocation id is needed to
    // answer it later.
    ASSERT_TRUE(waitUntil([&] { return invoked("GetMessages").size() == 1; }));
    open("B");
    // a1 is an hour newer than b1, so if it were let in, it would stand first in the list and the
    // checks below would see it.
    dm().complete(invoked("GetMessages")[0].invocationId,
                  Json::array({message("a1", "A", "U1", "2024-05-01T11:00:00Z")}));
    // The overtaken opening still has to end normally, although its result is dropped.
    runSync(std::move(first));
    settle();
    ASSERT_EQ(thread->messages().size(), 1u);
    EXPECT_EQ(thread->messages()[0]["id"], "b1");
    EXPECT_EQ(thread->activePeerId(), "B");
}

TEST_F(ChatThreadTest, NearTheTopOnePageOfOlderMessagesIsAskedForAtATime)
{
    dm().onInvoke("GetMessages", [](const Hub::Invocation&) { return Hub::Reply::value(page(200, "P1")); });
    int olderCalls = 0;
    // The three requests get a failure, a page with one row, and an empty page, which are the
    // three outcomes that decide whether paging goes on.
    dm().onInvoke("GetMessagesBefore", [&olderCalls](const Hub::Invocation&) {
        ++olderCalls;
        if (olderCalls == 1)
            return Hub::Reply::fail("busy");
        return olderCalls == 2 ? Hub::Reply::value(page(1, "P1")) : Hub::Reply::value(Json::array());
    });
    connectHub();
    open("P1");
    // Read before scrolling, since a page that arrives would change the oldest loaded time.
    const QString oldest = *thread->oldestLoadedAt();

    // A failed page keeps paging on.
    thread->handleMessageScroll(900, 600, 1000);
    ASSERT_TRUE(waitUntil([&] { return olderCalls == 1 && !thread->isLoadingOlderMessages(); }));
    EXPECT_TRUE(thread->hasMoreOlderMessages());
    const auto before = invoked("GetMessagesBefore");
    EXPECT_EQ(before[0].arguments[0], "P1");
    EXPECT_EQ(before[0].arguments[1], 100);
    // The request starts from the oldest message loaded so far, written in UTC with milliseconds.
    // The argument before it is the page size, 100.
    EXPECT_EQ(before[0].arguments[2],
              QDateTime::fromString(oldest, Qt::ISODateWithMs).toUTC().toString(Qt::ISODateWithMs).toStdString());

    // Far from the top nothing is asked; near it, once while a page is on its way.
    thread->handleMessageScroll(100, 600, 1000);
    // The first number grows from 0 at the newest end to 1000 at the oldest. 100 asks for nothing,
    // 900 starts a page, and 950 comes while that page is under way, so three scrolls make one
    // request.
    thread->handleMessageScroll(900, 600, 1000);
    thread->handleMessageScroll(950, 600, 1000);
    ASSERT_TRUE(waitUntil([&] { return olderCalls == 2 && !thread->isLoadingOlderMessages(); }));
    // 200 messages plus the single one of the second page. Being far below 100 rows, that page
    // still doesn't end paging, as the next scroll shows.
    EXPECT_EQ(thread->messages().size(), 201u);
    thread->handleMessageScroll(990, 600, 1000);
    ASSERT_TRUE(waitUntil([&] { return olderCalls == 3 && !thread->isLoadingOlderMessages(); }));
    // Only the empty page says that nothing older exists, and from then on scrolling to the top
    // asks for nothing.
    EXPECT_FALSE(thread->hasMoreOlderMessages());
    thread->handleMessageScroll(999, 600, 1000);
    settle();
    EXPECT_EQ(olderCalls, 3);
}

// `n` cached messages of P1, one a minute, "c0" the newest.
std::vector<Json> cachedThread(int n)
{
    // Even rows are from P1 and odd ones from U1. The times are numbers here, milliseconds since
    // 1970, where message() and page() use ISO texts.
    std::vector<Json> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(Json{{"id", "c" + std::to_string(i)},
                            {"from", i % 2 ? "U1" : "P1"},
                            {"to", i % 2 ? "P1" : "U1"},
                            {"body", "cached " + std::to_string(i)},
                            {"isDelivered", true},
                            {"timestamp", 1'714'550'000'000LL - i * 60'000LL}});
    return rows;
}

// The cache holds more than the thread loads at once, which shows the order of sources: memory,
// then the cache, then the hub once the cache is used up.
TEST_F(ChatThreadTest, OlderPagesComeFromTheCacheUntilItEndsAndTheWindowShrinksBackAtTheBottom)
{
    runSync(db().saveMessages("U1", "P1", cachedThread(450)));
    int olderCalls = 0;
    dm().onInvoke("GetMessagesBefore", [&olderCalls](const Hub::Invocation&) {
        ++olderCalls;
        return Hub::Reply::value(Json::array());
    });
    connectHub();
    open("P1");
    const auto ids = [&](std::size_t from, std::size_t to) {
        std::vector<std::string> out;
        // Also bounded by the number of loaded messages, so a short list gives a short result that
        // fails the comparison and doesn't read past the end.
        for (std::size_t i = from; i < to && i < thread->messages().size(); ++i)
            out.push_back(thread->messages()[i]["id"].get<std::string>());
        return out;
    };
    const auto expected = [](int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i < to; ++i)
            out.push_back("c" + std::to_string(i));
        return out;
    };
    ASSERT_EQ(thread->messages().size(), 200u);
    EXPECT_TRUE(thread->hasMoreOlderMessages());
    // Succeeds only if loading has ended at exactly `rows` messages; a page that is too long or
    // too short makes it fail by timeout.
    const auto scrollToTop = [&](std::size_t rows) {
        thread->handleMessageScroll(990, 600, 1000);
        return waitUntil([&] { return !thread->isLoadingOlderMessages() && thread->messages().size() == rows; });
    };

    // Pages of 100 from the cache, in order, without asking the hub.
    ASSERT_TRUE(scrollToTop(300));
    ASSERT_TRUE(scrollToTop(400));
    // The sizes add up as 200 + 100 + 100 + 50 = 450, so the last cached page is half full.
    ASSERT_TRUE(scrollToTop(450));
    EXPECT_EQ(ids(0, 450), expected(0, 450));
    EXPECT_EQ(olderCalls, 0);
    // The cache has ended: the hub is asked for what lies before it.
    thread->handleMessageScroll(990, 600, 1000);
    ASSERT_TRUE(waitUntil([&] { return olderCalls == 1 && !thread->isLoadingOlderMessages(); }));
    // The hub's empty answer ends paging for now.
    EXPECT_FALSE(thread->hasMoreOlderMessages());

    // Back at the newest end the window lets the paged rows go; they page in
    // again from the cache as they were.
    thread->handleMessageScroll(0, 600, 1000);
    ASSERT_EQ(thread->messages().size(), std::size_t(ChatThreadController::kWindowRows));
    EXPECT_EQ(ids(0, 200), expected(0, 200));
    // True again although the hub had nothing older: the rows just dropped from memory are older
    // than the window and still in the cache.
    EXPECT_TRUE(thread->hasMoreOlderMessages());
    ASSERT_TRUE(scrollToTop(300));
    EXPECT_EQ(ids(0, 300), expected(0, 300));
    EXPECT_EQ(olderCalls, 1);
    // Shrinking the window lets rows go from memory only; the cache keeps all 450.
    EXPECT_EQ(runSync(db().getMessagesCount("U1", "P1")), 450);
}

TEST_F(ChatThreadTest, MessagesSharingTheOldestInstantAreNeitherLostNorRepeatedBetweenPages)
{
    // 250 rows, of which the 60 oldest all carry one instant: the first page
    // ends among them.
    std::vector<Json> rows = cachedThread(250);
    // The first page of 200 holds rows 0 to 199, so 10 of the 60 equal rows are loaded and 50 are
    // left. Asking only for rows older than that instant would lose the 50, and asking from that
    // instant on would bring the 10 again.
    for (int i = 190; i < 250; ++i)
        rows[std::size_t(i)]["timestamp"] = 1'000'000'000'000LL;
    runSync(db().saveMessages("U1", "P1", rows));
    dm().onInvoke("GetMessagesBefore", [](const Hub::Invocation&) { return Hub::Reply::value(Json::array()); });
    connectHub();
    open("P1");
    ASSERT_EQ(thread->messages().size(), 200u);
    thread->handleMessageScroll(990, 600, 1000);
    ASSERT_TRUE(waitUntil([&] { return !thread->isLoadingOlderMessages() && thread->messages().size() > 200; }));
    settle();
    QSet<QString> seen;
    for (const Json& m : thread->messages())
        seen.insert(QString::fromStdString(m["id"].get<std::string>()));
    // Both counts are needed: the list's size alone could reach 250 with one row lost and another
    // repeated, which the set of distinct ids would show.
    EXPECT_EQ(thread->messages().size(), 250u);
    EXPECT_EQ(seen.size(), 250);
}

// The chat and its page are bound together both ways: leaving the page closes the chat, and
// closing the chat removes the page.
TEST_F(ChatThreadTest, TheThreadPageOpensWithTheChatAndLeavingItClosesTheChat)
{
    connectHub();
    dm().onInvoke("GetMessages", [](const Hub::Invocation&) {
        return Hub::Reply::value(Json::array({message("x1", "P1", "U1", "2024-05-01T10:00:00Z")}));
    });
    open("P1");
    clock.runDue();
    ASSERT_TRUE(waitUntil([&] { return nav.top() && nav.top()->name() == "/dashboard/messages/thread"; }))
        << nav.depth() << " " << (nav.top() ? nav.top()->name().toStdString() : "-") << thread->threadRouteOpen();
    EXPECT_TRUE(thread->threadRouteOpen());
    nav.pop();
    ASSERT_TRUE(waitUntil([&] { return !thread->chatOpen(); }));
    EXPECT_FALSE(thread->threadRouteOpen());
    EXPECT_FALSE(ServiceRegistry::current().get<ChatViewService>().isViewing());

    // Closing from the state takes the page away too.
    open("P1");
    clock.runDue();
    ASSERT_TRUE(waitUntil([&] { return nav.depth() == 2; }));
    thread->closeActiveChat();
    // Checked without a wait, so closeActiveChat() has to remove the page before it returns.
    EXPECT_EQ(nav.depth(), 1);
}

// An empty view can mean that the chat is empty or that the server couldn't be asked, and only the
// first may remove the conversation. The test opens the same chat offline and then online.
TEST_F(ChatThreadTest, AnOpenedChatWithNothingVisibleLeavesTheCacheOnlyAfterAnAnswer)
{
    runSync(db().saveConversations("U1", {Json{{"userId", "P1"}, {"lastMessage", "gone"}}}));
    dm().onInvoke("GetMessages", [](const Hub::Invocation&) {
        Json gone = message("d1", "P1", "U1", "2024-05-01T10:00:00Z");
        // The only message is a deleted one, so the server does answer, but leaves nothing to
        // show.
        gone["isDeleted"] = true;
        return Hub::Reply::value(Json::array({gone}));
    });
    // Offline: no answer, nothing purged.
    auto offline = thread->openChat(Json{{"userId", "P1"}});
    wait(5200);
    finishOpening(std::move(offline));
    settle();
    EXPECT_EQ(runSync(db().getConversations("U1")).size(), 1u);
    connectHub();
    open("P1");
    ASSERT_TRUE(waitUntil([&] { return runSync(db().getConversations("U1")).empty(); }));
    // The conversation has to leave the list in memory too, not only the cache.
    EXPECT_EQ(list->conversationOf("P1"), nullptr);
}

// `unseenBefore` messages arrive first, then the view stands at `offset` from the bottom;
// `visible` and `unseenAfter` are what the button should report.
struct FabCase {
    const char* name;
    double offset;
    int unseenBefore;
    bool visible;
    int unseenAfter;
};

class ScrollFab : public ::testing::TestWithParam<FabCase> {};

TEST_P(ScrollFab, ShowsPastOneAndAHalfViewportsAndClearsNearTheBottom)
{
    ChatScrollFabController fab;
    for (int i = 0; i < GetParam().unseenBefore; ++i)
        fab.onNewMessageWhileAway();
    // The viewport is 400 high, so the button's limit is 1.5 × 400 = 600. The scroll comes after
    // the messages, because it is the scroll that clears the count.
    fab.updateScroll(GetParam().offset, 400);
    EXPECT_EQ(fab.isVisible(), GetParam().visible);
    EXPECT_EQ(fab.unseenCount(), GetParam().unseenAfter);
}

// The cases stand on both sides of each limit: 200 still clears the count and 201 keeps it, 600
// still hides the button and 601 shows it. At 201 a message is counted while the button is hidden.
INSTANTIATE_TEST_SUITE_P(Cases, ScrollFab,
                         ::testing::Values(FabCase{"at_bottom_clears", 0, 3, false, 0},
                                           FabCase{"within_200_clears", 200, 1, false, 0},
                                           FabCase{"above_200_keeps", 201, 1, false, 1},
                                           FabCase{"at_600_hidden", 600, 0, false, 0},
                                           FabCase{"past_600_shown", 601, 2, true, 2}),
                         [](const ::testing::TestParamInfo<FabCase>& info) { return info.param.name; });

TEST(ScrollFabBadge, CountsUpTo99ThenShows99Plus)
{
    ChatScrollFabController fab;
    // With nothing unseen the badge is empty and doesn't show "0".
    EXPECT_EQ(fab.badgeText(), "");
    for (int i = 0; i < 99; ++i)
        fab.onNewMessageWhileAway();
    EXPECT_EQ(fab.badgeText(), "99");
    fab.onNewMessageWhileAway();
    // The hundredth message changes only the text of the badge.
    EXPECT_EQ(fab.badgeText(), "99+");
    fab.reset();
    EXPECT_EQ(fab.unseenCount(), 0);
}

}  // namespace
