/*
 * Turns alarm rules from JSON of varying spelling into one fixed form, checks them, and produces
 * what is sent and stored. readAnswer and readCopy both pass their list through rulesOf and
 * migrate, so the later steps look up only the lower-case names. Before a save, check has to pass
 * ahead of sentForm, which silently drops recipients that check refuses. signature reduces a rule
 * to the parts that matter for comparison, and copyText writes the form readCopy reads back. No
 * state is kept between calls: the set of taken ids belongs to whoever calls migrate or freshId.
 */
#include "app/features/devices/domain/alarm_rule.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/core/json_depth.h"
#include "app/shared/models/model_json.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

using jsonread::firstPresent;

using model_json::textOf;

// The member under key when it holds a value (null counts as absent).
const Json* present(const Json& map, const char* key)
{
    if (!map.is_object())
        return nullptr;
    // The result points into map, so it must not outlive it; callers keep the object in a local
    // first.
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// Empty both when no key is present and when the value found has no text form, so one value_or at
// the caller covers the two cases.
std::optional<QString> firstText(const Json& map, jsonread::Names keys)
{
    const Json* v = firstPresent(map, keys);
    return v ? textOf(*v) : std::nullopt;
}

// Accepts the null pointer of a failed lookup, so lookups can be passed in directly. The text
// "true" and the number 1 are not true.
bool isTrue(const Json* v)
{
    return v && v->is_boolean() && v->get<bool>();
}

// True when absent, else true only for the JSON true.
bool trueUnlessGiven(const Json& map, const char* a, const char* b)
{
    const Json* v = firstPresent(map, {a, b});
    return !v || isTrue(v);
}

// The opposite default of trueUnlessGiven: an absent switch is off. It serves the actions that
// must be chosen on purpose, such as sms and email.
bool trueOnly(const Json& map, const char* a, const char* b)
{
    return isTrue(firstPresent(map, {a, b}));
}

std::string s(const QString& text)
{
    return text.toStdString();
}

// An object member read as a source object: absent gives an empty object,
// anything but an object is a wrong shape.
Json sourceObject(const Json& map, const char* a, const char* b, const char* what)
{
    const Json* v = firstPresent(map, {a, b});
    if (!v)
        return Json::object();
    if (!v->is_object())
        throw RuleShapeError(std::string(what) + " is not an object");
    return *v;
}

// The entries of a recipient list: texts only; none when it is no list.
std::optional<Json> textList(const Json& map, const char* a, const char* b)
{
    const Json* v = firstPresent(map, {a, b});
    // No list and an empty list are different results: readActions uses the difference to decide
    // which recipient members count.
    if (!v || !v->is_array())
        return std::nullopt;
    for (const Json& e : *v) {
        if (!e.is_string())
            throw RuleShapeError(std::string(a) + " holds an entry that is not a text");
    }
    return *v;
}

// Builds the actions afresh from the names known here, so other members of the source's actions
// are not carried over. Absent switches become false except notify, and absent lists become empty,
// so later steps find each of these members with a known type.
Json readActions(const Json& source)
{
    const Json from = sourceObject(source, "actions", "Actions", "actions");
    const Json device = sourceObject(from, "deviceAction", "DeviceAction", "deviceAction");

    Json actions = Json::object();
    actions["notify"] = trueUnlessGiven(from, "notify", "Notify");
    actions["sms"] = trueOnly(from, "sms", "Sms");
    actions["email"] = trueOnly(from, "email", "Email");
    actions["alarm"] = trueOnly(from, "alarm", "Alarm");
    actions["smsTo"] = textList(from, "smsTo", "SmsTo").value_or(Json::array());
    actions["emailTo"] = textList(from, "emailTo", "EmailTo").value_or(Json::array());

    const std::optional<Json> ids = textList(from, "notifyUserIds", "NotifyUserIds");
    const std::optional<Json> emails = textList(from, "notifyEmails", "NotifyEmails");
    Json notify = Json::array();
    // The two split lists win over notifyUsers as soon as either is present, even if empty.
    // sentForm writes all three, so joining them all would list each recipient twice. Example: ids
    // [A] and emails [B] give notifyUsers [A, B], whatever the source's own notifyUsers holds.
    if (ids || emails) {
        for (const std::optional<Json>* list : {&ids, &emails}) {
            if (*list) {
                for (const Json& e : **list)
                    notify.push_back(e);
            }
        }
    } else if (const std::optional<Json> own = textList(from, "notifyUsers", "notifyUsers")) {
        notify = *own;
    }
    actions["notifyUsers"] = notify;

    Json action = Json::object();
    action["enabled"] = trueOnly(device, "enabled", "Enabled");
    const QString deviceId = firstText(device, {"deviceId", "DeviceId"}).value_or(QString());
    const QString socketId = firstText(device, {"socketId", "SocketId"}).value_or(QString());
    action["deviceId"] = s(deviceId);
    action["socketId"] = s(socketId);
    action["action"] = s(firstText(device, {"action", "Action"}).value_or(QStringLiteral("on")));
    // The joined key exists only for a complete choice: device "d1" and socket "2" give "d1:2".
    // With either id empty the member is left out.
    if (!deviceId.isEmpty() && !socketId.isEmpty())
        action["key"] = s(deviceId + QLatin1Char(':') + socketId);
    actions["deviceAction"] = action;
    return actions;
}

// An empty condition reads as "alarm" with "isTrue", the pair newRule starts with; value and
// durationMin are then null, not missing.
Json readDetectorCondition(const Json& source)
{
    const Json from = sourceObject(source, "condition", "Condition", "condition");
    Json c = Json::object();
    c["metric"] = s(firstText(from, {"metric", "Metric"}).value_or(QStringLiteral("alarm")));
    c["operator"] = s(firstText(from, {"operator", "Operator"}).value_or(QStringLiteral("isTrue")));
    c["value"] = AlarmRule::readNumber(firstPresent(from, {"value", "Value"}));
    c["durationMin"] = AlarmRule::readNumber(firstPresent(from, {"durationMin", "DurationMin"}));
    return c;
}

Json readTemperatureCondition(const Json& source)
{
    const Json from = sourceObject(source, "condition", "Condition", "condition");
    const std::optional<QString> metric = firstText(from, {"metric", "Metric"});
    const std::optional<QString> op = firstText(from, {"operator", "Operator"});
    QString m;
    QString o;
    // Both names are needed for this form; with only one of them the pair comes from "type"
    // instead. Values outside the known words fall back to temperature and above, so the result
    // holds only metrics and operators that check knows.
    if (metric && op) {
        m = *metric == QLatin1String("humidity") ? QStringLiteral("humidity") : QStringLiteral("temperature");
        o = (*op == QLatin1String("below") || *op == QLatin1String("outside")) ? *op : QStringLiteral("above");
    } else {
        // The older form names both in one word: "hum_outside", "temp_below".
        const QString type = firstText(from, {"type"}).value_or(QStringLiteral("temp_above"));
        // "hum_outside" gives humidity and outside; "temp_above" matches no test and gets the
        // defaults, as an unknown word does.
        m = type.startsWith(QLatin1String("hum_")) ? QStringLiteral("humidity") : QStringLiteral("temperature");
        o = type.endsWith(QLatin1String("below"))     ? QStringLiteral("below")
            : type.endsWith(QLatin1String("outside")) ? QStringLiteral("outside")
                                                      : QStringLiteral("above");
    }
    Json c = Json::object();
    c["metric"] = s(m);
    c["operator"] = s(o);
    c["value"] = AlarmRule::readNumber(firstPresent(from, {"value", "Value"}));
    c["min"] = AlarmRule::readNumber(firstPresent(from, {"min", "Min"}));
    c["max"] = AlarmRule::readNumber(firstPresent(from, {"max", "Max"}));
    c["durationMin"] = AlarmRule::readNumber(firstPresent(from, {"durationMin", "DurationMin"}));
    return c;
}

// Returns a copy, and null for a missing key or a map that is no object. Chained lookups therefore
// need no checks between them: a rule without actions gives null actions, then a null
// deviceAction.
Json member(const Json& map, const char* key)
{
    const auto it = map.is_object() ? map.find(key) : map.end();
    return it == map.end() ? Json(nullptr) : *it;
}

// Only a JSON number passes; a number written as text gives null here, since readNumber has
// already converted those during migrate.
Json numberOrNull(const Json& map, const char* key)
{
    const Json v = member(map, key);
    return v.is_number() ? v : Json(nullptr);
}

// Sorting makes the order of recipients irrelevant to signature: ["b", "a"] and ["a", "b"] give
// the same list. Duplicates stay, and an entry without a text form counts as an empty text.
Json sortedTexts(const Json& map, const char* key)
{
    const Json v = member(map, key);
    QStringList texts;
    if (v.is_array()) {
        for (const Json& e : v)
            texts << textOf(e).value_or(QString());
    }
    // Code-unit order, as the texts compare in UTF-16.
    std::sort(texts.begin(), texts.end());
    Json out = Json::array();
    for (const QString& t : texts)
        out.push_back(s(t));
    return out;
}

QString textOrEmpty(const Json& map, const char* key)
{
    const Json v = member(map, key);
    return textOf(v).value_or(QString());
}

// Only the channels that are switched on are checked, so an account without phone or e-mail can
// still save a rule that uses neither.
std::optional<QString> accountCheck(const Json& actions, const RuleAccount& account)
{
    const QString problem = QStringLiteral("Add valid phone/email in account to use SMS/Email");
    if (isTrue(present(actions, "sms"))) {
        const QString phone = account.phone.value_or(QString());
        // The length includes the plus sign: "+123456" has 7 characters and passes, "+12345" has 6
        // and fails.
        if (!phone.startsWith(QLatin1Char('+')) || phone.size() < 7)
            return problem;
    }
    if (isTrue(present(actions, "email"))) {
        if (!account.email.value_or(QString()).contains(QLatin1Char('@')))
            return problem;
    }
    return std::nullopt;
}

// A disabled device action passes whatever it holds. In an enabled one readActions has left
// missing ids as empty texts, which are caught here.
std::optional<QString> socketCheck(const Json& actions)
{
    const Json device = member(actions, "deviceAction");
    if (!isTrue(present(device, "enabled")))
        return std::nullopt;
    for (const char* key : {"deviceId", "socketId", "action"}) {
        if (textOrEmpty(device, key).isEmpty())
            return QStringLiteral("Pick a socket and action");
    }
    return std::nullopt;
}

// A notify entry that would reach nobody fails the save instead of being
// left out of what is sent while the rule still shows it.
std::optional<QString> recipientCheck(const Json& actions)
{
    const Json list = member(actions, "notifyUsers");
    if (!list.is_array())
        return std::nullopt;
    for (const Json& e : list) {
        const QString entry = textOf(e).value_or(QString()).trimmed();
        // Blank entries are let through because sentForm skips them too. Both trim before asking
        // recipientOf; the two must keep judging the same text, or a recipient accepted here could
        // be dropped there.
        if (!entry.isEmpty() && AlarmRule::recipientOf(entry) == AlarmRule::Recipient::neither)
            return QStringLiteral("\"%1\" is not a user id or e-mail address").arg(entry);
    }
    return std::nullopt;
}

QList<Json> rulesOf(RuleFamily family, const Json* list)
{
    QList<Json> rules;
    if (!list)
        return rules;
    if (!list->is_array())
        throw RuleShapeError("rules is not a list");
    // One set serves the whole list, which keeps ids unique within it. The first rule with an id
    // keeps it; a later one with the same id gets a fresh one.
    QSet<QString> taken;
    for (const Json& e : *list) {
        if (e.is_object())
            rules.append(AlarmRule::migrate(family, e, taken));
    }
    return rules;
}

}  // namespace

