// Message identity, message time and the merge of message lists: the keys
// that decide "same message", the lenient time reader, and the merge that
// keeps one map per message in the earlier copy's place.

#include "app/features/messages/data/dm_message_merge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/shared/utils/text_hash.h"
#include "tests/features/messages/dm_test_support.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::messages;
using casoru::testing::ScopedLocalZone;
using casoru::testing::utcMs;

namespace {

// Checks how two maps are found to be the same message, what instant a message has, and how lists
// are merged from both. dmMessageKey gives the identity and dmMessageTimestamp the instant;
// dmMergeNewestFirst overlays maps with equal keys in the earlier one's place and then sorts
// newest first, so a change to either reader shows up in the merge tests too. The tables build
// their expected hashes through textHash instead of spelling them out. A key without ids or time
// depends on the app clock, so tests of such keys install a VirtualClock.
QString hashOf(const char* text)
{
    return QString::number(textHash(QString::fromUtf8(text)));
}

// Reduces a list to its keys, so identity and order are compared together. A message with neither
// id nor time takes its key from the present moment and would not compare reliably here.
std::vector<std::string> keysOf(const std::vector<Json>& messages)
{
    std::vector<std::string> out;
    for (const Json& m : messages)
        out.push_back(dmMessageKey(m).toStdString());
    return out;
}

// ---------------------------------------------------------------- keys

TEST(DmMessageKey, IdsComeFirstThenFromToTimeAndContent)
{
    // Supplies the time part that the "no time" case expects.
    casoru::testing::VirtualClock clock(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC));
    // The fallback key is from|to|time, then the content parts. From, to and the text are trimmed;
    // the time and the audio are not, so " QUJD" counts five characters. A body that is present
    // but blank still hides text, whereas a null audio gives way to voice.
    const struct {
        const char* name;
        Json message;
        QString key;
    } cases[] = {
        {"messageId wins", {{"messageId", "m1"}, {"id", "x"}, {"localId", "L"}}, "m1"},
        {"messageId trimmed", {{"messageId", "  m1 "}}, "m1"},
        {"blank messageId falls to id", {{"messageId", "   "}, {"id", "s2"}}, "s2"},
        {"null messageId falls to id", {{"messageId", nullptr}, {"id", " s3 "}}, "s3"},
        {"number id", {{"id", 42}}, "42"},
        {"localId last", {{"messageId", ""}, {"id", ""}, {"localId", "L1"}}, "L1"},
        {"fallback with body",
         {{"from", " u1 "}, {"to", "u2 "}, {"timestamp", "2024-05-01T10:00:00Z"}, {"body", "hi"}},
         "u1|u2|2024-05-01T10:00:00Z|b=" + hashOf("hi")},
        {"time text kept as it is",
         {{"from", "u1"}, {"to", "u2"}, {"timestamp", " 2024-05-01 "}},
         "u1|u2| 2024-05-01 "},
        {"number time, no content",
         {{"from", "u1"}, {"to", "u2"}, {"timestamp", 1714557600000LL}},
         "u1|u2|1714557600000"},
        {"text when there is no body",
         {{"from", "u1"}, {"to", "u2"}, {"timestamp", 5}, {"text", " yo "}},
         "u1|u2|5|b=" + hashOf("yo")},
        {"blank body gives no text part",
         {{"from", "u1"}, {"to", "u2"}, {"timestamp", 5}, {"body", "  "}, {"text", "x"}},
         "u1|u2|5"},
        {"audio part: length and hash, not trimmed",
         {{"from", "u1"}, {"to", "u2"}, {"timestamp", 5}, {"audio", " QUJD"}},
         "u1|u2|5|a=5:" + hashOf(" QUJD")},
        {"voice and audioBase64 stand in for audio",
         {{"from", "u1"}, {"to", "u2"}, {"timestamp", 5}, {"audio", nullptr}, {"voice", "QQ=="}},
         "u1|u2|5|a=4:" + hashOf("QQ==")},
        {"text and audio",
         {{"from", "u1"}, {"to", "u2"}, {"timestamp", 5}, {"body", "hi"}, {"audioBase64", "QQ=="}},
         "u1|u2|5|b=" + hashOf("hi") + ",a=4:" + hashOf("QQ==")},
        {"no time: the present millisecond",
         {{"from", "u1"}, {"to", "u2"}, {"body", "hi"}},
         "u1|u2|1700000000000|b=" + hashOf("hi")},
        {"not a map", Json::array({"m1"}), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dmMessageKey(c.message), c.key) << c.name;
}

TEST(DmMessageKey, AMessageWithoutIdsOrTimeMatchesNoCopyMadeAtAnotherMillisecond)
{
    casoru::testing::VirtualClock clock;
    const Json message{{"from", "u1"}, {"to", "u2"}, {"body", "hi"}};
    const QString first = dmMessageKey(message);
    // One millisecond is enough, because the time part of such a key is the app clock's reading.
    clock.advance(1);
    EXPECT_NE(dmMessageKey(message), first);
    // Both keys are made while the virtual clock stands still, so they are equal and the copies
    // fold into one.
    EXPECT_EQ(dmMergeNewestFirst({message}, {message}).size(), 1u) << "same millisecond: same message";
}

// ---------------------------------------------------------------- message time

TEST(DmMessageTimestamp, ReadsNumbersTextsAndDigitsAndNeverThrows)
{
    // The sign in such a zone string counts westward, so -3 lies east of UTC and 13:00 local time
    // is 10:00 UTC.
    ScopedLocalZone zone("XYZ-3");  // three hours ahead of UTC
    const qint64 may1 = utcMs("2024-05-01T10:00:00Z");
    // Converting a NaN, an infinity or a real as large as 1e300 to a 64-bit integer is undefined
    // in C++, so these values have to be sorted out before any conversion.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Whatever cannot be read gives 0, the start of 1970. The limit of 8'640'000'000'000'000 is
    // itself accepted, and one more gives 0, as a number or as digits. The largest unsigned value
    // needs its own check: cast to a signed type it would become -1 and pass as a time just before
    // 1970.
    const struct {
        const char* name;
        Json value;
        qint64 ms;
    } cases[] = {
        {"UTC text", "2024-05-01T10:00:00Z", may1},
        {"offset", "2024-05-01T13:00:00+03:00", may1},
        {"offset without colon", "2024-05-01T06:00:00-0400", may1},
        {"no zone is local time", "2024-05-01T13:00:00", may1},
        {"blank separator", "2024-05-01 13:00:00", may1},
        {"fraction cut to ms", "2024-05-01T10:00:00.123456Z", may1 + 123},
        {"surrounding blanks", "  2024-05-01T10:00:00Z ", may1},
        {"digits are milliseconds", "1714557600000", 1714557600000LL},
        {"integer", 1714557600000LL, 1714557600000LL},
        {"fraction cut", 1714557600000.9, 1714557600000LL},
        {"negative", -1000, -1000},
        {"range edge", 8'640'000'000'000'000LL, 8'640'000'000'000'000LL},
        {"empty", "", 0},
        {"missing", nullptr, 0},
        {"no date", "yesterday", 0},
        {"impossible date", "2024-02-30T10:00:00Z", 0},
        {"boolean", true, 0},
        {"beyond the range", 8'640'000'000'000'001LL, 0},
        {"beyond the range, negative", -9'000'000'000'000'000LL, 0},
        {"unsigned beyond", std::numeric_limits<std::uint64_t>::max(), 0},
        {"huge real", 1e300, 0},
        {"not a number", nan, 0},
        {"infinite", inf, 0},
        {"digits beyond 64 bits", "99999999999999999999", 0},
        {"digits beyond the range", "8640000000000001", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dmMessageTimestamp(c.value).toMSecsSinceEpoch(), c.ms) << c.name;
    // The result is in local time even when the input was a bare number; the loop above compares
    // instants and would not notice.
    EXPECT_EQ(dmMessageTimestamp(Json(1000)).timeSpec(), Qt::LocalTime);
}

// ---------------------------------------------------------------- merge and sort

TEST(DmMerge, ALaterCopyOverlaysTheEarlierInItsPlace)
{
    // Both times are equal, so the sort has no reason to move anything and the final order shows
    // the places the merge gave.
    const std::vector<Json> existing{
        {{"messageId", "m1"}, {"body", "hi"}, {"isRead", false}, {"timestamp", 1000}},
        {{"messageId", "m2"}, {"body", "there"}, {"timestamp", 1000}},
    };
    // Listed in the opposite order and without times: neither the incoming order nor a missing
    // timestamp may disturb the earlier places.
    const std::vector<Json> incoming{
        {{"messageId", "m2"}, {"isRead", true}},
        {{"messageId", "m1"}, {"isRead", true}, {"isEdited", true}},
    };
    const std::vector<Json> before = existing;
    const std::vector<Json> merged = dmMergeNewestFirst(existing, incoming);

    ASSERT_EQ(keysOf(merged), (std::vector<std::string>{"m1", "m2"})) << "equal times keep the first places";
    // isRead takes the incoming value and isEdited is added, while body and timestamp, absent from
    // the incoming copy, stay.
    EXPECT_EQ(
        merged[0].dump(),
        Json({{"messageId", "m1"}, {"body", "hi"}, {"isRead", true}, {"timestamp", 1000}, {"isEdited", true}}).dump());
    EXPECT_EQ(merged[1]["body"], "there");
    EXPECT_EQ(merged[1]["isRead"], true);
    EXPECT_EQ(existing, before) << "inputs are not changed";
}

TEST(DmMerge, WhichCopiesAreTheSameMessage)
{
    // Sender, recipient, body and time agree with the server copy, yet the keys are "L1" and "S1".
    // Content is compared only when a message has no id at all.
    const Json local{{"localId", "L1"}, {"from", "u1"}, {"to", "u2"}, {"body", "hi"}, {"timestamp", 1000}};
    const Json server{{"messageId", "S1"}, {"from", "u1"}, {"to", "u2"}, {"body", "hi"}, {"timestamp", 1000}};
    const Json plain{{"from", "u1"}, {"to", "u2"}, {"body", "hi"}, {"timestamp", "2024-05-01T10:00:00Z"}};
    Json other = plain;
    other["body"] = "bye";
    Json samePlain = plain;
    // isRead is no part of the key, so this copy still matches the plain one.
    samePlain["isRead"] = true;
    // In the last case the keys are S1, S1 and L1, which leaves two messages although the incoming
    // list is empty.
    const struct {
        const char* name;
        std::vector<Json> existing, incoming;
        std::size_t count;
    } cases[] = {
        {"localId copy and messageId copy both stay", {local}, {server}, 2},
        {"id-less copies with the same content merge", {plain}, {samePlain}, 1},
        {"id-less copies with different bodies stay apart", {plain}, {other}, 2},
        {"duplicates inside one list merge too", {server, server, local}, {}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dmMergeNewestFirst(c.existing, c.incoming).size(), c.count) << c.name;
    EXPECT_EQ(dmMergeNewestFirst({plain}, {samePlain})[0]["isRead"], true);
}

TEST(DmMerge, SortsNewestFirstWhateverFormTheTimesTake)
{
    // "digits" is half a second after "number", and "iso" a full second after it. "none", "junk"
    // and "huge" all read as 0, so they tie at the end and must keep their input order, which
    // takes a stable sort.
    const std::vector<Json> mixed{
        {{"id", "none"}},
        {{"id", "digits"}, {"timestamp", "1714557600500"}},
        {{"id", "iso"}, {"timestamp", "2024-05-01T10:00:01Z"}},
        {{"id", "number"}, {"timestamp", 1714557600000LL}},
        {{"id", "junk"}, {"timestamp", "soon"}},
        {{"id", "huge"}, {"timestamp", 1e300}},
        {{"id", "future"}, {"timestamp", "2030-01-01T00:00:00Z"}},
    };
    const std::vector<Json> merged = dmMergeNewestFirst({}, mixed);
    EXPECT_EQ(keysOf(merged), (std::vector<std::string>{"future", "iso", "digits", "number", "none", "junk", "huge"}));

    std::vector<Json> inPlace = mixed;
    // Compares addresses: the function sorts its argument and returns a reference to it, not to a
    // copy.
    EXPECT_EQ(&dmSortNewestFirst(inPlace), &inPlace);
    EXPECT_EQ(keysOf(inPlace), keysOf(merged));
}

TEST(DmMerge, ValuesThatAreNoMessageMapsStayAndDoNotThrow)
{
    // The text and the null have no identity and must both stay. Were they folded together as
    // having the same empty key, two messages would remain instead of three.
    const std::vector<Json> merged =
        dmMergeNewestFirst({Json("junk"), {{"id", "a"}, {"timestamp", 5}}}, {Json(nullptr), {{"id", "a"}}});
    ASSERT_EQ(merged.size(), 3u);
    // Its time of 5 survives the overlay and beats the two values without a time, which count as
    // 0.
    EXPECT_EQ(merged[0]["id"], "a");
}

TEST(DmMerge, TwentyThousandMapsMergeInOnePass)
{
    std::vector<Json> existing, incoming;
    // Existing ids run from m0 to m9999 and incoming ones from m5000 to m14999. The 5,000 shared
    // ids merge, so 20,000 maps become 15,000.
    for (int i = 0; i < 10'000; ++i) {
        existing.push_back({{"messageId", "m" + std::to_string(i)}, {"timestamp", 1'000'000 + i}, {"isRead", false}});
        incoming.push_back({{"messageId", "m" + std::to_string(i + 5'000)}, {"isRead", true}});
    }
    const std::vector<Json> merged = dmMergeNewestFirst(existing, incoming);
    ASSERT_EQ(merged.size(), 15'000u);
    EXPECT_EQ(merged.front()["messageId"], "m9999");
    EXPECT_EQ(merged.front()["isRead"], true);
    // Places 0 to 4,999 hold m9999 down to m5000, the overlaid half. m4999 is the first message
    // without an incoming copy, so its isRead is still false.
    EXPECT_EQ(merged[5'000]["messageId"], "m4999");
    EXPECT_EQ(merged[5'000]["isRead"], false);
    EXPECT_FALSE(merged.back().contains("timestamp")) << "the incoming-only maps have no time and sort last";
}

}  // namespace
