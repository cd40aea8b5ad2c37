/*
 * Turns the dashboard's loaded device states into one flat list of tiles, each with its face,
 * chips, actions and tap route. buildDashboardTiles() walks the families in a fixed order, hands
 * each device to its family's builder and finally makes repeated keys distinct. The builders take
 * icons, subtitles and metrics from the look tables and read live values out of each device's
 * reading. Time enters only through the now argument: markFreshness() decides the on flag from it
 * and notes when that flag will lapse. dashboardTileWidth() is separate and only does layout
 * arithmetic.
 */
#include "app/features/dashboard/presentation/dashboard_grid.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/design_system/detector_metric.h"
#include "app/design_system/device_icons.h"
#include "app/shared/models/device_kinds.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/number_format.h"

namespace casoru {
namespace {

// Full paths for chip and action icons. The look tables hold bare names instead, which go through
// asset().
const QString kIconTimer = QStringLiteral("assets/icons/ui/timer.svg");
const QString kIconHistory = QStringLiteral("assets/icons/ui/history.svg");
const QString kIconSettings = QStringLiteral("assets/icons/ui/settings.svg");
const QString kIconRule = QStringLiteral("assets/icons/ui/rule.svg");
const QString kIconAlarmRules = QStringLiteral("assets/icons/ui/notifications_active.svg");
const QString kIconTune = QStringLiteral("assets/icons/ui/tune.svg");
const QString kIconThermometer = QStringLiteral("assets/icons/ui/thermostat.svg");
const QString kIconWaterDrop = QStringLiteral("assets/icons/ui/water_drop.svg");
const QString kIconWarning = QStringLiteral("assets/icons/ui/warning_outline.svg");
const QString kIconSensor = QStringLiteral("assets/icons/ui/sensors.svg");
const QString kIconVolumeOff = QStringLiteral("assets/icons/ui/volume_off.svg");
const QString kIconSpeaking = QStringLiteral("assets/icons/ui/record_voice.svg");
const QString kIconChat = QStringLiteral("assets/icons/ui/chat_bubble.svg");

// A bare name from a look table becomes a path: "hub" gives "assets/icons/hub.svg".
QString asset(const char* name)
{
    return QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(name));
}

// What every tile but a socket's starts with: its family, a key of family and
// device id that stays the same across rebuilds, and its face.
DashboardTile tileOf(const QString& family, const QString& id, const QString& iconAsset, const QString& title,
                     const QString& subtitle)
{
    DashboardTile t;
    t.family = family;
    // The family prefix keeps a temperature sensor and a detector with the same device id apart.
    t.key = family + QLatin1Char(':') + id;
    t.deviceId = id;
    t.iconAsset = iconAsset;
    t.title = title;
    t.subtitle = subtitle;
    return t;
}

// The last member separates the two chip sorts: true for the state of the device, false for a
// measured value or a note. A status chip has no icon.
DashboardChip statusChip(const QString& text, const QString& tone)
{
    return DashboardChip{text, QString(), tone, true};
}

DashboardChip metricChip(const QString& icon, const QString& text, const QString& tone)
{
    return DashboardChip{text, icon, tone, false};
}

// The label and route are read as Latin-1, so they must stay plain ASCII literals; text with other
// characters needs a QString built elsewhere.
DashboardTileAction action(const QString& icon, const char* label, const char* route, QVariantMap arguments)
{
    return DashboardTileAction{icon, QString::fromLatin1(label),
                               DashboardRoute{QString::fromLatin1(route), std::move(arguments)}};
}

// The page gets the type as text: sensors pass deviceType from their look row, detectors and
// covers their restName(). Sockets and bare plugs open the same page without a type.
DashboardRoute deviceConfig(const QString& deviceId, const QString& deviceType, const QString& name)
{
    return DashboardRoute{QStringLiteral("/dashboard/device-config"),
                          {{"deviceId", deviceId}, {"deviceType", deviceType}, {"deviceName", name}}};
}

DashboardTileAction settingsAction(const DashboardRoute& target, const char* label = "Settings")
{
    return DashboardTileAction{kIconSettings, QString::fromLatin1(label), target};
}

// The time the on flag drops by age, for a device that is online now.
void markFreshness(DashboardTile& t, const std::optional<QDateTime>& last, bool alive, qint64 limitMs,
                   const QDateTime& now)
{
    // dashboardFresh() is true only when last holds a valid time, so the dereference below needs
    // no check of its own.
    t.on = dashboardFresh(last, alive, limitMs, now);
    // An age equal to the limit still counts as fresh, so the flag drops one millisecond later.
    // With a limit of 1000 and a last update at 5000, the tile is on at 6000 and off at 6001,
    // which is the time stored here.
    if (t.on)
        t.freshUntil = last->addMSecs(limitMs + 1);
}

DetectorMetric metric(std::initializer_list<const char*> keys, const char* label, const char* unit, int decimals,
                      bool isBool = false)
{
    DetectorMetric m;
    for (const char* k : keys)
        m.keys << QString::fromLatin1(k);
    m.label = QString::fromLatin1(label);
    // Units hold the degree sign, which takes two bytes in UTF-8; reading them as Latin-1 would
    // show two characters.
    m.unit = QString::fromUtf8(unit);
    m.decimals = decimals;
    m.isBool = isBool;
    return m;
}

// The values are indexes into the array in metricsOf(), so the order here and there must match.
enum class MetricSet { A, B, C, D, E, F };

// Gives the metrics a sensor tile tries to show, in chip order. Sets E and F hold the same two
// metrics and differ only in which comes first.
const QList<DetectorMetric>& metricsOf(MetricSet set)
{
    // Built once on the first call and kept for the life of the program, so callers may hold the
    // returned reference. A new set needs an enumerator, a list at the same position and a larger
    // array size.
    static const std::array<QList<DetectorMetric>, 6> sets = [] {
        const DetectorMetric temp = metric({"tempC", "TempC"}, "Temp", " °C", 1);
        const DetectorMetric battery = metric({"batteryPercent", "BatteryPercent"}, "Battery", " %", 0);
        return std::array<QList<DetectorMetric>, 6>{
            QList<DetectorMetric>{metric({"childrenCount", "ChildrenCount", "children"}, "Children", "", 0), temp},
            QList<DetectorMetric>{metric({"irLevel", "IrLevel", "brightness"}, "Brightness", "", 0),
                                  metric({"relay", "Relay"}, "On", "", 0, true)},
            QList<DetectorMetric>{metric({"tempC", "TempC", "temperature"}, "Temp", " °C", 1), battery},
            QList<DetectorMetric>{temp, metric({"irLevel", "IrLevel"}, "Level", "", 0)},
            QList<DetectorMetric>{battery, temp},
            QList<DetectorMetric>{temp, battery},
        };
    }();
    return sets[static_cast<size_t>(set)];
}

// Chooses what the status chip of a sensor is read from: the relay, the alarm, the detected flag,
// or, for plain, just whether the device is online.
enum class StatusMode { onOff, alarm, presence, plain };

// One table row per sensor kind. The metrics and the status mode are independent: a dimmer has an
// on/off status and also lists its relay among its metrics.
struct SensorLook {
    SensorKind kind;
    const char* subtitle;
    const char* icon;
    StatusMode mode;
    MetricSet metrics;
    const char* deviceType;
};

// In the order of SensorKind.
constexpr SensorLook kSensorLooks[] = {
    {SensorKind::hub, "Hub / Gateway", "hub", StatusMode::plain, MetricSet::A, "Hub"},
    {SensorKind::irrigation, "Irrigation", "humidifier", StatusMode::onOff, MetricSet::F, "Irrigation"},
    {SensorKind::waterFlow, "Water Flow Meter", "humidifier", StatusMode::plain, MetricSet::F, "WaterFlow"},
    {SensorKind::wallSwitch, "In-wall Switch", "switch", StatusMode::onOff, MetricSet::F, "WallSwitch"},
    {SensorKind::probeThermometer, "Probe Thermometer", "temperature", StatusMode::plain, MetricSet::C,
     "ProbeThermometer"},
    {SensorKind::sceneButton, "Scene Button", "remote", StatusMode::plain, MetricSet::F, "SceneButton"},
    {SensorKind::dimmer, "Dimmer", "lamp-table", StatusMode::onOff, MetricSet::B, "Dimmer"},
    {SensorKind::airQuality, "Air Quality", "fan", StatusMode::alarm, MetricSet::D, "AirQuality"},
    {SensorKind::gardenTap, "Garden Tap", "humidifier", StatusMode::onOff, MetricSet::F, "GardenTap"},
    {SensorKind::dinRelay, "DIN-rail Relay", "power", StatusMode::onOff, MetricSet::F, "DinRelay"},
    {SensorKind::presenceSensor, "Presence Sensor", "eye", StatusMode::presence, MetricSet::F, "PresenceSensor"},
    {SensorKind::smartBulb, "Smart Bulb", "light-strip", StatusMode::onOff, MetricSet::B, "SmartBulb"},
    {SensorKind::einkDisplay, "E-ink Display", "device", StatusMode::plain, MetricSet::F, "EinkDisplay"},
    {SensorKind::gpsTracker, "GPS Tracker", "location", StatusMode::plain, MetricSet::E, "GpsTracker"},
    {SensorKind::carController, "Car Controller", "joystick", StatusMode::plain, MetricSet::E, "CarController"},
    {SensorKind::plantWatering, "Plant Watering", "humidifier", StatusMode::onOff, MetricSet::F, "PlantWatering"},
    {SensorKind::agriWeather, "Weather Station", "sun", StatusMode::plain, MetricSet::D, "AgriWeather"},
    {SensorKind::soilProbe, "Soil Probe", "temperature", StatusMode::plain, MetricSet::C, "SoilProbe"},
    {SensorKind::multiZoneIrrigation, "Multi-Zone Irrigation", "humidifier", StatusMode::onOff, MetricSet::F,
     "MultiZoneIrrigation"},
    {SensorKind::greenhouseClimate, "Greenhouse Climate", "sun", StatusMode::plain, MetricSet::D, "GreenhouseClimate"},
    {SensorKind::waterTankLevel, "Tank / Pump Monitor", "humidifier", StatusMode::alarm, MetricSet::F,
     "WaterTankLevel"},
    {SensorKind::frostAlarm, "Frost Alarm", "shield", StatusMode::alarm, MetricSet::F, "FrostAlarm"},
    {SensorKind::fertigation, "Fertigation", "humidifier", StatusMode::onOff, MetricSet::F, "Fertigation"},
    {SensorKind::loraGateway, "LoRa Gateway", "wifi", StatusMode::plain, MetricSet::F, "LoraGateway"},
    {SensorKind::siloMonitor, "Silo Monitor", "device", StatusMode::alarm, MetricSet::F, "SiloMonitor"},
    {SensorKind::livestockCollar, "Livestock Collar", "location", StatusMode::plain, MetricSet::E, "LivestockCollar"},
};
// Catches a kind added without a row. It compares the count only, so the order of the rows has to
// be kept by hand: lookOf() finds a row by position and does not check its kind member.
static_assert(std::size(kSensorLooks) == kSensorKindCount);

const SensorLook& lookOf(SensorKind kind)
{
    const auto i = static_cast<size_t>(kind);
    // A value outside the table falls back to the first row, the hub, rather than reading past the
    // end.
    return i < std::size(kSensorLooks) ? kSensorLooks[i] : kSensorLooks[0];
}

struct DetectorLook {
    const char* icon;
    const char* subtitle;
    DetectorMetric metric;
};

// Returns by value, since the metric is built on each call. The switch has no default, which lets
// compilers warn when a new kind has no case; the return after it serves values outside the
// enumerators.
DetectorLook lookOf(DetectorKind kind)
{
    switch (kind) {
    case DetectorKind::flame: return {"flame", "Flame Detector", metric({"tempC", "TempC"}, "Temp", " °C", 1)};
    case DetectorKind::gas: return {"gas", "Gas Detector", metric({"lpgPpm", "LpgPpm"}, "LPG", " ppm", 0)};
    case DetectorKind::smoke:
        return {"smoke", "Smoke Detector", metric({"smokePctObsc", "SmokePctObsc"}, "Obscuration", " %/ft", 1)};
    }
    return {"flame", "Flame Detector", metric({"tempC", "TempC"}, "Temp", " °C", 1)};
}

struct CoverLook {
    const char* icon;
    const char* subtitle;
};

// Same shape as the detector lookup: a value that matches no case looks like a curtain.
CoverLook lookOf(CoverKind kind)
{
    switch (kind) {
    case CoverKind::curtain: return {"curtain", "Curtain"};
    case CoverKind::garageDoor: return {"garage", "Garage Door"};
    case CoverKind::window: return {"window", "Window"};
    case CoverKind::doorRail: return {"doorrail", "Door Rail"};
    case CoverKind::blind: return {"blind", "Blind"};
    }
    return {"curtain", "Curtain"};
}

QString textOf(const Json* v)
{
    if (!v)
        return {};
    // Strings are taken as they are because dump() would put quotes around them. Other values
    // become their JSON text, so the number 3 reads "3" and true reads "true".
    return v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString::fromStdString(v->dump());
}

// Expects text already in lower case, since only the first letter is touched: "listening" becomes
// "Listening".
QString capitalised(const QString& lower)
{
    return lower.isEmpty() ? lower : lower.left(1).toUpper() + lower.mid(1);
}

// Adds one tile per socket, so a plug with three sockets fills three places in the grid. These
// tiles carry a status label and a toggle in place of chips, and their on flag is the socket's own
// status, with no check of age or liveness.
void addSocketTiles(const ExtensionModel& plug, const QSet<QString>& pending, QList<DashboardTile>& out)
{
    for (const SocketModel& socket : plug.sockets) {
        DashboardTile t;
        t.family = QStringLiteral("socket");
        // Plug "p1" with socket "2" gives "socket:p1-2". The pending set names the same socket
        // "p1-2", without the prefix, so whoever fills that set must join the ids in the same way.
        t.key = QStringLiteral("socket:") + plug.deviceId + QLatin1Char('-') + socket.id;
        t.deviceId = plug.deviceId;
        t.socketId = socket.id;
        const QString iconKey = socket.icon.value_or(QString());
        t.iconAsset = koIotIconAsset(iconKey);
        t.title = socket.name.isEmpty() ? QStringLiteral("Socket") : socket.name;
        t.subtitle = plug.deviceName;
        t.on = socket.status;
        t.pending = pending.contains(plug.deviceId + QLatin1Char('-') + socket.id);
        // A pending switch hides the state, which may be about to change, and toggleable goes off
        // with it so that the socket cannot be switched again meanwhile.
        t.statusLabel = t.pending ? QStringLiteral("…") : socket.status ? QStringLiteral("On") : QStringLiteral("Off");
        t.toggleable = !t.pending;
        const QVariantMap ids{{"deviceId", plug.deviceId}, {"socketId", socket.id}};
        // A copy, because the schedule page needs names and an icon as well, while the logs and
        // settings routes keep just the two ids.
        QVariantMap schedule = ids;
        schedule.insert(QStringLiteral("deviceName"), plug.deviceName);
        schedule.insert(QStringLiteral("socketName"), socket.name);
        // The page receives a key, not a path, and "icon_default" when the socket has none. The
        // socket name goes along unchanged, even when it is empty and the tile shows "Socket".
        schedule.insert(QStringLiteral("socketIcon"), iconKey.isEmpty() ? QStringLiteral("icon_default") : iconKey);
        const DashboardRoute settings{QStringLiteral("/dashboard/device-config"), ids};
        t.actions = {action(kIconTimer, "Timer / Schedule", "/dashboard/device-actions", schedule),
                     action(kIconHistory, "Usage logs", "/dashboard/reports", ids), settingsAction(settings)};
        t.tap = settings;
        out << t;
    }
}

// Stands in for a plug that lists no sockets, so that the device still has a place in the grid.
// Its on flag is isAlive alone: no age limit applies and freshUntil is not set here.
DashboardTile plugTile(const ExtensionModel& plug)
{
    DashboardTile t = tileOf(QStringLiteral("plug"), plug.deviceId, asset("power"),
                             plug.deviceName.isEmpty() ? plug.deviceId : plug.deviceName,
                             plug.isAlive ? QStringLiteral("Online") : QStringLiteral("Offline"));
    t.on = plug.isAlive;
    t.tap = DashboardRoute{QStringLiteral("/dashboard/device-config"), {{"deviceId", plug.deviceId}}};
    return t;
}

// Needs the whole grid input, unlike the other builders, because the name of a sensor may come
// from the plug list.
DashboardTile temperatureTile(const QString& id, const TempReading& r, const DashboardGridInput& in,
                              const QDateTime& now)
{
    QString name;
    if (const QString* n = in.tempNames.find(id))
        name = *n;
    // The name is looked for in tempNames, then in the plug with the same device id, and at last
    // the id itself is shown. An empty name counts as missing at each step.
    if (name.isEmpty()) {
        const auto plug = std::find_if(in.extensions.begin(), in.extensions.end(),
                                       [&](const ExtensionModel& x) { return x.deviceId == id; });
        if (plug != in.extensions.end())
            name = plug->deviceName;
    }
    DashboardTile t = tileOf(QStringLiteral("temperature"), id, asset("temperature"), name.isEmpty() ? id : name,
                             QStringLiteral("Temperature sensor"));
    // A reading that does not say whether the sensor is alive counts as alive, which leaves the
    // age of the update to decide. Temperature sensors have a limit of their own.
    markFreshness(t, r.lastUpdateUtc, r.isAlive.value_or(true), kTemperatureFreshMs, now);
    if (r.temperatureC)
        // Rounded as every other screen rounds a reading, so the sensor reads
        // the same on its tile, its log and its reports.
        t.chips << metricChip(kIconThermometer, fixedHalfAway(*r.temperatureC, 1) + QStringLiteral(" °C"),
                              QStringLiteral("primary"));
    // Each value is optional by itself: a sensor without humidity shows one chip, and one without
    // any value shows none.
    if (r.humidityPercent)
        t.chips << metricChip(kIconWaterDrop, fixedHalfAway(*r.humidityPercent, 0) + QLatin1Char('%'),
                              QStringLiteral("info"));
    const DashboardRoute logs{QStringLiteral("/dashboard/temperature-logs"), {{"deviceId", id}}};
    t.actions = {action(kIconRule, "Rules / Automation", "/dashboard/temperature-actions", {{"temperatureId", id}}),
                 DashboardTileAction{kIconHistory, QStringLiteral("Readings log"), logs}};
    t.tap = logs;
    return t;
}

DashboardTile detectorTile(const QString& id, const DetectorState& d, const QDateTime& now)
{
    const DetectorLook look = lookOf(d.kind);
    DashboardTile t =
        tileOf(QStringLiteral("detector"), id, asset(look.icon), d.name, QString::fromLatin1(look.subtitle));
    markFreshness(t, d.lastUpdateUtc, d.isAlive, kDeviceFreshMs, now);
    // Read from the last reading whatever its age, so a detector that has gone offline in alarm
    // keeps its ALARM chip while its on flag drops.
    const bool alarm = readAlarm(d.reading);
    t.chips << (alarm ? statusChip(QStringLiteral("ALARM"), QStringLiteral("alert"))
                      : statusChip(QStringLiteral("Normal"), QStringLiteral("success")));
    // No chip when the reading yields no value for this metric. An alarm changes the chip's icon
    // but not its tone, as the status chip already carries the alert.
    if (const auto value = look.metric.format(d.reading))
        t.chips << metricChip(alarm ? kIconWarning : kIconSensor, look.metric.label + QStringLiteral(": ") + *value,
                              QStringLiteral("info"));
    // The log and rule routes name the kind by its value name, such as "smoke"; the settings route
    // below takes restName() instead. The two are not interchangeable.
    const QString kind = valueName(d.kind);
    const DashboardRoute logs{QStringLiteral("/dashboard/detector-logs"), {{"detector", kind}, {"deviceId", id}}};
    t.actions = {
        action(kIconAlarmRules, "Alarm rules", "/dashboard/detector-actions", {{"detector", kind}, {"deviceId", id}}),
        DashboardTileAction{kIconHistory, QStringLiteral("Event log"), logs},
        settingsAction(deviceConfig(id, restName(d.kind), d.name))};
    t.tap = logs;
    return t;
}

// One builder serves every sensor kind: what differs between them comes from the look row, so a
// new kind normally needs a row and no code here.
DashboardTile sensorTile(const QString& id, const SensorState& s, const QDateTime& now)
{
    const SensorLook& look = lookOf(s.kind);
    DashboardTile t =
        tileOf(QStringLiteral("sensor"), id, asset(look.icon), s.name, QString::fromLatin1(look.subtitle));
    markFreshness(t, s.lastUpdateUtc, s.isAlive, kDeviceFreshMs, now);
    // The on/off, alarm and presence chips come from the reading and ignore its age. Only plain
    // uses t.on, so markFreshness() has to run before this switch.
    switch (look.mode) {
    case StatusMode::onOff:
        t.chips << (readRelay(s.reading) ? statusChip(QStringLiteral("On"), QStringLiteral("success"))
                                         : statusChip(QStringLiteral("Off"), QStringLiteral("muted")));
        break;
    case StatusMode::alarm:
        t.chips << (readAlarm(s.reading) ? statusChip(QStringLiteral("ALARM"), QStringLiteral("alert"))
                                         : statusChip(QStringLiteral("Normal"), QStringLiteral("success")));
        break;
    case StatusMode::presence:
        t.chips << (readDetected(s.reading, s.kind) ? statusChip(QStringLiteral("Present"), QStringLiteral("info"))
                                                    : statusChip(QStringLiteral("Clear"), QStringLiteral("muted")));
        break;
    case StatusMode::plain:
        t.chips << (t.on ? statusChip(QStringLiteral("Online"), QStringLiteral("success"))
                         : statusChip(QStringLiteral("Offline"), QStringLiteral("muted")));
        break;
    }
    // Metrics the reading lacks are left out, so a set is a list of what may appear and not a
    // promise.
    for (const DetectorMetric& m : metricsOf(look.metrics)) {
        if (const auto value = m.format(s.reading))
            t.chips << metricChip(kIconSensor, m.label + QStringLiteral(": ") + *value, QStringLiteral("info"));
    }
    // Sensors have no log route here, so the tap and the single action both open the settings.
    const DashboardRoute settings = deviceConfig(id, QString::fromLatin1(look.deviceType), s.name);
    t.actions = {settingsAction(settings)};
    t.tap = settings;
    return t;
}

DashboardTile coverTile(const QString& id, const CoverDeviceState& c, const QDateTime& now)
{
    const CoverLook look = lookOf(c.kind);
    DashboardTile t = tileOf(QStringLiteral("cover"), id, asset(look.icon), c.name, QString::fromLatin1(look.subtitle));
    markFreshness(t, c.lastUpdateUtc, c.isAlive, kDeviceFreshMs, now);
    t.coverKind = valueName(c.kind);
    // A reading without a position shows as 0%, the same as a real position of 0.
    t.coverPosition = readPosition(c.reading).value_or(0);
    // An obstruction counts for garage doors alone; another cover that reports one keeps its
    // normal look.
    const bool obstructed = c.kind == CoverKind::garageDoor && readObstruction(c.reading);
    // Position and state share one chip, as in "40%  ·  " followed by the state's label. An
    // obstruction turns this chip to alert and adds a second one that names the cause.
    t.chips << statusChip(QString::number(t.coverPosition) + QStringLiteral("%  ·  ") +
                              coverStateLabel(readState(c.reading)),
                          obstructed ? QStringLiteral("alert") : QStringLiteral("info"));
    if (obstructed)
        t.chips << metricChip(kIconWarning, QStringLiteral("Obstruction"), QStringLiteral("alert"));
    const QVariantMap ids{{"cover", t.coverKind}, {"deviceId", id}};
    const DashboardRoute control{QStringLiteral("/dashboard/cover-control"), ids};
    t.actions = {DashboardTileAction{kIconTune, QStringLiteral("Control"), control},
                 action(kIconHistory, "Movement log", "/dashboard/cover-logs", ids),
                 settingsAction(deviceConfig(id, restName(c.kind), c.name))};
    t.tap = control;
    return t;
}

DashboardTile voiceHubTile(const QString& id, const VoiceHubState& h, const QDateTime& now)
{
    DashboardTile t = tileOf(QStringLiteral("voiceHub"), id, asset("mic"), h.name, QStringLiteral("Voice hub"));
    markFreshness(t, h.lastUpdateUtc, h.isAlive, kDeviceFreshMs, now);

    // Lower case makes "Error" and "error" pick the same tone below. A missing state and an empty
    // one both become "idle", so the status chip has text in either case.
    const Json* stateValue = jsonread::firstPresent(h.reading, {"state", "State"});
    QString state = stateValue ? textOf(stateValue).toLower() : QStringLiteral("idle");
    if (state.isEmpty())
        state = QStringLiteral("idle");
    const Json* mutedValue = jsonread::firstPresent(h.reading, {"muted", "Muted"});
    // Only the boolean true mutes; a text "true" does not.
    const bool muted = mutedValue && mutedValue->is_boolean() && mutedValue->get<bool>();
    // A live reading names them "lastTranscript" and "lastReply"; the row the
    // dashboard loads has its "last" prefixes taken off like every family's,
    // so until the hub's first reading they are "transcript" and "reply".
    const Json* transcriptValue = jsonread::firstPresent(h.reading, {"lastTranscript", "LastTranscript"});
    // A live key that is found wins even if its text is empty; the short names are tried only when
    // it is absent.
    const Json* replyValue = jsonread::firstPresent(h.reading, {"lastReply", "LastReply"});
    const QString transcript =
        textOf(transcriptValue ? transcriptValue : jsonread::firstPresent(h.reading, {"transcript", "Transcript"}));
    const QString reply = textOf(replyValue ? replyValue : jsonread::firstPresent(h.reading, {"reply", "Reply"}));

    // The tone for idle and for any state not named below. Such a state is still shown by its own
    // name, so a new one needs no change here unless it should have a colour.
    QString tone = QStringLiteral("muted");
    if (state == QLatin1String("error"))
        tone = QStringLiteral("alert");
    else if (state == QLatin1String("listening") || state == QLatin1String("speaking"))
        tone = QStringLiteral("primary");
    else if (state == QLatin1String("thinking"))
        tone = QStringLiteral("info");
    t.chips << statusChip(capitalised(state), tone);
    if (muted)
        t.chips << metricChip(kIconVolumeOff, QStringLiteral("Muted"), QStringLiteral("muted"));
    // Empty texts add no chip, so a hub that has not been spoken to shows just its state, and
    // "Muted" when that applies.
    if (!transcript.isEmpty())
        t.chips << metricChip(kIconSpeaking, QStringLiteral("”") + transcript + QStringLiteral("”"),
                              QStringLiteral("info"));
    if (!reply.isEmpty())
        t.chips << metricChip(kIconChat, reply, QStringLiteral("primary"));

    const DashboardRoute logs{QStringLiteral("/dashboard/voicehub-logs"), {{"deviceId", id}}};
    t.actions = {action(kIconTune, "Settings / Say", "/dashboard/voicehub-actions", {{"voiceHubId", id}}),
                 DashboardTileAction{kIconHistory, QStringLiteral("Conversation log"), logs},
                 settingsAction(deviceConfig(id, QStringLiteral("VoiceHub"), h.name), "Device settings")};
    t.tap = logs;
    return t;
}

// A remote has no reading or liveness, so the tile is fixed as on and says "IR" where a socket
// shows its state. The brand stands alone as subtitle when no device type is known.
DashboardTile irTile(const IrDevice& ir)
{
    DashboardTile t = tileOf(QStringLiteral("ir"), ir.id, asset("remote"),
                             ir.label.isEmpty() ? QStringLiteral("IR device") : ir.label,
                             ir.deviceType.isEmpty() ? ir.brand : ir.brand + QStringLiteral(" • ") + ir.deviceType);
    t.on = true;
    t.statusLabel = QStringLiteral("IR");
    const QVariantMap ids{{"irId", ir.id}};
    t.actions = {action(kIconTimer, "Timer / Schedule", "/dashboard/ir-actions", ids),
                 action(kIconHistory, "Activity log", "/dashboard/ir-logs", ids)};
    t.tap = DashboardRoute{QStringLiteral("/dashboard/ir-settings"), ids};
    return t;
}

}  // namespace