// The lists are built once and returned by reference, so callers may keep pointers to their
// entries. Flame is returned after the switch, which gives the function a result on every path.
const QList<MetricOption>& AlarmRule::metricOptions(DetectorKind kind)
{
    static const QList<MetricOption> flame{
        {QStringLiteral("alarm"), QStringLiteral("Alarm"), true},
        {QStringLiteral("flameDetected"), QStringLiteral("Flame detected"), true},
        {QStringLiteral("irLevel"), QStringLiteral("IR level"), false},
        {QStringLiteral("tempC"), QStringLiteral("Temperature (\u00B0C)"), false},
        {QStringLiteral("riseCPerMin"), QStringLiteral("Rise (\u00B0C/min)"), false},
    };
    static const QList<MetricOption> gas{
        {QStringLiteral("alarm"), QStringLiteral("Alarm"), true},
        {QStringLiteral("gasDetected"), QStringLiteral("Gas detected"), true},
        {QStringLiteral("coAlarm"), QStringLiteral("CO alarm"), true},
        {QStringLiteral("lpgPpm"), QStringLiteral("LPG (ppm)"), false},
        {QStringLiteral("coPpm"), QStringLiteral("CO (ppm)"), false},
    };
    static const QList<MetricOption> smoke{
        {QStringLiteral("alarm"), QStringLiteral("Alarm"), true},
        {QStringLiteral("smokeDetected"), QStringLiteral("Smoke detected"), true},
        {QStringLiteral("interconnectAlarm"), QStringLiteral("Interconnect alarm"), true},
        {QStringLiteral("smokePctObsc"), QStringLiteral("Obscuration (%/ft)"), false},
    };
    switch (kind) {
    case DetectorKind::gas: return gas;
    case DetectorKind::smoke: return smoke;
    case DetectorKind::flame: break;
    }
    return flame;
}

