// One rule card's logic over plain rule JSON: the header line of both
// kinds, numbers in their summary form, the metric change, recipients
// checked as they are entered, the socket pick and locking.
#include <QLocale>

#include <gtest/gtest.h>

#include <vector>

#include "app/features/devices/domain/json_number_text.h"
#include "app/features/devices/presentation/rule_card_state.h"

using namespace casoru;

namespace {

// Both sockets sit on device p1, so the device id alone does not identify one. Rules refer to them
// by device and socket id together, as p1:1 and p1:2.
const QList<SocketOption> kSockets{
    {"p1", "Hall plug", "1", "Lamp", "lamp-table"},
    {"p1", "Hall plug", "2", "Fan", "icon_default"},
};

// A card state with a recorder on its edited signal: updates holds a copy of the rule from each
// emission, so its size counts the changes handed on. The lambda captures this, so a Card has to
// stay where it was built. Only detector cards are given metric options.
struct Card {
    explicit Card(RuleFamily family, Json rule, bool listEnabled = true, RuleAccount account = {})
        : state(family, std::move(rule),
                {family == RuleFamily::detector ? AlarmRule::metricOptions(DetectorKind::gas) : QList<MetricOption>{},
                 account, kSockets, listEnabled})
    {
        QObject::connect(&state, &RuleCardState::edited,
                         [this](const QString&, const nlohmann::ordered_json& rule) { updates.push_back(rule); });
    }
    RuleCardState state;
    std::vector<Json> updates;
};

// A fresh detector rule tests for "Alarm is true" with device alarm and notify switched on; the
// cases below change just what they need.
Json detectorRule()
{
    return AlarmRule::newRule(RuleFamily::detector, "[#00001]");
}

// A fresh temperature rule is "above 30" with notify as its one action, and it has no durationMin.
Json temperatureRule()
{
    return AlarmRule::newRule(RuleFamily::temperature, "[#00002]");
}

}  // namespace

