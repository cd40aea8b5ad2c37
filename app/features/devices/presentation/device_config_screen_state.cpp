/*
 * Loads one device's record, shows it with live status, and edits its deep sleep settings. The
 * route arguments fix the device id and its family, and the family picks the request and the keys
 * to read. doLoad finds the device among the user's records, or makes a placeholder, fills the
 * edit fields and their saved twins through applyDeepSleep, then connects the hub, whose events
 * update the device in place. The edit methods change only the edit fields; canSave compares them
 * with the saved twins, and doSave brings the two together once the service accepted them.
 */
#include "app/features/devices/presentation/device_config_screen_state.h"

#include <QVariantMap>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/features/auth/data/session_api.h"
#include "app/features/devices/domain/device_owner.h"
#include "app/observability/message_service.h"
#include "app/shared/models/device_kinds.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/signalr_service.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {
namespace {

// One row per device family: where its records come from, the list's key in the answer, the word
// sent as the device type, and whether it can run on a battery.
struct Family {
    DeviceConfigType family;
    const char* path;  // the GET of its records; none for plugs and hubs
    const char* listKey;
    const char* typeWord;
    bool batteryCapable;
};

// Plugs and hubs have no path or list key, so fetchRecordsForType has to deal with both before it
// uses this table's texts.
constexpr Family kFamilies[] = {
    {DeviceConfigType::extension, nullptr, nullptr, "Extension", false},
    {DeviceConfigType::temperature, "/Temperature/getByUserId", "temperatures", "Temperature", true},
    {DeviceConfigType::camera, "/cameras", "cameras", "Cameras", false},
    {DeviceConfigType::flameDetector, "/FlameDetector/getByUserId", "flameDetectors", "FlameDetector", true},
    {DeviceConfigType::gasDetector, "/GasDetector/getByUserId", "gasDetectors", "GasDetector", true},
    {DeviceConfigType::smokeDetector, "/SmokeDetector/getByUserId", "smokeDetectors", "SmokeDetector", true},
    {DeviceConfigType::curtain, "/Curtain/getByUserId", "curtains", "Curtain", true},
    {DeviceConfigType::garageDoor, "/GarageDoor/getByUserId", "garageDoors", "GarageDoor", true},
    {DeviceConfigType::window, "/Window/getByUserId", "windows", "Window", true},
    {DeviceConfigType::doorRail, "/DoorRail/getByUserId", "doorRails", "DoorRail", true},
    {DeviceConfigType::blind, "/Blind/getByUserId", "blinds", "Blind", true},
    {DeviceConfigType::voiceHub, "/VoiceHub/getByUserId", "voiceHubs", "VoiceHub", false},
    {DeviceConfigType::hub, nullptr, nullptr, "Hub", false},
};

const Family& familyOf(DeviceConfigType type)
{
    for (const Family& f : kFamilies) {
        if (f.family == type)
            return f;
    }
    // A family without a row is treated as a plug, the first entry.
    return kFamilies[0];
}

// Lower-case device type words, matched whole. They are needed beside the family flag because a
// word such as "motion" names no family, falls to extension and would otherwise count as mains
// powered.
constexpr const char* kBatteryWords[] = {
    "doorwindow",  "motion",    "waterleak",  "smoke",       "flame",      "gas",       "lightsensor",
    "tanklevel",   "soilprobe", "plantwater", "fertigation", "irrigation", "waterflow", "probetemp",
    "scenebutton", "doorrail",  "blind",      "curtain",     "garagedoor", "window",    "temperature",
};

constexpr int kChipMinutes[] = {5, 15, 30, 60};

// Returns the value of the first key that exists, even if that value is null; later spellings are
// then not tried. The pointer leads into the given map and is good only while that map lives
// unchanged.
const DeviceConfigScreenState::Json* firstPresent(const DeviceConfigScreenState::Json& map,
                                                  std::initializer_list<const char*> keys)
{
    if (!map.is_object())
        return nullptr;
    for (const char* key : keys) {
        const auto it = map.find(key);
        if (it != map.end())
            return &*it;
    }
    return nullptr;
}

QString textAt(const DeviceConfigScreenState::Json& map, std::initializer_list<const char*> keys)
{
    const DeviceConfigScreenState::Json* v = firstPresent(map, keys);
    return v ? model_json::textOf(*v).value_or(QString()) : QString();
}

// A number cut to a whole number and clamped; none for anything else.
std::optional<int> wholeIn(const DeviceConfigScreenState::Json* v, int low, int high)
{
    if (!v || !v->is_number())
        return std::nullopt;
    const double d = v->get<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    // Clamped while still a double, because converting a double beyond the range of int is
    // undefined. With limits 0 and 10, 7.9 gives 7 and 1e12 gives 10.
    return int(std::clamp(std::trunc(d), double(low), double(high)));
}

// Takes whole numbers with blanks around them: " 12 " gives 12, while "12.5" and an empty text
// give none. Values beyond int end at its limits.
std::optional<int> wholeText(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return int(std::clamp<qlonglong>(v, INT_MIN, INT_MAX));
}

}  // namespace

