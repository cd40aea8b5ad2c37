#pragma once
// A socket's weekly on/off schedule: for each weekday ("Mon".."Sun", in week
// order) a list of slots {"id", "time", "action", "enabled"} that switch the
// socket at a wall-clock time, a switch per day and one for the whole
// schedule. It reads the backend's answer and an older local copy, keeps
// each day in time order, and carries every editing rule; the screen shows
// it and saves saveBody().
//
//   WeeklySchedule s = WeeklySchedule::fromBackend(data).value_or(WeeklySchedule{});
//   s.addSlotForDay("Everyday", {7, 0}, "on");
//   s.flattened();   // every-day groups first, then single slots by day name
//
// Slots are JSON objects so that an id read from older data keeps its JSON
// type; ids are compared as text.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace casoru {

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    bool operator==(const TimeOfDay&) const = default;
};

class WeeklySchedule {
public:
    using Json = nlohmann::ordered_json;
    static constexpr const char* kEveryday = "Everyday";

    // "Mon" .. "Sun".
    static const QStringList& days();
    // "07:05".
    static QString timeText(TimeOfDay t);
    // Each ":"-separated part as a whole number (0 when missing or not one),
    // clamped: "7:5" 07:05, "25:70" 23:59, "" 00:00.
    static TimeOfDay parseTimeOfDay(const QString& text);
    // "07:30|on".
    static QString keyOf(const Json& slot);
    static QString idText(const Json& slot);
    // "[#" five random lower-case hex digits "]", not used by any slot of day.
    static QString newId(const QList<Json>& day);
    // By time text, code unit by code unit; equal times keep their order.
    static void sortDay(QList<Json>& day);

    // The backend's data map; none when it is missing or empty. A value of
    // the wrong JSON type fails with JsonTypeError.
    static std::optional<WeeklySchedule> fromBackend(const Json& data);
    // The local copy's text; none when it is empty or cannot be read. The
    // schedule switch is not part of it.
    static std::optional<WeeklySchedule> fromLocalCopy(const QString& text);

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const QList<Json>& daySlots(const QString& day) const;
    bool dayEnabled(const QString& day) const { return dayEnabled_.value(day, true); }
    void setDayEnabled(const QString& day, bool on) { dayEnabled_[day] = on; }

    // The four adds; each answers whether the schedule counts as changed.
    // Nothing happens while the schedule is switched off.
    bool addSlotForDay(const QString& dayOrEveryday, TimeOfDay time, const QString& action);
    bool addSlot(const QStringList& days, TimeOfDay time, const QString& action);
    bool addSlotWith(const QString& day, TimeOfDay time, const QString& action);
    // Writes the patch over the first slot of the day with that id.
    bool updateSlot(const QString& day, const QString& id, const Json& patch);
    // Removes every slot of the day with that id.
    bool removeSlot(const QString& day, const QString& id);
    void sort(const QString& day);

    // {"from": day, "slots": [...]}
    Json copyDay(const QString& day) const;
    // Replaces the day's slots with the clipboard's (new ids, no sort);
    // false when the clipboard cannot be read.
    bool pasteDay(const QString& day, const QString& clipboardText);
    // Every day empty and on; the schedule switch stays.
    void clearAll();

    // --- the every-day groups: a slot key that all seven days hold ----------
    struct Row {
        QString day;  // "Everyday" for a group
        Json slot;    // a group's made-up slot
        bool operator==(const Row&) const = default;
    };
    QStringList commonKeys() const;
    QList<Row> flattened() const;
    enum class GroupState { none, some, all };
    GroupState groupState(const QString& key) const;
    // Ticked or mixed: all off; empty: all on.
    void toggleGroup(const QString& key);
    void removeGroup(const QString& key);
    // False when the new key is the old one.
    bool editGroup(const QString& key, TimeOfDay time, const QString& action);

    // The "/schedule/upsert" body, keys in order.
    Json saveBody(const QString& deviceId, const QString& socketId, const QString& timezone) const;

private:
    static Json makeSlot(QList<Json>& day, TimeOfDay time, const QString& action);
    bool addOne(const QString& day, TimeOfDay time, const QString& action);

    bool enabled_ = true;
    QMap<QString, QList<Json>> schedule_;
    QMap<QString, bool> dayEnabled_;
};

}  // namespace casoru