bool AlarmRule::isBoolMetric(DetectorKind kind, const QString& metric)
{
    for (const MetricOption& o : metricOptions(kind)) {
        if (o.key == metric)
            return o.isBool;
    }
    // A metric the kind does not list counts as numeric, so check asks for a threshold: "coAlarm"
    // is boolean for gas but not for flame.
    return false;
}

// Gives a finite number or null, never an error. A JSON number is passed on as it is, keeping its
// integer or floating type, and " 12.5 " as text becomes 12.5.
Json AlarmRule::readNumber(const Json* value)
{
    if (!value || value->is_null())
        return nullptr;
    if (value->is_number())
        return *value;
    const QString text = textOf(*value).value_or(QString()).trimmed();
    if (text.isEmpty())
        return nullptr;
    bool ok = false;
    // QString::toDouble reads the C locale whatever the user's locale is.
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return nullptr;
    return number;
}

QString AlarmRule::freshId(QSet<QString>& taken)
{
    return freshId(taken, [] { return QRandomGenerator::global()->bounded(0x100000u); });
}

// draw supplies the random bits, so a caller can make the ids predictable. It must be able to
// produce an unused value, since the loop has no other end.
QString AlarmRule::freshId(QSet<QString>& taken, const std::function<quint32()>& draw)
{
    QString id;
    do {
        // The mask keeps 20 bits, exactly five hex digits: a draw of 0x2a gives "[#0002a]", and
        // 0x12345678 gives "[#45678]".
        id = QStringLiteral("[#%1]").arg(draw() & 0xfffffu, 5, 16, QLatin1Char('0'));
    } while (taken.contains(id));
    taken.insert(id);
    return id;
}

