// The direct-message record: how hub payloads become records (ids, kinds,
// times, flags, quotes, attachments without a peer's file paths), and the
// open chat's list rules (position of a key, dedup of cached rows, merge,
// equality, insertion, cache order, item keys, hub cursors).

#include "app/features/messages/domain/direct_message_record.h"

#include <gtest/gtest.h>

#include "app/features/messages/data/dm_message_merge.h"
#include "tests/features/messages/dm_test_support.h"
#include "tests/support/case_name.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::messages;
using casoru::testing::ScopedLocalZone;

namespace {

using Json = DirectMessageRecord::Json;
using List = DirectMessageRecord::List;
using R = DirectMessageRecord;

// Reduces a list to its message keys in list order, so one expectation checks both which rows are
// left and how they are sorted. A row with a server id appears under that id even if it has a
// localId too; a row without one appears under its localId.
std::vector<std::string> idsOf(const List& list)
{
    std::vector<std::string> out;
    for (const Json& m : list)
        out.push_back(dmMessageKey(m).toStdString());
    return out;
}

// ---------------------------------------------------------------- normalising

TEST(DirectMessageRecordNormalize, AServerPayloadInPascalCaseBecomesTheFullRecord)
{
    // The id arrives as a number and leaves as the text "5", under both "id" and "messageId",
    // while "text" is stored as "body". The sender and recipient are read from their PascalCase
    // keys.
    const Json payload = {
        {"Id", 5}, {"From", "A"}, {"To", "B"}, {"text", "hi"}, {"CreatedDate", "2024-05-01T10:00:00Z"}};
    // Flags the payload leaves out are written as false, and a missing voice, quote or pin detail
    // as null, so a reader finds those keys in place. An attachment is different: with none in the
    // payload the key is absent altogether. The time gains its milliseconds.
    const Json expected = Json::parse(R"({
        "id": "5", "from": "A", "to": "B", "body": "hi", "audio": null, "type": "text",
        "timestamp": "2024-05-01T10:00:00.000Z",
        "isDelivered": false, "isRead": false, "isEdited": false, "isDeleted": false,
        "reply": null, "messageId": "5", "reactions": [],
        "isPinned": false, "pinnedAt": null, "pinnedByUserId": null})");
    // Compared as text: the order of the keys is part of the shape.
    EXPECT_EQ(R::normalizeMessagePayload(payload).dump(), expected.dump());
}

// One raw payload and what must come out of it. The payload is JSON text, parsed inside the test,
// and hasAttachment speaks of the key being present in the record, not of its value.
struct NormalizeCase {
    const char* name;
    const char* payload;
    const char* type;
    bool delivered;
    bool pinned;
    bool hasAttachment;
};

class DirectMessageRecordKinds : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(DirectMessageRecordKinds, KindFlagsAndAttachmentFollowTheirKeys)
{
    const NormalizeCase& c = GetParam();
    const Json record = R::normalizeMessagePayload(Json::parse(c.payload));
    EXPECT_EQ(record["type"], c.type);
    EXPECT_EQ(record["isDelivered"], c.delivered);
    EXPECT_EQ(record["isPinned"], c.pinned);
    // Presence is the signal here: a record without a usable attachment must lack the key, since a
    // null entry would still count as contained.
    EXPECT_EQ(record.contains("attachment"), c.hasAttachment);
    if (c.hasAttachment) {
        // A path sent by a peer would name a file on this device, so it must not survive into the
        // record even when the rest of the attachment is kept.
        EXPECT_FALSE(record["attachment"].contains("localPath")) << record["attachment"].dump();
    }
}

