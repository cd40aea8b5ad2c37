// The conversation list: its strict time reader, its order, and how a new
// interaction updates a summary without moving it back in time.

#include "app/features/messages/data/conversation_sort.h"

#include <gtest/gtest.h>

#include "app/features/messages/data/dm_message_merge.h"
#include "tests/features/messages/dm_test_support.h"

using namespace casoru;
using namespace casoru::messages;
using casoru::testing::ScopedLocalZone;
using casoru::testing::utcMs;

namespace {

// The reader takes integer milliseconds and ISO text and answers no value for the other forms in
// the table, so an unreadable time and an absent one look the same to its caller.
TEST(ConversationTime, DigitsAreNoTimeAndAMissingTimeIsNone)
{
    // POSIX zone texts count westward, so XYZ-3 is three hours ahead of UTC. The case without a
    // zone depends on it: 03:00 local time is 00:00Z.
    ScopedLocalZone zone("XYZ-3");
    const struct {
        const char* name;
        Json value;
        std::optional<qint64> ms;
    } cases[] = {
        {"integer milliseconds", 1714557600000LL, 1714557600000LL},
        {"ISO text", "2024-01-02T00:00:00Z", utcMs("2024-01-02T00:00:00Z")},
        {"no zone is local time", "2024-01-02T03:00:00", utcMs("2024-01-02T00:00:00Z")},
        {"digits as text", "1714557600000", std::nullopt},
        {"number with a fraction", 1714557600000.5, std::nullopt},
        {"missing", nullptr, std::nullopt},
        {"list", Json::array({1}), std::nullopt},
        {"no date", "later", std::nullopt},
        {"beyond the range", 9'000'000'000'000'000LL, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto time = normalizeConversationTimestamp(c.value);
        // Comparing two optionals checks both whether a time was read and which one.
        EXPECT_EQ(time ? std::optional<qint64>(time->toMSecsSinceEpoch()) : std::nullopt, c.ms) << c.name;
    }
    // dmMessageTimestamp takes digits as text, which the table above shows refused here; for the
    // same number both readers agree on the instant.
    EXPECT_EQ(normalizeConversationTimestamp(Json(1714557600000LL)), dmMessageTimestamp(Json("1714557600000")));
}

TEST(ConversationOrder, LatestFirstAndThoseWithoutATimeLast)
{
    // The times mix ISO text with an integer, so the order must come from the instants and not
    // from comparing the JSON values.
    std::vector<Json> list{
        {{"userId", "none"}, {"lastAt", nullptr}},
        {{"userId", "jan2"}, {"lastAt", "2024-01-02T00:00:00Z"}},
        {{"userId", "jan1"}, {"lastAt", "2024-01-01T00:00:00Z"}},
        {{"userId", "junk"}, {"lastAt", "1714557600000"}},
        {{"userId", "jan3"}, {"lastAt", utcMs("2024-01-03T00:00:00Z")}},
    };
    sortConversationsByLastAt(list);
    std::vector<std::string> order;
    for (const Json& c : list)
        order.push_back(c["userId"]);
    // none and junk both lack a readable time, so neither outranks the other and they keep their
    // input order: the sort has to be stable for such ties.
    EXPECT_EQ(order, (std::vector<std::string>{"jan3", "jan2", "jan1", "none", "junk"}));

    // none is a null value rather than an object, and the comparison must accept it on either
    // side.
    const Json early{{"lastAt", "2024-01-01T00:00:00Z"}}, late{{"lastAt", "2024-01-02T00:00:00Z"}}, none{};
    // A negative result puts the first argument ahead, and the later time goes first.
    EXPECT_LT(compareConversationsByLastAt(late, early), 0);
    EXPECT_GT(compareConversationsByLastAt(early, late), 0);
    EXPECT_EQ(compareConversationsByLastAt(early, early), 0);
    EXPECT_EQ(compareConversationsByLastAt(early, none), -1);
    EXPECT_EQ(compareConversationsByLastAt(none, early), 1);
    EXPECT_EQ(compareConversationsByLastAt(none, none), 0);
}

TEST(ConversationMerge, AnOlderInteractionUpdatesNamesButNotTheLastMessage)
{
    // The existing summary is five minutes later than the incoming one, 10:05 against 10:00, so
    // the keys that describe the last message must stay as they are here.
    const Json existing{{"userId", "P"},        {"lastAt", "2024-05-01T10:05:00Z"}, {"lastMessage", "newer"},
                        {"lastOutgoing", true}, {"displayName", "Old Name"},        {"email", "p@example.com"},
                        {"unreadCount", 1}};
    const Json incoming{{"userId", "P"},
                        {"lastAt", "2024-05-01T10:00:00Z"},
                        {"lastMessage", "older"},
                        {"lastOutgoing", false},
                        {"lastVoice", false},
                        {"displayName", "New Name"},
                        {"email", ""},
                        {"unreadCount", 2}};
    const Json merged = mergeConversationInteraction(existing, incoming);
    EXPECT_EQ(merged["lastAt"], "2024-05-01T10:05:00Z");
    EXPECT_EQ(merged["lastMessage"], "newer");
    EXPECT_EQ(merged["lastOutgoing"], true);
    EXPECT_EQ(merged["lastVoice"], false) << "only the incoming summary has it";
    EXPECT_EQ(merged["displayName"], "New Name");
    EXPECT_EQ(merged["email"], "p@example.com") << "an empty incoming value keeps the existing one";
    // Neither summary has pictureUrl; the merge still writes the key, as empty text.
    EXPECT_EQ(merged["pictureUrl"], "");
    EXPECT_EQ(merged["unreadCount"], 2) << "other keys take the incoming value";
}

TEST(ConversationMerge, ANewerOrUntimedExistingSummaryTakesTheIncomingValues)
{
    const Json incoming{{"lastAt", "2024-05-01T10:00:00Z"}, {"lastMessage", "in"}, {"displayName", "In"}};
    const struct {
        const char* name;
        Json existing;
    } cases[] = {
        {"existing without a time", {{"lastMessage", "old"}, {"displayName", "Ex"}}},
        {"existing older", {{"lastAt", "2024-05-01T09:00:00Z"}, {"lastMessage", "old"}}},
        {"existing at the same time", {{"lastAt", "2024-05-01T10:00:00Z"}, {"lastMessage", "old"}}},
        {"existing with an unreadable time", {{"lastAt", "soon"}, {"lastMessage", "old"}}},
    };
    // At equal times the incoming summary wins, and an existing time that cannot be read counts as
    // none.
    for (const auto& c : cases) {
        const Json merged = mergeConversationInteraction(c.existing, incoming);
        EXPECT_EQ(merged["lastAt"], "2024-05-01T10:00:00Z") << c.name;
        EXPECT_EQ(merged["lastMessage"], "in") << c.name;
        EXPECT_EQ(merged["displayName"], "In") << c.name;
    }
    // With an empty or null existing summary the incoming one comes back unchanged: no key such as
    // pictureUrl is added, unlike in the merge of two filled summaries.
    EXPECT_EQ(mergeConversationInteraction(Json::object(), incoming), incoming);
    EXPECT_EQ(mergeConversationInteraction(nullptr, incoming), incoming);

    const Json untimed{{"lastMessage", "in"}};
    const Json kept =
        mergeConversationInteraction({{"lastAt", "2024-05-01T10:00:00Z"}, {"lastMessage", "ex"}}, untimed);
    EXPECT_EQ(kept["lastMessage"], "ex") << "an incoming summary without a time is older than any";
}

}  // namespace
