/*
 * Turns one rule, held as a JSON object, into the values a card shows, and turns card input back
 * into a changed rule. Getters read the rule anew with defaults at each call; typed text and
 * refusals are kept beside it. Setters for the condition and the actions stop on a locked card,
 * merge their change into a copy of that section and end in patch, which swaps the rule, drops
 * text of fields that came or went, and emits changed, then edited. update takes a rule from
 * outside and emits changed alone, so an edit is not echoed back.
 */
#include "app/features/devices/presentation/rule_card_state.h"

#include <QRegularExpression>

#include <cmath>

#include "app/features/devices/domain/json_number_text.h"
#include "app/shared/models/model_json.h"

namespace casoru {
namespace {

// The result points into map and must not outlive it. Since sub returns a copy, fieldText and
// texts keep the section in a local before they look inside. A missing member, a JSON null and a
// map that is no object give nullptr alike.
const Json* ruleField(const Json& map, const char* key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

bool isTrue(const Json* v)
{
    // get<bool> throws on a value of another type, so the type is tested first. The number 1 and
    // the string "true" count as false.
    return v && v->is_boolean() && v->get<bool>();
}

// Missing or null: the default; otherwise on only for the JSON true.
bool flag(const Json& map, const char* key, bool fallback)
{
    // A member of the wrong type does not fall back: "notify": 1 reads as off, although notify is
    // on by default.
    const Json* v = ruleField(map, key);
    return v ? isTrue(v) : fallback;
}

QString text(const Json& map, const char* key, const QString& fallback)
{
    const Json* v = ruleField(map, key);
    // The fallback also serves a member that is present but has no text form.
    return v ? model_json::textOf(*v).value_or(fallback) : fallback;
}

// Returns a copy, or an empty object when the member is missing or of another type. Lookups can
// therefore be chained without checks, and changing the result leaves the rule as it was.
Json sub(const Json& map, const char* key)
{
    const Json* v = ruleField(map, key);
    return v && v->is_object() ? *v : Json::object();
}

// A number in its summary form, "?" for none.
QString shown(const Json& map, const char* key)
{
    const Json* v = ruleField(map, key);
    if (!v)
        return QStringLiteral("?");
    const QString n = jsonNumberText(*v);
    // A value without a number form is shown as its text, and as "?" when it has none of that
    // either.
    return n.isEmpty() ? model_json::textOf(*v).value_or(QStringLiteral("?")) : n;
}

// A metric that is not among the options counts as a number metric, so the answer can change when
// the options arrive.
bool isBoolOf(const QList<MetricOption>& metrics, const QString& metric)
{
    for (const MetricOption& o : metrics) {
        if (o.key == metric)
            return o.isBool;
    }
    return false;
}

// Device 12 with socket 3 gives "12:3". pickSocket stores this text in the rule, and socketChoices
// and summaryOf build it again to find the socket, so another format would no longer match the
// keys in stored rules.
QString socketKeyOf(const SocketOption& o)
{
    return o.deviceId + QLatin1Char(':') + o.socketId;
}

const QString kDash = QStringLiteral(" \u2014 ");
// These are field keys and at the same time member names of the condition, which lets typeNumber
// and fieldText use the key directly as the member.
const QStringList kNumberKeys{QStringLiteral("value"), QStringLiteral("min"), QStringLiteral("max"),
                              QStringLiteral("durationMin")};
// Likewise, these are both the entry field keys and the names of the recipient arrays under
// "actions".
const QStringList kLists{QStringLiteral("notifyUsers"), QStringLiteral("smsTo"), QStringLiteral("emailTo")};

// The fields shown in one set and not in the other.
QSet<QString> changedBetween(const QSet<QString>& a, const QSet<QString>& b)
{
    // With {durationMin, value} before and {durationMin, min, max} after, the union less the
    // intersection leaves {value, min, max}. intersect changes the set it is called on, hence the
    // copy of a.
    QSet<QString> out = a;
    out.unite(b);
    out.subtract(QSet<QString>(a).intersect(b));
    return out;
}

}  // namespace

RuleCardState::RuleCardState(RuleFamily family, Json rule, Context context, QObject* parent)
    : QObject(parent), family_(family), r_(std::move(rule)), context_(std::move(context))
{
    // Read from r_, because the parameter has been moved from. Neither update nor patch sets the
    // id again, which is what the CONSTANT property promises.
    ruleId_ = text(r_, "id", QString());
}

void RuleCardState::update(const Json& rule, const Context& context)
{
    // After an edit on the card the list hands the same rule back, equal to r_, so the typed text
    // stays. Without this test a lone "-", stored as null, would vanish from the field before its
    // first digit is typed.
    if (rule != r_) {
        typed_.clear();
        refusals_.clear();
    }
    // shownFields reads r_ and context_, so the old set has to be taken before both are replaced.
    const QSet<QString> before = shownFields();
    r_ = rule;
    context_ = context;
    // New metric options can turn a number metric into a yes/no one.
    for (const QString& key : changedBetween(before, shownFields())) {
        typed_.remove(key);
        refusals_.remove(key);
    }
    // Emitting edited here would send the rule to the list, which calls update again, without end.
    emit changed();
}

void RuleCardState::setExpanded(bool on)
{
    // The properties share one notify signal, so an unchanged value returns early instead of
    // having the bindings evaluated again.
    if (expanded_ == on)
        return;
    expanded_ = on;
    emit changed();
}

bool RuleCardState::active() const
{
    // A rule without the member counts as on, and so locked() leaves it open for input.
    return flag(r_, "enabled", true);
}

QString RuleCardState::name() const
{
    return text(r_, "name", QString());
}

QString RuleCardState::metric() const
{
    // A rule with no condition at all still gets the default of its family, because sub yields an
    // empty object.
    return text(sub(r_, "condition"), "metric",
                family_ == RuleFamily::detector ? QStringLiteral("alarm") : QStringLiteral("temperature"));
}

QString RuleCardState::comparison() const
{
    return text(sub(r_, "condition"), "operator",
                family_ == RuleFamily::detector ? QStringLiteral("isTrue") : QStringLiteral("above"));
}

bool RuleCardState::boolMetric() const
{
    // The kind of a metric comes from the options in the context, so update can flip this result
    // while the rule stays the same.
    return family_ == RuleFamily::detector && isBoolOf(context_.metrics, metric());
}

QVariantList RuleCardState::metricChoices() const
{
    QVariantList out;
    if (family_ == RuleFamily::detector) {
        for (const MetricOption& o : context_.metrics)
            out.append(QVariantMap{{QStringLiteral("value"), o.key}, {QStringLiteral("label"), o.label}});
    } else {
        out.append(QVariantMap{{QStringLiteral("value"), QStringLiteral("temperature")},
                               {QStringLiteral("label"), QStringLiteral("Temperature")}});
        out.append(QVariantMap{{QStringLiteral("value"), QStringLiteral("humidity")},
                               {QStringLiteral("label"), QStringLiteral("Humidity")}});
    }
    return out;
}

QVariantList RuleCardState::comparisonChoices() const
{
    // Values and labels go through fromLatin1, so they have to stay plain ASCII; a UTF-8 character
    // beyond that would come out as several wrong ones.
    const auto choice = [](const char* value, const char* label) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                           {QStringLiteral("label"), QString::fromLatin1(label)}};
    };
    if (family_ == RuleFamily::temperature)
        return {choice("above", "Above"), choice("below", "Below"), choice("outside", "Outside range")};
    if (boolMetric())
        return {choice("isTrue", "Is true"), choice("isFalse", "Is false")};
    return {choice("above", "Above"), choice("below", "Below")};
}