TEST(RuleCardText, NumbersInTheirSummaryForm)
{
    // Integers print bare, while reals keep at least one decimal, so 5.0 stays apart from 5.
    // Exponents start at 1e21 and below 1e-6: 1e20 is written out in full, 1e-7 is not. Anything
    // that is no number, even the string "12", gives an empty text.
    const std::vector<std::pair<Json, QString>> cases = {
        {50, "50"},
        {-3, "-3"},
        {5.0, "5.0"},
        {22.5, "22.5"},
        {0.1, "0.1"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {1e21, "1e+21"},
        {1.5e22, "1.5e+22"},
        {123456789.0, "123456789.0"},
        {1e20, "100000000000000000000.0"},
        {"12", ""},
        {nullptr, ""},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(jsonNumberText(value), expected) << value.dump();
}

TEST(RuleCardText, SummariesOfBothKinds)
{
    // summaryOf works on a bare rule without a card. Each call edits its own fresh rule, so no
    // case sees the changes of another.
    const auto detector = [](const std::function<void(Json&)>& edit) {
        Json r = detectorRule();
        edit(r);
        return RuleCardState::summaryOf(RuleFamily::detector, r, AlarmRule::metricOptions(DetectorKind::gas), kSockets);
    };
    const auto temperature = [](const std::function<void(Json&)>& edit) {
        Json r = temperatureRule();
        edit(r);
        return RuleCardState::summaryOf(RuleFamily::temperature, r, {}, kSockets);
    };
    // The padded name must come out trimmed, and the real 5.0 must read "5.0 min" beside the
    // integer 50.
    const auto kitchen = [](Json& r) {
        r["name"] = "  Kitchen  ";
        r["condition"] = {{"metric", "coPpm"}, {"operator", "above"}, {"value", 50}, {"durationMin", 5.0}};
        r["actions"]["notify"] = false;
        r["actions"]["alarm"] = false;
        r["actions"]["sms"] = true;
    };
    EXPECT_EQ(detector([](Json&) {}), "Alarm is true \u2014 Device alarm, Notify");
    EXPECT_EQ(detector(kitchen), "Kitchen: CO (ppm) above 50 for 5.0 min \u2014 SMS");
    EXPECT_EQ(detector([&](Json& r) {
                  kitchen(r);
                  r["condition"]["value"] = nullptr;
              }),
              "Kitchen: CO (ppm) above ? for 5.0 min \u2014 SMS");
    // isFalse needs no threshold. The actions object is replaced whole, so alarm and sms are
    // absent and count as off; with no action left, the dash goes too.
    EXPECT_EQ(detector([](Json& r) {
                  r["condition"] = {{"metric", "coAlarm"}, {"operator", "isFalse"}};
                  r["actions"] = Json::object({{"notify", false}});
              }),
              "CO alarm is false");
    // "between" is not an operator the summary knows for a ppm metric, so it reads as "above" with
    // the stored value.
    EXPECT_EQ(detector([](Json& r) {
                  r["condition"] = {{"metric", "lpgPpm"}, {"operator", "between"}, {"value", 3}};
              }),
              "LPG (ppm) above 3 \u2014 Device alarm, Notify");
    // A metric outside the options is shown by its raw name, and a missing operator reads as
    // "above".
    EXPECT_EQ(detector([](Json& r) {
                  r["condition"] = {{"metric", "ozone"}, {"value", 1.5}};
              }),
              "ozone above 1.5 \u2014 Device alarm, Notify");

    EXPECT_EQ(temperature([](Json&) {}), "Temperature above 30\u00B0C \u2014 Notify");
    EXPECT_EQ(temperature([](Json& r) { r["condition"]["value"] = 30.0; }),
              "Temperature above 30.0\u00B0C \u2014 Notify");
    // "outside" takes its numbers from min and max instead of value, and the unit follows the
    // metric: % for humidity.
    EXPECT_EQ(temperature([](Json& r) {
                  r["condition"] = {
                      {"metric", "humidity"}, {"operator", "outside"}, {"min", 30}, {"max", 60}, {"durationMin", 10}};
              }),
              "Humidity outside 30-60% for 10 min \u2014 Notify");
    // Without a metric the rule counts as temperature, and the missing min shows as a question
    // mark.
    EXPECT_EQ(temperature([](Json& r) {
                  r["condition"] = {{"operator", "outside"}, {"max", 25.5}};
                  r["actions"]["notify"] = false;
              }),
              "Temperature outside ?-25.5\u00B0C");
    EXPECT_EQ(temperature([](Json& r) {
                  r["name"] = "Nursery";
                  r["actions"]["alarm"] = true;
                  r["actions"]["sms"] = true;
                  r["actions"]["notify"] = false;
              }),
              "Nursery: Temperature above 30\u00B0C \u2014 Device alarm, SMS");

    // The socket action by its socket, or by its kind when the key matches none.
    EXPECT_EQ(temperature([](Json& r) {
                  r["actions"]["notify"] = false;
                  // p1:1 is looked up in kSockets, which supplies both the plug and the socket
                  // name.
                  r["actions"]["deviceAction"] = {{"enabled", true}, {"key", "p1:1"}, {"action", "off"}};
              }),
              "Temperature above 30\u00B0C \u2014 OFF Hall plug \u2014 Lamp");
    EXPECT_EQ(temperature([](Json& r) {
                  r["actions"]["notify"] = false;
                  r["actions"]["deviceAction"] = {{"enabled", true}, {"key", "p9:1"}};
              }),
              "Temperature above 30\u00B0C \u2014 Device action");
}

TEST(RuleCardEdits, TypedNumbersAreRealsReadInTheCLocale)
{
    // The default locale is process-wide, so it is put back at the end. The checks in between are
    // EXPECTs, which do not leave the test early; a failing ASSERT would skip the restore and
    // leave later tests in German.
    const QLocale before;
    // German uses a decimal comma. If the default locale were consulted, "12,5" below would be
    // read as 12.5 instead of being rejected.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Json kitchen = detectorRule();
    kitchen["name"] = " Kitchen ";
    kitchen["condition"] = {{"metric", "coPpm"}, {"operator", "above"}, {"value", 50}, {"durationMin", 5.0}};
    kitchen["actions"] = {{"notify", false}, {"sms", true}};
    Card card(RuleFamily::detector, kitchen);
    EXPECT_EQ(card.state.fieldText("value"), "50");
    // Blanks around the number are ignored for the rule but kept in the field. The integer 50
    // becomes the real 50.0, as the summary shows.
    card.state.typeNumber("value", " 50 ");
    EXPECT_EQ(card.state.fieldText("value"), " 50 ") << "the field keeps what was typed";
    EXPECT_EQ(card.state.summary(), "Kitchen: CO (ppm) above 50.0 for 5.0 min \u2014 SMS");
    card.state.typeNumber("value", "12,5");
    // Text that cannot be read stores null; the earlier 50.0 must not stay active behind a field
    // that says something else.
    EXPECT_EQ(card.state.rule()["condition"]["value"], nullptr);
    card.state.typeNumber("value", "1.25e1");
    EXPECT_EQ(card.state.rule()["condition"]["value"], 12.5);
    card.state.typeNumber("value", "");
    EXPECT_EQ(card.state.summary(), "Kitchen: CO (ppm) above ? for 5.0 min \u2014 SMS");
    card.state.typeNumber("durationMin", "soon");
    // An unreadable duration drops the whole "for ... min" part, whereas a missing threshold
    // leaves a question mark.
    EXPECT_EQ(card.state.summary(), "Kitchen: CO (ppm) above ? \u2014 SMS");
    // One update for each of the five typeNumber calls, the unreadable and empty texts included.
    EXPECT_EQ(card.updates.size(), 5);
    EXPECT_EQ(card.updates.back(), card.state.rule()) << "each change hands on the whole rule";
    QLocale::setDefault(before);
}

TEST(RuleCardEdits, AMetricChangeIsOneUpdate)
{
    Json rule = detectorRule();
    rule["condition"] = {{"metric", "coPpm"}, {"operator", "below"}, {"value", 50}, {"durationMin", 2}};
    Card card(RuleFamily::detector, rule);
    // The old operator and threshold make no sense for a yes/no metric, so metric, operator and
    // value change together while durationMin stays. Separate signals would hand listeners a
    // half-changed rule.
    card.state.setMetric("alarm");
    ASSERT_EQ(card.updates.size(), 1);
    EXPECT_EQ(card.updates[0]["condition"].dump(),
              R"({"metric":"alarm","operator":"isTrue","value":null,"durationMin":2})");
    // Going back to a ppm metric restores nothing: the operator is the default "above", not the
    // earlier "below", and the value 50 is gone.
    card.state.setMetric("lpgPpm");
    ASSERT_EQ(card.updates.size(), 2);
    EXPECT_EQ(card.updates[1]["condition"].dump(),
              R"({"metric":"lpgPpm","operator":"above","value":null,"durationMin":2})");

    // The temperature card changes only what the control names.
    Card t(RuleFamily::temperature, temperatureRule());
    // Passing through "outside" leaves no min or max behind and keeps value at 30. The dump is
    // compared as text, so the order of the keys counts as well.
    t.state.setComparison("outside");
    t.state.setMetric("humidity");
    t.state.setComparison("above");
    EXPECT_EQ(t.state.rule()["condition"].dump(), R"({"metric":"humidity","operator":"above","value":30})");
    EXPECT_EQ(t.state.unit(), "%");
}

TEST(RuleCardEdits, RecipientsAreCheckedAsTheyAreEntered)
{
    Json rule = detectorRule();
    // Notify is already on in a fresh rule; with these two, the sections of all three recipient
    // lists are showing.
    rule["actions"]["sms"] = true;
    rule["actions"]["email"] = true;
    Card card(RuleFamily::detector, rule);
    struct Entry {
        const char* list;
        const char* text;
        bool added;
    };
    // The order matters, since the duplicate rows rely on an earlier row having been added. Phone
    // numbers need a plus, a first digit other than 0 and enough digits. notifyUsers takes a user
    // id or an e-mail address, and a run of hyphens is not an id.
    const Entry entries[] = {
        {"smsTo", "+15551234567", true},
        {"smsTo", " +15551234567 ", false},  // already there
        {"smsTo", "12345", false},
        {"smsTo", "+0123456789", false},
        {"smsTo", "+1555", false},
        {"emailTo", "ops@example.com", true},
        {"emailTo", "OPS@example.com", false},  // the same address
        {"emailTo", "ops@", false},
        {"notifyUsers", "3f2a9c4e-1b7d-4e8a-9c3f-5d6e7f8a9b0c", true},
        {"notifyUsers", "ann@example.com", true},
        {"notifyUsers", "Alice", false},
        {"notifyUsers", "----------------", false},
    };
    for (const Entry& e : entries) {
        card.state.typeEntry(e.list, e.text);
        EXPECT_EQ(card.state.submitEntry(e.list), e.added) << e.list << " " << e.text;
        // A refused text stays with its reason; an added one leaves the field empty.
        EXPECT_EQ(card.state.fieldText(e.list), e.added ? QString() : QString::fromUtf8(e.text));
        EXPECT_EQ(card.state.refusals().contains(e.list), !e.added) << e.list << " " << e.text;
    }
    EXPECT_EQ(card.state.refusals().value("smsTo"), "Enter the number with its country code, e.g. +15551234567");
    card.state.typeEntry("smsTo", "+1");
    EXPECT_FALSE(card.state.refusals().contains("smsTo")) << "typing again clears the reason";
    card.state.typeEntry("smsTo", "   ");
    // Blanks are not added either, but unlike a malformed entry they leave no reason behind.
    EXPECT_FALSE(card.state.submitEntry("smsTo")) << "blanks change nothing";
    EXPECT_FALSE(card.state.refusals().contains("smsTo"));
    EXPECT_EQ(card.state.smsTo(), QStringList{"+15551234567"});
    EXPECT_EQ(card.state.notifyUsers().size(), 2);
    // One phone number, one e-mail address and two users were added. Typing, refused entries and
    // blanks send no update.
    EXPECT_EQ(card.updates.size(), 4);

    for (const char* n : {"+15550000002", "+15550000003"}) {
        card.state.typeEntry("smsTo", n);
        card.state.submitEntry("smsTo");
    }
    // Removal goes by position: index 1 is the number ending in 02, so the first and the last
    // remain.
    card.state.removeRecipient("smsTo", 1);
    EXPECT_EQ(card.state.smsTo(), (QStringList{"+15551234567", "+15550000003"}));
}

TEST(RuleCardEdits, EachFieldKeepsItsOwnKeysText)
{
    Json rule = temperatureRule();
    rule["condition"]["durationMin"] = 3;
    Card card(RuleFamily::temperature, rule);
    // "31." is stored as 31.0 while the field keeps the unfinished text; rewriting it would
    // disturb someone about to type a decimal.
    card.state.typeNumber("value", "31.");
    card.state.typeNumber("durationMin", "4");
    card.state.typeEntry("notifyUsers", "ann@");
    card.state.setMetric("humidity");
    EXPECT_EQ(card.state.fieldText("value"), "31.") << "a relabelled field keeps its text";

    // Min and Max come with "outside" from their own members; the threshold
    // field shown again starts from value, the sustain field keeps its text.
    card.state.setComparison("outside");
    EXPECT_EQ(card.state.fieldText("min"), "");
    card.state.typeNumber("min", "2");
    card.state.setComparison("below");
    // The threshold field was gone during "outside", so its typed "31." is lost and it restarts
    // from the stored 31.0. The duration field stayed visible and still says "4", not "4.0".
    EXPECT_EQ(card.state.fieldText("value"), "31.0");
    EXPECT_EQ(card.state.fieldText("durationMin"), "4");
    card.state.setComparison("outside");
    EXPECT_EQ(card.state.fieldText("min"), "2.0");
    EXPECT_EQ(card.state.fieldText("max"), "");
    EXPECT_EQ(card.state.rule()["condition"]["value"], 31.0) << "value stays stored while hidden";

    // A hidden section's entry field starts empty when it comes back.
    EXPECT_EQ(card.state.fieldText("notifyUsers"), "ann@");
    card.state.setAction("notify", false);
    card.state.setAction("notify", true);
    EXPECT_EQ(card.state.fieldText("notifyUsers"), "");

    // The same rule handed back keeps the texts; a reloaded one restarts them.
    card.state.typeNumber("durationMin", "4.");
    // The rule comes back unchanged, as it does when the owner of the list echoes an edit, so the
    // typed "4." must survive.
    card.state.update(card.state.rule(), {{}, {}, kSockets, true});
    EXPECT_EQ(card.state.fieldText("durationMin"), "4.");
    Json reloaded = card.state.rule();
    // 9 differs from the stored 4.0, which marks the rule as changed from outside; the field then
    // shows the new number instead of the typed text.
    reloaded["condition"]["durationMin"] = 9;
    card.state.update(reloaded, {{}, {}, kSockets, true});
    EXPECT_EQ(card.state.fieldText("durationMin"), "9");
    EXPECT_EQ(card.state.fields().value("min"), "2.0");
}

TEST(RuleCardEdits, TheSocketPickAndTheAccountCheck)
{
    // The account has no e-mail address, and its phone number lacks the leading plus.
    Card card(RuleFamily::detector, detectorRule(), true, RuleAccount{std::nullopt, QStringLiteral("1234567")});
    card.state.setDeviceAction(true);
    EXPECT_EQ(card.state.socketKey(), "");
    // Switching the action on picks no socket. The pick then fills key, deviceId and socketId
    // together, here p1:2, p1 and 2.
    card.state.pickSocket("p1:2");
    card.state.setSocketAction("off");
    EXPECT_EQ(card.state.rule()["actions"]["deviceAction"].dump(),
              R"({"enabled":true,"key":"p1:2","deviceId":"p1","socketId":"2","action":"off"})");
    EXPECT_EQ(card.state.socketChoices().size(), 2);
    EXPECT_EQ(card.state.socketChoices()[1].toMap().value("label"), "Hall plug \u2014 Fan");

    // The bad phone number does not matter while SMS is off; the check covers what the switched-on
    // actions need.
    EXPECT_FALSE(card.state.accountWarning());
    card.state.setAction("sms", true);
    EXPECT_TRUE(card.state.accountWarning()) << "1234567 has no country code";
    // The rule is the same and just the account is new, so the warning has to be worked out again
    // from the new context.
    card.state.update(card.state.rule(),
                      {AlarmRule::metricOptions(DetectorKind::gas),
                       RuleAccount{std::nullopt, QStringLiteral("+123456")}, kSockets, true});
    EXPECT_FALSE(card.state.accountWarning());
    card.state.setAction("email", true);
    EXPECT_TRUE(card.state.accountWarning()) << "no e-mail address";
}

TEST(RuleCardEdits, ALockedCardTakesOnlyActiveAndName)
{
    Json off = detectorRule();
    off["enabled"] = false;
    Card card(RuleFamily::detector, off);
    EXPECT_TRUE(card.state.locked());
    card.state.setMetric("coPpm");
    card.state.setAction("sms", true);
    card.state.typeEntry("smsTo", "+15551234567");
    card.state.submitEntry("smsTo");
    card.state.pickSocket("p1:1");
    // None of the five calls above may hand on a rule, even though SMS and the recipient would be
    // valid on an unlocked card.
    EXPECT_TRUE(card.updates.empty());
    card.state.setName("Boiler");
    card.state.setActive(true);
    EXPECT_FALSE(card.state.locked());
    card.state.setAction("sms", true);
    // The name, the switch to active and the SMS action that works once the card is unlocked make
    // three.
    EXPECT_EQ(card.updates.size(), 3);

    // The other way to be locked: the rule itself is enabled, but the list it belongs to is off.
    Card listOff(RuleFamily::temperature, temperatureRule(), false);
    EXPECT_TRUE(listOff.state.active());
    EXPECT_TRUE(listOff.state.locked());
}