DeviceConfigScreenState::DeviceConfigScreenState(QObject* parent) : QObject(parent), hub_(SignalRService::create(this))
{}

DeviceConfigScreenState::~DeviceConfigScreenState() = default;

// Case and outer blanks do not matter, so " GasDetector " names the gas detector. Missing and
// unknown words mean a plug.
DeviceConfigType DeviceConfigScreenState::deviceTypeFromArg(const std::optional<QString>& word)
{
    const QString w = word.value_or(QString()).trimmed().toLower();
    if (w == QLatin1String("temperature"))
        return DeviceConfigType::temperature;
    if (w == QLatin1String("camera") || w == QLatin1String("cameras"))
        return DeviceConfigType::camera;
    if (w == QLatin1String("flamedetector"))
        return DeviceConfigType::flameDetector;
    if (w == QLatin1String("gasdetector"))
        return DeviceConfigType::gasDetector;
    if (w == QLatin1String("smokedetector"))
        return DeviceConfigType::smokeDetector;
    if (w == QLatin1String("curtain"))
        return DeviceConfigType::curtain;
    if (w == QLatin1String("garagedoor"))
        return DeviceConfigType::garageDoor;
    if (w == QLatin1String("window"))
        return DeviceConfigType::window;
    if (w == QLatin1String("doorrail"))
        return DeviceConfigType::doorRail;
    if (w == QLatin1String("blind"))
        return DeviceConfigType::blind;
    if (w == QLatin1String("voicehub"))
        return DeviceConfigType::voiceHub;
    // Several type words share the one hub family.
    for (const char* hub : {"hub", "hublite", "mainhub", "raspberryhub", "maincontroller", "maincontrollerhub"}) {
        if (w == QLatin1String(hub))
            return DeviceConfigType::hub;
    }
    return DeviceConfigType::extension;
}

QString DeviceConfigScreenState::typeWord(DeviceConfigType family)
{
    return QString::fromLatin1(familyOf(family).typeWord);
}

bool DeviceConfigScreenState::familyBatteryCapable(DeviceConfigType family)
{
    return familyOf(family).batteryCapable;
}

bool DeviceConfigScreenState::batteryCapableWord(const QString& lowerWord)
{
    for (const char* w : kBatteryWords) {
        if (lowerWord == QLatin1String(w))
            return true;
    }
    return false;
}

QList<DeviceConfigScreenState::Json> DeviceConfigScreenState::asMapList(const Json& value)
{
    QList<Json> out;
    if (!value.is_array())
        return out;
    // Entries that are not objects are dropped, so later code can look up keys without checking
    // each record again.
    for (const Json& e : value) {
        if (e.is_object())
            out.append(e);
    }
    return out;
}

QString DeviceConfigScreenState::title() const
{
    if (!device_ || device_->deviceName.isEmpty())
        return QStringLiteral("Device");
    return device_->deviceName;
}

// Auto-update has no saved twin and takes no part in canSave; the next load sets both of its
// fields anew.
void DeviceConfigScreenState::setAutoUpdateEnabled(bool on)
{
    autoUpdateEnabled_ = on;
    emit changed();
}