// Gives the width of one tile for a grid of the given width: as many columns as minTile allows,
// from 1 to 10, with the space left after the gaps shared equally.
qreal dashboardTileWidth(qreal width, qreal minTile, qreal maxTile)
{
    // Covers NaN and infinity as well as negative widths, so the cast to int below does not meet
    // them.
    if (!std::isfinite(width) || width < 0)
        width = 0;
    // Written as a negation so that NaN is caught along with zero and negatives; the division
    // below needs a positive minTile. Without one, the result is a single tile as wide as maxTile
    // and the width permit.
    if (!(minTile > 0))
        return std::min(width, std::max<qreal>(0, maxTile));
    // A width of 1000 with minTile 300 gives 3 columns and so two gaps. A width of 100 with
    // minTile 160 gives 0, raised to 1 so that there is always a column to divide by.
    const int columns = std::clamp(static_cast<int>(std::floor(width / minTile)), 1, 10);
    const qreal usable = std::max(width - kTileGap * (columns - 1), minTile);
    qreal tile = usable / columns;
    tile = std::max(tile, minTile);
    // The order of the limits matters: minTile is applied first, then the width and maxTile may
    // cut below it. In the 100 by 160 case the tile is raised to 160 and then cut to 100, so it
    // does not overflow.
    tile = std::min(tile, width);
    tile = std::min(tile, maxTile);
    return tile;
}