Json AlarmRule::migrate(RuleFamily family, const Json& source, QSet<QString>& taken)
{
    if (!source.is_object())
        throw RuleShapeError("a rule is not an object");
    // Starting from a copy keeps top-level members this code does not know, so they survive a read
    // and a later save. The members set below overwrite their lower-case namesakes; other
    // spellings stay beside them.
    Json rule = source;
    const std::optional<QString> id = firstText(source, {"id", "Id"});
    QString ruleId;
    // The cards and the edits find a rule by its id, so a repeated one is
    // replaced as a missing one is.
    if (id && !id->isEmpty() && !taken.contains(*id)) {
        ruleId = *id;
        taken.insert(ruleId);
    } else {
        ruleId = freshId(taken);
    }
    rule["id"] = s(ruleId);
    rule["name"] = s(firstText(source, {"name", "Name"}).value_or(QString()));
    rule["enabled"] = trueUnlessGiven(source, "enabled", "Enabled");
    rule["condition"] =
        family == RuleFamily::detector ? readDetectorCondition(source) : readTemperatureCondition(source);
    rule["actions"] = readActions(source);
    return rule;
}

// Both starting rules pass check as they are: the detector's "alarm" metric is boolean and needs
// no threshold, and the temperature rule brings 30. The id is used as given, so the caller has to
// supply an unused one, for example from freshId.
Json AlarmRule::newRule(RuleFamily family, const QString& id)
{
    Json condition = Json::object();
    if (family == RuleFamily::detector) {
        condition["metric"] = "alarm";
        condition["operator"] = "isTrue";
    } else {
        condition["metric"] = "temperature";
        condition["operator"] = "above";
        condition["value"] = 30;
    }
    return Json{{"id", s(id)},
                {"name", ""},
                {"enabled", true},
                {"condition", condition},
                {"actions",
                 {{"notify", true},
                  {"sms", false},
                  {"email", false},
                  {"alarm", family == RuleFamily::detector},
                  {"deviceAction", {{"enabled", false}}}}}};
}

