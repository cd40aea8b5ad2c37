/*
 * Keeps a week as one list of JSON slots per day, each with id, time, action and enabled. Two
 * readers build it from the backend's answer or a local copy, and saveBody writes it out again.
 * Single edits find a slot by day and id; group edits find it by keyOf, its time and action joined
 * as "08:00|on", across the week. flattened shows a key that all seven days hold as one row.
 * Adding, updating and removing single slots is refused while enabled_ is false; paste, clear and
 * the group edits do not look at it.
 */
#include "app/features/devices/domain/weekly_schedule.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

#include "app/core/json_depth.h"
#include "app/shared/models/device_models.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

using jsonread::firstPresent;

using Json = WeeklySchedule::Json;

// Text of any JSON value, so that ids and times compare alike whatever their type: the string "7"
// and the number 7 both give "7", and null gives an empty text.
QString scheduleText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

// The first of keys present with a value (not null).
bool scheduleFlag(const Json* value)
{
    // Only the JSON true counts; 1 and "true" are off. An absent value is off too, so callers
    // whose default is on test the pointer first.
    return value && value->is_boolean() && value->get<bool>();
}

Json slotOf(const Json& id, const QString& time, const QString& action, bool enabled)
{
    Json slot = Json::object();
    slot["id"] = id;
    slot["time"] = time.toStdString();
    slot["action"] = action.toStdString();
    slot["enabled"] = enabled;
    return slot;
}

QString actionOf(const Json* value)
{
    // Only the exact text "off" turns a socket off; "OFF", a number or an absent action reads as
    // "on".
    return value && value->is_string() && value->get<std::string>() == "off" ? QStringLiteral("off")
                                                                             : QStringLiteral("on");
}

// An object member that must be an object (or absent).
const Json* objectMember(const Json& data, jsonread::Names keys, const char* what)
{
    const Json* v = firstPresent(data, keys);
    if (v && !v->is_object())
        throw JsonTypeError(std::string("schedule \"") + what + "\": expected an object");
    return v;
}

}  // namespace