void DeviceConfigScreenState::setAutoUpdateHour(int hour)
{
    autoUpdateHour_ = std::clamp(hour, 0, 23);
    emit changed();
}

bool DeviceConfigScreenState::isBatteryCapable() const
{
    // The record's own flag wins, also when it says no. The family and the type word decide only
    // when the record has no such flag.
    if (batteryCapable_)
        return *batteryCapable_;
    return familyBatteryCapable(family_) || batteryCapableWord(deviceTypeLower_);
}

void DeviceConfigScreenState::setDeepSleepEnabled(bool on)
{
    // Blocked during a save so that the switch keeps showing the value being sent.
    if (saving_ || on == enabled_)
        return;
    enabled_ = on;
    emit changed();
}

bool DeviceConfigScreenState::canSave() const
{
    // True only for a real difference, so changing a value and changing it back makes saving
    // unavailable again.
    return !saving_ && (enabled_ != savedEnabled_ || wake_ != savedWake_ || threshold_ != savedThreshold_);
}

QString DeviceConfigScreenState::explanation() const
{
    // Uses the interval being edited, so the text follows the choice before it is saved.
    return QStringLiteral("When on, the device sleeps to save battery and wakes every %1 minutes to report. It "
                          "won't respond to real-time commands while asleep; it's shown offline if it misses its "
                          "report window.")
        .arg(wake_);
}

QVariantList DeviceConfigScreenState::chips() const
{
    QVariantList out;
    for (int m : kChipMinutes)
        out.append(QVariantMap{{QStringLiteral("label"), QString::number(m) + QStringLiteral(" min")},
                               {QStringLiteral("minutes"), m},
                               {QStringLiteral("selected"), !customMode_ && wake_ == m}});
    out.append(QVariantMap{{QStringLiteral("label"), QStringLiteral("Custom")},
                           {QStringLiteral("minutes"), 0},
                           {QStringLiteral("selected"), customMode_}});
    return out;
}

// Sets the edit fields and their saved twins to the same values, which leaves canSave false. It
// discards edits not yet saved.
void DeviceConfigScreenState::applyDeepSleep(std::optional<bool> batteryCapable, bool enabled, int wakeInterval,
                                             int offlineThreshold)
{
    batteryCapable_ = batteryCapable;
    enabled_ = savedEnabled_ = enabled;
    wake_ = savedWake_ = wakeInterval;
    threshold_ = savedThreshold_ = offlineThreshold;
    // Custom mode follows from the value: 30 matches a chip, while 45 matches none and opens the
    // custom field.
    customMode_ = std::find(std::begin(kChipMinutes), std::end(kChipMinutes), wakeInterval) == std::end(kChipMinutes);
    customText_ = QString::number(wakeInterval);
    thresholdText_ = QString::number(offlineThreshold);
    emit changed();
}

// Also rewrites the custom text, so that switching to Custom later starts from this interval.
void DeviceConfigScreenState::pickInterval(int minutes)
{
    if (saving_)
        return;
    customMode_ = false;
    wake_ = minutes;
    customText_ = QString::number(minutes);
    emit changed();
}

// Changes only the mode; the interval stays until a number is typed, so this alone does not enable
// saving.
void DeviceConfigScreenState::pickCustom()
{
    if (saving_)
        return;
    customMode_ = true;
    emit changed();
}

// Keeps the text exactly as typed, since rewriting it would disturb the typing. The interval takes
// the clamped number, or keeps its last value while the text is no whole number.
void DeviceConfigScreenState::editCustom(const QString& text)
{
    customText_ = text;
    if (const std::optional<int> v = wholeText(text))
        wake_ = std::clamp(*v, kMinInterval, kMaxInterval);
    emit changed();
}

void DeviceConfigScreenState::editThreshold(const QString& text)
{
    thresholdText_ = text;
    // As with the interval, a half-typed or empty text leaves the last good threshold in force.
    if (const std::optional<int> v = wholeText(text))
        threshold_ = std::clamp(*v, kMinThreshold, kMaxThreshold);
    emit changed();
}

// --- arguments and loading -----------------------------------------------------

