/*
 * Keeps one infrared device's weekly plan in memory and exchanges it whole with the service. The
 * first open reads the device record and fills in the label, the key names and, when it can be
 * read, the saved schedule. Editing then changes the day lists and flags held here, and saving
 * builds one body from all of them. Loading and saving hold the object through a QPointer and look
 * at it again after each wait, since the screen may be gone by then. A save asks first unless a
 * saved schedule was shown or a save has already been confirmed.
 */
#include "app/features/devices/presentation/ir_actions_screen_state.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include "app/core/navigation/route_entry.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/time_zone_name.h"

namespace casoru {
namespace {

using jsonread::firstPresent;

using Json = IRActionsScreenState::Json;

const QString kWeekdays = QStringLiteral("Weekdays");
const QString kEveryday = QStringLiteral("Everyday");

std::string s(const QString& text)
{
    return text.toStdString();
}

// A missing field and one that is not text both read as empty, so sorting and comparing slots need
// no checks of their own.
QString textAt(const Json& slot, const char* key)
{
    const auto it = slot.find(key);
    return it != slot.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// "[#" five random lower-case hex digits "]", not yet used in the schedule:
// the bin removes every slot of a day with its id, so a repeat would take two.
QString newId(const QSet<QString>& used)
{
    for (;;) {
        // The bound is exclusive, so the largest number is 0xfffff and fits the five padded
        // digits: 171 gives "[#000ab]".
        const quint32 n = QRandomGenerator::global()->bounded(0x100000u);
        const QString id = QStringLiteral("[#%1]").arg(n, 5, 16, QLatin1Char('0'));
        if (!used.contains(id))
            return id;
    }
}

// Compares the times as text, which matches the clock only because they are padded: "09:00" comes
// before "10:00", while "9:00" would come after it. Slots at the same time keep the order they
// had.
void sortDay(QList<Json>& day)
{
    std::stable_sort(day.begin(), day.end(),
                     [](const Json& a, const Json& b) { return textAt(a, "time") < textAt(b, "time"); });
}

Json slotOf(const QString& id, const QString& time, const QString& key)
{
    return Json{{"id", s(id)}, {"time", s(time)}, {"key", s(key)}};
}

// The route's arguments as a map; none when they are anything else. From
// QML they arrive wrapped in a script value.
}  // namespace

// Puts all seven days into both maps. removeSlot and setDayEnabled ignore a day that is not in
// them, so a day left out here could not be edited until a saved schedule was applied.
IRActionsScreenState::IRActionsScreenState(QObject* parent) : QObject(parent), targetDays_(weekdays())
{
    for (const QString& day : days()) {
        dayEnabled_[day] = true;
        schedule_[day] = {};
    }
}

const QStringList& IRActionsScreenState::days()
{
    static const QStringList d = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return d;
}

const QStringList& IRActionsScreenState::weekdays()
{
    static const QStringList d = {"Mon", "Tue", "Wed", "Thu", "Fri"};
    return d;
}

// The pattern checks only the shape and the range check does the rest: " 7:05 " becomes "07:05",
// "7:5" lacks a minute digit, and "24:00" has the right shape but is past 23.
std::optional<QString> IRActionsScreenState::normalisedTime(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

QString IRActionsScreenState::title() const
{
    return QStringLiteral("IR Schedule \u2014 ") + (label_.isEmpty() ? irId_ : label_);
}

void IRActionsScreenState::setEnabled(bool enabled)
{
    // An equal value ends here, so a control bound in both directions does not set off another
    // changed().
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    emit changed();
}

QString IRActionsScreenState::targetChoice() const
{
    // The choice is not stored but read back from the day list: all seven days give "Everyday",
    // anything else "Weekdays".
    return targetDays_ == days() ? kEveryday : kWeekdays;
}

void IRActionsScreenState::setTargetChoice(const QString& choice)
{
    if (choice == kEveryday)
        targetDays_ = days();
    else if (choice == kWeekdays)
        targetDays_ = weekdays();
    else
        return;
    emit changed();
}

void IRActionsScreenState::setTime(const QString& text)
{
    // The text is kept as typed, even half finished such as "1"; addSlot checks it. A hint about
    // the earlier text no longer applies once the text is edited.
    time_ = text;
    if (!timeHint_.isEmpty()) {
        timeHint_.clear();
        emit timeHintChanged();
    }
}

void IRActionsScreenState::setKey(const QString& key)
{
    if (key == key_)
        return;
    key_ = key;
    emit changed();
}

// Returns a reference into schedule_, or to a shared empty list for an unknown day. It holds only
// until the schedule changes, so addSlot works on a copy.
const QList<Json>& IRActionsScreenState::daySlots(const QString& day) const
{
    static const QList<Json> none;
    const auto it = schedule_.constFind(day);
    return it == schedule_.constEnd() ? none : it.value();
}

QVariantList IRActionsScreenState::dayCards() const
{
    QVariantList cards;
    for (const QString& day : days()) {
        QVariantList slotList;
        for (const Json& slot : daySlots(day))
            slotList.append(QVariantMap{{QStringLiteral("id"), textAt(slot, "id")},
                                        {QStringLiteral("time"), textAt(slot, "time")},
                                        {QStringLiteral("key"), textAt(slot, "key")}});
        cards.append(QVariantMap{{QStringLiteral("day"), day},
                                 {QStringLiteral("enabled"), dayEnabled(day)},
                                 {QStringLiteral("slots"), slotList}});
    }
    return cards;
}

// Writes every day, with an empty array for one without slots, so the body describes the full
// week. Slots are rebuilt with id, time and key only, and the ordered JSON type keeps the fields
// in the order they are added here.
Json IRActionsScreenState::saveBody(const QString& timezone) const
{
    Json dayOn = Json::object();
    Json schedule = Json::object();
    for (const QString& day : days()) {
        dayOn[s(day)] = dayEnabled(day);
        Json list = Json::array();
        for (const Json& slot : daySlots(day))
            list.push_back(slotOf(textAt(slot, "id"), textAt(slot, "time"), textAt(slot, "key")));
        schedule[s(day)] = std::move(list);
    }
    return Json{{"irDeviceId", s(irId_)},
                {"enabled", enabled_},
                {"dayEnabled", std::move(dayOn)},
                {"schedule", std::move(schedule)},
                {"timezone", s(timezone)}};
}

// --- opening and loading ---------------------------------------------------------------------

void IRActionsScreenState::open(const QVariant& arguments)
{
    spawnGuarded(openNow(arguments), QStringLiteral("irSchedule.open"));
}

// Not a coroutine itself: the arguments are read before any wait, so the reference need not
// outlive the call. A second call gets a task that is already finished and loads nothing.
QCoro::Task<> IRActionsScreenState::openNow(const QVariant& arguments)
{
    if (opened_)
        return []() -> QCoro::Task<> { co_return; }();
    opened_ = true;
    if (const std::optional<QVariantMap> args = routeArgumentMap(arguments)) {
        const QVariant id = args->value(QStringLiteral("irId"));
        irId_ = id.isValid() && !id.isNull() ? id.toString() : QString();
    }
    return doLoad(QPointer(this));
}

// Reads into local maps and replaces the members only at the end, so a record refused halfway
// leaves the plan on screen as it was.
bool IRActionsScreenState::applySaved(const Json& record)
{
    const Json* saved = firstPresent(record, {"irSchedule", "IrSchedule", "IRSchedule"});
    if (!saved || !saved->is_object())
        return false;
    const Json* days = firstPresent(*saved, {"schedule", "Schedule"});
    if (!days || !days->is_object())
        return false;
    const Json* dayOn = firstPresent(*saved, {"dayEnabled", "DayEnabled"});
    QMap<QString, QList<Json>> schedule;
    QMap<QString, bool> enabled;
    QSet<QString> used;
    for (const QString& day : IRActionsScreenState::days()) {
        QList<Json> list;
        const Json* savedSlots = firstPresent(*days, {s(day).c_str()});
        // A day that is absent counts as having no slots, but one that is present and not a list
        // makes the whole schedule unreadable.
        if (savedSlots && !savedSlots->is_array())
            return false;
        for (const Json& slot : savedSlots ? *savedSlots : Json::array()) {
            if (!slot.is_object())
                return false;
            const QString time = model_json::firstText(slot, {"time", "Time"}).value_or(QString());
            const QString key = model_json::firstText(slot, {"key", "Key"}).value_or(QString());
            QString id = model_json::firstText(slot, {"id", "Id"}).value_or(QString());
            // removeSlot finds a slot by its id alone, so one saved without an id is given one
            // here.
            if (id.isEmpty())
                id = newId(used);
            used.insert(id);
            list.append(slotOf(id, time, key));
        }
        sortDay(list);
        schedule[day] = std::move(list);
        const Json* on = dayOn ? firstPresent(*dayOn, {s(day).c_str()}) : nullptr;
        // Only an explicit false turns a day off; a missing flag or one that is not a boolean
        // counts as on. The type is tested first, so get<bool>() never runs on another type.
        enabled[day] = !(on && on->is_boolean()) || on->get<bool>();
    }
    const Json* on = firstPresent(*saved, {"enabled", "Enabled"});
    enabled_ = !(on && on->is_boolean()) || on->get<bool>();
    schedule_ = std::move(schedule);
    dayEnabled_ = std::move(enabled);
    return true;
}

QCoro::Task<> IRActionsScreenState::doLoad(QPointer<IRActionsScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    self->errorText_.clear();
    emit self->changed();
    ApiRequestOptions o;
    o.query = {{QStringLiteral("id"), self->irId_}};
    std::optional<Json> record;
    try {
        auto task = ApiClient::request(QStringLiteral("/IR/device"), o);
        const ApiResponse answer = co_await task;
        record = answer.dataOrEmpty();
    } catch (...) {
        // Any failure, from the request or from its answer, ends as "no record" and is reported
        // below.
        record.reset();
    }
    // The object may have been destroyed during the request; the QPointer is then null and no
    // member may be touched.
    if (!self)
        co_return;
    if (record) {
        self->label_ = model_json::firstText(*record, {"label", "Label"}).value_or(QStringLiteral("IR Device"));
        const Json* keys = firstPresent(*record, {"keys", "Keys"});
        self->keys_.clear();
        if (keys && keys->is_array()) {
            for (const Json& k : *keys)
                self->keys_.append(model_json::textOf(k).value_or(QString()));
        }
        // Picks the device's first key, so the next slot starts with one the device has. "power"
        // stands in when the record names none.
        self->key_ = self->keys_.isEmpty() ? QStringLiteral("power") : self->keys_.first();
        self->savedScheduleShown_ = self->applySaved(*record);
    } else {
        // The plan stays at its defaults and savedScheduleShown_ stays false, so requestSave will
        // ask before replacing what the service holds.
        self->errorText_ = QStringLiteral("Failed to load IR device");
    }
    self->loading_ = false;
    emit self->changed();
}

// --- editing ---------------------------------------------------------------------------------

void IRActionsScreenState::addSlot()
{
    if (time_.isEmpty() || key_.isEmpty())
        return;
    const std::optional<QString> time = normalisedTime(time_);
    if (!time) {
        timeHint_ = QStringLiteral("Use HH:mm, 00:00 to 23:59");
        emit timeHintChanged();
        return;
    }
    // Gathers the ids of all days, not just the target ones, so a new id is unique across the
    // week. Each id made below joins the set before the next day is handled.
    QSet<QString> used;
    for (const QList<Json>& day : std::as_const(schedule_))
        for (const Json& slot : day)
            used.insert(textAt(slot, "id"));
    for (const QString& day : targetDays_) {
        QList<Json> list = daySlots(day);
        const bool present = std::any_of(list.cbegin(), list.cend(), [&](const Json& slot) {
            return textAt(slot, "time") == *time && textAt(slot, "key") == key_;
        });
        // Skips only this day. With "08:00" and "power" already on Mon, adding for Weekdays fills
        // Tue to Fri and leaves Mon with one slot.
        if (present)
            continue;
        const QString id = newId(used);
        used.insert(id);
        list.append(slotOf(id, *time, key_));
        sortDay(list);
        schedule_[day] = std::move(list);
    }
    if (!timeHint_.isEmpty()) {
        timeHint_.clear();
        emit timeHintChanged();
    }
    emit changed();
}

void IRActionsScreenState::removeSlot(const QString& day, const QString& id)
{
    // Must come before the operator[] below, which would otherwise insert an unknown day into the
    // map.
    if (!schedule_.contains(day))
        return;
    QList<Json>& list = schedule_[day];
    list.removeIf([&](const Json& slot) { return textAt(slot, "id") == id; });
    emit changed();
}

void IRActionsScreenState::setDayEnabled(const QString& day, bool on)
{
    if (!dayEnabled_.contains(day) || dayEnabled_.value(day) == on)
        return;
    dayEnabled_[day] = on;
    emit changed();
}

// --- saving ----------------------------------------------------------------------------------

void IRActionsScreenState::requestSave()
{
    if (!savedScheduleShown_ && !replaceConfirmed_) {
        emit confirmReplace();
        return;
    }
    save();
}

void IRActionsScreenState::save()
{
    // Set before the request is sent, so trying again after a failed save does not ask a second
    // time.
    replaceConfirmed_ = true;
    spawnGuarded(saveNow(), QStringLiteral("irSchedule.save"));
}

QCoro::Task<> IRActionsScreenState::saveNow()
{
    replaceConfirmed_ = true;
    return doSave(QPointer(this));
}

QCoro::Task<> IRActionsScreenState::doSave(QPointer<IRActionsScreenState> self)
{
    if (!self)
        co_return;
    QString userId;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        userId = session.userId.value_or(QString());
    } catch (...) {
        // A session that cannot be read is treated like one without a user: nothing is sent and
        // the user sees "Not logged in".
        userId.clear();
    }
    if (!self)
        co_return;
    if (userId.isEmpty()) {
        self->errorText_ = QStringLiteral("Not logged in");
        emit self->changed();
        co_return;
    }
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.query = {{QStringLiteral("userId"), userId}};
    // The body is built after the session was read, so it includes edits made during that wait.
    // Edits made after this point go out with the next save.
    o.body = self->saveBody(localTimeZoneName());
    bool saved = false;
    try {
        auto task = ApiClient::request(QStringLiteral("/IRSchedule/upsert"), o);
        co_await task;
        saved = true;
    } catch (...) {
        saved = false;
    }
    if (!self)
        co_return;
    if (saved) {
        MessageService::show(QStringLiteral("Saved schedule"));
    } else {
        self->errorText_ = QStringLiteral("Failed to save schedule");
        emit self->changed();
    }
}

}  // namespace casoru