// The rows pin down precedence and spelling. Audio decides the type before an attachment does, and
// an attachment before the payload's own kind, but a voice record still keeps its attachment.
// Empty audio counts as none. The delivered flag is read in camelCase only, the pin in both
// spellings, and a pin must be a real boolean: the text "true" gives false. Own kinds are
// lowercased, "Sticker" becoming "sticker".
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectMessageRecordKinds,
    ::testing::Values(
        NormalizeCase{"pascal delivered is not read", R"({"id":"1","IsDelivered":true})", "text", false, false, false},
        NormalizeCase{"camel delivered is read", R"({"id":"1","isDelivered":true})", "text", true, false, false},
        NormalizeCase{"pascal pinned is read", R"({"id":"1","IsPinned":true})", "text", false, true, false},
        NormalizeCase{"pinned as text is not a pin", R"({"id":"1","isPinned":"true"})", "text", false, false, false},
        NormalizeCase{"voice wins over attachment",
                      R"({"id":"1","voice":"UklGRg==","attachment":{"url":"https://m/x.png"},"type":"image"})", "voice",
                      false, false, true},
        NormalizeCase{"attachment wins over own kind",
                      R"({"id":"1","attachment":{"Url":"https://m/x.pdf"},"kind":"File"})", "attachment", false, false,
                      true},
        NormalizeCase{"empty audio keeps own kind", R"({"id":"1","audio":"","kind":"Sticker"})", "sticker", false,
                      false, false},
        NormalizeCase{"empty audio without kind is text", R"({"id":"1","audio":""})", "text", false, false, false},
        NormalizeCase{"a peer's local path is dropped",
                      R"({"id":"1","attachment":{"url":"https://m/a.png","localPath":"/home/me/.bashrc"}})",
                      "attachment", false, false, true},
        NormalizeCase{"a local path alone is no attachment",
                      R"({"id":"1","attachment":{"LocalPath":"/home/me/.ssh/id_ed25519"}})", "text", false, false,
                      false}),
    [](const ::testing::TestParamInfo<NormalizeCase>& info) {
        // GoogleTest accepts letters, digits and underscores in parameter names and needs them
        // unique. The labels above hold spaces and an apostrophe, so they pass through caseName
        // together with the index.
        return casoru::testing::caseName(info.index, info.param.name);
    });

TEST(DirectMessageRecordNormalize, AnAttachmentThatIsNoMapMakesThePayloadUnreadable)
{
    // An attachment given as plain text is an error the caller has to handle, whereas an explicit
    // null is accepted like any other payload without an attachment.
    EXPECT_THROW(R::normalizeMessagePayload(Json{{"id", "1"}, {"attachment", "https://m/x.png"}}),
                 DirectMessageTypeError);
    EXPECT_NO_THROW(R::normalizeMessagePayload(Json{{"id", "1"}, {"attachment", nullptr}}));
}

TEST(DirectMessageRecordNormalize, TimesWithAZoneStayInUtcOthersAreLocalWithoutDesignator)
{
    // The zone must be in place before a payload is normalised, because times without an offset
    // are read and written in local time. The guard puts the old zone back when the test ends.
    const ScopedLocalZone zone("XYZ-3");  // three hours ahead of UTC
    // Stands in for the current time: the payload without a time further down is stamped from this
    // clock, 08:00 UTC, which is 11:00 in the test's zone.
    casoru::testing::VirtualClock clock(casoru::testing::utc("2024-06-01T08:00:00Z"));
    const auto timeOf = [](const Json& payload) {
        return QString::fromStdString(R::normalizeMessagePayload(payload)["timestamp"].get<std::string>());
    };
    // An explicit offset is resolved to UTC and keeps its designator: 12:30 at +02:00 is 10:30Z.
    EXPECT_EQ(timeOf({{"timestamp", "2024-05-01T12:30:00+02:00"}}), "2024-05-01T10:30:00.000Z");
    // Without an offset the text is taken as local already, so its digits stay as they are and no
    // "Z" is added. Adding one would move the message by three hours.
    EXPECT_EQ(timeOf({{"sentAt", "2024-05-01T12:30:00.250"}}), "2024-05-01T12:30:00.250");
    // A number is read as milliseconds since 1970 and written as local time: 10:00 UTC becomes
    // 13:00 here, again without a designator.
    EXPECT_EQ(timeOf({{"Timestamp", casoru::testing::utcMs("2024-05-01T10:00:00Z")}}), "2024-05-01T13:00:00.000");
    EXPECT_EQ(timeOf({{"id", "no time"}}), "2024-06-01T11:00:00.000");
}

