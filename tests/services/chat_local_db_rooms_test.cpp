// AI rooms, the outbox, stars, contacts and clearing in the chat database.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "app/shared/utils/json_read.h"
#include "app/shared/utils/text_hash.h"
#include "tests/services/chat_db_fixture.h"

namespace casoru {
namespace {

using casoru::testing::runSync;
using Json = ChatLocalDb::Json;

// The fixture's clock is expected to start here, in milliseconds since the epoch. A row written
// before any clock.advance() carries this value, one written after advance(5) carries
// 1700000000005.
constexpr qint64 kRoomsNow = 1'700'000'000'000LL;

class ChatDbRooms : public casoru::testing::ChatDbFixture {
protected:
    // Only the role "user" puts the text under sendMessage; any other role puts it under
    // receivedMessage. The turn has no id, so the database has to make one when it stores it.
    static Json turn(const char* role, const char* text, qint64 at)
    {
        return Json{{"role", role},
                    {std::string(role) == "user" ? "sendMessage" : "receivedMessage", text},
                    {"createdDate", at}};
    }
    // Table and condition are pasted into the SQL as they stand, so a text value needs its own
    // quotes inside `where`. The default "1" is true for every row and keeps the statement valid
    // without a condition.
    long long count(const std::string& table, const std::string& where = "1")
    {
        return scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where);
    }
};

// Runs with the process's local time zone set to `tz`.
class RoomsLocalZone {
public:
    // The C library takes up a changed TZ only through tzset(), so both the constructor and the
    // destructor call it after touching the variable.
    explicit RoomsLocalZone(const char* tz)
    {
        // The value is copied into a string before setenv() runs, because the pointer from
        // getenv() may no longer be valid after the environment changes.
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~RoomsLocalZone()
    {
        // An unset TZ means the system's zone, which is not the same as an empty one, so a
        // variable that was absent is removed again rather than set to "".
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // A copy would restore the zone a second time, possibly after another guard has set its own.
    RoomsLocalZone(const RoomsLocalZone&) = delete;
    RoomsLocalZone& operator=(const RoomsLocalZone&) = delete;

private:
    // Empty when TZ was not set at construction.
    std::optional<std::string> previous_;
};

// ---------------------------------------------------------------- AI rooms

TEST_F(ChatDbRooms, RoomTimesReadBackAsTheInstantsTheyWereWrittenWith)
{
    // In Berlin a local text without a zone, read as UTC, is an hour off.
    RoomsLocalZone berlin("Europe/Berlin");
    // Berlin is one hour ahead of UTC on this date and two hours ahead on the summer one, so a
    // single fixed offset cannot satisfy both checks.
    const char* winter = "2025-01-15T10:00:00.000Z";
    const char* summer = "2025-07-15T10:00:00.000Z";
    runSync(db->saveChatRoom(Json{
        {"id", "r1"},
        {"userId", "A"},
        {"createdDate", winter},
        {"messages",
         {Json{{"role", "user"}, {"sendMessage", "hi"}, {"createdDate", summer}},
          Json{{"role", "assistant"}, {"receivedMessage", "local"}, {"createdDate", "2025-07-15T13:00:00.000"}}}}}));
    const std::vector<Json> rooms = runSync(db->getChatRooms("A"));
    ASSERT_EQ(rooms.size(), 1u);
    // A text that does not parse gives -1, which no expected instant equals, so it shows up as a
    // failed comparison instead of an access to an empty optional.
    const auto instant = [](const Json& v) {
        const std::optional<QDateTime> t = parseIsoTime(QString::fromStdString(v.get<std::string>()));
        return t ? t->toMSecsSinceEpoch() : -1;
    };
    // The expected instants come from Qt's own parser, which honours the Z, and not from
    // parseIsoTime, which the lambda above uses on the results.
    const qint64 winterMs = QDateTime::fromString(winter, Qt::ISODateWithMs).toMSecsSinceEpoch();
    const qint64 summerMs = QDateTime::fromString(summer, Qt::ISODateWithMs).toMSecsSinceEpoch();
    // The text itself has to match too: the room's date comes back in UTC with milliseconds and a
    // Z, just as it was given.
    EXPECT_EQ(rooms[0]["createdDate"], winter);
    EXPECT_EQ(instant(rooms[0]["createdDate"]), winterMs);
    const Json& turns = rooms[0]["messages"];
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(instant(turns[0]["createdDate"]), summerMs);
    // A zoneless text is local time when it is written, 11:00 UTC in Berlin's summer.
    EXPECT_EQ(instant(turns[1]["createdDate"]), summerMs + 3600 * 1000);
    // Turns can be read inside their room or on their own through getChatMessages; both ways have
    // to give the same time.
    EXPECT_EQ(runSync(db->getChatMessages("r1"))[0]["createdDate"], summer);
}

TEST_F(ChatDbRooms, ARoomsTurnsAreReplacedOnlyByANonEmptyList)
{
    // The inner braces make an array with one element. The JSON library turns a braced list into
    // an object only when every element is a pair that starts with a string, and a turn is an
    // object itself.
    runSync(db->saveChatRoom(Json{{"id", "r1"}, {"userId", "A"}, {"messages", {turn("user", "one", 1)}}}));
    // An empty list and, on the next line, a missing one both count as "no turns given". If either
    // replaced the stored turns, the count below would be 0 instead of 1.
    runSync(db->saveChatRoom(Json{{"id", "r1"}, {"userId", "A"}, {"messages", Json::array()}}));
    runSync(db->saveChatRoom(Json{{"id", "r1"}, {"userId", "A"}}));
    EXPECT_EQ(count("chat_messages"), 1);
    // A list with entries replaces the old turns and does not add to them: "one" goes, so two
    // turns remain and not three.
    runSync(db->saveChatRoom(
        Json{{"id", "r1"}, {"userId", "A"}, {"messages", {turn("user", "two", 2), turn("assistant", "three", 3)}}}));
    const std::vector<Json> turns = runSync(db->getChatMessages("r1"));
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0]["sendMessage"], "two");
    EXPECT_EQ(turns[1]["receivedMessage"], "three");
    // Four saves under the same id leave one room row.
    EXPECT_EQ(count("chat_rooms"), 1);
}

TEST_F(ChatDbRooms, ARoomInPascalCaseIsStoredWithDefaultsAndReadsBack)
{
    runSync(db->saveChatRoom(Json{{"Id", "r1"}, {"UserId", "A"}, {"CreatedDate", "2024-01-02T03:04:05Z"}}));
    // In SQL, joining NULL to a text gives NULL, so each column is wrapped on its own. The result
    // "nullnull" shows that both are stored as NULL and not as empty texts.
    EXPECT_EQ(text("SELECT IFNULL(server, 'null') || IFNULL(model, 'null') FROM chat_rooms"), "nullnull");
    EXPECT_EQ(scalar("SELECT pureSentTokenCount + pureReceivedTokenCount + pureTotalTokenCount + apiPromptTokenCount "
                     "+ apiCompletionTokenCount + apiTotalTokenCount FROM chat_rooms"),
              0);
    // The date arrives as a text and is stored as a number of milliseconds since the epoch.
    EXPECT_EQ(scalar("SELECT createdDate FROM chat_rooms"),
              QDateTime::fromString("2024-01-02T03:04:05Z", Qt::ISODate).toMSecsSinceEpoch());
    // The time of the update comes from the clock at the save, not from the room's own date.
    EXPECT_EQ(scalar("SELECT updatedAt FROM chat_rooms"), kRoomsNow);

    // Both spellings of a key may be mixed in one object. The date is a plain number here and is
    // taken as milliseconds, so 5 lies in 1970 and r2 sorts behind r1 from 2024.
    runSync(db->saveChatRoom(Json{{"id", "r2"},
                                  {"userId", "A"},
                                  {"Server", "s"},
                                  {"model", "m"},
                                  {"ApiTotalTokenCount", 42},
                                  {"createdDate", 5}}));
    const std::vector<Json> rooms = runSync(db->getChatRooms("A"));
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[0]["id"], "r1");  // newest first
    EXPECT_EQ(rooms[1]["server"], "s");
    EXPECT_EQ(rooms[1]["apiTotalTokenCount"], 42);
    // A room without turns still has the key "messages", holding an empty array, so readers need
    // not test for it.
    EXPECT_TRUE(rooms[1]["messages"].is_array());
}

