// Direct messages and conversations in the chat database: how a message map
// becomes a row and back, row ids, limits, updates and removal per owner.
#include <QDateTime>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "app/core/debug_print.h"
#include "app/shared/utils/text_hash.h"
#include "tests/services/chat_db_fixture.h"

namespace casoru {
namespace {

using casoru::testing::runSync;
using Json = ChatLocalDb::Json;

// Saves message and conversation maps through ChatLocalDb and checks both what it reads back and
// what the table really holds. Calls on the database are awaited with runSync, which also brings
// their exceptions into the test; the stored columns are then read over the fixture's second
// connection. Rows belong to an owner, the account that saved them, so many tests save the same
// message for two owners and check that only one is touched. kNow is the instant the fixture's
// virtual clock starts at, which is the time a message gets when its own cannot be read.
constexpr qint64 kNow = 1'700'000'000'000LL;

class ChatDbMessages : public casoru::testing::ChatDbFixture {
protected:
    // Returns once the save has finished, so a query over the second connection right after it
    // sees the row.
    void save(const QString& owner, const Json& message) { runSync(db->saveMessage(owner, message)); }
    std::vector<Json> messages(const QString& owner = "A", const QString& peer = "B")
    {
        return runSync(db->getMessages(owner, peer));
    }
    // Counts the rows of all owners unless `where` narrows it. The text is pasted into the SQL as
    // it stands; the default "1" is true for each row.
    long long rows(const std::string& where = "1") { return scalar("SELECT COUNT(*) FROM messages WHERE " + where); }
};

// Runs with the process's local time zone set to `tz` (POSIX form).
class ScopedTimeZone {
public:
    // tzset makes the C library take up the changed variable. The old value is copied into a
    // string first, since the pointer from getenv may not survive setenv.
    explicit ScopedTimeZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // Puts the old zone back even when an ASSERT leaves the test early, so that later tests in the
    // process do not inherit it.
    ~ScopedTimeZone()
    {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, which differs from being set to an empty text: the first
    // is undone with unsetenv, the second with setenv.
    std::optional<std::string> previous_;
};

// ---------------------------------------------------------------- row ids

TEST_F(ChatDbMessages, TheServicesEchoReplacesTheLocalCopyOfItsOwnerOnly)
{
    // With no id from the service, the local id becomes the row id and messageId stays null. The
    // other user is whichever of `from` and `to` is not the owner.
    save("A", Json{{"localId", "L1"}, {"from", "A"}, {"to", "B"}, {"body", "hi"}});
    EXPECT_EQ(text("SELECT id FROM messages"), "L1");
    EXPECT_EQ(text("SELECT otherUserId FROM messages"), "B");
    EXPECT_EQ(text("SELECT messageId FROM messages"), "<null>");

    // The echo carries the same localId, so it lands on row L1 again. Its `id` goes into messageId
    // and does not become the row id.
    save("A", Json{{"id", "S9"}, {"localId", "L1"}, {"from", "A"}, {"to", "B"}, {"body", "hi"}});
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(text("SELECT messageId FROM messages WHERE id = 'L1'"), "S9");

    // The other account in the same conversation keeps its own row.
    save("B", Json{{"id", "S9"}, {"localId", "L1"}, {"from", "A"}, {"to", "B"}, {"body", "hi there"}});
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(text("SELECT body FROM messages WHERE userId = 'A'"), "hi");
    EXPECT_EQ(text("SELECT otherUserId FROM messages WHERE userId = 'B'"), "A");
    EXPECT_EQ(messages("A", "B").size(), 1u);
    EXPECT_EQ(messages("B", "A").size(), 1u);
}

TEST_F(ChatDbMessages, AMessageWithoutIdsGetsAGeneratedIdThatIsStableForTheSameTime)
{
    // With the time fixed, both saves build the same id and the second replaces the first. The id
    // joins sender, recipient, time and a hash of sender, recipient and body run together: here A,
    // B, 1234 and the hash of "ABhi".
    const Json message{{"from", "A"}, {"to", "B"}, {"body", "hi"}, {"timestamp", 1234}};
    save("A", message);
    save("A", message);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(text("SELECT id FROM messages"), "msg_A_B_1234_" + std::to_string(textHash("ABhi")));

    // `text` stands in for a missing body; ids are trimmed before use.
    save("A", Json{{"from", "A"}, {"to", "B"}, {"text", "yo"}, {"timestamp", 5}});
    EXPECT_EQ(rows("id = 'msg_A_B_5_" + std::to_string(textHash("AByo")) + "'"), 1);
    // The localId is blank once trimmed, so the next candidate, messageId, is taken and trimmed to
    // M7.
    save("A", Json{{"localId", "  "}, {"messageId", " M7 "}, {"from", "A"}, {"to", "B"}});
    EXPECT_EQ(rows("id = 'M7'"), 1);

    // Without a time each save takes the present, so a new row.
    const Json timeless{{"from", "A"}, {"to", "B"}, {"body", "again"}};
    save("A", timeless);
    // The time is part of the generated id; if the clock stood still, the second save would
    // replace the first.
    clock.advance(1);
    save("A", timeless);
    EXPECT_EQ(rows("body = 'again'"), 2);
}

TEST_F(ChatDbMessages, AMessageWithoutSenderOrRecipientTextsFailsAndWritesNothing)
{
    // Both fields must be present and be texts: here `to` is missing, and below `from` is a
    // number.
    EXPECT_THROW(runSync(db->saveMessage("A", Json{{"from", "A"}, {"body", "x"}})), std::invalid_argument);
    EXPECT_THROW(runSync(db->saveMessage("A", Json{{"from", 7}, {"to", "B"}})), std::invalid_argument);
    // A good message ahead of a bad one: the batch is all or nothing, so "ok" must not stay behind
    // either.
    const std::vector<Json> batch{Json{{"id", "ok"}, {"from", "A"}, {"to", "B"}},
                                  Json{{"id", "bad"}, {"from", "A"}, {"to", nullptr}}};
    EXPECT_THROW(runSync(db->saveMessages("A", "B", batch)), std::invalid_argument);
    runSync(db->database());
    EXPECT_EQ(rows(), 0);
}

// ---------------------------------------------------------------- codecs

TEST_F(ChatDbMessages, AFullMessageReadsBackInItsShape)
{
    // Times read back in local time with no zone mark, so the expected texts hold only in a fixed
    // zone.
    ScopedTimeZone utc("UTC0");
    save("A",
         Json{{"messageId", "S1"},
              {"from", "B"},
              {"to", "A"},
              {"body", "hello"},
              {"audio", "data:audio"},
              {"type", "voice"},
              {"timestamp", "2024-01-02T03:04:05.678Z"},
              {"isDelivered", true},
              {"isRead", true},
              {"isEdited", true},
              {"editedAt", 1000},
              {"isDeleted", false},
              {"reply", {{"id", "S0"}, {"from", "A"}, {"body", "q"}, {"type", "text"}}},
              {"attachment", {{"url", "https://x/y.png"}, {"size", 3}}},
              {"reactions", Json::array({{{"emoji", "+1"}, {"userId", "A"}}, "not a map"})},
              {"isPinned", true},
              {"pinnedAt", 2000},
              {"pinnedByUserId", " A "},
              {"transport", "lan"},
              {"uploadProgress", 0.5}});
    const std::vector<Json> got = messages("A", "B");
    ASSERT_EQ(got.size(), 1u);
    // What changes on the way: with no localId, messageId S1 serves as the id too. The times given
    // as 1000 and 2000 ms become one and two seconds past the epoch, and the pinning user loses
    // its blanks. `transport` and `uploadProgress` have no column and vanish, and the reaction
    // that is not a map is left out on reading.
    const Json expected = Json::parse(R"({
        "id": "S1", "from": "B", "to": "A", "body": "hello", "audio": "data:audio", "type": "voice",
        "localId": null, "timestamp": "2024-01-02T03:04:05.678", "isDelivered": true, "isRead": true,
        "isEdited": true, "editedAt": "1970-01-01T00:00:01.000", "isDeleted": false, "deletedAt": null,
        "reply": {"id": "S0", "from": "A", "body": "q", "type": "text"}, "messageId": "S1",
        "attachment": {"url": "https://x/y.png", "size": 3}, "reactions": [{"emoji": "+1", "userId": "A"}],
        "isPinned": true, "pinnedAt": "1970-01-01T00:00:02.000", "pinnedByUserId": "A"})");
    // Compares whole maps, so a key too many fails just as a missing one does.
    EXPECT_EQ(got[0], expected) << got[0].dump(1);
    // The stored text still has the entry that is not a map; it is the read that filters it.
    EXPECT_EQ(text("SELECT reactions FROM messages"), R"([{"emoji":"+1","userId":"A"},"not a map"])");
}

TEST_F(ChatDbMessages, ValuesOfTheWrongKindAreStoredAsTheirDefaults)
{
    // Each case lays `fields` over a minimal message and names one column with the text expected
    // in it. "<null>" stands for SQL NULL, which keeps it apart from an empty text such as the
    // default body.
    struct Case {
        const char* name;
        Json fields;
        const char* column;
        const char* stored;
    };
    // Flags take only real booleans, so 1 and "true" both store 0. Reactions and attachments may
    // also come as ready-made text, which is stored unchanged, blanks included; an empty list or a
    // blank attachment becomes null.
    const Case cases[] = {
        {"number flag", {{"isRead", 1}}, "isRead", "0"},
        {"text flag", {{"isRead", "true"}}, "isRead", "0"},
        {"reply without id", {{"reply", {{"id", ""}, {"body", "q"}}}}, "replyToMessageId", "<null>"},
        {"reply not a map", {{"reply", "S0"}}, "replyToBody", "<null>"},
        {"empty reactions", {{"reactions", Json::array()}}, "reactions", "<null>"},
        {"reaction text kept untrimmed", {{"reactions", " [] "}}, "reactions", " [] "},
        {"blank attachment", {{"attachment", "  "}}, "attachment", "<null>"},
        {"attachment list", {{"attachment", Json::array({1})}}, "attachment", "<null>"},
        {"attachment text", {{"attachment", "{\"url\":\"u\"}"}}, "attachment", "{\"url\":\"u\"}"},
        {"blank pinning user", {{"pinnedByUserId", "  "}}, "pinnedByUserId", "<null>"},
        {"no body", Json::object(), "body", ""},
        {"no type", Json::object(), "type", "text"},
        {"no edit time", {{"editedAt", nullptr}}, "editedAt", "<null>"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh id for each case (m0, m1 and so on) keeps the rows apart, so one case cannot
        // overwrite another.
        Json message{{"id", "m" + std::to_string(n++)}, {"from", "A"}, {"to", "B"}, {"timestamp", 1}};
        message.update(c.fields);
        save("A", message);
        EXPECT_EQ(text(std::string("SELECT ") + c.column + " FROM messages WHERE id = '" +
                       message["id"].get<std::string>() + "'"),
                  c.stored)
            << c.name;
    }
}

TEST_F(ChatDbMessages, StoredValuesThatDoNotDecodeReadBackEmpty)
{
    save("A", Json{{"id", "m1"}, {"from", "A"}, {"to", "B"}, {"timestamp", 1}});
    // Written past ChatLocalDb, as its own save would not store such values: an attachment list,
    // for one, is saved as null.
    raw().exec("UPDATE messages SET reactions = 'not json', attachment = '[1]', replyToMessageId = 'S0'");
    std::vector<Json> got = messages();
    ASSERT_EQ(got.size(), 1u);
    // Each broken column falls back by itself and the message still loads. A reply needs only its
    // id; sender and body are then empty and the type is "text".
    EXPECT_EQ(got[0]["reactions"], Json::array());
    EXPECT_TRUE(got[0]["attachment"].is_null());
    EXPECT_EQ(got[0]["reply"], Json({{"id", "S0"}, {"from", ""}, {"body", ""}, {"type", "text"}}));

    // A row whose required columns hold another type fails the whole read.
    raw().exec("UPDATE messages SET timestamp = 'soon'");
    // SQLite lets a text sit in a column meant for numbers. Unlike the optional columns above, a
    // time that is no number has no fallback, so the read throws and returns no rows.
    EXPECT_THROW(messages(), std::runtime_error);
}

TEST_F(ChatDbMessages, TimesReadBackInLocalTime)
{
    ScopedTimeZone aheadOfUtc("XXX-1");  // one hour ahead of UTC
    // 03:04:05 in UTC is 04:04:05 one hour ahead, which is what the read must give.
    save("A", Json{{"id", "m1"}, {"from", "A"}, {"to", "B"}, {"timestamp", "2024-01-02T03:04:05Z"}});
    const std::vector<Json> got = messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["timestamp"], "2024-01-02T04:04:05.000");
}

TEST_F(ChatDbMessages, TimeValuesOfEveryForm)
{
    // The text ends in Z, so this instant is the same whatever zone is set afterwards.
    const qint64 instant = QDateTime::fromString("2024-01-02T03:04:05Z", Qt::ISODate).toMSecsSinceEpoch();
    ScopedTimeZone aheadOfUtc("XXX-1");
    struct Case {
        Json value;
        qint64 ms;
    };
    // Whole numbers are milliseconds since the epoch. 05:04:05+02:00 is two hours ahead of UTC and
    // so the same instant as 03:04:05Z, and digits beyond milliseconds are cut (.123456 gives
    // 123). What cannot be read as a time, a fraction like 1.5 included, becomes the present
    // instead of an error.
    const Case cases[] = {
        {1234, 1234},
        {"2024-01-02T03:04:05Z", instant},
        {"2024-01-02T05:04:05+02:00", instant},
        {"2024-01-02T04:04:05", instant},  // no zone: local time
        {"2024-01-02T03:04:05.123456Z", instant + 123},
        {"yesterday", kNow},
        {"", kNow},
        {nullptr, kNow},
        {1.5, kNow},
        {Json{{"t", 1}}, kNow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatLocalDb::parseTimestamp(c.value), c.ms) << c.value.dump();
    // A QDateTime follows the same rule: a valid one gives its milliseconds, an invalid one the
    // present.
    EXPECT_EQ(ChatLocalDb::parseTimestamp(QDateTime::fromMSecsSinceEpoch(77, Qt::UTC)), 77);
    EXPECT_EQ(ChatLocalDb::parseTimestamp(QDateTime()), kNow);
}

// ---------------------------------------------------------------- reads

TEST_F(ChatDbMessages, APageIsTheNewest200AndOlderRowsStay)
{
    std::vector<Json> batch;
    // Times rise with i, from 1000 to 1249, so the newest row is m249.
    for (int i = 0; i < 250; ++i)
        batch.push_back(Json{{"id", "m" + std::to_string(i)}, {"from", "A"}, {"to", "B"}, {"timestamp", 1000 + i}});
    runSync(db->saveMessages("A", "B", batch));
    const std::vector<Json> page = messages();
    ASSERT_EQ(page.size(), 200u);
    EXPECT_EQ(page.front()["id"], "m249");
    // Newest first: the 200 rows from m249 down to m50. The limit belongs to the read, and the 50
    // older rows remain in the table.
    EXPECT_EQ(page.back()["id"], "m50");
    EXPECT_EQ(rows(), 250);
}

TEST_F(ChatDbMessages, AnOlderPageStartsAtItsTimeKeepsItsOwnerAndPairAndStopsAtItsLimit)
{
    std::vector<Json> batch;
    for (int i = 0; i < 10; ++i)
        batch.push_back(Json{{"id", "m" + std::to_string(i)}, {"from", "A"}, {"to", "B"}, {"timestamp", 1000 + i}});
    // Two rows share the instant a page starts at: both come back.
    batch.push_back(Json{{"id", "twin"}, {"from", "B"}, {"to", "A"}, {"timestamp", 1005}});
    runSync(db->saveMessages("A", "B", batch));
    // This row and the next share the time 1001, so the page up to 1001 below would pick them up
    // if owner or peer were ignored.
    save("C", Json{{"id", "other-owner"}, {"from", "C"}, {"to", "B"}, {"timestamp", 1001}});
    save("A", Json{{"id", "other-peer"}, {"from", "A"}, {"to", "D"}, {"timestamp", 1001}});

    const auto ids = [](const std::vector<Json>& page) {
        std::vector<std::string> out;
        for (const Json& m : page)
            out.push_back(m["id"].get<std::string>());
        return out;
    };
    // The time is an inclusive upper bound: m5 and twin, both at 1005, then m4 and m3 fill the
    // limit of four.
    const std::vector<Json> page = runSync(db->getMessagesUpTo("A", "B", 1005, 4));
    ASSERT_EQ(page.size(), 4u);
    std::vector<std::string> first = ids(page);
    // Rows with the same time may come in either order, so the two at 1005 are sorted before
    // comparing; the rest must already be in order.
    std::sort(first.begin(), first.begin() + 2);
    EXPECT_EQ(first, (std::vector<std::string>{"m5", "twin", "m4", "m3"}));
    EXPECT_EQ(ids(runSync(db->getMessagesUpTo("A", "B", 1001, 100))), (std::vector<std::string>{"m1", "m0"}));
    // The oldest row is at 1000, so nothing lies at or before 999. In the next check a limit of 0
    // means no rows, not all of them.
    EXPECT_TRUE(runSync(db->getMessagesUpTo("A", "B", 999, 100)).empty());
    EXPECT_TRUE(runSync(db->getMessagesUpTo("A", "B", 2000, 0)).empty());
}
TEST_F(ChatDbMessages, DeletedRowsAreListedButNeitherCountedNorLastVisible)
{
    save("A", Json{{"id", "m1"}, {"from", "A"}, {"to", "B"}, {"timestamp", 1}, {"isDeleted", true}});
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(runSync(db->getMessagesCount("A", "B")), 0);
    EXPECT_FALSE(runSync(db->getLastVisibleMessage("A", "B")).has_value());

    // Older than the deleted m1, yet it must be the last visible message: the deleted row is
    // skipped, not merely hidden after being chosen.
    save("A", Json{{"id", "m0"}, {"from", "B"}, {"to", "A"}, {"timestamp", 0}});
    EXPECT_EQ(runSync(db->getMessagesCount("A", "B")), 1);
    const std::optional<Json> last = runSync(db->getLastVisibleMessage("A", "B"));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ((*last)["id"], "m0");
}

// ---------------------------------------------------------------- updates

TEST_F(ChatDbMessages, UpdatesFindARowByAnyOfItsIdsAndTouchOnlyTheOwnersRows)
{
    // The same message saved for both owners gives two rows with equal ids, so an update that
    // forgot the owner would show up in B's row.
    const Json message{{"localId", "L1"}, {"messageId", "S1"}, {"from", "A"}, {"to", "B"}, {"timestamp", 1}};
    save("A", message);
    save("B", message);
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC);

    // The updates take turns between the service id S1 and the local id L1; both must reach the
    // same row.
    runSync(db->updateMessageContent("A", "S1", "edited", at));
    runSync(db->updateMessagePinned("A", "L1", true, at, QString("A")));
    runSync(db->updateMessageReactions("A", "S1", Json::array({{{"emoji", "x"}}})));
    runSync(db->updateMessageAttachment("A", "L1", Json{{"url", "u"}}));
    // The columns are joined into one text: "edited", the flag 1 and the time 5000 read as
    // "edited15000". In the next check 1, 5000 and A read as "15000A".
    EXPECT_EQ(text("SELECT body || isEdited || editedAt FROM messages WHERE userId = 'A'"), "edited15000");
    EXPECT_EQ(text("SELECT isPinned || pinnedAt || pinnedByUserId FROM messages WHERE userId = 'A'"), "15000A");
    EXPECT_EQ(text("SELECT reactions FROM messages WHERE userId = 'A'"), R"([{"emoji":"x"}])");
    EXPECT_EQ(text("SELECT attachment FROM messages WHERE userId = 'A'"), R"({"url":"u"})");
    // B's row has an empty body and both flags 0, hence "00".
    EXPECT_EQ(text("SELECT body || isEdited || isPinned FROM messages WHERE userId = 'B'"), "00");
    EXPECT_EQ(text("SELECT reactions FROM messages WHERE userId = 'B'"), "<null>");

    // Unpinning clears time and user whatever is passed.
    runSync(db->updateMessagePinned("A", "S1", false, at, QString("A")));
    // Joining with NULL makes the whole result NULL in SQL, so IFNULL puts a visible word in place
    // of each cleared column.
    EXPECT_EQ(text("SELECT isPinned || ',' || IFNULL(pinnedAt, 'null') || ',' || IFNULL(pinnedByUserId, 'null') "
                   "FROM messages WHERE userId = 'A'"),
              "0,null,null");
    // A blank id changes nothing.
    runSync(db->updateMessageReactions("A", "  ", Json::array()));
    runSync(db->updateMessageAttachment("A", "", Json{{"url", "v"}}));
    EXPECT_EQ(text("SELECT attachment FROM messages WHERE userId = 'A'"), R"({"url":"u"})");
}

TEST_F(ChatDbMessages, DeliveryIsMarkedByTheRowIdOnly)
{
    // L1 is the row id here and S1 only the service id. Unlike the updates above, marking delivery
    // by S1 finds nothing, and L1 under another owner finds nothing either.
    save("A", Json{{"localId", "L1"}, {"messageId", "S1"}, {"from", "A"}, {"to", "B"}, {"timestamp", 1}});
    runSync(db->updateMessageStatus("A", "S1"));
    EXPECT_EQ(scalar("SELECT isDelivered FROM messages"), 0);
    runSync(db->updateMessageStatus("B", "L1"));
    EXPECT_EQ(scalar("SELECT isDelivered FROM messages"), 0);
    runSync(db->updateMessageStatus("A", "L1"));
    EXPECT_EQ(scalar("SELECT isDelivered FROM messages"), 1);
}

TEST_F(ChatDbMessages, RemovingARowDeletesTheOwnersRowsWithThatLocalOrServiceId)
{
    // X is the row id of this message and the service id of the next, so one removal must take
    // both. L3 and B's own X are there to show what it must leave.
    save("A", Json{{"localId", "X"}, {"from", "A"}, {"to", "B"}, {"timestamp", 1}});
    save("A", Json{{"localId", "L2"}, {"messageId", "X"}, {"from", "A"}, {"to", "B"}, {"timestamp", 2}});
    save("A", Json{{"localId", "L3"}, {"from", "A"}, {"to", "B"}, {"timestamp", 3}});
    save("B", Json{{"localId", "X"}, {"from", "A"}, {"to", "B"}, {"timestamp", 1}});
    // An empty id removes nothing: all four rows are still there.
    runSync(db->removeMessageRow("A", ""));
    EXPECT_EQ(rows(), 4);
    runSync(db->removeMessageRow("A", "X"));
    EXPECT_EQ(rows("userId = 'A'"), 1);
    EXPECT_EQ(text("SELECT id FROM messages WHERE userId = 'A'"), "L3");
    EXPECT_EQ(rows("userId = 'B'"), 1);
}

TEST_F(ChatDbMessages, DebugLinesNameRowIdsAndCountsButNeverTheText)
{
    // Has to be in place before the first save, since it is the lines of the saves and the read
    // that are checked.
    ScopedDebugCapture capture;
    // With no id given, the generated one appears in the debug lines; it holds a hash of the text,
    // not the text itself.
    save("A", Json{{"from", "A"}, {"to", "B"}, {"body", "my secret words"}, {"timestamp", 9}});
    runSync(db->saveMessages("A", "B", {Json{{"id", "S2"}, {"from", "B"}, {"to", "A"}, {"body", "another secret"}}}));
    messages();
    const QStringList lines = capture.matching("[ChatLocalDb]");
    EXPECT_TRUE(capture.contains(QString::fromStdString("msg_A_B_9_" + std::to_string(textHash("ABmy secret words")))));
    EXPECT_TRUE(capture.contains("S2"));
    EXPECT_TRUE(capture.contains("committed 1 messages"));
    EXPECT_TRUE(capture.contains("loaded 2 messages"));
    // Both bodies contain this word, so one check covers the single save and the batch.
    EXPECT_FALSE(capture.contains("secret"));
    EXPECT_GE(lines.size(), 5);
}

// ---------------------------------------------------------------- conversations

TEST_F(ChatDbMessages, ConversationsRoundTripAndComeBackInOrderOfLastSaving)
{
    ScopedTimeZone utc("UTC0");
    // lastVoice is the number 1, not a boolean, so it reads back as false, while lastOutgoing
    // keeps its true.
    runSync(db->saveConversation("A",
                                 Json{{"userId", "B"},
                                      {"displayName", "Bob"},
                                      {"lastMessage", "see you"},
                                      {"lastAt", "2024-01-02T03:04:05Z"},
                                      {"lastOutgoing", true},
                                      {"lastVoice", 1},
                                      {"unread", 3}}));
    // The list is ordered by when a conversation was saved, so the two saves need different times.
    // C comes first although it has no lastAt at all.
    clock.advance(10);
    runSync(db->saveConversation("A", Json{{"userId", "C"}}));
    const std::vector<Json> got = runSync(db->getConversations("A"));
    ASSERT_EQ(got.size(), 2u);
    // With nothing but a userId, texts default to empty, flags to false, the unread count to 0 and
    // lastAt to null.
    EXPECT_EQ(got[0], Json::parse(R"({"userId": "C", "displayName": "", "email": "", "pictureUrl": "",
        "lastMessage": "", "lastAt": null, "lastOutgoing": false, "lastVoice": false, "unread": 0})"));
    EXPECT_EQ(got[1], Json::parse(R"({"userId": "B", "displayName": "Bob", "email": "", "pictureUrl": "",
        "lastMessage": "see you", "lastAt": "2024-01-02T03:04:05.000", "lastOutgoing": true, "lastVoice": false,
        "unread": 3})"));

    // Saving B again moves it to the front; the owner's row is replaced.
    clock.advance(10);
    runSync(db->saveConversations("A", {Json{{"userId", "B"}, {"displayName", "Bobby"}}}));
    const std::vector<Json> again = runSync(db->getConversations("A"));
    // Still two entries: saving B again replaced its row and did not add a third.
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]["displayName"], "Bobby");
    EXPECT_TRUE(runSync(db->getConversations("B")).empty());
}

