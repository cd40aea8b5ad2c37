// LAN chat against a real chat_cache.db and a recording transport: sending
// keeps the text first and marks it delivered only once the peer took it;
// receiving reads the payload leniently, keeps the sender the LAN layer
// vouches for, drops texts for other users and copies already seen.

#include "app/features/messages/data/lan_messaging.h"

#include <QSignalSpy>

#include <memory>

#include "tests/services/chat_db_fixture.h"
#include "tests/support/fake_lan_transport.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Drives LanMessaging over the fixture's database and a FakeLanTransport and checks three things
// it leaves behind: rows in the messages table, payloads the transport recorded, and signals
// counted by QSignalSpy. A test binds the object to user U1 and the transport, runs a send or an
// inbound payload to its end with runSync, then reads the rows back with plain SQL. Binding has to
// come before sending, since an unbound object refuses to send. The closing storage test stands
// outside the fixture, because it needs a database that cannot be opened.
class LanMessagingTest : public ChatDbFixture {
protected:
    void SetUp() override
    {
        // The base has to run first: db is dereferenced on the next line.
        ChatDbFixture::SetUp();
        lan = std::make_unique<LanMessaging>(*db);
        transport = std::make_shared<FakeLanTransport>();
    }
    void TearDown() override
    {
        // The object was built on the fixture's database, so it goes before the base class takes
        // that database down.
        lan.reset();
        ChatDbFixture::TearDown();
    }

    long long rows() const { return scalar("SELECT COUNT(*) FROM messages"); }
    // Reads a column as text, so a stored 0 comes back as "0"; number() is the counterpart for
    // comparing integers.
    std::string column(const std::string& name, const std::string& id) const
    {
        return text("SELECT " + name + " FROM messages WHERE id = '" + id + "'");
    }
    long long number(const std::string& name, const std::string& id) const
    {
        return scalar("SELECT " + name + " FROM messages WHERE id = '" + id + "'");
    }

    std::unique_ptr<LanMessaging> lan;
    std::shared_ptr<FakeLanTransport> transport;
};

TEST_F(LanMessagingTest, SendingWhileUnboundFailsAndKeepsNothing)
{
    // Opened up front so that the row counts below have a table to read although the refused send
    // writes nothing.
    runSync(db->database());
    try {
        runSync(lan->sendText("local-1", "hi", "P"));
        FAIL() << "sent without a transport";
    } catch (const LanMessagingInactive& e) {
        EXPECT_STREQ(e.what(), "LAN messaging not active");
    }
    EXPECT_EQ(rows(), 0);
    // An id remembered from a refused send would make a later text with that id look like a copy.
    EXPECT_FALSE(lan->hasSeen("local-1"));

    // After unbinding, the same.
    lan->bind("U1", transport);
    lan->unbind();
    EXPECT_THROW(runSync(lan->sendText("local-2", "hi", "P")), LanMessagingInactive);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(transport->sent().empty());
    EXPECT_EQ(lan->ownUserId(), "U1") << "the own id outlives the transport";
}

TEST_F(LanMessagingTest, ASentTextIsKeptUndeliveredThenMarkedOnceThePeerTookIt)
{
    // Attached before bind(), because the signal expected below is emitted during that call.
    QSignalSpy changed(lan.get(), &LanMessaging::changed);
    lan->bind("U1", transport);
    EXPECT_TRUE(lan->isActive());
    EXPECT_EQ(changed.count(), 1);

    std::string atSend;
    // By the time sendText returns the column already holds 1, so its earlier value has to be
    // captured from inside the transport's send.
    transport->onSend = [&](const FakeLanTransport::Sent&) { atSend = column("isDelivered", "local-7"); };
    EXPECT_EQ(runSync(lan->sendText("local-7", "hello", "P")), "local-7");

    ASSERT_EQ(transport->sent().size(), 1u);
    EXPECT_EQ(transport->sent()[0].toUserId, "P");
    // No time is set in this test, so 1'700'000'000'000 is where the fixture's clock stands. The
    // payload's sentAt and the row's timestamp must both carry it.
    EXPECT_EQ(transport->sent()[0].payload,
              (Json{{"text", "hello"}, {"clientMsgId", "local-7"}, {"sentAt", 1'700'000'000'000LL}, {"to", "P"}}));
    EXPECT_EQ(atSend, "0") << "kept before it was handed over, not yet delivered";
    EXPECT_EQ(number("isDelivered", "local-7"), 1);
    EXPECT_EQ(column("userId", "local-7"), "U1");
    EXPECT_EQ(column("otherUserId", "local-7"), "P");
    EXPECT_EQ(column("fromUserId", "local-7"), "U1");
    EXPECT_EQ(column("body", "local-7"), "hello");
    EXPECT_EQ(column("messageId", "local-7"), "local-7");
    EXPECT_EQ(number("timestamp", "local-7"), 1'700'000'000'000LL);
}

TEST_F(LanMessagingTest, AFailingTransportReachesTheCallerAndLeavesTheTextUndelivered)
{
    lan->bind("U1", transport);
    transport->failWith("peer unreachable");
    try {
        runSync(lan->sendText("local-8", "hello", "P"));
        FAIL() << "the failure was swallowed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "peer unreachable");
    }
    // The row was written before the handover, so the failure leaves it in place with isDelivered
    // still 0 and the text is not lost.
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(number("isDelivered", "local-8"), 0);
}