TEST_F(ChatDbRooms, ATurnWithoutIdIsKeptOnceUnderItsGeneratedId)
{
    // The id is built from room, role, date and a hash of the sent text followed by the received
    // one, here "q" + "a". The same turn therefore always gets the same id.
    const Json t{{"role", "assistant"}, {"sendMessage", "q"}, {"receivedMessage", "a"}, {"createdDate", 77}};
    runSync(db->saveChatMessage("r1", "A", t));
    // Saving the same turn through the list call arrives at the same generated id and hits the
    // existing row, which is why the count stays 1.
    runSync(db->saveChatMessages("r1", "A", {t}));
    EXPECT_EQ(count("chat_messages"), 1);
    EXPECT_EQ(text("SELECT id FROM chat_messages"), "r1_assistant_77_" + std::to_string(textHash("qa")));
    // A numeric id is stored as text, so 9 is found as '9', and a turn without a role becomes one
    // of the user.
    runSync(db->saveChatMessage("r1", "A", Json{{"Id", 9}, {"SendMessage", "x"}}));
    EXPECT_EQ(text("SELECT role FROM chat_messages WHERE id = '9'"), "user");
    EXPECT_EQ(text("SELECT sendMessage FROM chat_messages WHERE id = '9'"), "x");
}

TEST_F(ChatDbRooms, RoomListsAreCutAtFiftyRoomsAndAThousandTurns)
{
    // Room i has the date i, so the newest fifty of the sixty are r59 down to r10.
    std::vector<Json> rooms;
    for (int i = 0; i < 60; ++i)
        rooms.push_back(Json{{"id", "r" + std::to_string(i)}, {"createdDate", i}});
    std::vector<Json> turns;
    // The dates fall as i rises: t0 has 5000 and t1199 has 3801. The order of insertion is thus
    // the reverse of the order by time, and the two cannot be confused.
    for (int i = 0; i < 1200; ++i)
        turns.push_back(Json{{"id", "t" + std::to_string(i)}, {"createdDate", 5000 - i}});
    rooms[59]["messages"] = turns;
    runSync(db->saveChatRooms("A", rooms));
    const std::vector<Json> got = runSync(db->getChatRooms("A"));
    ASSERT_EQ(got.size(), 50u);
    EXPECT_EQ(got.front()["id"], "r59");
    EXPECT_EQ(got.back()["id"], "r10");
    // The rooms were given without a userId; it comes from the first argument of saveChatRooms.
    EXPECT_EQ(got.front()["userId"], "A");
    ASSERT_EQ(got.front()["messages"].size(), 1000u);
    // This also shows which end is cut. The thousand turns start at the oldest, t1199, and end at
    // t200; had the newest thousand been taken, the first one would be t999.
    EXPECT_EQ(got.front()["messages"][0]["id"], "t1199");  // oldest first
    // The limits belong to reading only: all 1200 turns and all 60 rooms are in the file.
    EXPECT_EQ(count("chat_messages"), 1200);
    EXPECT_EQ(count("chat_rooms"), 60);
}