const QStringList& WeeklySchedule::days()
{
    static const QStringList d{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return d;
}

// Both parts are padded to two digits, 8 and 5 giving "08:05". Sorting and duplicate checks
// compare times as text and rely on this.
QString WeeklySchedule::timeText(TimeOfDay t)
{
    return QStringLiteral("%1:%2").arg(t.hour, 2, 10, QLatin1Char('0')).arg(t.minute, 2, 10, QLatin1Char('0'));
}

// Never fails: a missing or unreadable part counts as 0 and the rest is clamped. "8" gives 8:00,
// "25:75" gives 23:59 and "abc" gives 0:00.
TimeOfDay WeeklySchedule::parseTimeOfDay(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    const auto number = [&](int i) {
        if (i >= parts.size())
            return 0;
        bool ok = false;
        const int v = parts[i].toInt(&ok, 10);
        return ok ? v : 0;
    };
    return TimeOfDay{std::clamp(number(0), 0, 23), std::clamp(number(1), 0, 59)};
}

QString WeeklySchedule::idText(const Json& slot)
{
    const auto it = slot.find("id");
    return it == slot.end() ? QString() : scheduleText(*it);
}

// The identity of a slot for duplicates and groups. The id and the enabled flag are left out, so a
// switched-off slot equals a switched-on one of the same time and action.
QString WeeklySchedule::keyOf(const Json& slot)
{
    return scheduleText(slot.value("time", Json(""))) + u'|' + scheduleText(slot.value("action", Json("")));
}

// The id is unique within the given day only, so a slot is looked up by its day and id together.
// The number is padded to five digits: 0x2a gives "[#0002a]".
QString WeeklySchedule::newId(const QList<Json>& day)
{
    QSet<QString> used;
    for (const Json& s : day)
        used.insert(idText(s));
    // Ids are how a day's slot is found again: draw until this day has none like it.
    for (;;) {
        const quint32 n = QRandomGenerator::global()->bounded(0x100000u);
        const QString id = QStringLiteral("[#%1]").arg(n, 5, 16, QLatin1Char('0'));
        if (!used.contains(id))
            return id;
    }
}

void WeeklySchedule::sortDay(QList<Json>& day)
{
    // Compares text, which is the order of the clock as long as hours have two digits. Slots of
    // the same time keep their order.
    std::stable_sort(day.begin(), day.end(), [](const Json& a, const Json& b) {
        return scheduleText(a.value("time", Json(""))) < scheduleText(b.value("time", Json("")));
    });
}

const QList<Json>& WeeklySchedule::daySlots(const QString& day) const
{
    // A shared empty list, so that a day without an entry can be answered by reference and without
    // adding one to the schedule.
    static const QList<Json> none;
    const auto it = schedule_.find(day);
    return it == schedule_.end() ? none : it.value();
}

// Takes the backend's answer in either letter case. An empty object or a value that is no object
// means no schedule, while a member or slot of the wrong type throws. A day that is missing or no
// array becomes an empty list, so the result holds all seven days.
std::optional<WeeklySchedule> WeeklySchedule::fromBackend(const Json& data)
{
    if (!data.is_object() || data.empty())
        return std::nullopt;
    WeeklySchedule s;
    const Json* schedule = objectMember(data, {"schedule", "Schedule"}, "schedule");
    const Json* dayEnabled = objectMember(data, {"dayEnabled", "DayEnabled"}, "dayEnabled");
    const Json* enabled = firstPresent(data, {"enabled", "Enabled"});
    s.enabled_ = enabled ? scheduleFlag(enabled) : true;
    for (const QString& day : days()) {
        const std::string key = day.toStdString();
        QList<Json> list;
        if (schedule && schedule->contains(key) && schedule->at(key).is_array()) {
            for (const Json& raw : schedule->at(key)) {
                if (!raw.is_object())
                    throw JsonTypeError("schedule slot: expected an object");
                const Json* id = firstPresent(raw, {"id", "Id"});
                // Older slots carry start or end in place of time; the first one found in this
                // order is used.
                const Json* time = firstPresent(raw, {"time", "Time", "start", "Start", "end", "End"});
                const Json* action = firstPresent(raw, {"action", "Action"});
                QString act;
                // Without an action the slot's members decide: {"end": "18:00"} becomes "off" at
                // 18:00, {"start": "08:00"} becomes "on" at 08:00.
                if (!action || scheduleText(*action).isEmpty())
                    act = firstPresent(raw, {"end", "End"}) ? QStringLiteral("off") : QStringLiteral("on");
                else
                    act = actionOf(action);
                const Json* on = firstPresent(raw, {"enabled", "Enabled"});
                // Ids become text here, so 7 is stored as "7". For a slot without one, newId looks
                // at the slots already in the list, so each has to be appended before the next is
                // read.
                const Json idValue = id ? Json(scheduleText(*id).toStdString()) : Json(newId(list).toStdString());
                list.append(slotOf(idValue, time ? scheduleText(*time) : QString(), act, on ? scheduleFlag(on) : true));
            }
        }
        sortDay(list);
        s.schedule_[day] = list;
        const Json* dayOn = dayEnabled ? firstPresent(*dayEnabled, {key.c_str()}) : nullptr;
        s.dayEnabled_[day] = dayOn ? scheduleFlag(dayOn) : true;
    }
    return s;
}

// Reads the locally kept text. Here a wrong shape gives no schedule at all instead of throwing as
// fromBackend does, and one slot that is no object discards the whole copy.
std::optional<WeeklySchedule> WeeklySchedule::fromLocalCopy(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const Json parsed = parseJsonBounded(text.toStdString());
    if (!parsed.is_object())
        return std::nullopt;
    // Copies without a "schedule" member are the map of days themselves.
    const Json& schedule = parsed.contains("schedule") ? parsed["schedule"] : parsed;
    const Json dayEnabled = parsed.contains("dayEnabled") ? parsed["dayEnabled"] : Json::object();
    if (!schedule.is_object() || !dayEnabled.is_object())
        return std::nullopt;
    WeeklySchedule s;
    for (const QString& day : days()) {
        const std::string key = day.toStdString();
        QList<Json> list;
        if (schedule.contains(key) && schedule[key].is_array()) {
            for (const Json& raw : schedule[key]) {
                if (!raw.is_object())
                    return std::nullopt;
                // The action is settled before the time, because an older slot without "time"
                // takes its "end" when it is off and its "start" when it is on, with 18:00 and
                // 08:00 as the fallbacks.
                const QString act = actionOf(raw.contains("action") ? &raw["action"] : nullptr);
                QString time;
                if (raw.contains("time"))
                    time = scheduleText(raw["time"]);
                else if (act == QLatin1String("off"))
                    time = raw.contains("end") ? scheduleText(raw["end"]) : QStringLiteral("18:00");
                else
                    time = raw.contains("start") ? scheduleText(raw["start"]) : QStringLiteral("08:00");
                const bool on = !raw.contains("enabled") || (raw["enabled"].is_boolean() && raw["enabled"].get<bool>());
                // An older id keeps its JSON type.
                const Json id = raw.contains("id") ? raw["id"] : Json(newId(list).toStdString());
                list.append(slotOf(id, time, act, on));
            }
        }
        sortDay(list);
        s.schedule_[day] = list;
        // A day that is not mentioned is on; one that is mentioned needs the JSON true.
        s.dayEnabled_[day] = !dayEnabled.contains(key) || (dayEnabled[key].is_boolean() && dayEnabled[key].get<bool>());
    }
    return s;
}

Json WeeklySchedule::makeSlot(QList<Json>& day, TimeOfDay time, const QString& action)
{
    return slotOf(Json(newId(day).toStdString()), timeText(time), action, true);
}

// The common step of all add calls. Answers false when the day already holds this time and action,
// even in a switched-off slot; otherwise the new slot goes in switched on and the day is sorted
// again.
bool WeeklySchedule::addOne(const QString& day, TimeOfDay time, const QString& action)
{
    QList<Json>& list = schedule_[day];
    const QString key = timeText(time) + u'|' + action;
    for (const Json& s : list) {
        if (keyOf(s) == key)
            return false;
    }
    list.append(makeSlot(list, time, action));
    sortDay(list);
    return true;
}

// For every day the answer is true even when all seven already held the slot; for a single day it
// tells whether one was added.
bool WeeklySchedule::addSlotForDay(const QString& dayOrEveryday, TimeOfDay time, const QString& action)
{
    if (!enabled_)
        return false;
    if (dayOrEveryday == QLatin1String(kEveryday)) {
        for (const QString& day : days())
            addOne(day, time, action);
        return true;
    }
    return addOne(dayOrEveryday, time, action);
}

// Days that already hold the slot are passed over, and the answer is true even if nothing was
// added.
bool WeeklySchedule::addSlot(const QStringList& chosen, TimeOfDay time, const QString& action)
{
    if (!enabled_)
        return false;
    for (const QString& day : chosen)
        addOne(day, time, action);
    return true;
}

bool WeeklySchedule::addSlotWith(const QString& day, TimeOfDay time, const QString& action)
{
    return enabled_ && addOne(day, time, action);
}

// Writes the patch's members over those of the first slot with this id; members the patch does not
// name stay. The day is not sorted here, so after a changed time the order is restored by
// sort(day).
bool WeeklySchedule::updateSlot(const QString& day, const QString& id, const Json& patch)
{
    if (!enabled_ || !patch.is_object())
        return false;
    for (Json& s : schedule_[day]) {
        if (idText(s) == id) {
            for (auto it = patch.begin(); it != patch.end(); ++it)
                s[it.key()] = it.value();
            return true;
        }
    }
    // No such slot: still a change the user asked for.
    return true;
}

// Answers true also when no slot had the id; false means only that the schedule is switched off.
bool WeeklySchedule::removeSlot(const QString& day, const QString& id)
{
    if (!enabled_)
        return false;
    schedule_[day].removeIf([&](const Json& s) { return idText(s) == id; });
    return true;
}

void WeeklySchedule::sort(const QString& day)
{
    sortDay(schedule_[day]);
}

// The copied slots keep their ids; pasteDay gives them new ones.
Json WeeklySchedule::copyDay(const QString& day) const
{
    Json slotsJson = Json::array();
    for (const Json& s : daySlots(day))
        slotsJson.push_back(s);
    Json clip = Json::object();
    clip["from"] = day.toStdString();
    clip["slots"] = slotsJson;
    return clip;
}

// Replaces the day's slots with those of the clipboard text. The new list is built apart and
// stored at the end, so an entry that is no object leaves the day as it was. An object without a
// "slots" array empties the day. Slots stay in the clipboard's order, and the day's own switch is
// not touched.
bool WeeklySchedule::pasteDay(const QString& day, const QString& clipboardText)
{
    const Json clip = parseJsonBounded(clipboardText.toStdString());
    if (!clip.is_object())
        return false;
    QList<Json> list;
    if (clip.contains("slots") && clip["slots"].is_array()) {
        for (const Json& raw : clip["slots"]) {
            if (!raw.is_object())
                return false;
            const bool on = !raw.contains("enabled") || (raw["enabled"].is_boolean() && raw["enabled"].get<bool>());
            Json slot = Json::object();
            slot["id"] = newId(list).toStdString();
            slot["time"] = raw.contains("time") ? raw["time"] : Json("");
            slot["action"] = actionOf(raw.contains("action") ? &raw["action"] : nullptr).toStdString();
            slot["enabled"] = on;
            list.append(slot);
        }
    }
    schedule_[day] = list;
    return true;
}

// Empties all days and switches each of them on again; enabled_ keeps its value.
void WeeklySchedule::clearAll()
{
    for (const QString& day : days()) {
        schedule_[day].clear();
        dayEnabled_[day] = true;
    }
}

// The keys that all seven days hold, found by starting with Monday's and dropping those a later
// day lacks. If Monday has 08:00|on and 18:00|off but Tuesday only 08:00|on, then 18:00|off is
// out. One empty day leaves no common key.
QStringList WeeklySchedule::commonKeys() const
{
    QStringList common;
    bool first = true;
    for (const QString& day : days()) {
        QStringList keys;
        for (const Json& s : daySlots(day)) {
            const QString k = keyOf(s);
            // A day may hold the same key twice; it counts once, so that it gives one group row.
            if (!keys.contains(k))
                keys << k;
        }
        if (first) {
            common = keys;
            first = false;
        } else {
            common.removeIf([&](const QString& k) { return !keys.contains(k); });
        }
    }
    return common;
}

// The rows to list: first the groups common to all days, by time, then the remaining slots of
// single days. A slot whose key is common appears in its group only.
QList<WeeklySchedule::Row> WeeklySchedule::flattened() const
{
    QStringList common = commonKeys();
    std::stable_sort(common.begin(), common.end(),
                     [](const QString& a, const QString& b) { return a.section(u'|', 0, 0) < b.section(u'|', 0, 0); });
    QList<Row> groups;
    for (const QString& key : common) {
        const qsizetype bar = key.indexOf(u'|');
        const QString time = bar < 0 ? key : key.left(bar);
        const QString action = bar < 0 || key.mid(bar + 1).isEmpty() ? QStringLiteral("on") : key.mid(bar + 1);
        // A group row has no stored slot behind it. Its id is made from the key, as
        // "everyday-08:00|on", and its enabled is a fixed true; groupState gives the real state.
        groups.append(
            Row{QString::fromLatin1(kEveryday), slotOf(Json(("everyday-" + key).toStdString()), time, action, true)});
    }
    QList<Row> singles;
    for (const QString& day : days()) {
        for (const Json& s : daySlots(day)) {
            if (!common.contains(keyOf(s)))
                singles.append(Row{day, s});
        }
    }
    // Days compare by name as text, so Fri comes before Mon; within a day the time decides.
    std::stable_sort(singles.begin(), singles.end(), [](const Row& a, const Row& b) {
        if (a.day != b.day)
            return a.day < b.day;
        return scheduleText(a.slot.value("time", Json(""))) < scheduleText(b.slot.value("time", Json("")));
    });
    return groups + singles;
}

WeeklySchedule::GroupState WeeklySchedule::groupState(const QString& key) const
{
    int on = 0;
    int all = 0;
    for (const QString& day : days()) {
        for (const Json& s : daySlots(day)) {
            if (keyOf(s) != key)
                continue;
            ++all;
            const auto e = s.find("enabled");
            // A slot whose enabled is missing or no boolean counts as on.
            on += (e == s.end() || !e->is_boolean() || e->get<bool>()) ? 1 : 0;
        }
    }
    // Without the test for all > 0, a key no day holds would count 0 of 0 and answer all. With
    // seven slots, five of them on, the answer is some.
    if (all > 0 && on == all)
        return GroupState::all;
    return on > 0 ? GroupState::some : GroupState::none;
}

void WeeklySchedule::toggleGroup(const QString& key)
{
    // Settled before any slot changes. Only a group that is fully off is switched on; a partly or
    // fully on one goes off.
    const bool to = groupState(key) == GroupState::none;
    for (const QString& day : days()) {
        for (Json& s : schedule_[day]) {
            if (keyOf(s) == key)
                s["enabled"] = to;
        }
    }
}

void WeeklySchedule::removeGroup(const QString& key)
{
    for (const QString& day : days())
        schedule_[day].removeIf([&](const Json& s) { return keyOf(s) == key; });
}

// Moves a group to another time or action on all days. Answers false only when the new key equals
// the old one. Changed slots keep their id and enabled flag.
bool WeeklySchedule::editGroup(const QString& key, TimeOfDay time, const QString& action)
{
    const QString newKey = timeText(time) + u'|' + action;
    if (newKey == key)
        return false;
    for (const QString& day : days()) {
        QList<Json>& list = schedule_[day];
        const bool holdsNew = std::any_of(list.begin(), list.end(), [&](const Json& s) { return keyOf(s) == newKey; });
        // A day that already has the target slot loses the old one instead of gaining a duplicate:
        // moving 08:00|on to 09:00|on on a day that holds both leaves its own 09:00|on.
        if (holdsNew) {
            list.removeIf([&](const Json& s) { return keyOf(s) == key; });
        } else {
            for (Json& s : list) {
                if (keyOf(s) == key) {
                    s["time"] = timeText(time).toStdString();
                    s["action"] = action.toStdString();
                }
            }
        }
        // Changed times can break the day's order.
        sortDay(list);
    }
    return true;
}

// Builds the body from the seven known days, each with its switch and its list; a day without
// slots is sent as an empty array. Slots go out as stored, including members that updateSlot
// added.
Json WeeklySchedule::saveBody(const QString& deviceId, const QString& socketId, const QString& timezone) const
{
    Json body = Json::object();
    body["deviceId"] = deviceId.toStdString();
    body["socketId"] = socketId.toStdString();
    body["enabled"] = enabled_;
    Json dayOn = Json::object();
    Json schedule = Json::object();
    for (const QString& day : days()) {
        dayOn[day.toStdString()] = dayEnabled(day);
        Json list = Json::array();
        for (const Json& s : daySlots(day))
            list.push_back(s);
        schedule[day.toStdString()] = list;
    }
    body["dayEnabled"] = dayOn;
    body["schedule"] = schedule;
    body["timezone"] = timezone.toStdString();
    return body;
}

}  // namespace casoru
