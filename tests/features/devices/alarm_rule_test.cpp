// Alarm and threshold rules as plain JSON: reading every stored and sent
// form into the current one, duplicate signatures, the save checks, the
// sent split of notify recipients and the local copy.
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "app/features/devices/domain/alarm_rule.h"

using namespace casoru;

namespace {

const char* kUserId = "3f2a9c4e-1b7d-4e8a-9c3f-5d6e7f8a9b0c";

Json migrated(RuleFamily family, const Json& source)
{
    QSet<QString> taken;
    return AlarmRule::migrate(family, source, taken);
}

}  // namespace

// --- reading ------------------------------------------------------------------

TEST(AlarmRuleReading, PascalCaseDetectorRuleBecomesTheCurrentFormAndKeepsWhatItHad)
{
    const Json source = Json::parse(std::string(R"({
        "Id": "r1", "Name": "Kitchen", "Enabled": false, "note": {"kept": true},
        "Condition": {"Metric": "coPpm", "Operator": "above", "Value": "12.5", "DurationMin": " "},
        "Actions": {"Sms": true, "Alarm": "true", "SmsTo": ["+15550001"],
                    "NotifyUserIds": [")") +
                                    kUserId + R"("], "NotifyEmails": ["a@b.co"],
                    "DeviceAction": {"Enabled": true, "DeviceId": "p1", "SocketId": 2}}})");
    const Json rule = migrated(RuleFamily::detector, source);

    EXPECT_EQ(rule["id"], "r1");
    EXPECT_EQ(rule["Id"], "r1");
    EXPECT_EQ(rule["name"], "Kitchen");
    EXPECT_EQ(rule["enabled"], false);
    EXPECT_EQ(rule["note"], Json({{"kept", true}}));
    EXPECT_TRUE(rule.contains("Condition"));
    EXPECT_EQ(rule["condition"].dump(), R"({"metric":"coPpm","operator":"above","value":12.5,"durationMin":null})");
    const Json& a = rule["actions"];
    EXPECT_EQ(a["notify"], true);
    EXPECT_EQ(a["sms"], true);
    EXPECT_EQ(a["email"], false);
    EXPECT_EQ(a["alarm"], false) << "only the JSON true counts";
    EXPECT_EQ(a["smsTo"], Json::array({"+15550001"}));
    EXPECT_EQ(a["emailTo"], Json::array());
    EXPECT_EQ(a["notifyUsers"], Json::array({kUserId, "a@b.co"}));
    EXPECT_EQ(a["deviceAction"].dump(),
              R"({"enabled":true,"deviceId":"p1","socketId":"2","action":"on","key":"p1:2"})");
}

TEST(AlarmRuleReading, NullCountsAsAbsentAndTheLocalFormKeepsItsRecipients)
{
    const Json a = migrated(RuleFamily::detector, Json::parse(R"({"id": null, "Id": 7, "enabled": null,
        "Enabled": false, "condition": null, "actions": {"notify": null, "notifyUsers": ["x@y.io", "Bob"]}})"));
    EXPECT_EQ(a["id"], "7");
    EXPECT_EQ(a["enabled"], false);
    EXPECT_EQ(a["condition"].dump(), R"({"metric":"alarm","operator":"isTrue","value":null,"durationMin":null})");
    EXPECT_EQ(a["actions"]["notify"], true);
    EXPECT_EQ(a["actions"]["notifyUsers"], Json::array({"x@y.io", "Bob"}));
    EXPECT_EQ(a["actions"]["deviceAction"].dump(), R"({"enabled":false,"deviceId":"","socketId":"","action":"on"})");

    const Json b = migrated(RuleFamily::detector, Json::parse(R"({"enabled": null})"));
    EXPECT_EQ(b["enabled"], true);
}

