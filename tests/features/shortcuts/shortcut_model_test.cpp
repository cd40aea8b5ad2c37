// The stored form of a shortcut: exact writing, lenient reading of what
// older or hand-edited documents hold, the one-line summaries, and the next
// free id.
#include <gtest/gtest.h>

#include "app/features/shortcuts/data/user_shortcut.h"

using namespace casoru;
using Json = nlohmann::ordered_json;

namespace {

// The dump is compared as one string, so key order counts as well as content. Only type and
// desired are present on a bare action; the optional fields leave no key behind, not even a null
// one.
TEST(ShortcutJson, AnActionWritesOnlyItsTypeDesiredAndTheFieldsSet)
{
    ShortcutAction bare;
    bare.type = ShortcutActionType::allOnOff;
    EXPECT_EQ(bare.toJson().dump(), R"({"type":"allOnOff","desired":false})");

    // The fields are assigned in a scrambled order on purpose of the check: the expected text has
    // deviceId first and route last, so the order must come from toJson and not from the order of
    // assignment.
    ShortcutAction full;
    full.type = ShortcutActionType::toggleSocket;
    full.route = "/x";
    full.text = "t";
    full.recipientUserId = "r";
    full.desired = true;
    full.socketName = "Lamp";
    full.socketId = "2";
    full.deviceName = "Desk";
    full.deviceId = "D1";
    EXPECT_EQ(full.toJson().dump(),
              R"({"type":"toggleSocket","deviceId":"D1","deviceName":"Desk","socketId":"2","socketName":"Lamp",)"
              R"("desired":true,"recipientUserId":"r","text":"t","route":"/x"})");
}

// The icon and colour are never set here, yet the text holds "bolt" and "primary", so a new
// shortcut's defaults are written out in full. Reading the result back must compare equal, which
// covers what the string alone can't: that no field is lost or altered on the way in.
TEST(ShortcutJson, AShortcutWritesItsSixKeysInOrderAndReadsBackTheSame)
{
    UserShortcut s;
    s.id = "sc_1";
    s.name = "Good night";
    s.accessible = true;
    ShortcutAction a;
    a.type = ShortcutActionType::sendMessage;
    a.recipientUserId = "U9";
    a.text = "Night!";
    s.actions = {a};
    const Json written = s.toJson();
    EXPECT_EQ(written.dump(),
              R"({"id":"sc_1","name":"Good night","iconKey":"bolt","colorKey":"primary",)"
              R"("accessible":true,"actions":[{"type":"sendMessage","desired":false,)"
              R"("recipientUserId":"U9","text":"Night!"}]})");
    EXPECT_EQ(UserShortcut::fromJson(written), s);
}

// One row of the lenient-reading table: a label for failure output, the raw document, and a check
// run on the shortcut read from it. A fatal assertion inside a check returns from that lambda
// only, so the later rows still run.
struct LenientCase {
    const char* name;
    const char* stored;
    std::function<void(const UserShortcut&)> check;
};

TEST(ShortcutJson, ReadingForgivesOtherKindsAndFallsBackToDefaults)
{
    const std::vector<LenientCase> cases{
        {"text true is not accessible", R"({"id":"a","accessible":"true"})",
         [](const UserShortcut& s) { EXPECT_FALSE(s.accessible); }},
        {"desired 1 is off", R"({"actions":[{"type":"allOnOff","desired":1}]})",
         [](const UserShortcut& s) {
             // The size is asserted first because the next line indexes the list; with no entry
             // read, the index would be out of range.
             ASSERT_EQ(s.actions.size(), 1);
             EXPECT_FALSE(s.actions[0].desired);
         }},
        {"a numeric socket id reads as its text", R"({"actions":[{"type":"toggleSocket","socketId":3}]})",
         [](const UserShortcut& s) { EXPECT_EQ(s.actions.at(0).socketId, std::optional<QString>("3")); }},
        {"an unknown type is openScreen", R"({"actions":[{"type":"dance"},{}]})",
         [](const UserShortcut& s) {
             // Both the unknown name and the empty object keep their place in the list, so a step
             // that can't be recognised turns into openScreen and isn't dropped.
             ASSERT_EQ(s.actions.size(), 2);
             EXPECT_EQ(s.actions[0].type, ShortcutActionType::openScreen);
             EXPECT_EQ(s.actions[1].type, ShortcutActionType::openScreen);
         }},
        {"numeric id and name become text, null icon and colour their defaults",
         R"({"id":7,"name":12.5,"iconKey":null,"colorKey":null})",
         [](const UserShortcut& s) {
             // Numbers turn into their plain text: 7 gives "7" and 12.5 gives "12.5". The nulls on
             // the two keys count as absent, so the defaults stay.
             EXPECT_EQ(s.id, "7");
             EXPECT_EQ(s.name, "12.5");
             EXPECT_EQ(s.iconKey, "bolt");
             EXPECT_EQ(s.colorKey, "primary");
         }},
        {"actions that are not a list give none; entries that are not objects are skipped",
         R"({"actions":{"type":"allOnOff"}})", [](const UserShortcut& s) { EXPECT_TRUE(s.actions.isEmpty()); }},
        {"non-object entries skipped", R"({"actions":[1,"x",null,{"type":"askLocalAi","text":null}]})",
         [](const UserShortcut& s) {
             // Of four entries, the number, the string and the null are passed over and one object
             // is left. Its null text reads as no value, not as an empty string.
             ASSERT_EQ(s.actions.size(), 1);
             EXPECT_EQ(s.actions[0].type, ShortcutActionType::askLocalAi);
             EXPECT_FALSE(s.actions[0].text.has_value());
         }},
    };
    // Each document must be valid JSON, as Json::parse throws on bad syntax; the leniency under
    // test begins after parsing. The trace puts the row's label on any failure.
    for (const LenientCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(UserShortcut::fromJson(Json::parse(c.stored)));
    }
}

// Each type is tried without its details, and those that show a name, text or route are tried with
// them too, so both the general wording and the specific one are fixed.
TEST(ShortcutSummary, EachTypeSaysWhatItDoes)
{
    auto action = [](ShortcutActionType type) {
        ShortcutAction a;
        a.type = type;
        return a;
    };
    using T = ShortcutActionType;
    ShortcutAction socketNamed = action(T::toggleSocket);
    socketNamed.socketName = "Lamp";
    socketNamed.deviceName = "Desk";
    socketNamed.desired = true;
    ShortcutAction device = action(T::toggleDevice);
    device.deviceName = "Heater";
    ShortcutAction ask = action(T::askVekAi);
    // Trimming comes before the length limit: 2 + 41 + 1 characters trim to 41, one over the 40
    // that are shown, so the expected text is 40 letters and an ellipsis. The 41 makes this the
    // shortest text that gets cut.
    ask.text = "  " + QString(41, QLatin1Char('q')) + " ";
    ShortcutAction local = action(T::askLocalAi);
    local.text = "hello";
    ShortcutAction open = action(T::openScreen);
    open.route = "/dashboard/devices";
    const std::vector<std::pair<ShortcutAction, QString>> cases{
        {action(T::toggleSocket), "Turn off socket"},
        {socketNamed, "Turn on Lamp on Desk"},
        {action(T::toggleDevice), "Turn off device"},
        {device, "Turn off Heater"},
        {action(T::allOnOff), "Turn off everything"},
        {action(T::sendMessage), "Send a message"},
        {ask, "Ask CaSORU AI: \"" + QString(40, QLatin1Char('q')) + QChar(0x2026) + "\""},
        {action(T::askVekAi), "Ask CaSORU AI: \"\""},
        {action(T::askLocalAi), "Open on-device AI"},
        {local, "On-device AI: \"hello\""},
        {action(T::openScreen), "Open a screen"},
        {open, "Open /dashboard/devices"},
    };
    for (const auto& [a, expected] : cases)
        EXPECT_EQ(a.summary(), expected);
}

// Keys and colour tokens are separate sets of names. The key "alert" maps to the token "danger",
// but "danger" is no key itself, so looking it up gives the fallback "primary".
TEST(ShortcutLooks, UnknownIconAndColourKeysFallBack)
{
    EXPECT_EQ(shortcut_looks::iconFor("plug"), "electrical_services");
    EXPECT_EQ(shortcut_looks::iconFor("nope"), "bolt");
    EXPECT_EQ(shortcut_looks::iconFor(""), "bolt");
    EXPECT_EQ(shortcut_looks::colorTokenFor("alert"), "danger");
    EXPECT_EQ(shortcut_looks::colorTokenFor("accent"), "accent");
    EXPECT_EQ(shortcut_looks::colorTokenFor("danger"), "primary");
    EXPECT_EQ(shortcut_looks::iconKeys().size(), 12);
}

TEST(ShortcutAction, CopyWithChangesOnlyWhatItIsGiven)
{
    ShortcutAction a;
    a.type = ShortcutActionType::toggleSocket;
    a.deviceId = "D1";
    a.socketId = "1";
    // Fields left out of the change set keep the value they had in a: type, deviceId and socketId
    // come through while socketName and desired change. An empty change set must therefore give an
    // equal copy, as the last check shows.
    const ShortcutAction b = a.copyWith({.socketName = QString("Lamp"), .desired = true});
    EXPECT_EQ(b.type, ShortcutActionType::toggleSocket);
    EXPECT_EQ(b.deviceId, std::optional<QString>("D1"));
    EXPECT_EQ(b.socketId, std::optional<QString>("1"));
    EXPECT_EQ(b.socketName, std::optional<QString>("Lamp"));
    EXPECT_TRUE(b.desired);
    EXPECT_EQ(b.copyWith({}), b);
}

}  // namespace