TEST_F(ChatDbRooms, ARoomWithoutIdOrUserFailsBeforeWriting)
{
    EXPECT_THROW(runSync(db->saveChatRoom(Json{{"userId", "A"}})), std::invalid_argument);
    EXPECT_THROW(runSync(db->saveChatRoom(Json{{"id", "r1"}})), std::invalid_argument);
    // The first room of this list is valid and the second has an empty id. The whole call fails,
    // and the empty result below shows that the valid one was not written either.
    EXPECT_THROW(runSync(db->saveChatRooms("A", {Json{{"id", "r1"}}, Json{{"id", ""}}})), std::invalid_argument);
    EXPECT_TRUE(runSync(db->getChatRooms("A")).empty());
}

TEST_F(ChatDbRooms, DeletingAndClearingRoomsTakeTheirTurnsWithThem)
{
    runSync(db->saveChatRooms("A",
                              {Json{{"id", "a1"}, {"messages", {turn("user", "x", 1)}}},
                               Json{{"id", "a2"}, {"messages", {turn("user", "y", 1)}}}}));
    // B's room is the control: it has to survive everything that is done to A's rooms.
    runSync(db->saveChatRooms("B", {Json{{"id", "b1"}, {"messages", {turn("user", "z", 1)}}}}));
    runSync(db->deleteChatRoom("a1"));
    EXPECT_EQ(count("chat_rooms", "id = 'a1'"), 0);
    EXPECT_EQ(count("chat_messages", "chatRoomId = 'a1'"), 0);
    // This call empties the room and keeps its row, whereas deleteChatRoom above removes both.
    runSync(db->clearChatRoomMessages("a2"));
    EXPECT_EQ(count("chat_rooms", "id = 'a2'"), 1);
    EXPECT_EQ(count("chat_messages", "chatRoomId = 'a2'"), 0);
    runSync(db->clearChatRooms("A"));
    EXPECT_EQ(count("chat_rooms", "userId = 'A'"), 0);
    EXPECT_EQ(count("chat_messages", "chatRoomId = 'b1'"), 1);
}