void DeviceConfigScreenState::readArguments(const QVariant& arguments)
{
    // Once a device id is set, later calls change nothing, so opening again only reloads the same
    // device.
    if (!deviceId_.isEmpty() || !arguments.canConvert<QVariantMap>())
        return;
    const QVariantMap args = arguments.toMap();
    const auto text = [&](const char* key) {
        const QVariant v = args.value(QString::fromLatin1(key));
        return v.isValid() && !v.isNull() ? v.toString() : QString();
    };
    deviceId_ = text("deviceId");
    deviceName_ = text("deviceName");
    deviceTypeText_ = text("deviceType");
    // Kept beside the original spelling: this form is matched with the battery words, the original
    // goes to the service when saving.
    deviceTypeLower_ = deviceTypeText_.trimmed().toLower();
    const QVariant type = args.value(QStringLiteral("deviceType"));
    family_ =
        deviceTypeFromArg(type.isValid() && !type.isNull() ? std::optional<QString>(type.toString()) : std::nullopt);
    isPlug_ = family_ == DeviceConfigType::extension;
    const QVariant owner = args.value(QStringLiteral("isOwner"));
    if (owner.isValid())
        ownerArgument_ = owner.typeId() == QMetaType::Bool && owner.toBool();
    else
        ownerArgument_.reset();
    // A missing argument counts as the owner's: the record may say otherwise.
    isOwner_ = ownerArgument_.value_or(true);
}

void DeviceConfigScreenState::open(const QVariant& arguments)
{
    readArguments(arguments);
    load();
}

// The arguments are read during the call itself, before the load starts, because the load needs
// the id and family.
QCoro::Task<> DeviceConfigScreenState::openNow(QVariant arguments)
{
    readArguments(arguments);
    return doLoad(QPointer(this));
}

void DeviceConfigScreenState::load()
{
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("deviceConfig.load"));
}

QCoro::Task<> DeviceConfigScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

// An empty list means the request worked but held no records; a failed request throws. doLoad
// treats the two differently.
QCoro::Task<QList<DeviceConfigScreenState::Json>> DeviceConfigScreenState::fetchRecordsForType(DeviceConfigType family,
                                                                                               QString userId)
{
    if (family == DeviceConfigType::extension) {
        QList<Json> rows = co_await ApiClient::getExtensionsByUser(userId);
        co_return rows;
    }
    if (family == DeviceConfigType::hub) {
        const QList<UserDevice> hubs = co_await SessionApi::hubsByUser(userId);
        QList<Json> out;
        // Puts the hubs into the same record form as the other families, under keys that doLoad
        // reads. The online flag stands for both active and alive.
        for (const UserDevice& h : hubs)
            out.append(Json{{"deviceId", h.deviceId.toStdString()},
                            {"deviceName", h.deviceName.toStdString()},
                            {"isActive", h.isOnline},
                            {"isAlive", h.isOnline},
                            {"frameworkVersion", h.frameworkVersion.toStdString()}});
        co_return out;
    }
    const Family& f = familyOf(family);
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    const ApiResponse r = co_await ApiClient::request(QString::fromLatin1(f.path), o);
    const Json data = r.dataOrEmpty();
    const QString camel = QString::fromLatin1(f.listKey);
    // The local has to outlive the lookup, which gets only a pointer into it. The list is looked
    // for as "curtains" first and then as "Curtains".
    const std::string pascal = upperFirst(camel).toStdString();
    const Json* list = firstPresent(data, {f.listKey});
    if (!list)
        list = firstPresent(data, {pascal.c_str()});
    // The pointer leads into data, which ends with this coroutine, so the records are copied out.
    // An answer without the list counts as no records.
    co_return list ? asMapList(*list) : QList<Json>{};
}