QString RuleCardState::unit() const
{
    return metric() == QLatin1String("humidity") ? QStringLiteral("%") : QStringLiteral("\u00B0C");
}

bool RuleCardState::notify() const
{
    // Notify is the one action that is on when the rule says nothing about it. summaryOf uses the
    // same default, and the two must agree or the header would contradict the switch.
    return flag(sub(r_, "actions"), "notify", true);
}

bool RuleCardState::sms() const
{
    return flag(sub(r_, "actions"), "sms", false);
}

bool RuleCardState::email() const
{
    return flag(sub(r_, "actions"), "email", false);
}

bool RuleCardState::alarm() const
{
    return flag(sub(r_, "actions"), "alarm", false);
}

bool RuleCardState::deviceAction() const
{
    return flag(sub(sub(r_, "actions"), "deviceAction"), "enabled", false);
}

QString RuleCardState::socketKey() const
{
    return text(sub(sub(r_, "actions"), "deviceAction"), "key", QString());
}

QString RuleCardState::socketAction() const
{
    return text(sub(sub(r_, "actions"), "deviceAction"), "action", QStringLiteral("on"));
}

QVariantList RuleCardState::socketChoices() const
{
    QVariantList out;
    for (const SocketOption& o : context_.sockets) {
        const QString icon =
            o.icon.isEmpty() || o.icon == QLatin1String("default") ? QStringLiteral("icon_default") : o.icon;
        // The value has the same form as socketKey(), which lets the dropdown find the selected
        // entry.
        out.append(QVariantMap{{QStringLiteral("value"), socketKeyOf(o)},
                               {QStringLiteral("label"), o.deviceName + kDash + o.socketName},
                               {QStringLiteral("icon"), icon}});
    }
    return out;
}