TEST(DirectMessageRecordNormalize, AQuoteWithoutTextTakesTheLoadedMessagesBodyTrimmed)
{
    // The quoted message is second and carries its key as "messageId", so the lookup has to
    // compare keys across the list and cannot just take the first entry or read "id" alone.
    const List thread = {Json{{"id", "m0"}, {"body", "other"}},
                         Json{{"messageId", "m1"}, {"body", "  see you at 8  "}}};
    // The quote uses other names for its fields: replyToMessageId, sender and kind end up as id,
    // from and type, with "TEXT" lowercased. It has no text of its own, so the body is filled from
    // m1 in the thread.
    const Json record = R::normalizeMessagePayload(
        Json{
            {"id", "m2"}, {"body", "ok"}, {"replyTo", {{"replyToMessageId", "m1"}, {"sender", "A"}, {"kind", "TEXT"}}}},
        thread);
    EXPECT_EQ(record["reply"], (Json{{"id", "m1"}, {"from", "A"}, {"body", "see you at 8"}, {"type", "text"}}));

    // A quote needs an id to point at, so an empty one drops the quote although it has a body. A
    // quote that is plain text is also dropped quietly, unlike an attachment of the wrong kind,
    // which throws.
    EXPECT_TRUE(R::normalizeMessagePayload(Json{{"reply", {{"id", ""}, {"body", "x"}}}})["reply"].is_null());
    EXPECT_TRUE(R::normalizeMessagePayload(Json{{"reply", "m1"}})["reply"].is_null());
    // Its own text wins over the loaded message's, and an unknown quote keeps an empty body.
    EXPECT_EQ(R::extractReplyPayload(Json{{"reply", {{"id", "m1"}, {"text", " own "}}}}, thread)["body"], "own");
    EXPECT_EQ(R::extractReplyPayload(Json{{"reply", {{"id", "zz"}}}}, thread)["body"], "");
}

TEST(DirectMessageRecordIds, TheOtherUserIsThePeerOfTheSignedInUserElseTheSender)
{
    EXPECT_EQ(R::extractOtherUserId(Json{{"from", "me"}, {"to", "B"}}, "me"), "B");
    EXPECT_EQ(R::extractOtherUserId(Json{{"Sender", "A"}, {"RecipientId", "me"}}, "me"), "A");
    // The signed-in user is on neither side, so there is no peer to pick and the sender is used.
    EXPECT_EQ(R::extractOtherUserId(Json{{"from", "A"}, {"to", "B"}}, "me"), "A");
    // With no signed-in user and no sender, the recipient is the one id left, and it is returned
    // in preference to an empty text.
    EXPECT_EQ(R::extractOtherUserId(Json{{"to", "B"}}, ""), "B");
    EXPECT_EQ(R::extractOtherUserId(Json{{"from", ""}, {"to", nullptr}}, "me"), "");
    // An empty id does not hide the next key.
    EXPECT_EQ(R::extractMessageId(Json{{"id", ""}, {"MessageId", 77}}), "77");
}

TEST(DirectMessageRecordIds, ParseIntReadsIntegersNumbersAndDecimalText)
{
    EXPECT_EQ(R::parseInt(Json("12")), 12);
    // Fractions are cut off towards zero, not rounded or floored: 3.9 gives 3 and -3.9 gives -3.
    EXPECT_EQ(R::parseInt(Json(3.9)), 3);
    EXPECT_EQ(R::parseInt(Json(-3.9)), -3);
    EXPECT_EQ(R::parseInt(Json(7)), 7);
    // Whatever cannot be read as a number gives 0 and no exception, so a caller cannot tell bad
    // input from a real zero. A boolean is not counted as a number, so true is 0 and not 1.
    EXPECT_EQ(R::parseInt(Json("twelve")), 0);
    EXPECT_EQ(R::parseInt(Json(nullptr)), 0);
    EXPECT_EQ(R::parseInt(Json(true)), 0);
    // Far outside the range of an integer. Casting such a double directly is undefined behaviour
    // in C++, so the range has to be tested before the conversion.
    EXPECT_EQ(R::parseInt(Json(1e300)), 0);
}

// ---------------------------------------------------------------- lists