// Members are set in a fixed order, so rules with the same content give the same text whatever
// order theirs had. Id and name are left out: renaming a rule does not change its signature.
std::string AlarmRule::signature(RuleFamily family, const Json& rule)
{
    const Json condition = member(rule, "condition");
    const Json actions = member(rule, "actions");
    const Json device = member(actions, "deviceAction");

    Json sig = Json::object();
    sig["enabled"] = trueUnlessGiven(rule, "enabled", "enabled");
    Json c = Json::object();
    c["metric"] = member(condition, "metric");
    c["operator"] = member(condition, "operator");
    c["value"] = numberOrNull(condition, "value");
    if (family == RuleFamily::temperature) {
        c["min"] = numberOrNull(condition, "min");
        c["max"] = numberOrNull(condition, "max");
    }
    c["durationMin"] = numberOrNull(condition, "durationMin");
    sig["condition"] = c;

    Json a = Json::object();
    for (const char* key : {"notify", "sms", "email", "alarm"})
        a[key] = isTrue(present(actions, key));
    for (const char* key : {"smsTo", "emailTo", "notifyUsers"})
        a[key] = sortedTexts(actions, key);
    Json d = Json::object();
    // The ids and the action count only while the device action is enabled, so a leftover choice
    // under a switched-off action makes no difference.
    if (isTrue(present(device, "enabled"))) {
        d["enabled"] = true;
        for (const char* key : {"deviceId", "socketId", "action"})
            d[key] = s(textOrEmpty(device, key));
    } else {
        d["enabled"] = false;
    }
    a["deviceAction"] = d;
    sig["actions"] = a;
    return sig.dump();
}

