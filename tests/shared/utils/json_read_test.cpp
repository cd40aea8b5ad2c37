/*
 * Pins how loosely typed JSON is read: which key spellings match, which values turn into text,
 * booleans, numbers, times and lists, and when the answer is empty. The conversions are tested
 * with tables of JSON text and expected results, where std::nullopt marks input the reader must
 * refuse. A failing row prints its JSON text, so it can be found at once. The tests share no
 * state.
 */
#include <gtest/gtest.h>

#include "app/shared/utils/json_read.h"

using namespace casoru;
using namespace casoru::jsonread;

TEST(JsonReadTest, KeysInEitherCaseAndAliases)
{
    // The spellings are mixed on purpose: a lookup of `userId` must reach `UserId`, and one of
    // `DisplayName` must reach `displayName`.
    const Json o = Json::parse(R"({"UserId":"u1","displayName":"Ana","Id":7,"nothing":null,"name":"fallback"})");
    EXPECT_EQ(str(o, {"userId"}), "u1");
    EXPECT_EQ(str(o, {"DisplayName"}), "Ana");
    EXPECT_EQ(str(o, {"uuid", "id"}), "7");              // alias, PascalCase, number as text
    EXPECT_EQ(str(o, {"nothing", "name"}), "fallback");  // null counts as missing
    EXPECT_EQ(str(o, {"missing"}), std::nullopt);
    EXPECT_EQ(strOr(o, {"missing"}, "dflt"), "dflt");
    // A value that is not an object gives an empty answer and does not throw.
    EXPECT_EQ(str(Json::array(), {"userId"}), std::nullopt);
}

TEST(JsonReadTest, FirstPresentTakesNamesExactlyAsGiven)
{
    const Json o = Json::parse(R"({"UserId":"pascal","nothing":null,"name":"n","id":0})");
    EXPECT_EQ(firstPresent(o, {"userId"}), nullptr);  // the other case form is not tried
    // The ASSERT guards the dereference below, since the pointer is null when no name matches.
    ASSERT_NE(firstPresent(o, {"UserId"}), nullptr);
    EXPECT_EQ(*firstPresent(o, {"UserId"}), "pascal");
    EXPECT_EQ(*firstPresent(o, {"nothing", "name"}), "n");  // null counts as missing
    EXPECT_EQ(*firstPresent(o, {"id", "name"}), 0);         // a falsy value is present
    EXPECT_EQ(firstPresent(o, {}), nullptr);
    // Only the value's own members are searched: neither an array around a matching object nor a
    // text equal to the name counts.
    EXPECT_EQ(firstPresent(Json::array({o}), {"name"}), nullptr);
    EXPECT_EQ(firstPresent(Json("name"), {"name"}), nullptr);
}