TEST(AlarmRuleReading, NumbersKeepTheirJsonFormAndTextIsReadInTheCLocale)
{
    const std::vector<std::pair<Json, std::string>> cases = {
        {30, "30"},       {30.0, "30.0"},  {"12.5", "12.5"}, {" 7 ", "7.0"}, {"", "null"},      {"  ", "null"},
        {"12,5", "null"}, {"abc", "null"}, {"inf", "null"},  {true, "null"}, {nullptr, "null"}, {"-0.25", "-0.25"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(AlarmRule::readNumber(&value).dump(), expected) << value.dump();
    EXPECT_EQ(AlarmRule::readNumber(nullptr), Json(nullptr));
}

TEST(AlarmRuleReading, TemperatureConditionsOfEveryForm)
{
    struct Case {
        const char* condition;
        const char* metric;
        const char* op;
    };
    const Case cases[] = {
        {R"({"type": "hum_outside"})", "humidity", "outside"},
        {R"({"type": "temp_below"})", "temperature", "below"},
        {R"({})", "temperature", "above"},
        {R"({"Metric": "Humidity", "Operator": "below"})", "temperature", "below"},
        {R"({"metric": "humidity", "operator": "between"})", "humidity", "above"},
        // Only one of the two: the older form decides.
        {R"({"metric": "humidity", "type": "temp_outside"})", "temperature", "outside"},
    };
    for (const Case& c : cases) {
        const Json rule = migrated(RuleFamily::temperature, Json{{"condition", Json::parse(c.condition)}});
        EXPECT_EQ(rule["condition"]["metric"], c.metric) << c.condition;
        EXPECT_EQ(rule["condition"]["operator"], c.op) << c.condition;
    }
    const Json rule =
        migrated(RuleFamily::temperature, Json::parse(R"({"Condition": {"type": "hum_outside", "Min": "30",
                                                         "Max": 60, "DurationMin": 10}})"));
    EXPECT_EQ(rule["condition"].dump(),
              R"({"metric":"humidity","operator":"outside","value":null,"min":30.0,"max":60,"durationMin":10})");
}

TEST(AlarmRuleReading, WrongShapesFailAndLooseListsAreEmpty)
{
    for (const char* bad : {R"({"condition": "alarm"})", R"({"actions": []})", R"({"actions": {"deviceAction": 3}})",
                            R"({"actions": {"smsTo": ["+1555", 5]}})", R"({"Actions": {"NotifyEmails": [null]}})"}) {
        EXPECT_THROW(migrated(RuleFamily::detector, Json::parse(bad)), RuleShapeError) << bad;
    }
    const Json rule = migrated(RuleFamily::detector, Json::parse(R"({"actions": {"smsTo": "+1555", "emailTo": {}}})"));
    EXPECT_EQ(rule["actions"]["smsTo"], Json::array());
    EXPECT_EQ(rule["actions"]["emailTo"], Json::array());
}

TEST(AlarmRuleReading, RulesWithoutIdsGetFreshOnesUnlikeAnyOnTheList)
{
    const QRegularExpression form(QStringLiteral("^\\[#[0-9a-f]{5}\\]$"));
    const Json list = Json::parse(R"({"rules": [{"id": "[#00001]"}, {}, {}, "not a rule"], "Enabled": false})");
    const RuleList read = AlarmRule::readAnswer(RuleFamily::detector, list);
    ASSERT_EQ(read.rules.size(), 3);
    EXPECT_FALSE(read.enabled);
    const QString b = QString::fromStdString(read.rules[1]["id"].get<std::string>());
    const QString c = QString::fromStdString(read.rules[2]["id"].get<std::string>());
    EXPECT_TRUE(form.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(b, c);
    EXPECT_NE(b, QStringLiteral("[#00001]"));

    // A repeated id is replaced too: each rule keeps a card of its own.
    const RuleList twice = AlarmRule::readAnswer(
        RuleFamily::detector, Json::parse(R"({"rules": [{"id": "r1", "name": "a"}, {"id": "r1", "name": "b"}]})"));
    ASSERT_EQ(twice.rules.size(), 2);
    EXPECT_EQ(twice.rules[0]["id"], "r1");
    EXPECT_TRUE(form.match(QString::fromStdString(twice.rules[1]["id"].get<std::string>())).hasMatch());

    // A draw that collides is drawn again.
    QSet<QString> taken{QStringLiteral("[#00001]"), QStringLiteral("[#0abcd]")};
    QList<quint32> draws{0x1, 0xabcd, 0x1, 0xfedcb};
    EXPECT_EQ(AlarmRule::freshId(taken, [&] { return draws.takeFirst(); }), QStringLiteral("[#fedcb]"));
    EXPECT_TRUE(draws.isEmpty());
    EXPECT_TRUE(taken.contains(QStringLiteral("[#fedcb]")));
}

// --- duplicates ---------------------------------------------------------------

TEST(AlarmRuleSignature, WhatMakesTwoRulesTheSame)
{
    const Json base = AlarmRule::newRule(RuleFamily::detector, "[#00001]");
    const auto with = [&](const std::function<void(Json&)>& edit) {
        Json r = base;
        edit(r);
        return AlarmRule::signature(RuleFamily::detector, r);
    };
    const std::string same = AlarmRule::signature(RuleFamily::detector, base);
    EXPECT_EQ(with([](Json& r) {
                  r["id"] = "[#00002]";
                  r["name"] = "Other";
                  r["extra"] = 1;
              }),
              same);
    EXPECT_EQ(with([](Json& r) { r["actions"]["deviceAction"]["deviceId"] = "p1"; }), same)
        << "a socket action that is off plays no part";
    EXPECT_NE(with([](Json& r) { r["enabled"] = false; }), same);
    EXPECT_NE(with([](Json& r) { r["actions"]["sms"] = true; }), same);

    Json a = base;
    Json b = base;
    a["actions"]["smsTo"] = {"+1555000002", "+1555000001"};
    b["actions"]["smsTo"] = {"+1555000001", "+1555000002"};
    EXPECT_EQ(AlarmRule::signature(RuleFamily::detector, a), AlarmRule::signature(RuleFamily::detector, b));

    Json whole = AlarmRule::newRule(RuleFamily::temperature, "[#00003]");
    Json real = whole;
    real["condition"]["value"] = 30.0;
    EXPECT_NE(AlarmRule::signature(RuleFamily::temperature, whole),
              AlarmRule::signature(RuleFamily::temperature, real));
    Json bounds = whole;
    bounds["condition"]["min"] = 5;
    EXPECT_NE(AlarmRule::signature(RuleFamily::temperature, whole),
              AlarmRule::signature(RuleFamily::temperature, bounds));
}

// --- save checks --------------------------------------------------------------

TEST(AlarmRuleChecks, EveryMessageAndItsEdges)
{
    struct Case {
        const char* what;
        RuleFamily family;
        const char* condition;  // merged into a new rule's condition
        const char* actions;    // merged into its actions
        std::optional<QString> phone;
        std::optional<QString> email;
        std::optional<QString> expected;
    };
    const auto d = RuleFamily::detector;
    const auto t = RuleFamily::temperature;
    const QString account = QStringLiteral("Add valid phone/email in account to use SMS/Email");
    const Case cases[] = {
        {"yes/no metric without value", d, R"({"metric": "gasDetected"})", "{}", {}, {}, {}},
        {"number metric without value",
         d,
         R"({"metric": "coPpm", "operator": "above"})",
         "{}",
         {},
         {},
         QStringLiteral("Enter a threshold value")},
        {"unknown metric counts as number",
         d,
         R"({"metric": "humidityX"})",
         "{}",
         {},
         {},
         QStringLiteral("Enter a threshold value")},
        {"number metric with value", d, R"({"metric": "lpgPpm", "value": 0})", "{}", {}, {}, {}},
        {"SMS, 7 characters with plus", d, "{}", R"({"sms": true})", QStringLiteral("+123456"), {}, {}},
        {"SMS, 6 characters", d, "{}", R"({"sms": true})", QStringLiteral("+12345"), {}, account},
        {"SMS, 00 prefix", d, "{}", R"({"sms": true})", QStringLiteral("0012345"), {}, account},
        {"SMS without account phone", d, "{}", R"({"sms": true})", {}, {}, account},
        {"e-mail without @", d, "{}", R"({"email": true})", {}, QStringLiteral("me.example"), account},
        {"e-mail with @", d, "{}", R"({"email": true})", {}, QStringLiteral("me@example.com"), {}},
        {"socket action without socket",
         d,
         "{}",
         R"({"deviceAction": {"enabled": true, "action": "on"}})",
         {},
         {},
         QStringLiteral("Pick a socket and action")},
        {"socket action complete",
         d,
         "{}",
         R"({"deviceAction": {"enabled": true, "deviceId": "p", "socketId": "1", "action": "off"}})",
         {},
         {},
         {}},
        {"outside, equal bounds",
         t,
         R"({"operator": "outside", "min": 20, "max": 20})",
         "{}",
         {},
         {},
         QStringLiteral("Check min/max for outside range")},
        {"outside, no max",
         t,
         R"({"operator": "outside", "min": 20, "max": null})",
         "{}",
         {},
         {},
         QStringLiteral("Check min/max for outside range")},
        {"outside, 20 to 25", t, R"({"operator": "outside", "min": 20, "max": 25})", "{}", {}, {}, {}},
        {"humidity outside -5..50",
         t,
         R"({"metric": "humidity", "operator": "outside", "min": -5, "max": 50})",
         "{}",
         {},
         {},
         QStringLiteral("Humidity range must be 0-100%")},
        {"humidity above 101",
         t,
         R"({"metric": "humidity", "value": 101})",
         "{}",
         {},
         {},
         QStringLiteral("Humidity must be 0-100%")},
        {"humidity below -5",
         t,
         R"({"metric": "humidity", "operator": "below", "value": -5})",
         "{}",
         {},
         {},
         QStringLiteral("Humidity must be 0-100%")},
        {"humidity above 100", t, R"({"metric": "humidity", "value": 100})", "{}", {}, {}, {}},
        {"temperature above 101", t, R"({"value": 101})", "{}", {}, {}, {}},
        {"temperature without value", t, R"({"value": null})", "{}", {}, {}, QStringLiteral("Enter a threshold value")},
        {"temperature, SMS check too", t, "{}", R"({"sms": true})", QStringLiteral("+1"), {}, account},
        {"notify a plain word",
         d,
         "{}",
         R"({"notifyUsers": ["a@b.co", " Alice "]})",
         {},
         {},
         QStringLiteral("\"Alice\" is not a user id or e-mail address")},
        {"notify hyphens only",
         d,
         "{}",
         R"({"notifyUsers": ["----------------"]})",
         {},
         {},
         QStringLiteral("\"----------------\" is not a user id or e-mail address")},
        {"notify an id, an address and a blank",
         d,
         "{}",
         R"({"notifyUsers": ["3f2a9c4e-1b7d-4e8a-9c3f-5d6e7f8a9b0c", "a@b.co", "  "]})",
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        Json rule = AlarmRule::newRule(c.family, "[#00001]");
        rule["condition"].update(Json::parse(c.condition));
        rule["actions"].update(Json::parse(c.actions));
        const std::optional<QString> got =
            AlarmRule::check(c.family, DetectorKind::gas, rule, RuleAccount{c.email, c.phone});
        EXPECT_EQ(got, c.expected) << c.what << ": " << got.value_or("(passes)").toStdString();
    }
}

// --- sending and the local copy -----------------------------------------------

TEST(AlarmRuleSending, NotifyRecipientsAreSplitAndTheRuleKeepsItsList)
{
    Json rule = AlarmRule::newRule(RuleFamily::detector, "[#00001]");
    rule["actions"]["notifyUsers"] = {" a@b.co ", kUserId, "", "c@d.org"};
    const Json sent = AlarmRule::sentForm(rule);
    EXPECT_EQ(sent["actions"]["notifyUserIds"], Json::array({kUserId}));
    EXPECT_EQ(sent["actions"]["notifyEmails"], Json::array({"a@b.co", "c@d.org"}));
    EXPECT_EQ(sent["actions"]["notifyUsers"], rule["actions"]["notifyUsers"]);
    EXPECT_FALSE(rule["actions"].contains("notifyUserIds")) << "the rule itself is left as it was";

    // Sent and read back, the recipients come back ids first.
    const Json back = migrated(RuleFamily::detector, sent);
    EXPECT_EQ(back["actions"]["notifyUsers"], Json::array({kUserId, "a@b.co", "c@d.org"}));
}

TEST(AlarmRuleSending, LocalCopiesOfEachForm)
{
    Json rule = AlarmRule::newRule(RuleFamily::detector, "[#00001]");
    rule["actions"]["notifyUsers"] = {"a@b.co"};
    const QString text = AlarmRule::copyText({rule}, false, false);
    EXPECT_EQ(Json::parse(text.toStdString()).size(), 2) << "rules and enabled only";
    const RuleList kept = AlarmRule::readCopy(RuleFamily::detector, Json(text.toStdString()));
    ASSERT_EQ(kept.rules.size(), 1);
    EXPECT_FALSE(kept.enabled);
    EXPECT_FALSE(kept.unsent);
    EXPECT_EQ(kept.rules[0]["actions"]["notifyUsers"], Json::array({"a@b.co"}));

    const RuleList bare = AlarmRule::readCopy(RuleFamily::detector, Json(R"([{"id": "r1"}])"));
    ASSERT_EQ(bare.rules.size(), 1);
    EXPECT_TRUE(bare.enabled);

    const RuleList unsent =
        AlarmRule::readCopy(RuleFamily::detector, Json(AlarmRule::copyText({}, true, true).toStdString()));
    EXPECT_TRUE(unsent.unsent);

    EXPECT_ANY_THROW(AlarmRule::readCopy(RuleFamily::detector, Json("{not json")));
    EXPECT_THROW(AlarmRule::readCopy(RuleFamily::detector, Json("42")), RuleShapeError);
}

TEST(AlarmRuleSending, SocketChoicesOfAPlug)
{
    const Json plug = Json::parse(R"({"DeviceId": "p1", "isActive": null, "IsActive": true,
        "sockets": [{"socketId": "a", "SocketName": "Lamp", "icon": "lamp-table"}, {"Icon": "default"}, 5]})");
    EXPECT_TRUE(AlarmRule::plugCounts(plug));
    EXPECT_FALSE(AlarmRule::plugCounts(Json::parse(R"({"deviceId": "p2", "isActive": "true"})")));
    EXPECT_FALSE(AlarmRule::plugCounts(Json::parse(R"({"isActive": true})")));
    EXPECT_EQ(AlarmRule::plugName(Json::object()), "Device");
    const QList<SocketOption> options =
        AlarmRule::socketOptions(AlarmRule::plugId(plug), AlarmRule::plugName(plug), *AlarmRule::plugSockets(plug));
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[0].deviceName, "Device");
    EXPECT_EQ(options[0].socketId, "a");
    EXPECT_EQ(options[0].socketName, "Lamp");
    EXPECT_EQ(options[0].icon, "lamp-table");
    EXPECT_EQ(options[1].socketId, "2");
    EXPECT_EQ(options[1].socketName, "Socket 2");
    EXPECT_EQ(options[1].icon, "icon_default");
    EXPECT_EQ(options[2].socketId, "3");
}