bool RuleCardState::accountWarning() const
{
    const QString phone = context_.account.phone.value_or(QString());
    const QString mail = context_.account.email.value_or(QString());
    // A number needs the plus sign and at least seven characters in total: "+123456" passes,
    // "+12345" does not. This looks at the account's own contacts, and a contact matters only
    // while its action is on.
    const bool phoneOk = phone.startsWith(QLatin1Char('+')) && phone.size() >= 7;
    const bool mailOk = mail.contains(QLatin1Char('@'));
    return (sms() && !phoneOk) || (email() && !mailOk);
}

// Gives an empty string when the rule's metric is not offered, for instance while a detector's
// options have not arrived. The rule keeps its metric; the dropdown merely shows no selection.
QString RuleCardState::metricChoice() const
{
    const QString m = metric();
    for (const QVariant& choice : metricChoices()) {
        if (choice.toMap().value(QStringLiteral("value")).toString() == m)
            return m;
    }
    return {};
}

// A temperature card shows no selection for an unknown operator. A detector card falls back to the
// first choice of its metric's kind: "above" left on a yes/no metric shows as isTrue. The stored
// operator is not changed by this.
QString RuleCardState::comparisonChoice() const
{
    const QString op = comparison();
    if (family_ == RuleFamily::temperature)
        return QStringList{"above", "below", "outside"}.contains(op) ? op : QString();
    if (boolMetric())
        return op == QLatin1String("isFalse") ? op : QStringLiteral("isTrue");
    return op == QLatin1String("below") ? op : QStringLiteral("above");
}

// For a temperature rule this is the exact opposite of rangeShown, so either value or the pair min
// and max is visible. A detector with a yes/no metric shows none of them.
bool RuleCardState::thresholdShown() const
{
    if (family_ == RuleFamily::detector)
        return !boolMetric();
    return comparison() != QLatin1String("outside");
}

bool RuleCardState::rangeShown() const
{
    return family_ == RuleFamily::temperature && comparison() == QLatin1String("outside");
}

// patch and update compare this set before and after a change to find the fields whose typed text
// must go. A new field that can be hidden has to be listed here, or its old text would come back
// with it.
QSet<QString> RuleCardState::shownFields() const
{
    QSet<QString> out{QStringLiteral("durationMin")};
    if (thresholdShown())
        out << QStringLiteral("value");
    if (rangeShown())
        out << QStringLiteral("min") << QStringLiteral("max");
    if (notify())
        out << QStringLiteral("notifyUsers");
    if (sms())
        out << QStringLiteral("smsTo");
    if (email())
        out << QStringLiteral("emailTo");
    return out;
}

QString RuleCardState::fieldText(const QString& key) const
{
    // Typed text wins over the stored number, so the field keeps what the user wrote even when the
    // member became null.
    const auto kept = typed_.constFind(key);
    if (kept != typed_.constEnd())
        return kept->toString();
    // Without typed text an entry field is empty; the recipients already stored are read through
    // texts instead.
    if (!kNumberKeys.contains(key))
        return {};
    // Kept in a local because v points into it. The bytes of toUtf8 live until the end of the
    // lookup statement, which is long enough.
    const Json condition = sub(r_, "condition");
    const Json* v = ruleField(condition, key.toUtf8().constData());
    return v ? jsonNumberText(*v) : QString();
}