TEST(DirectMessageRecordLists, APositionCountsOnlyDisplayedRecords)
{
    // Four records but two displayed rows: A is deleted and the second B repeats a key. C is
    // therefore at position 1 although it sits at index 3, so the result must not be used to index
    // this list.
    const List thread = {Json{{"id", "A"}, {"isDeleted", true}}, Json{{"id", "B"}},
                         Json{{"id", "B"}, {"body", "again"}}, Json{{"messageId", "C"}, {"localId", "local-9"}}};
    EXPECT_EQ(R::findMessageIndexForKey(thread, "B"), 0);
    EXPECT_EQ(R::findMessageIndexForKey(thread, "C"), 1);
    EXPECT_EQ(R::findMessageIndexForKey(thread, "A"), -1);
    // An empty key matches nothing, and reports -1 like a key that is absent or deleted.
    EXPECT_EQ(R::findMessageIndexForKey(thread, ""), -1);
}

TEST(DirectMessageRecordLists, CachedRowsLoseUnconfirmedHubTextsAndLaterCopies)
{
    // Four kinds of local id and one duplicate. The "local-" row is dropped, while the "obx-",
    // "lan-" and "voice-" rows stay, so the prefix decides. The last two rows are the same
    // message, once keyed by "id" and once by "messageId".
    const List cached = {Json{{"localId", "local-1700000000000"}, {"body", "lost"}},
                         Json{{"localId", "obx-1700000000000-7"}, {"body", "queued"}},
                         Json{{"localId", "lan-1700000000000"}, {"body", "over the LAN"}},
                         Json{{"localId", "voice-1700000000000-0"}},
                         Json{{"id", "m1"}, {"body", "first"}},
                         Json{{"messageId", "m1"}, {"body", "second"}}};
    const List kept = R::dedupCachedMessages(cached);
    EXPECT_EQ(idsOf(kept),
              (std::vector<std::string>{"obx-1700000000000-7", "lan-1700000000000", "voice-1700000000000-0", "m1"}));
    // Of two copies the earlier row wins, whole: the later body does not replace it.
    EXPECT_EQ(kept.back()["body"], "first");
}

TEST(DirectMessageRecordLists, MergeKeepsLocalKeysTheServerDoesNotMention)
{
    // m1 holds a sendStatus that the update lacks. The second row exists under a local id only, so
    // it shares no key with the server's copy of the same text.
    const List base = {Json{{"messageId", "m1"}, {"sendStatus", "queued"}, {"timestamp", "2024-05-01T10:00:00Z"}},
                       Json{{"localId", "local-5"}, {"body", "mine"}, {"timestamp", "2024-05-01T10:05:00Z"}}};
    const List updates = {Json{{"messageId", "m1"}, {"isRead", true}, {"timestamp", "2024-05-01T10:00:00Z"}},
                          Json{{"id", "s5"}, {"body", "mine"}, {"timestamp", "2024-05-01T10:05:01Z"}}};
    // The result is newest first by time: s5 at 10:05:01, local-5 at 10:05:00, then m1. For m1 the
    // update is laid over the old record, so isRead is added and sendStatus survives.
    const List merged = R::mergeMessageLists(base, updates);
    // The local copy and the server's stay apart until a confirmation pairs them.
    EXPECT_EQ(idsOf(merged), (std::vector<std::string>{"s5", "local-5", "m1"}));
    EXPECT_EQ(merged[2]["sendStatus"], "queued");
    EXPECT_EQ(merged[2]["isRead"], true);
}

TEST(DirectMessageRecordLists, EqualityNeedsTheSameKeysAndValuesInTheSameOrder)
{
    // The nested quote is there so that the last check can change a value one level down;
    // comparing only top-level ids would miss it.
    const List a = {Json{{"id", "1"}, {"reply", {{"id", "0"}}}}, Json{{"id", "2"}}};
    EXPECT_TRUE(R::areMessageListsEqual(a, List(a)));
    EXPECT_FALSE(R::areMessageListsEqual(a, List{a[1], a[0]}));
    EXPECT_FALSE(R::areMessageListsEqual(a, List{a[0]}));
    List changed = a;
    changed[0]["reply"]["id"] = "9";
    EXPECT_FALSE(R::areMessageListsEqual(a, changed));
}

