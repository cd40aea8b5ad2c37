// Reactions (reading, chips, toggling under the 20-emoji cap), presence and
// its "Last seen" label, and the typing throttle's cadence.

#include "app/features/messages/data/dm_presence.h"
#include "app/features/messages/data/dm_reactions.h"
#include "app/features/messages/data/typing_throttle.h"

#include <gtest/gtest.h>

#include "tests/features/messages/dm_test_support.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::messages;
using casoru::testing::utc;

namespace {

// Checks the pure rules behind reactions, presence and typing signals. Reactions come as a list or
// as JSON text, are read into uniform entries, and are then grouped into chips or toggled for one
// user. A presence map is read into an optional value, from which the label is made. The typing
// throttle is a small state machine fed with text changes and idle ticks, so the order of the
// calls in its test matters. Most times are passed in; where the app clock is read instead, a
// VirtualClock stands in for it.
Json entry(const char* user, const char* emoji, const char* at = "")
{
    return Json{{"userId", user}, {"emoji", emoji}, {"reactedAt", at}};
}

// ---------------------------------------------------------------- reactions

TEST(DmReactions, ReadsListsAndJsonTextAndDropsTheRest)
{
    // Whatever the input's key style, the entries come out with userId, emoji and reactedAt, and a
    // missing time becomes an empty text. The user id is trimmed and a number becomes text; the
    // time keeps its blanks. One bad element is skipped without losing the rest of the list.
    const struct {
        const char* name;
        Json value;
        Json entries;
    } cases[] = {
        {"JSON text of an empty list", "[]", Json::array()},
        {"empty text", "  ", Json::array()},
        {"no JSON", "[{", Json::array()},
        {"a number", 3, Json::array()},
        {"a map", Json{{"userId", "u1"}, {"emoji", "👍"}}, Json::array()},
        {"PascalCase, blanks trimmed, no time", Json::array({{{"UserId", " u1 "}, {"Emoji", "👍"}}}),
         Json::array({entry("u1", "👍")})},
        {"time kept untrimmed, number user id",
         Json::array({{{"userId", 7}, {"emoji", "❤️"}, {"reactedAt", " 2024-05-01T10:00:00Z"}}}),
         Json::array({entry("7", "❤️", " 2024-05-01T10:00:00Z")})},
        {"elements without user or emoji, and no maps, skipped",
         Json::array({{{"userId", "u1"}}, {{"emoji", "👍"}}, "👍", {{"userId", "u2"}, {"emoji", "😀"}}}),
         Json::array({entry("u2", "😀")})},
        {"JSON text of a list", R"([{"userId":"u1","emoji":"👍","reactedAt":"x"}])",
         Json::array({entry("u1", "👍", "x")})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dmParseReactions(c.value), c.entries) << c.name;
}

TEST(DmReactions, ChipsGroupByEmojiEarliestFirst)
{
    // The two thumbs are from 10:00 and 09:00. The group takes the earlier, which puts it ahead of
    // the heart at 09:30 although its first entry is the latest of all.
    const Json reactions =
        Json::array({entry("u1", "👍", "2024-05-01T10:00:00Z"), entry("u2", "👍", "2024-05-01T09:00:00Z"),
                     entry("u1", "❤️", "2024-05-01T09:30:00Z"), entry("u3", "😀", "2024-05-01T09:45:00Z")});
    // The fields are the emoji, the number of entries, whether the given user is among them, and
    // the earliest time.
    const std::vector<DmReactionGroup> expected{
        {"👍", 2, true, utc("2024-05-01T09:00:00Z")},
        {"❤️", 1, true, utc("2024-05-01T09:30:00Z")},
        {"😀", 1, false, utc("2024-05-01T09:45:00Z")},
    };
    EXPECT_EQ(dmGroupReactions(reactions, "u1"), expected);
    EXPECT_FALSE(dmGroupReactions(reactions, "")[0].mine) << "no signed-in user owns nothing";

    // Without readable times every group sits at 1970 and the emoji text decides.
    const auto untimed =
        dmGroupReactions(Json::array({entry("u1", "b"), entry("u2", "a", "junk"), entry("u3", "c")}), "u9");
    ASSERT_EQ(untimed.size(), 3u);
    EXPECT_EQ(untimed[0].emoji, "a");
    EXPECT_EQ(untimed[1].emoji, "b");
    EXPECT_EQ(untimed[0].reactedAt.toMSecsSinceEpoch(), 0);
    // One entry without a time puts its whole group first.
    const auto mixed = dmGroupReactions(Json::array({entry("u1", "x", "2024-05-01T09:00:00Z"),
                                                     entry("u2", "y", "2024-05-01T08:00:00Z"), entry("u3", "x")}),
                                        "u9");
    // The unread time counts as 1970 and is the earlier of x's two, so x comes before y in spite
    // of y's 08:00 against 09:00.
    EXPECT_EQ(mixed[0].emoji, "x");
}

TEST(DmReactions, TogglingAddsOrRemovesOnlyTheUsersOwn)
{
    // The quarter second shows that an added reaction keeps the milliseconds of its time.
    casoru::testing::VirtualClock clock(utc("2024-05-01T12:00:00.250Z"));
    // u1 has the same thumb twice, so a removal that stopped at the first match would leave one
    // behind.
    const Json twice = Json::array({entry("u1", "👍"), entry("u2", "👍"), entry("u1", "👍"), entry("u1", "❤️")});
    EXPECT_TRUE(dmHasOwnReaction(twice, "u1", "👍"));
    EXPECT_FALSE(dmHasOwnReaction(twice, "u2", "❤️"));
    EXPECT_FALSE(dmHasOwnReaction(twice, "", "👍"));
    EXPECT_EQ(dmToggleOwnReaction(twice, "u1", "👍"), Json::array({entry("u2", "👍"), entry("u1", "❤️")}));
    // dump() turns the list into text; the toggle reads it and answers with a list, not with text.
    EXPECT_EQ(dmToggleOwnReaction(Json(twice.dump()), "u1", "👍"),
              Json::array({entry("u2", "👍"), entry("u1", "❤️")}))
        << "the stored JSON text keeps the other users' reactions";

    Json added = twice;
    // A new reaction goes to the end, stamped with the app clock's present time in UTC.
    added.push_back(entry("u2", "❤️", "2024-05-01T12:00:00.250Z"));
    EXPECT_EQ(dmToggleOwnReaction(twice, "u2", "❤️"), added);
    // An empty user or an empty emoji changes nothing.
    EXPECT_EQ(dmToggleOwnReaction(twice, "", "👍"), twice);
    EXPECT_EQ(dmToggleOwnReaction(twice, "u1", ""), twice);
}

TEST(DmReactions, TwentyDifferentEmojisAreTheCap)
{
    Json full = Json::array();
    // Fills the list with one entry for each of e0 to e19, all from u2. The temporary string
    // behind c_str() lives until the end of the statement, by which time entry() has copied it
    // into the Json.
    for (int i = 0; i < kMaxDistinctReactionEmojis; ++i)
        full.push_back(entry("u2", ("e" + std::to_string(i)).c_str()));
    EXPECT_EQ(dmToggleOwnReaction(full, "u1", "new"), full) << "a 21st emoji is refused";
    // e7 is already in use, so the number of different emojis stays at the cap and u1 may join.
    const Json joined = dmToggleOwnReaction(full, "u1", "e7");
    ASSERT_EQ(joined.size(), full.size() + 1);
    EXPECT_EQ(joined.back()["userId"], "u1");
    EXPECT_EQ(joined.back()["emoji"], "e7");

    Json nineteen = full;
    // Taking off the last entry leaves 19 emojis, so the new one becomes the 20th and still fits.
    nineteen.erase(nineteen.size() - 1);
    EXPECT_EQ(dmToggleOwnReaction(nineteen, "u1", "new").size(), nineteen.size() + 1);
}

// ---------------------------------------------------------------- presence

TEST(DmPresence, OnlineOnlyForTrueItself)
{
    // The boolean true and the exact text "true" count as online; "True" and 1 do not. A missing
    // flag means offline, while a blank user or a value that is no map gives no presence at all.
    const struct {
        const char* name;
        Json map;
        std::optional<bool> online;  // none: no presence
    } cases[] = {
        {"boolean", {{"userId", "u1"}, {"online", true}}, true},
        {"text true", {{"userId", "u1"}, {"online", "true"}}, true},
        {"PascalCase", {{"UserId", "u1"}, {"Online", true}}, true},
        {"text True", {{"userId", "u1"}, {"online", "True"}}, false},
        {"number 1", {{"userId", "u1"}, {"online", 1}}, false},
        {"false", {{"userId", "u1"}, {"online", false}}, false},
        {"missing", {{"userId", "u1"}}, false},
        {"blank user", {{"userId", "   "}, {"online", true}}, std::nullopt},
        {"no map", "u1", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto presence = dmParsePresence(c.map);
        // Keeps "no presence" apart from "offline", which a plain bool would merge.
        EXPECT_EQ(presence ? std::optional<bool>(presence->online) : std::nullopt, c.online) << c.name;
    }
    EXPECT_EQ(dmParsePresence({{"userId", " u1 "}})->userId, "u1");
    EXPECT_EQ(dmPresenceLabel(dmParsePresence({{"userId", " "}, {"online", true}}), utc("2024-05-01T00:00:00Z")), "");

    const auto seen = dmParsePresence({{"userId", "u1"}, {"LastSeenIso", "2024-05-01T10:00:00Z"}});
    EXPECT_EQ(seen->lastSeen, utc("2024-05-01T10:00:00Z"));
    // An unreadable time leaves lastSeen empty instead of falling back to 1970, so no label claims
    // a decades-old visit.
    EXPECT_FALSE(dmParsePresence({{"userId", "u1"}, {"lastSeenIso", "yesterday"}})->lastSeen);
}

TEST(DmPresence, LastSeenLabelsAtTheThresholds)
{
    const QDateTime now = utc("2026-01-01T00:00:00Z");
    // The units are in milliseconds, to match addMSecs below.
    const qint64 s = 1000, min = 60 * s, h = 60 * min, d = 24 * h;
    // Units are cut, not rounded: 2 hours 59 minutes is "2 hours". A month counts 30 days and a
    // year 365, so 725 days are one year and 360 days, hence "1 year 12 months", and 790 days are
    // two years and 60 days. A time ahead of now reads as "just now".
    const struct {
        qint64 ago;
        const char* label;
    } cases[] = {
        {-5 * min, "Last seen just now"},
        {0, "Last seen just now"},
        {59 * s, "Last seen just now"},
        {60 * s, "Last seen 1 min ago"},
        {59 * min + 59 * s, "Last seen 59 mins ago"},
        {h, "Last seen 1 hour ago"},
        {2 * h + 59 * min, "Last seen 2 hours ago"},
        {d, "Last seen 1 day ago"},
        {2 * d + 5 * h, "Last seen 2 days 5 hours ago"},
        {d + h, "Last seen 1 day 1 hour ago"},
        {6 * d + 23 * h, "Last seen 6 days 23 hours ago"},
        {7 * d, "Last seen 1 week ago"},
        {29 * d, "Last seen 4 weeks ago"},
        {30 * d, "Last seen 1 month ago"},
        {364 * d, "Last seen 12 months ago"},
        {365 * d, "Last seen 1 year ago"},
        {725 * d, "Last seen 1 year 12 months ago"},
        {790 * d, "Last seen 2 years 2 months ago"},
    };
    for (const auto& c : cases) {
        const DmPresence p{"u1", false, now.addMSecs(-c.ago)};
        EXPECT_EQ(dmPresenceLabel(p, now), QString::fromUtf8(c.label)) << c.ago;
    }
    // Being online wins over any last-seen time.
    EXPECT_EQ(dmPresenceLabel(DmPresence{"u1", true, now.addDays(-3)}, now), "Online");
    EXPECT_EQ(dmPresenceLabel(DmPresence{"u1", false, std::nullopt}, now), "");
    EXPECT_EQ(dmPresenceLabel(std::nullopt, now), "");

    casoru::testing::VirtualClock clock(now);
    EXPECT_EQ(dmPresenceLabel(DmPresence{"u1", false, now.addSecs(-120)}), "Last seen 2 mins ago") << "the app clock";
}

// ---------------------------------------------------------------- typing

TEST(TypingThrottle, SendsYesAtMostEveryTwoSecondsAndNoWhenIdleOrEmpty)
{
    const QDateTime t0 = utc("2024-05-01T10:00:00Z");
    // The throttle is handed the time with each change or tick, so offsets from a fixed start
    // replace a clock.
    const auto at = [&](qint64 ms) { return t0.addMSecs(ms); };
    TypingThrottle throttle;
    EXPECT_FALSE(throttle.idleDeadline());
    EXPECT_EQ(throttle.onTextChanged(true, at(0)), TypingSignal::Yes);
    // Nothing is sent, but the change still counts: it moves the idle deadline to 1,500 + 5,000 =
    // 6,500 ms.
    EXPECT_EQ(throttle.onTextChanged(true, at(1500)), TypingSignal::None);
    EXPECT_EQ(throttle.idleDeadline(), at(6500)) << "five seconds after the last change";
    // The two seconds run from the Yes at 0, not from the change at 1,500, and the limit itself is
    // enough.
    EXPECT_EQ(throttle.onTextChanged(true, at(2000)), TypingSignal::Yes) << "two seconds after the last send";
    // Clearing the text sends No at once, without waiting for the interval, and the next empty
    // change sends nothing more.
    EXPECT_EQ(throttle.onTextChanged(false, at(2100)), TypingSignal::No);
    EXPECT_EQ(throttle.onTextChanged(false, at(2200)), TypingSignal::None);
    EXPECT_FALSE(throttle.idleDeadline());

    EXPECT_EQ(throttle.onTextChanged(true, at(10'000)), TypingSignal::Yes) << "a new burst starts at once";
    // The deadline is 10,000 + 5,000 ms. A tick 100 ms early does nothing, a tick exactly on it
    // sends No, and later ticks stay silent.
    EXPECT_EQ(throttle.onIdleTick(at(14'900)), TypingSignal::None);
    EXPECT_EQ(throttle.onIdleTick(at(15'000)), TypingSignal::No);
    EXPECT_EQ(throttle.onIdleTick(at(16'000)), TypingSignal::None);
    // The idle No has already ended the burst, so leaving now has nothing to tell the other side.
    EXPECT_EQ(throttle.stop(), TypingSignal::None);

    EXPECT_EQ(throttle.onTextChanged(true, at(20'000)), TypingSignal::Yes);
    EXPECT_EQ(throttle.stop(), TypingSignal::No) << "leaving the conversation";
    EXPECT_FALSE(throttle.isTyping());
}

}  // namespace
