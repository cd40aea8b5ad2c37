/*
 * Runs the schedule editor of one socket: it turns a WeeklySchedule into rows for the view,
 * applies edits to it, and reads and saves it. open takes the arguments first, since both ids form
 * the storage key and the request, then shows the local copy and starts the service read that
 * replaces it. Edits change schedule_ and report through markChanged, which raises dirty_ and
 * editSerial_. doSave sends a snapshot and compares the serial afterwards, so that edits made
 * during the request stay marked as unsaved.
 */
#include "app/features/devices/presentation/device_actions_screen_state.h"

#include <QLocale>
#include <QTime>
#include <QVariantMap>

#include <exception>

#include "app/core/navigation/route_entry.h"
#include "app/core/spawn.h"
#include "app/design_system/device_icons.h"
#include "app/observability/message_service.h"
#include "app/platform/preferences_store.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/time_zone_name.h"

namespace casoru {
namespace {

using Json = WeeklySchedule::Json;

// Missing and null give an empty text. A value of another type is written out as JSON, so an id
// stored as the number 7 reads "7".
QString textOf(const Json& slot, const char* key)
{
    const auto it = slot.find(key);
    if (it == slot.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// A slot counts as active unless it holds an explicit false; a missing flag or one that is not a
// boolean means on.
bool activeOf(const Json& slot)
{
    const auto it = slot.find("enabled");
    return it == slot.end() || !it->is_boolean() || it->get<bool>();
}

}  // namespace

DeviceActionsScreenState::DeviceActionsScreenState(QObject* parent) : QObject(parent) {}

QString DeviceActionsScreenState::title() const
{
    if (!socketName_.isEmpty())
        return socketName_ + QStringLiteral(" \u2014 Schedule");
    if (!deviceName_.isEmpty())
        return deviceName_ + QStringLiteral(" \u2014 Schedule");
    return QStringLiteral("Device Schedule");
}

QString DeviceActionsScreenState::socketLabel() const
{
    // The fixed word stands only while no arguments were read. Afterwards the device name fills in
    // for a missing socket name, and the label may be empty if both are.
    if (!argumentsGiven_)
        return QStringLiteral("Socket");
    return socketName_.isEmpty() ? deviceName_ : socketName_;
}

QString DeviceActionsScreenState::socketIcon() const
{
    return koIotIconAsset(socketIcon_.isEmpty() ? QStringLiteral("icon_default") : socketIcon_);
}

QString DeviceActionsScreenState::timeLabel(int hour, int minute)
{
    // The locale's short form, without seconds where it has them.
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // A locale form of "HH:mm:ss" becomes "HH:mm"; an AM/PM marker after the seconds stays.
    format.remove(QStringLiteral(":ss"));
    return QLocale().toString(QTime(hour, minute), format);
}

QString DeviceActionsScreenState::storageKey() const
{
    // Both ids are part of the key, so device "d1" with socket "s2" is stored under
    // "schedule:d1:s2", apart from the other sockets of that device.
    return QStringLiteral("schedule:") + deviceId_ + u':' + socketId_;
}

bool DeviceActionsScreenState::hasSocket() const
{
    // Guards loading and saving: with either id empty there is no schedule to address.
    return !deviceId_.isEmpty() && !socketId_.isEmpty();
}

// The edit methods pass on whether WeeklySchedule really changed. When it did not, dirty_ and the
// serial stay as they are, but the view is still told to reread.
void DeviceActionsScreenState::markChanged(bool changed)
{
    if (changed) {
        dirty_ = true;
        ++editSerial_;
    }
    // The parameter hides the signal of the same name, so the signal has to be named through this.
    emit this->changed();
}

void DeviceActionsScreenState::apply(WeeklySchedule schedule, bool keepEnabled)
{
    // Read before the assignment replaces it. The local copy is applied with the current switch
    // kept, the service's answer with its own switch.
    const bool enabled = schedule_.enabled();
    schedule_ = std::move(schedule);
    if (keepEnabled)
        schedule_.setEnabled(enabled);
    dirty_ = false;
    emit changed();
}

// --- the view's rows --------------------------------------------------------------------

QVariantMap DeviceActionsScreenState::rowOf(const QString& day, const Json& slot, bool chip) const
{
    const QString time = textOf(slot, "time");
    const QString action = textOf(slot, "action");
    return QVariantMap{{QStringLiteral("day"), day},
                       {QStringLiteral("id"), WeeklySchedule::idText(slot)},
                       {QStringLiteral("time"), time},
                       {QStringLiteral("action"), action},
                       {QStringLiteral("active"), activeOf(slot)},
                       {QStringLiteral("text"), time + QStringLiteral(" \u2022 ") + action.toUpper()},
                       {QStringLiteral("chip"), chip},
                       {QStringLiteral("group"), false},
                       {QStringLiteral("key"), WeeklySchedule::keyOf(slot)}};
}

// Builds the rows from the flattened schedule. A row whose day is the everyday word stands for a
// group and gets the extra fields that toggleGroup, removeGroup and editGroup work with.
QVariantList DeviceActionsScreenState::rows() const
{
    QVariantList out;
    for (const WeeklySchedule::Row& row : schedule_.flattened()) {
        const bool group = row.day == QLatin1String(WeeklySchedule::kEveryday);
        QVariantMap m = rowOf(row.day, row.slot, true);
        if (group) {
            // A group row's id is the group key behind the prefix "everyday-", whose 9 characters
            // are cut off here. The bare key is what groupState and the group edits take.
            const QString key = textOf(row.slot, "id").mid(QStringLiteral("everyday-").size());
            const WeeklySchedule::GroupState state = schedule_.groupState(key);
            m[QStringLiteral("group")] = true;
            m[QStringLiteral("key")] = key;
            // A group that is on for only some of its days still shows as active; "groupState"
            // tells the view whether that is "some" or "all".
            m[QStringLiteral("active")] = state != WeeklySchedule::GroupState::none;
            m[QStringLiteral("groupState")] = state == WeeklySchedule::GroupState::all ? QStringLiteral("all")
                : state == WeeklySchedule::GroupState::some                            ? QStringLiteral("some")
                                                                                       : QStringLiteral("none");
        }
        out.append(m);
    }
    return out;
}

// Gives one card per day, days without slots included.
QVariantList DeviceActionsScreenState::dayCards() const
{
    const QStringList common = schedule_.commonKeys();
    QVariantList out;
    for (const QString& day : WeeklySchedule::days()) {
        QVariantList daySlotRows;
        // A slot whose key is among the common keys gets chip false; the others get true. The
        // common keys are computed once above, not for each slot.
        for (const Json& s : schedule_.daySlots(day))
            daySlotRows.append(rowOf(day, s, !common.contains(WeeklySchedule::keyOf(s))));
        out.append(QVariantMap{{QStringLiteral("day"), day},
                               {QStringLiteral("dayEnabled"), schedule_.dayEnabled(day)},
                               {QStringLiteral("slots"), daySlotRows}});
    }
    return out;
}

// --- arguments and reading -----------------------------------------------------------------

void DeviceActionsScreenState::readArguments(const QVariant& arguments)
{
    // A route's arguments, or a map written in QML.
    const QVariant plain = plainRouteArgument(arguments);
    // Anything but a map leaves the fields and argumentsGiven_ untouched. In a map, a missing key
    // becomes an empty text, which hasSocket later turns into "nothing to load or save".
    if (plain.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap args = plain.toMap();
    argumentsGiven_ = true;
    deviceId_ = args.value(QStringLiteral("deviceId")).toString();
    socketId_ = args.value(QStringLiteral("socketId")).toString();
    deviceName_ = args.value(QStringLiteral("deviceName")).toString();
    socketName_ = args.value(QStringLiteral("socketName")).toString();
    socketIcon_ = args.value(QStringLiteral("socketIcon")).toString();
    emit changed();
}

void DeviceActionsScreenState::open(const QVariant& arguments)
{
    // The order matters: the stored copy is shown at once, and the service's answer arrives later
    // and takes its place.
    readArguments(arguments);
    loadFromStorage();
    refresh();
}

void DeviceActionsScreenState::loadFromStorage()
{
    if (!hasSocket())
        return;
    const std::optional<QString> stored = PreferencesStore::instance().getString(storageKey());
    std::optional<WeeklySchedule> local = WeeklySchedule::fromLocalCopy(stored.value_or(QString()));
    // Without a readable stored copy the schedule on screen stays, and the service read goes on
    // all the same.
    if (local)
        apply(std::move(*local), true);
}

void DeviceActionsScreenState::refresh()
{
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("schedule.load"));
}

QCoro::Task<> DeviceActionsScreenState::loadFromBackendNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> DeviceActionsScreenState::doLoad(QPointer<DeviceActionsScreenState> self)
{
    if (!self || !self->hasSocket())
        co_return;
    // Copied before the first await, so that the request does not touch the screen, which may be
    // gone by then.
    const QString deviceId = self->deviceId_;
    const QString socketId = self->socketId_;
    std::optional<WeeklySchedule> loaded;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        const QString userId = session.userId.value_or(QString());
        // Without a signed-in user no request is sent and loaded stays empty, so the screen keeps
        // its schedule.
        if (!userId.isEmpty()) {
            ApiRequestOptions o;
            o.query = {{QStringLiteral("userId"), userId},
                       {QStringLiteral("extensionId"), deviceId},
                       {QStringLiteral("socketId"), socketId}};
            const ApiResponse r = co_await ApiClient::request(QStringLiteral("/schedule/get"), o);
            loaded = WeeklySchedule::fromBackend(r.dataOrEmpty());
        }
    } catch (...) {
        // A failed read keeps what the screen shows; the REST client speaks for the network.
        loaded.reset();
    }
    // The screen is checked again after the awaits. Applying also clears dirty_, because the
    // schedule now equals the service's.
    if (self && loaded)
        self->apply(std::move(*loaded), false);
}

// --- saving ----------------------------------------------------------------------------------

void DeviceActionsScreenState::save()
{
    spawnGuarded(saveNow(), QStringLiteral("schedule.save"));
}

QCoro::Task<> DeviceActionsScreenState::saveNow()
{
    return doSave(QPointer(this));
}

QCoro::Task<> DeviceActionsScreenState::doSave(QPointer<DeviceActionsScreenState> self)
{
    // saving_ allows one save at a time; a second call while one runs ends here without a message.
    if (!self || !self->hasSocket() || self->saving_)
        co_return;
    self->saving_ = true;
    emit self->changed();
    // Doubles as the success flag: it gets a value only after the request returned, and an empty
    // text in it still means success.
    std::optional<QString> message;
    QString failure = QStringLiteral("Failed to save schedule");
    // The edits the body holds; one made while the request runs stays unsaved.
    int serial = -1;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        const QString userId = session.userId.value_or(QString());
        // Thrown to reach the common failure path below, which shows the default failure text.
        if (userId.isEmpty())
            throw std::runtime_error("No signed-in user");
        // The screen may have closed during the read of the session, and the body below is built
        // from its fields.
        if (!self)
            throw std::runtime_error("The screen closed");
        ApiRequestOptions o;
        o.method = QStringLiteral("PUT");
        o.query = {{QStringLiteral("userId"), userId}};
        o.body = self->schedule_.saveBody(self->deviceId_, self->socketId_, localTimeZoneName());
        // Taken right after the body with no await between, so the number matches exactly the
        // edits that are sent.
        serial = self->editSerial_;
        const ApiResponse r = co_await ApiClient::request(QStringLiteral("/schedule/upsert"), o);
        message = r.message;
    } catch (const ApiException& e) {
        // The service's own words replace the default text when it gave some.
        failure = e.message().isEmpty() ? failure : e.message();
    } catch (...) {
        message.reset();
    }
    if (!self)
        co_return;
    if (message) {
        MessageService::show(message->isEmpty() ? QStringLiteral("Schedule saved") : *message);
        // If the body was built at serial 4 and an edit then raised it to 5, the numbers differ
        // and dirty_ stays true for the next save.
        if (self->editSerial_ == serial)
            self->dirty_ = false;
    } else {
        MessageService::showDanger(failure);
    }
    self->saving_ = false;
    emit self->changed();
}

// --- editing ---------------------------------------------------------------------------------

void DeviceActionsScreenState::setEnabled(bool enabled)
{
    // Writing the same value back, as a bound switch may do, must not mark the schedule as edited.
    if (enabled == schedule_.enabled())
        return;
    schedule_.setEnabled(enabled);
    markChanged();
}

void DeviceActionsScreenState::setAddTime(int hour, int minute)
{
    // Out-of-range values are pulled to the nearest valid one, so 25:70 becomes 23:59. This is the
    // form's state, not the schedule's, so dirty_ is not raised.
    addTime_ = TimeOfDay{std::clamp(hour, 0, 23), std::clamp(minute, 0, 59)};
    emit changed();
}

void DeviceActionsScreenState::setAddAction(const QString& action)
{
    // Only the exact text "off" means off; anything else becomes "on", as in the other edit
    // methods.
    addAction_ = action == QLatin1String("off") ? QStringLiteral("off") : QStringLiteral("on");
    emit changed();
}

void DeviceActionsScreenState::setQuickDay(const QString& day)
{
    if (day == quickDay_)
        return;
    quickDay_ = day;
    emit changed();
}

void DeviceActionsScreenState::toggleAddDay(const QString& day)
{
    // removeOne reports whether the day was there, which makes this a toggle. A day added again
    // goes to the end, so the list is in order of choice, not of the week.
    if (!addDays_.removeOne(day))
        addDays_.append(day);
    markChanged();
}

void DeviceActionsScreenState::addQuick()
{
    markChanged(schedule_.addSlotForDay(quickDay_, addTime_, addAction_));
}

void DeviceActionsScreenState::addChosen()
{
    markChanged(schedule_.addSlot(addDays_, addTime_, addAction_));
}

void DeviceActionsScreenState::addTo(const QString& day, int hour, int minute, const QString& action)
{
    markChanged(schedule_.addSlotWith(day, TimeOfDay{hour, minute}, action == QLatin1String("off") ? "off" : "on"));
}

void DeviceActionsScreenState::setSlotEnabled(const QString& day, const QString& id, bool on)
{
    markChanged(schedule_.updateSlot(day, id, Json{{"enabled", on}}));
}

void DeviceActionsScreenState::editSlot(const QString& day, const QString& id, int hour, int minute,
                                        const QString& action)
{
    Json patch = Json::object();
    patch["time"] = WeeklySchedule::timeText(TimeOfDay{hour, minute}).toStdString();
    patch["action"] = action == QLatin1String("off") ? "off" : "on";
    const bool changed = schedule_.updateSlot(day, id, patch);
    // A new time can move the slot within its day, so the day is sorted again; when no slot was
    // changed there is nothing to sort.
    if (changed)
        schedule_.sort(day);
    markChanged(changed);
}

void DeviceActionsScreenState::removeSlot(const QString& day, const QString& id)
{
    markChanged(schedule_.removeSlot(day, id));
}

void DeviceActionsScreenState::setDayEnabled(const QString& day, bool on)
{
    schedule_.setDayEnabled(day, on);
    markChanged();
}

void DeviceActionsScreenState::copyDay(const QString& day)
{
    // The day is kept as JSON text in the preferences and not in this object, so it outlives the
    // screen. Copying is no edit and leaves dirty_ alone.
    PreferencesStore::instance().setString(QString::fromLatin1(kClipboardKey),
                                           QString::fromStdString(schedule_.copyDay(day).dump()));
}

void DeviceActionsScreenState::pasteDay(const QString& day)
{
    const std::optional<QString> clip = PreferencesStore::instance().getString(QString::fromLatin1(kClipboardKey));
    // Nothing was copied yet, so the day stays as it is. Otherwise the schedule decides whether
    // the text can be used and reports a change.
    if (!clip)
        return;
    markChanged(schedule_.pasteDay(day, *clip));
}

void DeviceActionsScreenState::clearAll()
{
    schedule_.clearAll();
    markChanged();
    // Removes the local copy at once, so that the next open does not bring the cleared slots back
    // from it. The service is not told until the schedule is saved.
    PreferencesStore::instance().remove(storageKey());
}

void DeviceActionsScreenState::toggleGroup(const QString& key)
{
    schedule_.toggleGroup(key);
    markChanged();
}

void DeviceActionsScreenState::removeGroup(const QString& key)
{
    schedule_.removeGroup(key);
    markChanged();
}

void DeviceActionsScreenState::editGroup(const QString& key, int hour, int minute, const QString& action)
{
    // The key is the bare group key that rows() hands out, without the "everyday-" prefix.
    markChanged(schedule_.editGroup(key, TimeOfDay{hour, minute}, action == QLatin1String("off") ? "off" : "on"));
}

}  // namespace casoru
