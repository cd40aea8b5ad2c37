/*
 * Offers QML the state of the schedule editor as properties that share one changed signal, so a
 * change makes the view reread them together. A screen starts with open, which fills the ids and
 * names that loading, saving and the storage key depend on. The edit calls take the day, id or key
 * found in rows and dayCards. Loads and saves run as coroutines that hold the screen through a
 * QPointer, while their void forms start them without waiting.
 */
#pragma once
// The logic of DeviceActionsScreen.qml: one socket's weekly schedule
// (WeeklySchedule) read from the local copy and the service, edited on the
// Simple and Advanced tabs, and saved with "/schedule/upsert".
//
// Route arguments: "deviceId", "socketId", "deviceName", "socketName",
// "socketIcon" (texts).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/features/devices/domain/weekly_schedule.h"

namespace casoru {

// The rows are built anew on each read and handed out as plain maps, so the view never holds
// references into the schedule.
class DeviceActionsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString socketLabel READ socketLabel NOTIFY changed)
    Q_PROPERTY(QString socketIcon READ socketIcon NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(bool dirty READ dirty NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(int addHour READ addHour NOTIFY changed)
    Q_PROPERTY(int addMinute READ addMinute NOTIFY changed)
    Q_PROPERTY(QString addTimeText READ addTimeText NOTIFY changed)
    Q_PROPERTY(QString addAction READ addAction WRITE setAddAction NOTIFY changed)
    Q_PROPERTY(QStringList addDays READ addDays NOTIFY changed)
    Q_PROPERTY(QString quickDay READ quickDay WRITE setQuickDay NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantList dayCards READ dayCards NOTIFY changed)
    Q_PROPERTY(QStringList days READ days CONSTANT)
public:
    // One key without a device or socket id, so a day copied on one socket can be pasted on
    // another.
    static constexpr const char* kClipboardKey = "scheduleClipboard";

    explicit DeviceActionsScreenState(QObject* parent = nullptr);

    QString title() const;
    QString socketLabel() const;
    QString socketIcon() const;
    bool enabled() const { return schedule_.enabled(); }
    void setEnabled(bool enabled);
    bool dirty() const { return dirty_; }
    bool saving() const { return saving_; }
    int addHour() const { return addTime_.hour; }
    int addMinute() const { return addTime_.minute; }
    QString addTimeText() const { return timeLabel(addTime_.hour, addTime_.minute); }
    QString addAction() const { return addAction_; }
    void setAddAction(const QString& action);
    QStringList addDays() const { return addDays_; }
    QString quickDay() const { return quickDay_; }
    void setQuickDay(const QString& day);
    QVariantList rows() const;
    QVariantList dayCards() const;
    QStringList days() const { return WeeklySchedule::days(); }
    const WeeklySchedule& schedule() const { return schedule_; }
    QString storageKey() const;

    // The locale's short time form of a time of day.
    Q_INVOKABLE static QString timeLabel(int hour, int minute);
    // Together with minuteOf this splits a slot's time text into the two numbers that editSlot and
    // editGroup take.
    Q_INVOKABLE static int hourOf(const QString& time) { return WeeklySchedule::parseTimeOfDay(time).hour; }
    Q_INVOKABLE static int minuteOf(const QString& time) { return WeeklySchedule::parseTimeOfDay(time).minute; }

    // Reads the arguments (a map; anything else leaves them unset), then the
    // local copy and the service.
    Q_INVOKABLE void open(const QVariant& arguments);
    // Reads the service only; a good answer replaces the schedule on screen, edits included, and
    // clears dirty.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void save();
    Q_INVOKABLE void setAddTime(int hour, int minute);
    Q_INVOKABLE void toggleAddDay(const QString& day);
    Q_INVOKABLE void addQuick();
    Q_INVOKABLE void addChosen();
    Q_INVOKABLE void addTo(const QString& day, int hour, int minute, const QString& action);
    Q_INVOKABLE void setSlotEnabled(const QString& day, const QString& id, bool on);
    Q_INVOKABLE void editSlot(const QString& day, const QString& id, int hour, int minute, const QString& action);
    Q_INVOKABLE void removeSlot(const QString& day, const QString& id);
    Q_INVOKABLE void setDayEnabled(const QString& day, bool on);
    Q_INVOKABLE void copyDay(const QString& day);
    Q_INVOKABLE void pasteDay(const QString& day);
    // After "Clear all?" was confirmed.
    Q_INVOKABLE void clearAll();
    // These three take the "key" of a row whose "group" is true, not its "id".
    Q_INVOKABLE void toggleGroup(const QString& key);
    Q_INVOKABLE void removeGroup(const QString& key);
    Q_INVOKABLE void editGroup(const QString& key, int hour, int minute, const QString& action);

    // The separate steps of open, and the awaitable forms of refresh and save for callers that
    // need to know when the work is done.
    void readArguments(const QVariant& arguments);
    void loadFromStorage();
    QCoro::Task<> loadFromBackendNow();
    QCoro::Task<> saveNow();

signals:
    void changed();

private:
    // Static, with a guarded pointer in place of this: the screen can be destroyed while a request
    // is pending, so the pointer is tested after an await before it is used.
    static QCoro::Task<> doLoad(QPointer<DeviceActionsScreenState> self);
    static QCoro::Task<> doSave(QPointer<DeviceActionsScreenState> self);
    // Replaces the whole schedule and clears dirty_; keepEnabled holds on to the current on/off
    // switch.
    void apply(WeeklySchedule schedule, bool keepEnabled);
    void markChanged(bool changed = true);
    bool hasSocket() const;
    QVariantMap rowOf(const QString& day, const WeeklySchedule::Json& slot, bool chip) const;

    // Tells "no arguments yet" from "arguments with empty names", which socketLabel words
    // differently.
    bool argumentsGiven_ = false;
    QString deviceId_;
    QString socketId_;
    QString deviceName_;
    QString socketName_;
    QString socketIcon_;
    WeeklySchedule schedule_;
    // The form for a new slot starts at 08:00, "on", Monday to Friday; these values enter the
    // schedule only through the add calls.
    TimeOfDay addTime_{8, 0};
    QString addAction_ = QStringLiteral("on");
    QStringList addDays_{"Mon", "Tue", "Wed", "Thu", "Fri"};
    QString quickDay_ = QString::fromLatin1(WeeklySchedule::kEveryday);
    bool dirty_ = false;
    // Counts edits. A save remembers the number it sent and clears dirty_ only if it is still the
    // same at the end.
    int editSerial_ = 0;
    bool saving_ = false;
};

}  // namespace casoru