QCoro::Task<> DeviceConfigScreenState::doLoad(QPointer<DeviceConfigScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    emit self->changed();

    std::optional<QString> signedIn;
    // Stays empty when the fetch failed, which is not the same as an empty list.
    std::optional<QList<Json>> records;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        signedIn = session.userId.value_or(QString());
        if (self) {
            auto task = fetchRecordsForType(self->family_, *signedIn);
            records = co_await task;
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    // On failure the device and settings already shown stay, and only the loading mark is taken
    // back.
    if (!records) {
        MessageService::show(QStringLiteral("Failed to load device"));
        self->loading_ = false;
        emit self->changed();
        co_return;
    }

    const QString id = self->deviceId_;
    std::optional<ExtensionModel> found;
    // Picks the first record that the model reads as this device. The loop further down searches
    // the raw records, because the settings are read there under both key spellings.
    for (const Json& r : *records) {
        ExtensionModel m = ExtensionModel::fromMap(r);
        if (m.deviceId == id) {
            found = std::move(m);
            break;
        }
    }
    QString firmware;
    std::optional<bool> battery;
    bool enabled = false;
    // These defaults hold when the record is missing or lacks a usable number: waking every 30
    // minutes and a threshold of 5.
    int wake = 30;
    int threshold = 5;
    QString ownerId;
    QString familyName;
    int socketCount = 0;
    for (const Json& r : *records) {
        if (textAt(r, {"deviceId", "Id", "id"}) != id)
            continue;
        firmware = textAt(r, {"frameworkVersion", "FrameworkVersion"});
        // The count may come as a number or as text: 4.9 gives 4 and "4" gives 4. Anything
        // unreadable gives 0.
        const Json* sockets = firstPresent(r, {"socketCount", "SocketCount"});
        socketCount = sockets && sockets->is_string()
            ? wholeText(QString::fromStdString(sockets->get<std::string>())).value_or(0)
            : wholeIn(sockets, 0, INT_MAX).value_or(0);
        const Json* b = firstPresent(r, {"batteryCapable", "BatteryCapable"});
        if (b && b->is_boolean())
            battery = b->get<bool>();
        const Json* e = firstPresent(r, {"deepSleepEnabled", "DeepSleepEnabled"});
        // Off unless the record holds a boolean true.
        enabled = e && e->is_boolean() && e->get<bool>();
        // Numbers outside the allowed range are pulled to its limits, so the edit field never
        // starts from a value that it would not accept itself.
        wake = wholeIn(firstPresent(r, {"sleepIntervalMinutes", "SleepIntervalMinutes"}), kMinInterval, kMaxInterval)
                   .value_or(wake);
        threshold = wholeIn(firstPresent(r, {"offlineThresholdMinutes", "OfflineThresholdMinutes"}), kMinThreshold,
                            kMaxThreshold)
                        .value_or(threshold);
        ownerId = textAt(r, {"ownerId", "OwnerId", "userId", "UserId"});
        // The families other than plugs name a device under their own key
        // ("curtainName"); without it the page would show only the id.
        const std::string familyKey = (lowerFirst(typeWord(self->family_)) + QStringLiteral("Name")).toStdString();
        familyName = textAt(r, {familyKey.c_str()});
        break;
    }

    if (found) {
        // The name comes from the first of these that has one: the model, the family's own key,
        // the route argument.
        if (found->deviceName.isEmpty())
            found->deviceName = familyName.isEmpty() ? self->deviceName_ : familyName;
        self->device_ = std::move(found);
        self->firmwareVersion_ = firmware;
        // A number was already held at 0 or above, but a count given as text such as "-2" gets
        // here negative and becomes 0.
        self->recordSocketCount_ = std::max(socketCount, 0);
        self->autoUpdateEnabled_ = self->device_->autoUpdateEnabled;
        self->autoUpdateHour_ = self->device_->autoUpdateHour;
    } else {
        ExtensionModel placeholder;
        placeholder.deviceId = id;
        // The id serves as the last name, so the title is not the bare word "Device" for a known
        // id.
        placeholder.deviceName = self->deviceName_.isEmpty() ? id : self->deviceName_;
        placeholder.isActive = true;
        placeholder.isAlive = false;
        placeholder.autoUpdateEnabled = true;
        placeholder.autoUpdateHour = 2;
        self->device_ = std::move(placeholder);
        self->recordSocketCount_ = 0;
        self->autoUpdateEnabled_ = true;
        self->autoUpdateHour_ = 2;
    }
    // Without the argument, the Configuration list's rule: owned unless the
    // record names another owner.
    if (!self->ownerArgument_)
        self->isOwner_ = ownsDevice(ownerId, signedIn.value_or(QString()));
    // Done before the hub connects, so the settings show without waiting for the connection. Note
    // the order: wake interval first, then threshold.
    self->applyDeepSleep(battery, enabled, wake, threshold);

    co_await self->connectHub();
    if (!self)
        co_return;
    self->loading_ = false;
    emit self->changed();
}

QCoro::Task<> DeviceConfigScreenState::connectHub()
{
    // The hub keeps the handlers below, so they hold a guarded pointer and do nothing once the
    // screen is gone.
    QPointer<DeviceConfigScreenState> self(this);
    DeviceEventCallbacks callbacks;
    callbacks.onConnectionState = [](bool) {};
    auto connecting = hub_->connect(
        [self](const QString& deviceId, bool status) {
            if (self)
                self->onAlive(deviceId, status);
        },
        [self](const QString& deviceId, const QString& socketId, bool status) {
            if (self)
                self->onSocket(deviceId, socketId, status);
        },
        std::move(callbacks));
    // Live status is an extra: a failed connection must not throw into doLoad, which would then
    // leave loading_ set.
    co_await ignoreFailure(std::move(connecting));
}

void DeviceConfigScreenState::onAlive(const QString& deviceId, bool status)
{
    // The hub may report on other devices of the user; those events are passed over, as are those
    // that come before a device is loaded.
    if (!device_ || deviceId != device_->deviceId)
        return;
    device_->isAlive = status;
    emit changed();
}

void DeviceConfigScreenState::onSocket(const QString& deviceId, const QString& socketId, bool status)
{
    if (!device_ || deviceId != device_->deviceId)
        return;
    for (SocketModel& s : device_->sockets) {
        if (s.id == socketId) {
            s.status = status;
            emit changed();
            break;
        }
    }
    // Runs for this device even when no socket had the id, so that a pending confirmation does not
    // stay open.
    pending_.finish(PendingConfirmations::keyOf(deviceId, socketId));
}

// --- deep sleep ----------------------------------------------------------------

void DeviceConfigScreenState::saveDeepSleep()
{
    spawnGuarded(doSave(QPointer(this)), QStringLiteral("deviceConfig.deepSleep"));
}

QCoro::Task<> DeviceConfigScreenState::saveDeepSleepNow()
{
    return doSave(QPointer(this));
}

QCoro::Task<> DeviceConfigScreenState::doSave(QPointer<DeviceConfigScreenState> self)
{
    // Saves only a loaded, battery-capable device, and one save at a time.
    if (!self || !self->device_ || !self->isBatteryCapable() || self->saving_)
        co_return;
    self->saving_ = true;
    emit self->changed();
    // Copies of what is sent. The text fields can still be edited while the request runs, so the
    // edit fields may differ by the time it ends.
    const bool enabled = self->enabled_;
    const int wake = self->wake_;
    const int threshold = self->threshold_;
    // The route's own word goes to the service as it was given; the family's word fills in when
    // there was none.
    const QString type = self->deviceTypeText_.isEmpty() ? typeWord(self->family_) : self->deviceTypeText_;
    const QString deviceId = self->device_->deviceId;
    bool ok = false;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        // Threshold comes before wake interval here, the reverse of applyDeepSleep. Both are plain
        // integers, so the compiler would not notice a swap.
        auto task = ApiClient::updateDeviceDeepSleep(deviceId, type, enabled, threshold, wake,
                                                     session.userId.value_or(QString()));
        co_await task;
        ok = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (ok) {
        MessageService::show(QStringLiteral("Deep sleep settings saved"));
        // The twins take the values sent, not the current ones: if 15 was sent and 20 typed
        // meanwhile, the saved interval is 15 and canSave turns true again. After a failure they
        // stay, so the edit can be saved again.
        self->savedEnabled_ = enabled;
        self->savedWake_ = wake;
        self->savedThreshold_ = threshold;
    } else {
        MessageService::show(QStringLiteral("Could not save deep sleep settings"));
    }
    self->saving_ = false;
    emit self->changed();
}

}  // namespace casoru