// ---------------------------------------------------------------- outbox

TEST_F(ChatDbRooms, TheOutboxQueuesCountsAttemptsAndForgets)
{
    // A send without recipient, key or owner is turned down with false and not with an exception.
    EXPECT_FALSE(runSync(db->outboxEnqueue("c1", Json{{"body", "x"}}, "", "A")));
    EXPECT_FALSE(runSync(db->outboxEnqueue("", Json{{"body", "x"}}, "B", "A")));
    EXPECT_FALSE(runSync(db->outboxEnqueue("c1", Json{{"body", "x"}}, "B", "")));
    // Opens the file, so that the count below finds a schema even if the refused calls never
    // touched it.
    runSync(db->database());
    EXPECT_EQ(count("outbox"), 0);

    EXPECT_TRUE(runSync(db->outboxEnqueue("c1", Json{{"body", "hi"}, {"replyTo", "S1"}}, "B", "A")));
    // The call returns the number of attempts including this one, so the first gives 1.
    EXPECT_EQ(runSync(db->outboxMarkAttempt("c1")), 1);
    EXPECT_EQ(runSync(db->outboxMarkAttempt("c1")), 2);
    EXPECT_EQ(runSync(db->outboxMarkAttempt("c1")), 3);
    runSync(db->outboxSetState("c1", "failed"));

    // Queued again: a fresh start.
    clock.advance(5);
    // The same key replaces the whole row. The retry count goes from 3 to 0, the state from failed
    // to pending, replyTo disappears with the old payload, and createdAt moves on by the 5 ms.
    EXPECT_TRUE(runSync(db->outboxEnqueue("c1", Json{{"body", "hi"}}, "B", "A")));
    const std::vector<Json> all = runSync(db->outboxAll("A"));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], Json::parse(R"({"clientMsgId": "c1", "userId": "A", "toUserId": "B", "kind": "text",
        "payload": {"body": "hi"}, "createdAt": 1700000000005, "retryCount": 0, "state": "pending"})"));

    runSync(db->outboxRemove("c1"));
    // Zero means that there is no such row; a real attempt gives at least 1, so the two cannot be
    // mistaken for each other.
    EXPECT_EQ(runSync(db->outboxMarkAttempt("c1")), 0);
    EXPECT_TRUE(runSync(db->outboxAll("A")).empty());
}