TEST(DirectMessageRecordLists, AKnownKeyIsOverlaidInPlaceANewOneEntersAtTheNewestEnd)
{
    List thread = {Json{{"id", "2"}, {"body", "b"}, {"timestamp", "2024-05-01T10:02:00Z"}},
                   Json{{"id", "1"}, {"body", "a"}, {"localId", "local-1"}, {"timestamp", "2024-05-01T10:01:00Z"}}};
    QSet<QString> entrance;
    // The record is found although the update names it by "messageId" and the thread by "id". Its
    // place and its other fields stay, and the key is not added to the entrance set, so an update
    // is not treated as an arrival.
    R::insertOrUpdateMessage(thread, entrance, Json{{"messageId", "1"}, {"isDelivered", true}});
    EXPECT_EQ(idsOf(thread), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(thread[1]["body"], "a");
    EXPECT_EQ(thread[1]["isDelivered"], true);
    EXPECT_TRUE(entrance.isEmpty());

    // Older by its time, still first: a live message enters at the newest end.
    R::insertOrUpdateMessage(thread, entrance, Json{{"id", "0"}, {"timestamp", "2024-05-01T09:00:00Z"}});
    EXPECT_EQ(idsOf(thread), (std::vector<std::string>{"0", "2", "1"}));
    // The set holds just the key that was inserted; the rows already in the thread are not added
    // to it.
    EXPECT_EQ(entrance, QSet<QString>{"0"});
}

TEST(DirectMessageRecordLists, ACacheDeliveredOldestFirstComesOutNewestFirst)
{
    const List oldestFirst = {Json{{"id", "a"}, {"timestamp", "2024-05-01T10:00:00.000"}},
                              Json{{"id", "b"}, {"timestamp", "2024-05-01T11:00:00.000"}},
                              Json{{"id", "c"}, {"timestamp", "2024-05-01T12:00:00.000"}}};
    EXPECT_EQ(idsOf(R::normalizeCachedOrder(oldestFirst)), (std::vector<std::string>{"c", "b", "a"}));
    // Feeds the result back in: a list that is already newest first must come out unchanged, so
    // the function cannot simply reverse what it gets.
    const List newestFirst = R::normalizeCachedOrder(oldestFirst);
    EXPECT_EQ(idsOf(R::normalizeCachedOrder(newestFirst)), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(DirectMessageRecordLists, ItemKeysRememberRowsAndFindAMessageByEitherId)
{
    MessageItemKeys keys;
    // Returns the key for the message and remembers row 4 for it. With both ids present the server
    // id is the key; the next line shows the local id used when it is the only one.
    EXPECT_EQ(keys.ensure(Json{{"id", "s1"}, {"localId", "local-1"}}, 4), "s1");
    EXPECT_EQ(keys.ensure(Json{{"localId", "obx-1-2"}}, 0), "obx-1-2");
    EXPECT_EQ(keys.rowOf("s1").value_or(-1), 4);
    EXPECT_EQ(keys.keyFor("s1"), "s1");
    // An id that was not registered is handed back as its own key, while rowOf reports a missing
    // row through an empty optional.
    EXPECT_EQ(keys.keyFor("unknown"), "unknown");
    EXPECT_FALSE(keys.rowOf("nothing").has_value());
    keys.clear();
    EXPECT_TRUE(keys.isEmpty());
}

TEST(DirectMessageRecordLists, CursorsAreUtcWhateverTheRecordHolds)
{
    const ScopedLocalZone zone("XYZ-3");
    // A time without a designator is local, so three hours are taken off: 13:00 becomes 10:00Z.
    // The record below already carries "Z" and must not be shifted a second time.
    EXPECT_EQ(R::cursorOf(Json{{"timestamp", "2024-05-01T13:00:00.000"}}), "2024-05-01T10:00:00.000Z");
    EXPECT_EQ(R::cursorOf(Json{{"timestamp", "2024-05-01T10:00:00.000Z"}}), "2024-05-01T10:00:00.000Z");
}

}  // namespace