QVariantMap RuleCardState::fields() const
{
    QVariantMap out;
    for (const QString& key : kNumberKeys)
        out.insert(key, fieldText(key));
    for (const QString& key : kLists)
        out.insert(key, fieldText(key));
    return out;
}

QVariantMap RuleCardState::refusals() const
{
    return refusals_;
}

Json RuleCardState::section(const char* key) const
{
    return sub(r_, key);
}

QStringList RuleCardState::texts(const char* key) const
{
    QStringList out;
    const Json actions = sub(r_, "actions");
    const Json* list = ruleField(actions, key);
    if (list && list->is_array()) {
        // An element without a text form becomes an empty string instead of being skipped, so
        // positions match the stored array and removeRecipient can work by index.
        for (const Json& e : *list)
            out << model_json::textOf(e).value_or(QString());
    }
    return out;
}

// Merges at the top level only: a member named in changes replaces the old one whole. Passing a
// partial condition or actions object here would lose its other members, which is why patchCond
// and patchAct merge into a full copy first.
void RuleCardState::patch(const Json& changes)
{
    const QSet<QString> before = shownFields();
    Json next = r_;
    for (auto it = changes.begin(); it != changes.end(); ++it)
        next[it.key()] = it.value();
    r_ = std::move(next);
    // A field that comes or goes starts again from its own member.
    for (const QString& key : changedBetween(before, shownFields())) {
        typed_.remove(key);
        refusals_.remove(key);
    }
    // Both signals wait until r_ and the typed text agree. edited comes last because the list's
    // handler stores the rule and calls update on this card before the emit returns.
    emit changed();
    emit edited(ruleId_, r_);
}

// Members not named in changes survive, so typing a new value keeps the metric, the operator and
// the duration.
void RuleCardState::patchCond(const Json& changes)
{
    Json condition = section("condition");
    for (auto it = changes.begin(); it != changes.end(); ++it)
        condition[it.key()] = it.value();
    patch(Json{{"condition", condition}});
}

// Turning sms off this way leaves the smsTo list in the rule, ready for when it is turned on
// again.
void RuleCardState::patchAct(const Json& changes)
{
    Json actions = section("actions");
    for (auto it = changes.begin(); it != changes.end(); ++it)
        actions[it.key()] = it.value();
    patch(Json{{"actions", actions}});
}

// Does not test locked(), since a rule that is switched off locks the card and could otherwise not
// be switched on again.
void RuleCardState::setActive(bool on)
{
    patch(Json{{"enabled", on}});
}

void RuleCardState::setName(const QString& text)
{
    // Stored as typed, spaces included; summaryOf trims it for the header.
    patch(Json{{"name", text.toStdString()}});
}

void RuleCardState::setMetric(const QString& picked)
{
    if (locked())
        return;
    // A temperature rule keeps its operator and numbers here, because its choices of comparison
    // are the same for both metrics.
    if (family_ == RuleFamily::temperature) {
        patchCond(Json{{"metric", (picked.isEmpty() ? QStringLiteral("temperature") : picked).toStdString()}});
        return;
    }
    const QString m = picked.isEmpty() ? QStringLiteral("alarm") : picked;
    // The old operator may not suit the new metric, so it is reset along with it. The threshold is
    // set to null explicitly, as a merge cannot drop a member, and the readers here treat null as
    // missing.
    if (isBoolOf(context_.metrics, m))
        patchCond(Json{{"metric", m.toStdString()}, {"operator", "isTrue"}, {"value", nullptr}});
    else
        patchCond(Json{{"metric", m.toStdString()}, {"operator", "above"}});
}

void RuleCardState::setComparison(const QString& op)
{
    if (locked())
        return;
    QString fallback = QStringLiteral("above");
    if (boolMetric())
        fallback = QStringLiteral("isTrue");
    patchCond(Json{{"operator", (op.isEmpty() ? fallback : op).toStdString()}});
}

void RuleCardState::typeNumber(const QString& key, const QString& text)
{
    if (locked() || !kNumberKeys.contains(key))
        return;
    // Has to be stored before patchCond, which emits changed: the view would otherwise read back
    // the number's own form in the middle of typing.
    typed_.insert(key, text);
    bool ok = false;
    // QString::toDouble reads the C locale, whatever the user's locale is.
    const double number = text.trimmed().toDouble(&ok);
    patchCond(Json{{key.toStdString(), ok && std::isfinite(number) ? Json(number) : Json(nullptr)}});
}