TEST_F(ChatDbRooms, TheOutboxListsOldestFirstOptionallyByState)
{
    // c2 is queued before c1, so an order by key would give c1 first. Only an order by time of
    // queueing gives c2, c1.
    runSync(db->outboxEnqueue("c2", Json::object(), "B", "A"));
    clock.advance(1);
    runSync(db->outboxEnqueue("c1", Json::object(), "B", "A"));
    clock.advance(1);
    // Belongs to another owner and must not show up in A's list.
    runSync(db->outboxEnqueue("c3", Json::object(), "B", "other"));
    runSync(db->outboxSetState("c2", "failed"));
    const auto ids = [](const std::vector<Json>& rows) {
        std::vector<std::string> out;
        for (const Json& r : rows)
            out.push_back(r["clientMsgId"].get<std::string>());
        return out;
    };
    EXPECT_EQ(ids(runSync(db->outboxAll("A"))), (std::vector<std::string>{"c2", "c1"}));
    EXPECT_EQ(ids(runSync(db->outboxAll("A", QString("pending")))), std::vector<std::string>{"c1"});

    // The payload is valid JSON but not an object. Reading gives an empty object in its place, so
    // callers can look up keys without checking the type first.
    raw().exec("UPDATE outbox SET payload = '[1, 2]' WHERE clientMsgId = 'c1'");
    EXPECT_EQ(runSync(db->outboxAll("A", QString("pending")))[0]["payload"], Json::object());
}

TEST_F(ChatDbRooms, APayloadThatCannotBeWrittenFailsTheEnqueue)
{
    // The JSON library throws when it has to write out a string that is not valid UTF-8. The error
    // reaches the caller, and no row with a broken payload is left behind.
    const Json broken{{"body", std::string("\xff\xfe")}};  // not UTF-8
    EXPECT_THROW(runSync(db->outboxEnqueue("c1", broken, "B", "A")), std::exception);
    runSync(db->database());
    EXPECT_EQ(count("outbox"), 0);
}

// ---------------------------------------------------------------- stars

TEST_F(ChatDbRooms, StarringKeepsOneRowPerKeyWithTheLatestSnapshot)
{
    runSync(db->starMessage("k1", "B", Json{{"body", "first"}}, "A"));
    clock.advance(10);
    runSync(db->starMessage("k1", "B", Json{{"body", "second"}}, "A"));
    clock.advance(10);
    // Unlike the enqueue above, a star survives a snapshot that cannot be written: the row is kept
    // with a null snapshot.
    runSync(db->starMessage("k2", "C", Json{{"body", std::string("\xff")}}, "A"));  // cannot be encoded
    // A star without a key, or without an owner as on the next line, is passed over silently. That
    // is why two rows are expected after five calls.
    runSync(db->starMessage("", "B", Json::object(), "A"));
    runSync(db->starMessage("k3", "B", Json::object(), ""));
    const std::vector<Json> stars = runSync(db->getStarredMessages("A"));
    ASSERT_EQ(stars.size(), 2u);
    // The latest star comes first: k2 was set after both steps of 10 ms, hence + 20.
    EXPECT_EQ(stars[0],
              Json({{"messageId", "k2"}, {"otherUserId", "C"}, {"starredAt", kRoomsNow + 20}, {"snapshot", nullptr}}));
    // Starring k1 again changed both its time, now + 10, and its snapshot.
    EXPECT_EQ(stars[1],
              Json({{"messageId", "k1"},
                    {"otherUserId", "B"},
                    {"starredAt", kRoomsNow + 10},
                    {"snapshot", {{"body", "second"}}}}));
    EXPECT_EQ(runSync(db->getStarredMessageIds("A")), (QSet<QString>{"k1", "k2"}));

    runSync(db->unstarMessage("A", "k1"));
    // An empty owner removes nothing, so k2 is still there in the next check.
    runSync(db->unstarMessage("", "k2"));
    EXPECT_EQ(runSync(db->getStarredMessageIds("A")), QSet<QString>{"k2"});
    EXPECT_TRUE(runSync(db->getStarredMessages("")).empty());
    EXPECT_TRUE(runSync(db->getStarredMessageIds("")).isEmpty());
}