// Returns the first problem found as a text to show, or nothing when the rule may be saved. The
// condition comes first, then account, socket and recipients.
std::optional<QString> AlarmRule::check(RuleFamily family, DetectorKind kind, const Json& rule,
                                        const RuleAccount& account)
{
    const Json condition = member(rule, "condition");
    const Json actions = member(rule, "actions");
    if (family == RuleFamily::detector) {
        const QString metric = textOf(member(condition, "metric")).value_or(QStringLiteral("alarm"));
        if (!isBoolMetric(kind, metric) && !member(condition, "value").is_number())
            return QStringLiteral("Enter a threshold value");
    } else {
        const QString metric = textOf(member(condition, "metric")).value_or(QStringLiteral("temperature"));
        const QString op = textOf(member(condition, "operator")).value_or(QStringLiteral("above"));
        const bool humidity = metric == QLatin1String("humidity");
        if (op == QLatin1String("outside")) {
            const Json min = member(condition, "min");
            const Json max = member(condition, "max");
            // Negating max > min refuses equal bounds as well: 20 to 20 fails, 20 to 25 passes.
            // The type tests come first because get<double> throws on a value that is no number.
            if (!min.is_number() || !max.is_number() || !(max.get<double>() > min.get<double>()))
                return QStringLiteral("Check min/max for outside range");
            // With min below max already certain, one test at each end covers the range: 0 to 100
            // passes, -1 to 50 and 50 to 101 fail.
            if (humidity && (min.get<double>() < 0 || max.get<double>() > 100))
                return QStringLiteral("Humidity range must be 0-100%");
        } else {
            const Json value = member(condition, "value");
            if (!value.is_number())
                return QStringLiteral("Enter a threshold value");
            if (humidity && (value.get<double>() < 0 || value.get<double>() > 100))
                return QStringLiteral("Humidity must be 0-100%");
        }
    }
    if (std::optional<QString> problem = accountCheck(actions, account))
        return problem;
    if (std::optional<QString> problem = socketCheck(actions))
        return problem;
    return recipientCheck(actions);
}