bool dashboardFresh(const std::optional<QDateTime>& lastUpdateUtc, bool alive, qint64 limitMs, const QDateTime& now)
{
    if (!alive || !lastUpdateUtc || !lastUpdateUtc->isValid())
        return false;
    // The limit itself is included, which markFreshness() relies on. A last update later than now
    // gives a negative age and counts as fresh.
    return lastUpdateUtc->msecsTo(now) <= limitMs;
}

// The order of the loops is the order of the tiles. The same input and time give the same list,
// with the same keys, so a rebuild can be matched to the tiles before it.
QList<DashboardTile> buildDashboardTiles(const DashboardGridInput& in, const QDateTime& now)
{
    QList<DashboardTile> out;
    for (const ExtensionModel& plug : in.extensions) {
        // A plug yields either its sockets or one tile for itself, never both.
        if (plug.sockets.isEmpty())
            out << plugTile(plug);
        else
            addSocketTiles(plug, in.pending, out);
    }
    for (const QString& id : in.temps.keys())
        out << temperatureTile(id, in.temps.at(id), in, now);
    for (const QString& id : in.detectors.keys())
        out << detectorTile(id, in.detectors.at(id), now);
    for (const QString& id : in.sensors.keys())
        out << sensorTile(id, in.sensors.at(id), now);
    for (const QString& id : in.covers.keys())
        out << coverTile(id, in.covers.at(id), now);
    for (const QString& id : in.voiceHubs.keys())
        out << voiceHubTile(id, in.voiceHubs.at(id), now);
    for (const IrDevice& ir : in.irDevices)
        out << irTile(ir);

    // Two entries for one device (a plug listed twice, a repeated remote)
    // still need keys of their own.
    QHash<QString, int> seen;
    // Tiles are changed in place, and counting uses the key as built, before a suffix is added.
    // Three tiles with key "ir:a" become "ir:a", "ir:a#1" and "ir:a#2", so the first keeps the key
    // it would have alone.
    for (DashboardTile& t : out) {
        const int n = seen[t.key]++;
        if (n > 0)
            t.key += QLatin1Char('#') + QString::number(n);
    }
    return out;
}

}  // namespace casoru