void RuleCardState::setAction(const QString& key, bool on)
{
    // deviceAction is left out because it is an object; writing a plain bool over it would lose
    // the chosen socket.
    if (locked() || !QStringList{"notify", "sms", "email", "alarm"}.contains(key))
        return;
    patchAct(Json{{key.toStdString(), on}});
}

void RuleCardState::setDeviceAction(bool on)
{
    if (locked())
        return;
    // Starts from the stored object, so the socket and its on or off choice survive switching the
    // action off and on.
    Json action = sub(section("actions"), "deviceAction");
    action["enabled"] = on;
    patchAct(Json{{"deviceAction", action}});
}

void RuleCardState::pickSocket(const QString& key)
{
    if (locked())
        return;
    // Stays default-built when no option has the key. The ids are then written from it, so those
    // of the previously chosen socket do not remain beside the new key.
    SocketOption found;
    for (const SocketOption& o : context_.sockets) {
        if (socketKeyOf(o) == key) {
            found = o;
            break;
        }
    }
    Json action = sub(section("actions"), "deviceAction");
    action["key"] = key.toStdString();
    action["deviceId"] = found.deviceId.toStdString();
    action["socketId"] = found.socketId.toStdString();
    patchAct(Json{{"deviceAction", action}});
}

void RuleCardState::setSocketAction(const QString& picked)
{
    if (locked())
        return;
    Json action = sub(section("actions"), "deviceAction");
    action["action"] = (picked.isEmpty() ? QStringLiteral("on") : picked).toStdString();
    patchAct(Json{{"deviceAction", action}});
}

// Expects trimmed text. The form is checked first, by the kind of list, and the search for a
// duplicate comes last.
QString RuleCardState::refusalOf(const QString& list, const QString& entry) const
{
    // A plus sign, a first digit from 1 to 9, then 6 to 14 more digits: 7 to 15 digits in all.
    // "+1234567" fits, "+0234567" does not.
    const QRegularExpression phone(QStringLiteral("^\\+[1-9]\\d{6,14}$"));
    if (list == QLatin1String("smsTo")) {
        if (!phone.match(entry).hasMatch())
            return QStringLiteral("Enter the number with its country code, e.g. +15551234567");
    } else if (list == QLatin1String("emailTo")) {
        if (AlarmRule::recipientOf(entry) != AlarmRule::Recipient::email)
            return QStringLiteral("Enter an e-mail address, e.g. name@example.com");
    } else if (AlarmRule::recipientOf(entry) == AlarmRule::Recipient::neither) {
        return QStringLiteral("Enter an e-mail address or a user id");
    }
    // Addresses and ids are the same whatever their case.
    if (texts(list.toUtf8().constData()).contains(entry, Qt::CaseInsensitive))
        return QStringLiteral("Already on the list");
    return {};
}

void RuleCardState::typeEntry(const QString& list, const QString& text)
{
    if (locked() || !kLists.contains(list))
        return;
    // The rule is untouched until submitEntry, so this emits changed but not edited. The refusal
    // goes because it spoke of the earlier text.
    typed_.insert(list, text);
    refusals_.remove(list);
    emit changed();
}

bool RuleCardState::submitEntry(const QString& list)
{
    if (locked() || !kLists.contains(list))
        return false;
    const QString entry = fieldText(list).trimmed();
    // Enter in a blank field does nothing and leaves no refusal.
    if (entry.isEmpty())
        return false;
    const QString refusal = refusalOf(list, entry);
    if (!refusal.isEmpty()) {
        // typed_ is left alone, so the refused text remains for correction.
        refusals_.insert(list, refusal);
        emit changed();
        return false;
    }
    QStringList current = texts(list.toUtf8().constData());
    current << entry;
    Json out = Json::array();
    for (const QString& t : current)
        out.push_back(t.toStdString());
    // Cleared before patchAct, whose changed signal makes the view read the field again; clearing
    // later would leave the accepted entry visible.
    typed_.remove(list);
    refusals_.remove(list);
    patchAct(Json{{list.toStdString(), out}});
    return true;
}