AlarmRule::Recipient AlarmRule::recipientOf(const QString& trimmed)
{
    static const QRegularExpression id(QStringLiteral("^[0-9a-fA-F\\-]{16,}$"));
    static const QRegularExpression hexDigit(QStringLiteral("[0-9a-fA-F]"));
    static const QRegularExpression email(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    if (id.match(trimmed).hasMatch() && hexDigit.match(trimmed).hasMatch())
        return Recipient::userId;
    if (email.match(trimmed).hasMatch())
        return Recipient::email;
    return Recipient::neither;
}

// Works on a copy, so the rule being shown stays unchanged. notifyUsers remains in the result
// beside the two lists split from it, and these are written even when empty, which replaces any
// earlier ones.
Json AlarmRule::sentForm(const Json& rule)
{
    Json sent = rule;
    const auto it = rule.find("actions");
    if (it == rule.end() || !it->is_object())
        throw RuleShapeError("actions is not an object");
    Json actions = *it;
    Json ids = Json::array();
    Json emails = Json::array();
    const Json list = member(actions, "notifyUsers");
    if (list.is_array()) {
        for (const Json& e : list) {
            const QString entry = textOf(e).value_or(QString()).trimmed();
            if (entry.isEmpty())
                continue;
            switch (recipientOf(entry)) {
            case Recipient::userId: ids.push_back(s(entry)); break;
            case Recipient::email: emails.push_back(s(entry)); break;
            case Recipient::neither: break;
            }
        }
    }
    actions["notifyUserIds"] = ids;
    actions["notifyEmails"] = emails;
    sent["actions"] = actions;
    return sent;
}

RuleList AlarmRule::readAnswer(RuleFamily family, const Json& data)
{
    RuleList out;
    out.rules = rulesOf(family, firstPresent(data, {"rules", "Rules"}));
    out.enabled = trueUnlessGiven(data, "enabled", "Enabled");
    return out;
}

RuleList AlarmRule::readCopy(RuleFamily family, const Json& stored)
{
    // Depth is tested on the raw text, before a nested value is built from it. Text that is not
    // valid JSON makes the parse below throw, so callers must expect that besides RuleShapeError.
    if (stored.is_string() && !jsonDepthWithin(stored.get<std::string>()))
        throw std::runtime_error(jsonTooDeepError().toStdString());
    const Json value = stored.is_string() ? Json::parse(stored.get<std::string>()) : stored;
    RuleList out;
    if (value.is_array()) {
        out.rules = rulesOf(family, &value);
        // A bare list carries no switches, so enabled and unsent keep the defaults of RuleList.
        return out;
    }
    if (!value.is_object())
        throw RuleShapeError("the local copy is neither a list nor an object");
    out.rules = rulesOf(family, present(value, "rules"));
    out.enabled = trueUnlessGiven(value, "enabled", "enabled");
    out.unsent = isTrue(present(value, "unsent"));
    return out;
}

QString AlarmRule::copyText(const QList<Json>& rules, bool enabled, bool unsent)
{
    Json list = Json::array();
    for (const Json& r : rules)
        list.push_back(r);
    Json copy{{"rules", list}, {"enabled", enabled}};
    // Written only when true; readCopy takes its absence as false.
    if (unsent)
        copy["unsent"] = true;
    return QString::fromStdString(copy.dump());
}

QString AlarmRule::storageKey(DetectorKind kind, const QString& userId, const QString& detectorId)
{
    return restName(kind) + QStringLiteral("Rules:") + userId + QLatin1Char(':') + detectorId;
}

QString AlarmRule::temperatureStorageKey(const QString& userId, const QString& sensorId)
{
    return QStringLiteral("tempRules:") + userId + QLatin1Char(':') + sensorId;
}

// These have to match the beginnings built by storageKey and temperatureStorageKey: a change to a
// key's form there must be made here too, or stored copies no longer match a prefix.
QStringList AlarmRule::storagePrefixes()
{
    QStringList prefixes;
    for (DetectorKind k : kDetectorKinds)
        prefixes << restName(k) + QStringLiteral("Rules:");
    prefixes << QStringLiteral("tempRules:");
    return prefixes;
}

bool AlarmRule::plugCounts(const Json& plug)
{
    // The flags are alternatives, not added together: the one found decides. A plug without an id
    // does not count even when active, since a device action could not name it.
    return isTrue(firstPresent(plug, {"isActive", "IsActive", "isAlive", "IsAlive"})) && !plugId(plug).isEmpty();
}

QString AlarmRule::plugId(const Json& plug)
{
    return firstText(plug, {"deviceId", "DeviceId", "id", "Id"}).value_or(QString());
}

QString AlarmRule::plugName(const Json& plug)
{
    return firstText(plug, {"deviceName", "DeviceName", "name", "Name"}).value_or(QStringLiteral("Device"));
}

// The pointer leads into plug, so plug must stay alive and unchanged while it is used.
const Json* AlarmRule::plugSockets(const Json& plug)
{
    const Json* v = firstPresent(plug, {"sockets", "Sockets"});
    return v && v->is_array() ? v : nullptr;
}

QList<SocketOption> AlarmRule::socketOptions(const QString& deviceId, const QString& deviceName, const Json& sockets)
{
    QList<SocketOption> out;
    if (!sockets.is_array())
        return out;
    int position = 0;
    for (const Json& socket : sockets) {
        // Counted for every row, with or without an id, so the fallbacks follow the place in the
        // list: a bare second row becomes id "2" and "Socket 2".
        ++position;
        SocketOption o;
        o.deviceId = deviceId;
        o.deviceName = deviceName;
        o.socketId = firstText(socket, {"id", "Id", "socketId", "SocketId", "pinNumber", "PinNumber"})
                         .value_or(QString::number(position));
        o.socketName = firstText(socket, {"socketName", "SocketName", "name", "Name"})
                           .value_or(QStringLiteral("Socket %1").arg(position));
        const QString icon = firstText(socket, {"icon", "Icon"}).value_or(QString());
        // A missing, empty or "default" icon ends up as the same name, so the option's icon is
        // never empty.
        o.icon = icon.isEmpty() || icon == QLatin1String("default") ? QStringLiteral("icon_default") : icon;
        out.append(o);
    }
    return out;
}

}  // namespace casoru