TEST_F(LanMessagingTest, AnInboundTextIsKeptUnderItsSentTimeAndAddressedToUs)
{
    // Set apart from every sentAt in the table, so the stored timestamp shows whether it came from
    // the payload or from the clock.
    clock.setNow(QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL, Qt::UTC));
    lan->bind("U1", transport);
    QSignalSpy inbound(lan.get(), &LanMessaging::inbound);

    // A null sentAt or to makes the loop leave that field out of the payload, while an empty text
    // is sent as it is.
    struct Case {
        const char* id;
        Json sentAt;
        Json to;
        qint64 stored;
    };
    const Case cases[] = {
        {"m-text", "1700000000000", "U1", 1'700'000'000'000LL},
        {"m-int", 1'700'000'000'001LL, nullptr, 1'700'000'000'001LL},
        {"m-junk", "yesterday", "U1", 1'800'000'000'000LL},  // the arrival time
        {"m-none", nullptr, "", 1'800'000'000'000LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Json payload{{"text", "hi"}, {"clientMsgId", c.id}};
        if (!c.sentAt.is_null())
            payload["sentAt"] = c.sentAt;
        if (!c.to.is_null())
            payload["to"] = c.to;
        runSync(lan->handleInbound("P", payload));
        EXPECT_EQ(number("timestamp", c.id), c.stored);
        // The row names U1 even where the payload had no recipient (m-int) or an empty one
        // (m-none).
        EXPECT_EQ(column("toUserId", c.id), "U1");
        EXPECT_EQ(column("fromUserId", c.id), "P");
        EXPECT_EQ(column("userId", c.id), "U1");
        EXPECT_EQ(number("isDelivered", c.id), 1);
    }
    ASSERT_EQ(inbound.count(), 4);
    // The first index picks the emission, the second the signal's argument; this is the message of
    // the m-text case.
    const auto first = inbound.at(0).at(0).value<LanChatMessage>();
    EXPECT_EQ(first, (LanChatMessage{"P", "U1", "hi", "m-text", 1'700'000'000'000LL}));
}

TEST_F(LanMessagingTest, PayloadsThatAreNotUsableOrNotOursAreDropped)
{
    runSync(db->database());
    lan->bind("U1", transport);
    QSignalSpy inbound(lan.get(), &LanMessaging::inbound);
    struct Case {
        const char* why;
        QString from;
        Json payload;
    };
    // Every payload has a single defect and is otherwise usable, so a drop has one possible cause.
    // The ids differ as well, so none can be dropped as a copy of another.
    const Case cases[] = {
        {"no text", "P", {{"clientMsgId", "a"}}},
        {"empty text", "P", {{"text", ""}, {"clientMsgId", "b"}}},
        {"empty id", "P", {{"text", "hi"}, {"clientMsgId", ""}}},
        {"no id", "P", {{"text", "hi"}}},
        {"for another user", "P", {{"text", "hi"}, {"clientMsgId", "c"}, {"to", "U2"}}},
        {"no sender", "", {{"text", "hi"}, {"clientMsgId", "d"}}},
        {"not an object", "P", Json::array({"hi"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        runSync(lan->handleInbound(c.from, c.payload));
    }
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(inbound.count(), 0);
}

TEST_F(LanMessagingTest, OneMessageIdIsKeptAndAnnouncedOnce)
{
    lan->bind("U1", transport);
    QSignalSpy inbound(lan.get(), &LanMessaging::inbound);
    const Json payload{{"text", "hi"}, {"clientMsgId", "dup"}, {"sentAt", 1}};
    runSync(lan->handleInbound("P", payload));
    // The second copy carries another text, so the body read below tells which of the two was
    // kept.
    runSync(lan->handleInbound("P", Json{{"text", "changed"}, {"clientMsgId", "dup"}}));
    EXPECT_EQ(inbound.count(), 1);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(column("body", "dup"), "hi");

    // A copy of a text sent from here is no new text either.
    runSync(lan->sendText("mine", "out", "P"));
    // Sending has already marked "mine" as seen, so its copy adds neither a signal nor a row; the
    // two rows are "dup" and "mine".
    runSync(lan->handleInbound("P", Json{{"text", "out"}, {"clientMsgId", "mine"}}));
    EXPECT_EQ(inbound.count(), 1);
    EXPECT_EQ(rows(), 2);
}

TEST(LanMessagingStorage, ADatabaseThatCannotBeWrittenStillSendsAndAnnounces)
{
    QTemporaryDir dir;
    // A file where the database folder should be: the database never opens.
    QFile blocker(dir.filePath("databases"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ChatLocalDb db(dir.filePath("databases/chat_cache.db"));
    // Confirms the premise: if the database did open here, the rest would prove nothing about
    // failing storage.
    ASSERT_ANY_THROW(runSync(db.database()));

    // Declared after db and therefore destroyed before it, which keeps the database alive as long
    // as its user.
    LanMessaging lan(db);
    auto transport = std::make_shared<FakeLanTransport>();
    lan.bind("U1", transport);
    QSignalSpy inbound(&lan, &LanMessaging::inbound);
    // A storage failure stays inside sendText, unlike a transport failure, which reaches the
    // caller.
    EXPECT_EQ(runSync(lan.sendText("local-1", "hi", "P")), "local-1");
    EXPECT_EQ(transport->sent().size(), 1u);
    runSync(lan.handleInbound("P", LanChatMessage::Json{{"text", "hi"}, {"clientMsgId", "in-1"}}));
    EXPECT_EQ(inbound.count(), 1);
}

}  // namespace