void RuleCardState::removeRecipient(const QString& list, int index)
{
    if (locked() || !kLists.contains(list))
        return;
    QStringList current = texts(list.toUtf8().constData());
    // The index comes from the view, and removeAt requires one inside the list.
    if (index < 0 || index >= current.size())
        return;
    current.removeAt(index);
    Json out = Json::array();
    for (const QString& t : current)
        out.push_back(t.toStdString());
    patchAct(Json{{list.toStdString(), out}});
}

void RuleCardState::remove()
{
    // Just asks. The list drops the rule and then schedules this card for deletion.
    emit removeRequested(ruleId_);
}

// Works from its arguments alone. Its defaults repeat those of the getters and have to change
// together with them. A rule named "Cold" for temperature below 5 lasting 10 minutes reads "Cold:
// Temperature below 5°C for 10 min — Notify", given that the numbers print that way.
QString RuleCardState::summaryOf(RuleFamily family, const Json& rule, const QList<MetricOption>& metrics,
                                 const QList<SocketOption>& sockets)
{
    const Json condition = sub(rule, "condition");
    const Json actions = sub(rule, "actions");
    QString cond;
    if (family == RuleFamily::detector) {
        const QString metric = text(condition, "metric", QStringLiteral("alarm"));
        const QString op = text(condition, "operator", QStringLiteral("isTrue"));
        // The key itself stands in as the label while the options lack this metric.
        QString label = metric;
        for (const MetricOption& o : metrics) {
            if (o.key == metric) {
                label = o.label;
                break;
            }
        }
        // Follows comparisonChoice: an operator that does not suit the metric reads as "is true"
        // or "above", as the dropdown shows it.
        if (isBoolOf(metrics, metric))
            cond = label + (op == QLatin1String("isFalse") ? QStringLiteral(" is false") : QStringLiteral(" is true"));
        else
            cond = label + (op == QLatin1String("below") ? QStringLiteral(" below ") : QStringLiteral(" above ")) +
                shown(condition, "value");
    } else {
        const bool humidity = text(condition, "metric", QString()) == QLatin1String("humidity");
        const QString word = humidity ? QStringLiteral("Humidity") : QStringLiteral("Temperature");
        const QString unit = humidity ? QStringLiteral("%") : QStringLiteral("\u00B0C");
        const QString op = text(condition, "operator", QStringLiteral("above"));
        // Apart from "outside", the stored operator is printed as it is, so an unknown one stays
        // visible in the header.
        if (op == QLatin1String("outside"))
            cond = word + QStringLiteral(" outside ") + shown(condition, "min") + QLatin1Char('-') +
                shown(condition, "max") + unit;
        else
            cond = word + QLatin1Char(' ') + op + QLatin1Char(' ') + shown(condition, "value") + unit;
    }

    QString duration;
    // The phrase is left out while the duration is missing or null, as after typing text that is
    // no number.
    if (const Json* d = ruleField(condition, "durationMin"); d && d->is_number())
        duration = QStringLiteral(" for ") + jsonNumberText(*d) + QStringLiteral(" min");

    QStringList names;
    if (flag(actions, "alarm", false))
        names << QStringLiteral("Device alarm");
    if (flag(actions, "notify", true))
        names << QStringLiteral("Notify");
    if (flag(actions, "sms", false))
        names << QStringLiteral("SMS");
    if (flag(actions, "email", false))
        names << QStringLiteral("Email");
    const Json device = sub(actions, "deviceAction");
    if (flag(device, "enabled", false)) {
        // Remains the wording when no socket is chosen or when the chosen one is not among the
        // options.
        QString deviceName = QStringLiteral("Device action");
        const QString key = text(device, "key", QString());
        if (!key.isEmpty()) {
            for (const SocketOption& o : sockets) {
                if (socketKeyOf(o) == key) {
                    deviceName = text(device, "action", QStringLiteral("on")).toUpper() + QLatin1Char(' ') +
                        o.deviceName + kDash + o.socketName;
                    break;
                }
            }
        }
        names << deviceName;
    }
    // With no action on, the dash goes too, and the line ends after the condition.
    const QString actionText = names.isEmpty() ? QString() : kDash + names.join(QStringLiteral(", "));
    const QString trimmed = text(rule, "name", QString()).trimmed();
    const QString prefix = trimmed.isEmpty() ? QString() : trimmed + QStringLiteral(": ");
    return prefix + cond + duration + actionText;
}

}  // namespace casoru