TEST_F(ChatDbRooms, AStarWithoutPeerFailsAndStoresNothing)
{
    // QString() is null, and the failure is SQLite's own: the insert is tried and refused by the
    // table, not passed over as a missing key or owner is.
    EXPECT_THROW(runSync(db->starMessage("k1", QString(), Json::object(), "A")), SQLite::Exception);
    EXPECT_EQ(count("starred_messages"), 0);
}

// ---------------------------------------------------------------- contacts

TEST_F(ChatDbRooms, ContactsAreCachedPerOwnerInByteOrderOfTheirNames)
{
    // The last two entries have an empty or no userId and are skipped, which leaves u1 and u2.
    runSync(db->saveContacts("A",
                             {Json{{"userId", "u1"}, {"displayName", "bob"}},
                              Json{{"userId", "u2"}, {"displayName", "Zed"}, {"email", "z@x"}},
                              Json{{"userId", ""}, {"displayName", "nobody"}}, Json{{"displayName", "no id"}}}));
    clock.advance(5);
    // The numeric id 3 is stored as the text "3", and the fields this contact lacks come back as
    // empty strings.
    runSync(db->saveContacts("A", {Json{{"userId", 3}, {"displayName", "Amy"}, {"status", "connected"}}}));
    runSync(db->saveContacts("", {Json{{"userId", "u9"}}}));
    const std::vector<Json> got = runSync(db->getContacts("A"));
    ASSERT_EQ(got.size(), 3u);  // u1 and u2 stay cached though absent from the later list
    EXPECT_EQ(got[0], Json::parse(R"({"userId": "3", "displayName": "Amy", "firstName": "", "lastName": "",
        "email": "", "pictureUrl": "", "status": "connected"})"));
    // Bytes decide the order: 'A' is 0x41, 'Z' is 0x5A and 'b' is 0x62. An order that ignored case
    // would put bob before Zed.
    EXPECT_EQ(got[1]["displayName"], "Zed");
    EXPECT_EQ(got[2]["displayName"], "bob");
    // u1 and u2 share the time of the first save and Amy's lies 5 ms later, so the second save did
    // not touch the rows it did not mention.
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT updatedAt) FROM contacts"), 2);
    EXPECT_TRUE(runSync(db->getContacts("")).empty());
    EXPECT_TRUE(runSync(db->getContacts("B")).empty());
}

// ---------------------------------------------------------------- clearing

class ChatDbClearing : public ChatDbRooms {
protected:
    // Leaves one row for the owner in each of the seven tables that rowsOf() counts. The message
    // id "m" is the same for every owner, which the key (userId, id) allows; the outbox and room
    // ids carry the owner's name to stay distinct.
    void seed(const QString& owner, const QString& peer)
    {
        runSync(db->saveMessage(owner, Json{{"id", "m"}, {"from", s(owner)}, {"to", s(peer)}, {"timestamp", 1}}));
        runSync(db->saveConversation(owner, Json{{"userId", s(peer)}}));
        runSync(db->saveContacts(owner, {Json{{"userId", s(peer)}}}));
        runSync(db->starMessage("m", peer, Json::object(), owner));
        runSync(db->outboxEnqueue("c-" + owner, Json{{"body", "x"}}, peer, owner));
        runSync(db->saveChatRooms(owner, {Json{{"id", "room-" + s(owner)}, {"messages", {turn("user", "x", 1)}}}}));
    }
    static std::string s(const QString& q) { return q.toStdString(); }
    std::map<std::string, long long> rowsOf(const std::string& owner)
    {
        std::map<std::string, long long> out;
        for (const char* table :
             {"conversations", "messages", "contacts", "starred_messages", "outbox", "chat_rooms", "chat_messages"}) {
            // In contacts, userId is the person listed and ownerUserId the account that owns the
            // list.
            const std::string column = std::string(table) == "contacts" ? "ownerUserId" : "userId";
            out[table] = count(table, column + " = '" + owner + "'");
        }
        return out;
    }
    // The expected result of rowsOf() with the same number for every table, so one comparison
    // covers all seven.
    static std::map<std::string, long long> each(long long n)
    {
        return {{"conversations", n}, {"messages", n},   {"contacts", n},     {"starred_messages", n},
                {"outbox", n},        {"chat_rooms", n}, {"chat_messages", n}};
    }
};