TEST_F(ChatDbMessages, AConversationThatCannotBecomeARowFailsItsSave)
{
    // The userId must be a text. An unreadable lastAt is an error too, whereas an unreadable
    // message time turns into the present.
    EXPECT_THROW(runSync(db->saveConversation("A", Json{{"userId", 5}})), std::invalid_argument);
    EXPECT_THROW(runSync(db->saveConversation("A", Json{{"userId", "B"}, {"lastAt", "soon"}})), std::invalid_argument);
    // The second entry has no userId, so the valid B ahead of it must not be kept either.
    EXPECT_THROW(runSync(db->saveConversations("A", {Json{{"userId", "B"}}, Json{{"displayName", "x"}}})),
                 std::invalid_argument);
    EXPECT_TRUE(runSync(db->getConversations("A")).empty());
}

TEST_F(ChatDbMessages, TheConversationListIsCutAtForty)
{
    std::vector<Json> list;
    for (int i = 0; i < 45; ++i)
        list.push_back(Json{{"userId", "p" + std::to_string(i)}});
    runSync(db->saveConversations("A", list));
    EXPECT_EQ(runSync(db->getConversations("A")).size(), 40u);
    // Only the reading is cut at 40; all 45 rows stay stored.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM conversations"), 45);
}

TEST_F(ChatDbMessages, DeletingAConversationKeepsItsStarsAndOtherPairs)
{
    // Three rows that differ in owner or peer. Deleting A's conversation with B may take only the
    // first: m2 belongs to another pair, and the last is B's own copy.
    save("A", Json{{"id", "m1"}, {"from", "A"}, {"to", "B"}, {"timestamp", 1}});
    save("A", Json{{"id", "m2"}, {"from", "A"}, {"to", "C"}, {"timestamp", 1}});
    save("B", Json{{"id", "m1"}, {"from", "A"}, {"to", "B"}, {"timestamp", 1}});
    runSync(db->saveConversation("A", Json{{"userId", "B"}}));
    runSync(db->starMessage("m1", "B", Json{{"body", "x"}}, "A"));
    // An empty peer id must match nothing; the three rows are still there.
    runSync(db->deleteConversation("A", ""));
    EXPECT_EQ(rows(), 3);
    runSync(db->deleteConversation("A", "B"));
    EXPECT_EQ(rows("userId = 'A'"), 1);
    EXPECT_EQ(rows("userId = 'B'"), 1);
    EXPECT_TRUE(runSync(db->getConversations("A")).empty());
    // The star outlives the message row it was set on, so m1 is still listed though A's copy is
    // gone.
    EXPECT_EQ(runSync(db->getStarredMessageIds("A")), QSet<QString>{"m1"});
}

}  // namespace
}  // namespace casoru