// The numbers 1 and 0 are booleans but 2 is refused. Texts match after trimming and in either
// case.
TEST(JsonReadTest, BooleanTable)
{
    struct Case {
        const char* json;
        std::optional<bool> expected;
    } cases[] = {
        {"true", true},
        {"false", false},
        {"1", true},
        {"0", false},
        {"\"yes\"", true},
        {"\"on\"", true},
        {"\"YES\"", true},
        {"\" true \"", true},
        {"\"1\"", true},
        {"\"no\"", false},
        {"\"off\"", false},
        {"\"0\"", false},
        {"2", std::nullopt},
        {"\"maybe\"", std::nullopt},
        {"null", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(asBool(Json::parse(c.json)), c.expected) << c.json;
    // The fallback is the opposite of the expected result, so a pass proves that `IsOnline` was
    // read. In the next check the key is absent and the fallback itself comes back.
    EXPECT_TRUE(boolOr(Json{{"IsOnline", "on"}}, {"isOnline"}, false));
    EXPECT_FALSE(boolOr(Json{{"x", 1}}, {"isOnline"}, false));
}

// A whole real such as 30.0 reads as an integer, while 30.5 does so only as a real. The last row
// is 2^53 + 1, which a double cannot hold: the integer must keep its final 3, so it may not pass
// through a double, and the real becomes 9007199254740992.
TEST(JsonReadTest, NumberTable)
{
    struct Case {
        const char* json;
        std::optional<qint64> asInteger;
        std::optional<double> asReal;
    } cases[] = {
        {"30", 30, 30.0},
        {"\"30\"", 30, 30.0},
        {"\" 42 \"", 42, 42.0},
        {"30.0", 30, 30.0},
        {"30.5", std::nullopt, 30.5},
        {"\"30.5\"", std::nullopt, 30.5},
        {"-7", -7, -7.0},
        {"\"abc\"", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"\"\"", std::nullopt, std::nullopt},
        {"9007199254740993", 9007199254740993LL, 9007199254740992.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(asInt(Json::parse(c.json)), c.asInteger) << c.json;
        EXPECT_EQ(asDouble(Json::parse(c.json)), c.asReal) << c.json;
    }
}

// The two plain numbers must give the same instant, so seconds and milliseconds are told apart by
// size. 01:43:20 at +03:30 is 22:13:20 UTC on the day before. 30 February is refused and does not
// roll over into March.
TEST(JsonReadTest, TimeTable)
{
    const QDateTime expected = QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC);
    struct Case {
        const char* json;
        std::optional<qint64> ms;
    } cases[] = {
        {"\"2023-11-14T22:13:20Z\"", 1700000000000LL},
        {"\"2023-11-14T22:13:20.000Z\"", 1700000000000LL},
        {"\"2023-11-14T22:13:20.1234567Z\"", 1700000000123LL},  // seven fraction digits
        {"\"2023-11-14T22:13:20\"", 1700000000000LL},           // no zone: UTC
        {"\"2023-11-15T01:43:20+03:30\"", 1700000000000LL},
        {"\"2023-11-14T17:13:20-0500\"", 1700000000000LL},
        {"1700000000", 1700000000000LL},      // epoch seconds
        {"1700000000000", 1700000000000LL},   // epoch milliseconds
        {"\"1700000000\"", 1700000000000LL},  // seconds as text
        {"\"2023-02-30T00:00:00Z\"", std::nullopt},
        {"\"yesterday\"", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto t = asTime(Json::parse(c.json));
        // A refused row ends here, as there is no value to dereference.
        if (!c.ms) {
            EXPECT_EQ(t, std::nullopt) << c.json;
            continue;
        }
        ASSERT_TRUE(t.has_value()) << c.json;
        EXPECT_EQ(t->toMSecsSinceEpoch(), *c.ms) << c.json;
    }
    EXPECT_EQ(toIsoUtc(expected), "2023-11-14T22:13:20.000Z");
    EXPECT_EQ(toIsoUtc(expected.toOffsetFromUtc(3600)), "2023-11-14T22:13:20.000Z");
    EXPECT_EQ(toIsoUtc(QDateTime()), "");
    EXPECT_EQ(time(Json{{"CreatedAt", 1700000000}}, {"createdAt"}), expected);
}

TEST(JsonReadTest, ListShapes)
{
    struct Case {
        const char* json;
        size_t size;
    } cases[] = {
        {R"([1,2,3])", 3},
        {R"({"value":[1,2]})", 2},
        {R"({"Items":[1]})", 1},
        {R"({"data":[1,2,3,4]})", 4},
        {R"({"devices":[1,2]})", 2},         // named key
        {R"({"Devices":[1]})", 1},           // named key in PascalCase
        {R"({"data":{"items":[1,2]}})", 2},  // envelope around a wrapped list
        {R"({"data":{"x":1}})", 0},
        {R"({"value":"nope"})", 0},
        {R"("text")", 0},
        {R"(null)", 0},
    };
    for (const auto& c : cases) {
        // The result is an array for every shape, so a caller can loop over it unchecked; null and
        // `{"data":{"x":1}}` both give an empty one.
        const Json l = list(Json::parse(c.json), {"devices"});
        EXPECT_TRUE(l.is_array()) << c.json;
        EXPECT_EQ(l.size(), c.size) << c.json;
    }
}

TEST(JsonReadTest, OrderedJsonKeepsKeyOrderAndNumberForm)
{
    // A type that sorts its keys would print `a` first.
    const Json o = Json::parse(R"({"b":30,"a":30.0})");
    EXPECT_EQ(o.dump(), R"({"b":30,"a":30.0})");
    EXPECT_EQ(object(Json::parse(R"({"Profile":{"x":1}})"), {"profile"})->at("x"), 1);
    // A key that is present but holds an array gives null, just as no object would.
    EXPECT_EQ(object(Json::parse(R"({"profile":[1]})"), {"profile"}), nullptr);
}
