// The direct-message outbox against a real chat_cache.db and the fake
// direct-message hub over TLS on loopback, on the virtual clock: queueing,
// sending oldest first, the retry waits, the "failed" end, connection loss
// in the middle of a flush, and the states a conversation shows.

#include "app/features/messages/data/chat_outbox.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>

#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"
#include "tests/shared/services/hub_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using Hub = FakeSignalRHub;

// Wires a real ChatLocalDb file, a DMSSignalRService and a ChatOutbox together for each test. The
// tests act through the outbox and then look from three sides: the SQL helpers read the database
// file, sends() reads what reached the hub, and `events` holds what the outbox announced, in
// order.
class ChatOutboxTest : public HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        db = std::make_unique<ChatLocalDb>(dir.filePath("databases/chat_cache.db"));
        dms = std::make_unique<DMSSignalRService>();
        outbox = std::make_unique<ChatOutbox>(*db, *dms);
        // The outbox is also the context object, so the connection ends when the outbox is
        // destroyed. Connecting here, before a test queues anything, means the first "queued"
        // event is recorded too.
        QObject::connect(outbox.get(), &ChatOutbox::events, outbox.get(),
                         [this](const ChatOutboxEvent& e) { events.push_back(e); });
        // By default the hub answers each send with an empty success. A test that needs a refusal
        // or a held call registers its own handler, which replaces this one.
        dm().onInvoke("SendMessage", [](const Hub::Invocation&) { return Hub::Reply::none(); });
    }
    void TearDown() override
    {
        // The outbox goes first because it was built on references to the other two objects. The
        // base fixture is taken down last, after the client that talks to its hub is gone.
        outbox.reset();
        dms.reset();
        db.reset();
        HubFixture::TearDown();
    }

    Hub& dm() { return hub(QStringLiteral("/ConnectionsChatHub")); }
    void hubUp()
    {
        runSync(dms->connect());
        ASSERT_TRUE(dms->isConnected());
    }
    // Counts calls that arrived, whatever became of them: refused, unanswered and repeated sends
    // all add one. It runs from the start of the test, so checks after a retry compare with an
    // earlier count or expect the total.
    int sends()
    {
        int n = 0;
        for (const Hub::Invocation& i : dm().invocations())
            n += i.target == QLatin1String("SendMessage");
        return n;
    }

    // Reads through a second, read-only connection, so it sees what is committed to the file and
    // not what the outbox merely holds in memory. Such an open doesn't create a missing file but
    // throws, so the database must have been opened once before. No row and NULL both give -1,
    // which keeps them apart from a real count of 0.
    long long scalar(const std::string& sql) const
    {
        SQLite::Database c(dir.filePath("databases/chat_cache.db").toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement q(c, sql);
        return q.executeStep() && !q.getColumn(0).isNull() ? q.getColumn(0).getInt64() : -1;
    }
    // Unlike scalar(), this tells a missing row from a NULL column by two marker strings. A
    // state() of "<no row>" therefore means that the outbox entry has been deleted.
    std::string text(const std::string& sql) const
    {
        SQLite::Database c(dir.filePath("databases/chat_cache.db").toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement q(c, sql);
        if (!q.executeStep())
            return "<no row>";
        return q.getColumn(0).isNull() ? "<null>" : q.getColumn(0).getString();
    }
    std::string state(const QString& id) const
    {
        return text("SELECT state FROM outbox WHERE clientMsgId = '" + id.toStdString() + "'");
    }
    long long attempts(const QString& id) const
    {
        return scalar("SELECT retryCount FROM outbox WHERE clientMsgId = '" + id.toStdString() + "'");
    }
    long long outboxRows() const { return scalar("SELECT COUNT(*) FROM outbox"); }

    QString enqueue(const QString& to, const QString& body, const QString& me = QStringLiteral("U1"))
    {
        return runSync(outbox->enqueueText(to, body, me));
    }
    // The optimistic bubble the messages screen keeps for a queued text.
    void bubble(const QString& clientId, const QString& to, const QString& body)
    {
        runSync(db->saveMessage("U1",
                                Json{{"localId", clientId.toStdString()},
                                     {"from", "U1"},
                                     {"to", to.toStdString()},
                                     {"body", body.toStdString()},
                                     {"sendStatus", "queued"}}));
    }
    // Lets a flush started by a timer or a hub event run to its end.
    bool idleAfter(const std::function<bool()>& done)
    {
        return waitUntil([&] { return done() && !outbox->isBusy(); });
    }

    QTemporaryDir dir;
    std::unique_ptr<ChatLocalDb> db;
    std::unique_ptr<DMSSignalRService> dms;
    std::unique_ptr<ChatOutbox> outbox;
    std::vector<ChatOutboxEvent> events;
};

TEST_F(ChatOutboxTest, ATextQueuedWhileTheHubIsDownGoesOutWhenItComesUp)
{
    // With no hub to send to, the row must hold all that a later send needs: the recipient, the
    // body and a count of 0 attempts.
    const QString id = enqueue("P", "hello");
    EXPECT_TRUE(QRegularExpression("^obx-1700000000000-[1-9][0-9]*$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(state(id), "pending");
    EXPECT_EQ(attempts(id), 0);
    EXPECT_EQ(text("SELECT payload FROM outbox"), R"({"body":"hello"})");
    EXPECT_EQ(events, (std::vector<ChatOutboxEvent>{{id, "P", "queued"}}));
    bubble(id, "P", "hello");

    // A flush with the hub down changes nothing.
    runSync(outbox->flush("U1"));
    EXPECT_FALSE(outbox->isBusy());
    EXPECT_EQ(state(id), "pending");
    EXPECT_EQ(events.size(), 1u);

    hubUp();  // the connection itself starts the flush
    // Two events are the "queued" from above and the "sent" that the flush adds.
    ASSERT_TRUE(idleAfter([&] { return events.size() == 2; }));
    // This extra flush finds an empty outbox. The count of 1 below thus shows that the text went
    // out once, not once per flush.
    runSync(outbox->flush("U1"));
    ASSERT_EQ(sends(), 1);
    EXPECT_EQ(dm().invocations().last().arguments, Json::array({"P", "hello", ""}));
    EXPECT_EQ(outboxRows(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages"), 0) << "the bubble's placeholder row is gone";
    EXPECT_EQ(events.back(), (ChatOutboxEvent{id, "P", "sent"}));
}

TEST_F(ChatOutboxTest, ARepliedTextCarriesItsReplyIdAndAnEmptyOneIsLeftOut)
{
    hubUp();
    // The clock stands still between the two calls, so both texts are queued at the same virtual
    // time. The hub must still see them in the order in which they were queued.
    const QString reply = runSync(outbox->enqueueText("P", "yes", "U1", "m-9"));
    const QString plain = runSync(outbox->enqueueText("P", "no", "U1", ""));
    EXPECT_EQ(text("SELECT payload FROM outbox WHERE clientMsgId = '" + reply.toStdString() + "'"),
              R"({"body":"yes","replyToMessageId":"m-9"})");
    // An empty reply id is dropped from the stored payload, yet the hub call keeps its three
    // arguments and passes "" in that place.
    EXPECT_EQ(text("SELECT payload FROM outbox WHERE clientMsgId = '" + plain.toStdString() + "'"), R"({"body":"no"})");
    runSync(outbox->flush("U1"));
    ASSERT_EQ(sends(), 2);
    EXPECT_EQ(dm().invocations().at(0).arguments, Json::array({"P", "yes", "m-9"}));
    EXPECT_EQ(dm().invocations().at(1).arguments, Json::array({"P", "no", ""}));
}

TEST_F(ChatOutboxTest, ATextWithoutRecipientOrSenderIsRefusedAndNothingIsStored)
{
    const std::pair<QString, QString> cases[] = {{"", "U1"}, {"P", ""}};
    for (const auto& [to, me] : cases) {
        EXPECT_THROW(runSync(outbox->enqueueText(to, "hello", me)), ChatOutboxError);
    }
    // Opens the database so that the file exists. The refused calls may not have touched it, and
    // the read-only count below would throw on a missing file.
    runSync(db->database());
    EXPECT_EQ(outboxRows(), 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(ChatOutboxTest, FiveFailuresWaitTwoFourEightSixteenSecondsThenTheTextFails)
{
    hubUp();
    dm().onInvoke("SendMessage", [](const Hub::Invocation&) { return Hub::Reply::fail("You are blocked"); });
    const QString id = enqueue("P", "hello");
    // The first failure sets the count to 1, and the wait follows from the count: retryDelayMs(1)
    // is 2000, and counts 2, 3 and 4 give 4000, 8000 and 16000. The fifth failure gives no further
    // wait but the "failed" state.
    runSync(outbox->flush("U1"));
    EXPECT_EQ(sends(), 1);
    EXPECT_EQ(attempts(id), 1);

    for (const int wait : {2000, 4000, 8000, 16000}) {
        SCOPED_TRACE(wait);
        const int before = sends();
        ASSERT_TRUE(outbox->retryPending());
        // Stops one millisecond short of the wait and lets pending work run, so a timer set too
        // short would show as an extra send. The last millisecond then has to bring exactly one.
        clock.advance(wait - 1);
        settle();
        EXPECT_EQ(sends(), before) << "retried early";
        clock.advance(1);
        // The flush must be over before the next round, which starts by asserting that a new retry
        // is already set.
        ASSERT_TRUE(idleAfter([&] { return sends() == before + 1; }));
    }
    EXPECT_EQ(attempts(id), 5);
    EXPECT_EQ(state(id), "failed");
    EXPECT_FALSE(outbox->retryPending());
    // The four failures in between are silent: a listener hears only that the text was queued and
    // that it finally failed.
    EXPECT_EQ(events, (std::vector<ChatOutboxEvent>{{id, "P", "queued"}, {id, "P", "failed"}}));

    // Nothing is pending any more: time passing sends nothing (less than the
    // hub's silence time-out, which the virtual clock drives too).
    clock.advance(20000);
    settle();
    EXPECT_EQ(sends(), 5);

    // A manual retry keeps the count, so one more failure fails it again.
    runSync(outbox->retry(id, "U1"));
    EXPECT_EQ(sends(), 6);
    EXPECT_EQ(state(id), "failed");
    EXPECT_EQ(events.back(), (ChatOutboxEvent{id, "P", "failed"}));
}

TEST_F(ChatOutboxTest, AFailingTextHoldsBackTheLaterOnesUntouched)
{
    hubUp();
    // The answer depends on the body, the second argument of the call, so only "first" is refused.
    dm().onInvoke("SendMessage", [](const Hub::Invocation& i) {
        return i.arguments.at(1) == "first" ? Hub::Reply::fail("boom") : Hub::Reply::none();
    });
    const QString first = enqueue("P", "first");
    clock.advance(1);  // queued one millisecond later
    const QString second = enqueue("Q", "second");
    runSync(outbox->flush("U1"));
    // One send shows that the flush stopped at the failure. Going on to "second" would have
    // delivered it ahead of an older text, even though it's for another recipient.
    EXPECT_EQ(sends(), 1);
    EXPECT_EQ(attempts(first), 1);
    EXPECT_EQ(attempts(second), 0);
    EXPECT_EQ(state(second), "pending");
    EXPECT_TRUE(outbox->retryPending());

    // Once the first goes through, so does the second, in order.
    dm().onInvoke("SendMessage", [](const Hub::Invocation&) { return Hub::Reply::none(); });
    // One failure so far means a wait of 2000 ms. The single retry then carries on with the rest
    // of the queue.
    clock.advance(2000);
    ASSERT_TRUE(idleAfter([&] { return outboxRows() == 0; }));
    // The three calls are the refused "first", its repeat and "second", which is why the order is
    // read from index 1 on.
    ASSERT_EQ(sends(), 3);
    EXPECT_EQ(dm().invocations().at(1).arguments.at(1), "first");
    EXPECT_EQ(dm().invocations().at(2).arguments.at(1), "second");
}

TEST_F(ChatOutboxTest, AFlushAskedForDuringAFlushDoesNothing)
{
    hubUp();
    // A "later" reply leaves the call open until complete() answers it, which holds the flush in
    // the middle of a send for as long as the test needs.
    dm().onInvoke("SendMessage", [](const Hub::Invocation&) { return Hub::Reply::later(); });
    const QString id = enqueue("P", "hello");
    bool firstDone = false;
    // The flush is started without waiting for it, because runSync would block on the open call.
    // The coroutine writes to a local by reference, so the test waits for `firstDone` before it
    // ends.
    spawnGuarded([&]() -> QCoro::Task<> {
        auto f = outbox->flush("U1");
        co_await f;
        firstDone = true;
    });
    ASSERT_TRUE(waitUntil([&] { return sends() == 1; }));
    EXPECT_TRUE(outbox->isBusy());
    runSync(outbox->flush("U1"));  // returns at once
    // A manual retry respects the running flush as well. Without that, the text whose call is
    // still open would be sent a second time.
    runSync(outbox->retry(id, "U1"));
    settle();
    EXPECT_EQ(sends(), 1);

    dm().complete(dm().invocations().at(0).invocationId, nullptr);
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_FALSE(outbox->isBusy());
    EXPECT_EQ(outboxRows(), 0);
    EXPECT_EQ(events.back(), (ChatOutboxEvent{id, "P", "sent"}));
}

TEST_F(ChatOutboxTest, ALostConnectionCountsNoAttemptAndTheNextConnectionSends)
{
    hubUp();
    dm().onInvoke("SendMessage", [](const Hub::Invocation&) { return Hub::Reply::later(); });
    const QString first = enqueue("P", "first");
    clock.advance(1);
    const QString second = enqueue("P", "second");
    bool done = false;
    spawnGuarded([&]() -> QCoro::Task<> {
        auto f = outbox->flush("U1");
        co_await f;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return sends() == 1; }));
    // Set before the drop, so that sends on the next connection are answered at once. The call
    // already open keeps its "later" reply and never gets an answer.
    dm().onInvoke("SendMessage", [](const Hub::Invocation&) { return Hub::Reply::none(); });
    dm().drop();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(state(first), "pending");
    EXPECT_EQ(state(second), "pending");
    EXPECT_EQ(attempts(first), 0);
    EXPECT_EQ(attempts(second), 0);
    // No retry timer is set, because a lost connection isn't a failed attempt. The next send comes
    // from the reconnect, not from a wait.
    EXPECT_FALSE(outbox->retryPending());
    EXPECT_EQ(events.size(), 2u) << "only the two \"queued\"";

    // The hub client reconnects on its own; the outbox hears it and sends.
    ASSERT_TRUE(waitUntil([&] {
        clock.runDue();
        return outboxRows() == 0 && !outbox->isBusy();
    }));
    // "first" reaches the hub twice, once on the lost connection without an answer and once on the
    // new one, and "second" once.
    EXPECT_EQ(sends(), 3);
    EXPECT_EQ(events.at(2), (ChatOutboxEvent{first, "P", "sent"}));
    EXPECT_EQ(events.at(3), (ChatOutboxEvent{second, "P", "sent"}));
}

TEST_F(ChatOutboxTest, TextsOfAnotherAccountWaitForThatAccountsHub)
{
    hubUp();  // signed in as U1
    const QString theirs = enqueue("P", "from U2", "U2");
    // Asking for U2's queue isn't enough: the open connection belongs to U1, and sending over it
    // would make the text come from the wrong account. The row stays pending, with no failure
    // counted as a state change.
    runSync(outbox->flush("U2"));
    EXPECT_EQ(sends(), 0);
    EXPECT_EQ(state(theirs), "pending");
}

TEST_F(ChatOutboxTest, AConversationShowsItsQueuedAndFailedTexts)
{
    const QString pending = enqueue("P", "one");
    const QString failed = enqueue("P", "two");
    const QString elsewhere = enqueue("Q", "three");
    const QString otherOwner = enqueue("P", "four", "U2");
    // Sets the state directly in the database, so the test needs neither a hub nor five failed
    // sends.
    runSync(db->outboxSetState(failed, "failed"));

    const QHash<QString, QString> states = runSync(outbox->statesForThread("U1", "P"));
    // The stored state "pending" is shown as "queued", the same word the event uses, while
    // "failed" keeps its name. Both the owner and the other party must match, which leaves out
    // "three" and "four".
    EXPECT_EQ(states, (QHash<QString, QString>{{pending, "queued"}, {failed, "failed"}}));
    EXPECT_FALSE(states.contains(elsewhere));
    EXPECT_FALSE(states.contains(otherOwner));
}

TEST_F(ChatOutboxTest, AnOddKindFailsAtOnceAndTheFlushGoesOn)
{
    hubUp();
    // The row is written by hand because enqueueText only makes texts. Its createdAt of 1 makes it
    // the oldest, so the flush meets it before the text.
    runSync(db->withConnection<int>([](SQLite::Database& c) {
        return c.exec("INSERT INTO outbox (clientMsgId, userId, toUserId, kind, payload, createdAt, retryCount, state) "
                      "VALUES ('voice-1', 'U1', 'P', 'voice', '{}', 1, 0, 'pending')");
    }));
    clock.advance(1);
    const QString id = enqueue("P", "after");
    runSync(outbox->flush("U1"));
    // An entry of a kind that can't be sent fails without a hub call or a wait. It doesn't hold
    // back the queue as a refused text does, since trying again couldn't change the result.
    EXPECT_EQ(state("voice-1"), "failed");
    EXPECT_EQ(sends(), 1);
    EXPECT_EQ(outboxRows(), 1);
    // The hand-written row has no "queued" event, so the three are "queued" for the text, "failed"
    // for the odd row and "sent" for the text.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events.at(1), (ChatOutboxEvent{"voice-1", "P", "failed"}));
    EXPECT_EQ(events.at(2), (ChatOutboxEvent{id, "P", "sent"}));
}

TEST(ChatOutboxRules, RetryWaitsDoubleUpToAMinute)
{
    // The wait is 1000 ms doubled n times: 5 gives 32000, while 6 would give 64000 and is cut to
    // 60000. With the limit of five failures, the automatic retries use only counts 1 to 4.
    const std::pair<int, qint64> cases[] = {{0, 1000}, {1, 2000}, {4, 16000}, {5, 32000}, {6, 60000}, {9, 60000}};
    for (const auto& [n, ms] : cases)
        EXPECT_EQ(ChatOutbox::retryDelayMs(n), ms) << n;
}

}  // namespace