TEST_F(ChatDbClearing, ClearingOneAccountLeavesTheOthers)
{
    seed("A", "B");
    seed("B", "A");
    // An empty account name clears nothing at all, rather than everything.
    runSync(db->clearUserData(""));
    EXPECT_EQ(rowsOf("A"), each(1));
    runSync(db->clearUserData("A"));
    EXPECT_EQ(rowsOf("A"), each(0));
    EXPECT_EQ(rowsOf("B"), each(1));
}

TEST_F(ChatDbClearing, ClearingTheCacheKeepsEveryAccountsOutboxAndStars)
{
    seed("A", "B");
    seed("B", "A");
    // seed() writes no metadata, so a row is put in directly; without it the check for an empty
    // table would prove nothing.
    raw().exec("INSERT INTO metadata VALUES ('k', 'v', 1)");
    runSync(db->clearCache());
    for (const char* table : {"conversations", "messages", "metadata", "chat_messages", "chat_rooms", "contacts"})
        EXPECT_EQ(count(table), 0) << table;
    // One row for each of the two seeded accounts: these tables hold what could not be fetched
    // again as a cache can.
    EXPECT_EQ(count("outbox"), 2);
    EXPECT_EQ(count("starred_messages"), 2);
    EXPECT_EQ(runSync(db->outboxAll("B")).size(), 1u);
}

TEST_F(ChatDbClearing, ClearingTheCacheShrinksTheFileAndAFailingVacuumIsNoFailure)
{
    std::vector<Json> batch;
    // 2000 messages of 2000 bytes make about 4 MB, far more than the empty schema takes up.
    const std::string body(2000, 'x');
    for (int i = 0; i < 2000; ++i)
        batch.push_back(Json{{"id", "m" + std::to_string(i)}, {"from", "A"}, {"to", "B"}, {"body", body}});
    runSync(db->saveMessages("A", "B", batch));
    // In WAL mode new pages go to the journal first. The checkpoint moves them into the main file,
    // so that its size stands for the data.
    runSync(db->withConnection<int>(
        [](SQLite::Database& c) { return c.execAndGet("PRAGMA wal_checkpoint(TRUNCATE)").getInt(); }));
    const qint64 before = QFileInfo(file()).size();
    runSync(db->clearCache());
    // The smaller file that VACUUM produces also goes through the journal, so the main file
    // shrinks only with this second checkpoint.
    runSync(db->withConnection<int>(
        [](SQLite::Database& c) { return c.execAndGet("PRAGMA wal_checkpoint(TRUNCATE)").getInt(); }));
    EXPECT_LT(QFileInfo(file()).size(), before / 4);

    // VACUUM cannot run while a statement of the connection is still
    // stepping; the clearing completes all the same.
    seed("A", "B");
    // The statement is handed out in a shared pointer, so it outlives the call and stays on its
    // first row. seed() has put a row into the outbox, so there is one to stop at.
    auto open = runSync(db->withConnection<std::shared_ptr<SQLite::Statement>>([](SQLite::Database& c) {
        auto statement = std::make_shared<SQLite::Statement>(c, "SELECT clientMsgId FROM outbox");
        statement->executeStep();
        return statement;
    }));
    // Proves the setup: with the statement open, VACUUM really does fail on this connection.
    EXPECT_THROW(runSync(db->withConnection<int>([](SQLite::Database& c) { return c.exec("VACUUM"); })),
                 SQLite::Exception);
    EXPECT_NO_THROW(runSync(db->clearCache()));
    // The rows are gone although the file could not be shrunk, so the deletion does not depend on
    // VACUUM.
    EXPECT_EQ(runSync(db->getMessagesCount("A", "B")), 0);
    EXPECT_EQ(count("conversations"), 0);
    runSync(db->withConnection<int>([open = std::move(open)](SQLite::Database&) mutable {
        open.reset();  // finalised on the connection's own thread
        return 0;
    }));
}

}  // namespace
}  // namespace casoru
