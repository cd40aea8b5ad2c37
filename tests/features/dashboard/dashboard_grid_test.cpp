// The dashboard's device grid: the tile width over the available width, the
// age limits of the timed families, the chips and routes of each family,
// the order of the tiles, and the model's row-by-row updates on virtual time.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/app_qml.h"
#include "app/core/screen_registry.h"
#include "app/features/dashboard/presentation/dashboard_grid.h"
#include "app/features/dashboard/presentation/dashboard_grid_model.h"
#include "app/features/devices/presentation/temperature_logs_screen_state.h"
#include "app/route_table.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// A fixed UTC instant stands in for the present, so the ages in these tests do not depend on the
// machine's clock or time zone. It is passed to buildDashboardTiles and also starts the virtual
// clock of the model tests.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);

// Sockets are numbered from 1 and named S1, S2 and so on; only the first is switched on and none
// has an icon. With 0 sockets the plug gets a single tile of its own instead of one per socket.
ExtensionModel plug(const QString& id, const QString& name, int sockets, bool alive = true)
{
    ExtensionModel p;
    p.deviceId = id;
    p.deviceName = name;
    p.isAlive = alive;
    for (int i = 1; i <= sockets; ++i)
        p.sockets << SocketModel{QString::number(i), QStringLiteral("S%1").arg(i), i == 1, std::nullopt};
    return p;
}

// The kind's type picks the family, so one helper serves detectors, sensors and covers. The age is
// subtracted from kNow: the default 0 means updated just now, and a larger age puts the last
// update further back.
template <typename Kind>
KindedDeviceState<Kind> device(Kind kind, const QString& name, Json reading, qint64 ageMs = 0, bool alive = true)
{
    KindedDeviceState<Kind> d;
    d.kind = kind;
    d.name = name;
    d.isAlive = alive;
    d.reading = std::move(reading);
    d.lastUpdateUtc = kNow.addMSecs(-ageMs);
    return d;
}

QStringList texts(const DashboardTile& t)
{
    QStringList out;
    for (const DashboardChip& c : t.chips)
        out << c.text;
    return out;
}

// The result points into the tile's own action list, so the tile has to outlive it. Labels are
// compared exactly and the first match wins.
const DashboardTileAction* actionNamed(const DashboardTile& t, const QString& label)
{
    for (const DashboardTileAction& a : t.actions) {
        if (a.label == label)
            return &a;
    }
    return nullptr;
}

// For inputs that hold a single device. ASSERT macros cannot be used in a function that returns a
// value, so the size is checked with EXPECT, and value(0) then gives a default tile for an empty
// list where an index would be out of range.
DashboardTile only(const DashboardGridInput& in)
{
    const QList<DashboardTile> tiles = buildDashboardTiles(in, kNow);
    EXPECT_EQ(tiles.size(), 1);
    return tiles.value(0);
}

}  // namespace

TEST(DashboardTileWidth, FollowsTheWidthWithinTheDesignsLimits)
{
    struct Case {
        qreal width, minTile, maxTile, tile;
    };
    // The gap between tiles is 12. At 700 four tiles share what three gaps leave: (700 - 36) / 4 =
    // 166. At 500 with the smaller limits it is (500 - 24) / 3 = 476 / 3, which has no exact
    // decimal form, hence the tolerance. At 330 two tiles would get 159 each and are raised to
    // 160. Below one minimum tile the width itself is used, so 100 gives 100 and 0 gives 0.
    for (const Case& c :
         {Case{330, 160, 230, 160}, Case{1000, 160, 230, 160}, Case{100, 160, 230, 100}, Case{700, 160, 230, 166},
          Case{2400, 160, 230, 229.2}, Case{3000, 160, 230, 230}, Case{500, 130, 180, 476.0 / 3}, Case{0, 160, 230, 0}})
        EXPECT_NEAR(dashboardTileWidth(c.width, c.minTile, c.maxTile), c.tile, 1e-9) << c.width << " " << c.minTile;
    // At 330 two columns are computed, but two 160 tiles and the gap need 332:
    // the second tile wraps.
    EXPECT_GT(2 * dashboardTileWidth(330, 160, 230) + kTileGap, 330);
}

TEST(DashboardFreshness, TimedFamiliesCountAsOnlineOnlyWithinTheirLimit)
{
    struct Case {
        const char* what;
        std::optional<qint64> ageMs;
        std::optional<bool> alive;
        bool temperature;
        bool online;
    };
    // The limits are inclusive: 40000 ms for a temperature sensor and 90000 ms for a detector, and
    // one millisecond more turns the tile offline. A temperature reading that does not say whether
    // it is alive counts as alive, while an explicit false beats even a fresh reading. Without a
    // last update a device is offline, and a time slightly ahead of the present still counts as
    // online.
    const Case cases[] = {
        {"temperature at its limit", 40000, true, true, true},
        {"temperature just past it", 40001, true, true, false},
        {"temperature without isAlive", 1000, std::nullopt, true, true},
        {"temperature not alive", 0, false, true, false},
        {"temperature never updated", std::nullopt, true, true, false},
        {"detector at its limit", 90000, true, false, true},
        {"detector just past it", 90001, true, false, false},
        {"detector in the future", -5000, true, false, true},
        {"detector never updated", std::nullopt, true, false, false},
    };
    for (const Case& c : cases) {
        DashboardGridInput in;
        // A missing age stays a missing timestamp. It must not turn into age 0, which would mean
        // updated just now.
        const std::optional<QDateTime> last =
            c.ageMs ? std::optional<QDateTime>(kNow.addMSecs(-*c.ageMs)) : std::nullopt;
        if (c.temperature) {
            TempReading r;
            r.lastUpdateUtc = last;
            r.isAlive = c.alive;
            in.temps.insert(QStringLiteral("t1"), r);
        } else {
            // A detector's alive flag is a plain bool, so a case that leaves it out would count as
            // not alive; the detector cases here all set it. The helper always fills in a time, so
            // the last update is written over afterwards to allow for never updated.
            DetectorState d =
                device(DetectorKind::smoke, QStringLiteral("Hall"), Json::object(), 0, c.alive.value_or(false));
            d.lastUpdateUtc = last;
            in.detectors.insert(QStringLiteral("d1"), d);
        }
        EXPECT_EQ(only(in).on, c.online) << c.what;
    }
}

TEST(DashboardTiles, ChipsOfEveryFamilyReadTheirOwnRules)
{
    struct Case {
        const char* what;
        DashboardGridInput in;
        QStringList chips;
        // The tone of the first chip, which carries the state of the device; the chips after it
        // show readings and details.
        QString firstTone;
    };
    // Each of these helpers builds an input with one device updated at kNow, so the tile is fresh
    // and only() finds exactly one.
    const auto detector = [](DetectorKind k, Json reading) {
        DashboardGridInput in;
        in.detectors.insert(QStringLiteral("d"), device(k, QStringLiteral("D"), std::move(reading)));
        return in;
    };
    const auto sensor = [](SensorKind k, Json reading) {
        DashboardGridInput in;
        in.sensors.insert(QStringLiteral("s"), device(k, QStringLiteral("S"), std::move(reading)));
        return in;
    };
    const auto cover = [](CoverKind k, Json reading) {
        DashboardGridInput in;
        in.covers.insert(QStringLiteral("c"), device(k, QStringLiteral("C"), std::move(reading)));
        return in;
    };
    // The voice hub state is filled in by hand because the device() helper makes only the states
    // that carry a kind.
    const auto hub = [](Json reading) {
        DashboardGridInput in;
        VoiceHubState h;
        h.name = QStringLiteral("Kitchen");
        h.isAlive = true;
        h.reading = std::move(reading);
        h.lastUpdateUtc = kNow;
        in.voiceHubs.insert(QStringLiteral("v"), h);
        return in;
    };
    // Either value may be missing, and a missing one leaves out its chip instead of showing a
    // zero.
    const auto temperature = [](std::optional<double> t, std::optional<double> h) {
        DashboardGridInput in;
        TempReading r;
        r.temperatureC = t;
        r.humidityPercent = h;
        r.lastUpdateUtc = kNow;
        in.temps.insert(QStringLiteral("t"), r);
        return in;
    };
    // One reading serves two covers: the garage door shows the obstruction and turns to the alert
    // tone, the curtain shows the same position and state without it.
    const Json garage{{"position", 100}, {"state", "open"}, {"obstruction", true}};
    // Names in a reading are accepted with a small or a capital first letter, as in alarm and
    // Alarm. The values are judged field by field: the text "TRUE" raises an alarm, but a relay of
    // 1 is not on and a muted of "true" does not mute. Numbers are rounded for display, 412.6 to
    // 413 and 61.25 to 61.3, and a battery level sent as text is still shown. A cover without a
    // reading falls back to 0% and Unknown.
    const Case cases[] = {
        {"gas reading", detector(DetectorKind::gas, {{"lpgPpm", 412.6}}), {"Normal", "LPG: 413 ppm"}, "success"},
        {"alarm as capitals",
         detector(DetectorKind::flame, {{"alarm", "TRUE"}, {"TempC", 61.25}}),
         {"ALARM", "Temp: 61.3 °C"},
         "alert"},
        {"smoke without its metric", detector(DetectorKind::smoke, {{"alarm", false}}), {"Normal"}, "success"},
        {"dimmer",
         sensor(SensorKind::dimmer, {{"relay", true}, {"brightness", 40}}),
         {"On", "Brightness: 40", "On: Yes"},
         "success"},
        {"wall switch off",
         sensor(SensorKind::wallSwitch, {{"relay", 1}, {"batteryPercent", "87"}}),
         {"Off", "Battery: 87 %"},
         "muted"},
        {"presence", sensor(SensorKind::presenceSensor, {{"presenceSensorDetected", "true"}}), {"Present"}, "info"},
        {"air quality alarm",
         sensor(SensorKind::airQuality, {{"Alarm", true}, {"irLevel", "high"}}),
         {"ALARM", "Level: high"},
         "alert"},
        {"plain hub", sensor(SensorKind::hub, {{"children", 3}}), {"Online", "Children: 3"}, "success"},
        {"garage door obstructed",
         cover(CoverKind::garageDoor, garage),
         {QStringLiteral("100%  ·  Open"), "Obstruction"},
         "alert"},
        {"curtain ignores obstruction", cover(CoverKind::curtain, garage), {QStringLiteral("100%  ·  Open")}, "info"},
        {"cover without a reading",
         cover(CoverKind::blind, Json::object()),
         {QStringLiteral("0%  ·  Unknown")},
         "info"},
        {"voice hub listening", hub({{"state", "LISTENING"}}), {"Listening"}, "primary"},
        {"muted as text is not muted", hub({{"State", "error"}, {"muted", "true"}}), {"Error"}, "alert"},
        {"muted, transcript and reply",
         hub({{"muted", true}, {"lastTranscript", "lights on"}, {"LastReply", "Done"}}),
         {"Idle", "Muted", QStringLiteral("”lights on”"), "Done"},
         "muted"},
        {"temperature and humidity", temperature(21.54, 44.6), {QStringLiteral("21.5 °C"), "45%"}, "primary"},
        {"temperature alone", temperature(-3.0, std::nullopt), {QStringLiteral("-3.0 °C")}, "primary"},
    };
    for (const Case& c : cases) {
        const DashboardTile t = only(c.in);
        EXPECT_EQ(texts(t), c.chips) << c.what;
        // The comparison above does not stop the test, so the first chip is read only if there is
        // one.
        if (!t.chips.isEmpty()) {
            EXPECT_EQ(t.chips[0].tone, c.firstTone) << c.what;
        }
    }
}

// One reading of a sensor reads the same on its dashboard tile as in its
// readings log, ties and values stored just below a half included.
TEST(DashboardTiles, ASensorReadingReadsAsInItsLog)
{
    struct Case {
        double temperature;
        double humidity;
    };
    // 44.5 and 60.5 are exact ties, while 0.15 has no exact binary form and is stored slightly
    // below the half. Rounding the stored value and rounding its decimal text can differ on such
    // numbers, so tile and log have to round in the same way.
    for (const Case c : {Case{21.45, 44.5}, Case{0.15, 50.49}, Case{-3.05, 60.5}, Case{22.0, 41.0}}) {
        SCOPED_TRACE(c.temperature);
        DashboardGridInput in;
        TempReading r;
        r.temperatureC = c.temperature;
        r.humidityPercent = c.humidity;
        r.lastUpdateUtc = kNow;
        in.temps.insert(QStringLiteral("t"), r);
        TemperatureLogsScreenState::Reading logged;
        logged.temperature = c.temperature;
        logged.humidity = c.humidity;
        // The expected text comes from the log itself, so the test holds the two together without
        // fixing the wording. The log's title is the tile's chips joined with a comma.
        EXPECT_EQ(texts(only(in)).join(", "), TemperatureLogsScreenState::readingTitle(logged));
    }
}

TEST(DashboardTiles, PlugsAndSocketsComeFirstInOrderWithTheirRoutes)
{
    DashboardGridInput in;
    // The second plug has no name, no sockets and is not alive, which exercises the fallbacks
    // checked further down: its id as the title, Offline as the subtitle and no actions.
    in.extensions = {plug(QStringLiteral("p1"), QStringLiteral("Desk"), 3),
                     plug(QStringLiteral("p2"), QString(), 0, false)};
    in.extensions[0].sockets[1].icon = QStringLiteral("fan");
    in.temps.insert(QStringLiteral("t1"), TempReading{});
    in.irDevices = {IrDevice{QStringLiteral("ir1"), QString(), QStringLiteral("Acme"), QString(), {}, {}}};
    in.voiceHubs.insert(QStringLiteral("v1"), VoiceHubState{});
    in.covers.insert(QStringLiteral("c1"), device(CoverKind::garageDoor, QStringLiteral("Garage"), Json::object()));
    in.sensors.insert(QStringLiteral("s1"), device(SensorKind::gpsTracker, QStringLiteral("Van"), Json::object()));
    in.detectors.insert(QStringLiteral("d1"), device(DetectorKind::gas, QStringLiteral("Kitchen"), Json::object()));
    // A pending socket is named by its plug's id and its own id joined with a dash, here socket 2
    // of p1.
    in.pending = {QStringLiteral("p1-2")};
    const QList<DashboardTile> tiles = buildDashboardTiles(in, kNow);

    QStringList keys;
    for (const DashboardTile& t : tiles)
        keys << t.key;
    // The input was filled in another order on purpose of this check: the tiles are sorted by
    // family, starting with the plugs. A plug with sockets gives one tile per socket and none for
    // itself. The prefix keeps keys apart when two families use the same id.
    EXPECT_EQ(keys,
              (QStringList{"socket:p1-1", "socket:p1-2", "socket:p1-3", "plug:p2", "temperature:t1", "detector:d1",
                           "sensor:s1", "cover:c1", "voiceHub:v1", "ir:ir1"}));

    // While its switch is pending, a socket shows an ellipsis instead of On or Off and cannot be
    // toggled again. The other sockets of the same plug are not affected.
    const DashboardTile& socket = tiles[1];
    EXPECT_EQ(socket.title, "S2");
    EXPECT_EQ(socket.subtitle, "Desk");
    EXPECT_EQ(socket.iconAsset, "assets/icons/fan.svg");
    EXPECT_EQ(socket.statusLabel, QStringLiteral("…"));
    EXPECT_FALSE(socket.toggleable);
    EXPECT_EQ(tiles[0].statusLabel, "On");
    EXPECT_TRUE(tiles[0].toggleable);
    EXPECT_EQ(tiles[2].statusLabel, "Off");
    // The same two arguments open the settings, the usage logs and the tap target, so the page can
    // tell which socket of the plug is meant.
    const QVariantMap ids{{"deviceId", "p1"}, {"socketId", "2"}};
    EXPECT_EQ(actionNamed(socket, "Settings")->target, (DashboardRoute{"/dashboard/device-config", ids}));
    EXPECT_EQ(socket.tap, (DashboardRoute{"/dashboard/device-config", ids}));
    EXPECT_EQ(actionNamed(socket, "Usage logs")->target, (DashboardRoute{"/dashboard/reports", ids}));
    // The schedule page is also given the names and the icon to show. A socket without an icon
    // passes "icon_default", so the argument is never missing.
    EXPECT_EQ(actionNamed(tiles[0], "Timer / Schedule")->target,
              (DashboardRoute{"/dashboard/device-actions",
                              {{"deviceId", "p1"},
                               {"socketId", "1"},
                               {"deviceName", "Desk"},
                               {"socketName", "S1"},
                               {"socketIcon", "icon_default"}}}));

    // The tap still opens the configuration, with the plug's id alone since there is no socket to
    // name.
    const DashboardTile& bare = tiles[3];
    EXPECT_EQ(bare.title, "p2");
    EXPECT_EQ(bare.subtitle, "Offline");
    EXPECT_FALSE(bare.on);
    EXPECT_TRUE(bare.actions.isEmpty());
    EXPECT_EQ(bare.tap, (DashboardRoute{"/dashboard/device-config", {{"deviceId", "p2"}}}));

    // Neither the list of names nor a plug knows t1, so the id becomes the title. The argument's
    // name differs by page: the rules take temperatureId, the logs take deviceId.
    const DashboardTile& temp = tiles[4];
    EXPECT_EQ(temp.title, "t1");
    EXPECT_EQ(actionNamed(temp, "Rules / Automation")->target,
              (DashboardRoute{"/dashboard/temperature-actions", {{"temperatureId", "t1"}}}));
    EXPECT_EQ(temp.tap, (DashboardRoute{"/dashboard/temperature-logs", {{"deviceId", "t1"}}}));

    // Two spellings of the kind are in use: the detector pages take the short "gas", the
    // configuration page takes the device type "GasDetector". Mixing them up would hand a page a
    // kind in the wrong form.
    const DashboardTile& gas = tiles[5];
    EXPECT_EQ(gas.subtitle, "Gas Detector");
    EXPECT_EQ(actionNamed(gas, "Alarm rules")->target,
              (DashboardRoute{"/dashboard/detector-actions", {{"detector", "gas"}, {"deviceId", "d1"}}}));
    EXPECT_EQ(gas.tap, (DashboardRoute{"/dashboard/detector-logs", {{"detector", "gas"}, {"deviceId", "d1"}}}));
    EXPECT_EQ(actionNamed(gas, "Settings")->target,
              (DashboardRoute{"/dashboard/device-config",
                              {{"deviceId", "d1"}, {"deviceType", "GasDetector"}, {"deviceName", "Kitchen"}}}));

    const DashboardTile& tracker = tiles[6];
    EXPECT_EQ(tracker.iconAsset, "assets/icons/location.svg");
    EXPECT_EQ(tracker.tap.arguments.value("deviceType"), "GpsTracker");

    // The control and log pages need the kind of cover beside the id, and the tile carries it too.
    // The configuration page gets the device type, GarageDoor, instead.
    const DashboardTile& garage = tiles[7];
    const QVariantMap coverIds{{"cover", "garageDoor"}, {"deviceId", "c1"}};
    EXPECT_EQ(actionNamed(garage, "Control")->target, (DashboardRoute{"/dashboard/cover-control", coverIds}));
    EXPECT_EQ(garage.tap, (DashboardRoute{"/dashboard/cover-control", coverIds}));
    EXPECT_EQ(actionNamed(garage, "Movement log")->target, (DashboardRoute{"/dashboard/cover-logs", coverIds}));
    EXPECT_EQ(actionNamed(garage, "Settings")->target.arguments.value("deviceType"), "GarageDoor");
    EXPECT_EQ(garage.coverKind, "garageDoor");

    // A hub that has never reported shows Idle but does not count as on. It has two kinds of
    // settings: its own page, opened by voiceHubId, and the general device configuration.
    const DashboardTile& hub = tiles[8];
    EXPECT_EQ(texts(hub), QStringList{"Idle"});
    EXPECT_FALSE(hub.on);  // never updated
    EXPECT_EQ(actionNamed(hub, "Settings / Say")->target,
              (DashboardRoute{"/dashboard/voicehub-actions", {{"voiceHubId", "v1"}}}));
    EXPECT_EQ(actionNamed(hub, "Device settings")->target.arguments.value("deviceType"), "VoiceHub");
    EXPECT_EQ(hub.tap, (DashboardRoute{"/dashboard/voicehub-logs", {{"deviceId", "v1"}}}));

    // A remote has no reading or last update in this input and still counts as on. Its empty name
    // is replaced by "IR device".
    const DashboardTile& ir = tiles[9];
    EXPECT_EQ(ir.title, "IR device");
    EXPECT_EQ(ir.subtitle, "Acme");
    EXPECT_EQ(ir.statusLabel, "IR");
    EXPECT_TRUE(ir.on);
    EXPECT_EQ(ir.tap, (DashboardRoute{"/dashboard/ir-settings", {{"irId", "ir1"}}}));
    EXPECT_EQ(actionNamed(ir, "Activity log")->target, (DashboardRoute{"/dashboard/ir-logs", {{"irId", "ir1"}}}));
}

// Every route a tile pushes is a named route of the table, never the shell's
// fallback; the screens built so far open, the rest their named placeholder.
TEST(DashboardTiles, EveryRouteATilePushesIsInTheRouteTable)
{
    installAppQml();
    DashboardGridInput in;
    // One plug has a socket and one has none, and every other family has one device, so the loop
    // below collects the routes of both plug tiles and of each family.
    in.extensions = {plug(QStringLiteral("p1"), QStringLiteral("Desk"), 1), plug(QStringLiteral("p2"), QString(), 0)};
    in.temps.insert(QStringLiteral("t1"), TempReading{});
    in.detectors.insert(QStringLiteral("d1"), device(DetectorKind::smoke, QStringLiteral("Hall"), Json::object()));
    in.sensors.insert(QStringLiteral("s1"), device(SensorKind::dimmer, QStringLiteral("Lamp"), Json::object()));
    in.covers.insert(QStringLiteral("c1"), device(CoverKind::blind, QStringLiteral("Study"), Json::object()));
    in.voiceHubs.insert(QStringLiteral("v1"), VoiceHubState{});
    in.irDevices = {IrDevice{QStringLiteral("ir1"), QStringLiteral("TV"), QString(), QString(), {}, {}}};
    // A set, because several tiles share a route such as /dashboard/device-config and each route
    // needs checking only once.
    QSet<QString> routes;
    for (const DashboardTile& t : buildDashboardTiles(in, kNow)) {
        routes.insert(t.tap.route);
        for (const DashboardTileAction& a : t.actions)
            routes.insert(a.target.route);
    }
    // The count catches a route that is added or dropped without this test being looked at. The
    // sockets' /dashboard/reports is among them but not in the list below, so for it only the
    // table entry is checked.
    EXPECT_EQ(routes.size(), 14);
    const QStringList built{
        "/dashboard/device-config",    "/dashboard/device-actions",   "/dashboard/temperature-actions",
        "/dashboard/temperature-logs", "/dashboard/detector-actions", "/dashboard/detector-logs",
        "/dashboard/cover-control",    "/dashboard/cover-logs",       "/dashboard/ir-settings",
        "/dashboard/ir-actions",       "/dashboard/ir-logs",          "/dashboard/voicehub-actions",
        "/dashboard/voicehub-logs"};
    for (const QString& route : routes) {
        // The lookup gives nothing for a name the table does not know, so the entry is asserted
        // before its screen is read.
        const std::optional<RouteEntry> entry = RouteTable::fromTable(route, QVariant());
        ASSERT_TRUE(entry.has_value()) << route.toStdString();
        EXPECT_NE(entry->screen, QLatin1String("DashboardShell")) << route.toStdString();
        if (built.contains(route)) {
            EXPECT_NE(ScreenRegistry::urlFor(entry->screen), ScreenRegistry::placeholderUrl()) << route.toStdString();
        }
    }
}

TEST(DashboardTiles, ATemperatureSensorIsNamedByItsListThenByItsPlug)
{
    DashboardGridInput in;
    in.extensions = {plug(QStringLiteral("p1"), QStringLiteral("Desk plug"), 0)};
    // This sensor has the id of the plug, so with no name in the list it takes the plug's, Desk
    // plug. The sensor t2 belongs to no plug and is named by the list.
    in.temps.insert(QStringLiteral("p1"), TempReading{});
    in.temps.insert(QStringLiteral("t2"), TempReading{});
    in.tempNames.insert(QStringLiteral("t2"), QStringLiteral("Bedroom"));
    const QList<DashboardTile> tiles = buildDashboardTiles(in, kNow);
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[1].title, "Desk plug");
    EXPECT_EQ(tiles[2].title, "Bedroom");

    // A remote listed twice keeps two rows with keys of their own.
    in = {};
    in.irDevices = {
        IrDevice{QStringLiteral("ir"), QStringLiteral("TV"), QStringLiteral("Acme"), QStringLiteral("tv"), {}, {}},
        IrDevice{QStringLiteral("ir"), QStringLiteral("TV"), QStringLiteral("Acme"), QStringLiteral("tv"), {}, {}}};
    const QList<DashboardTile> twice = buildDashboardTiles(in, kNow);
    ASSERT_EQ(twice.size(), 2);
    // The keys have to differ even though the two entries are equal in every field, because a row
    // is recognised by its key.
    EXPECT_NE(twice[0].key, twice[1].key);
    // The two parts are joined with a dot; in the order test above, where the second one is empty,
    // the subtitle is "Acme" alone.
    EXPECT_EQ(twice[0].subtitle, QStringLiteral("Acme • tv"));
}

// SetUp gives four rows that the tests refer to by number: the two sockets of Desk at 0 and 1, the
// gas detector at 2 and the curtain at 3. The input is kept as a member so that a test can change
// one part of it and set it again.
class DashboardGridRows : public ::testing::Test {
protected:
    // Declared before the model, so virtual time already stands at kNow when the model is built
    // and lasts until after it is destroyed.
    VirtualClock clock{kNow};
    DashboardGridModel model;
    DashboardGridInput in;

    void SetUp() override
    {
        in.extensions = {plug(QStringLiteral("p1"), QStringLiteral("Desk"), 2)};
        in.detectors.insert(QStringLiteral("d1"),
                            device(DetectorKind::gas, QStringLiteral("Kitchen"), {{"lpgPpm", 10}}));
        in.covers.insert(QStringLiteral("c1"),
                         device(CoverKind::curtain, QStringLiteral("Lounge"), {{"position", 20}}));
        model.setInput(in);
    }
    QString title(int row) const { return model.data(model.index(row), DashboardGridModel::TitleRole).toString(); }
    bool online(int row) const { return model.data(model.index(row), DashboardGridModel::OnRole).toBool(); }
};

TEST_F(DashboardGridRows, AReadingChangesItsOwnRowOnly)
{
    // The spies are created after SetUp has filled the model, so they count only what the test
    // itself causes.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    in.detectors.insert(QStringLiteral("d1"),
                        in.detectors.at(QStringLiteral("d1")).copyWith(true, Json{{"lpgPpm", 55}}));
    model.setInput(in);
    ASSERT_EQ(changed.size(), 1);
    // The signal's first two arguments are the top left and bottom right of the changed range.
    // Both being row 2 shows that only the detector's row was announced.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(reset.isEmpty());
    // Chip 0 is the state, chip 1 the gas reading.
    EXPECT_EQ(model.data(model.index(2), DashboardGridModel::ChipsRole).toList().value(1).toMap().value("text"),
              "LPG: 55 ppm");

    // The same state again changes nothing.
    model.setInput(in);
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(DashboardGridRows, DevicesThatComeAndGoInsertAndRemoveTheirRows)
{
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The rows go from S1, S2, detector, curtain to S1, S2, S3, curtain. Both signals name row 2,
    // which fits only if the detector is removed before the new socket is inserted; the other way
    // round the detector would leave from row 3.
    in.extensions[0].sockets << SocketModel{QStringLiteral("3"), QStringLiteral("S3"), false, std::nullopt};
    in.detectors.remove(QStringLiteral("d1"));
    model.setInput(in);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 2);
    // A row that merely shifts because of its neighbours is not reported as changed.
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(title(2), "S3");
    EXPECT_EQ(title(3), "Lounge");

    // A socket's pending mark is a change of its row.
    in.pending = {QStringLiteral("p1-1")};
    model.setInput(in);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(model.data(model.index(0), DashboardGridModel::StatusLabelRole).toString(), QStringLiteral("…"));
    EXPECT_FALSE(model.data(model.index(0), DashboardGridModel::ToggleableRole).toBool());

    // Plugs in a new order move their rows.
    in.extensions.prepend(plug(QStringLiteral("p0"), QStringLiteral("Hall"), 0));
    model.setInput(in);
    EXPECT_EQ(title(0), "Hall");
    EXPECT_EQ(model.rowCount(), 5);
}

TEST_F(DashboardGridRows, ADeviceThatStopsReportingTurnsOfflineOnTheClock)
{
    EXPECT_TRUE(online(2));
    EXPECT_TRUE(online(3));
    // The input is not set again here: the model has to notice the passing time by itself. At
    // exactly 90000 ms the devices are still online, and the next millisecond turns the detector
    // and the curtain offline together.
    clock.advance(90000);
    EXPECT_TRUE(online(2));
    clock.advance(1);
    EXPECT_FALSE(online(2));
    EXPECT_FALSE(online(3));

    // A fresh reading brings it back; a hidden grid does not age.
    in.detectors.insert(QStringLiteral("d1"),
                        in.detectors.at(QStringLiteral("d1")).copyWith(true, std::nullopt, clock.now()));
    model.setInput(in);
    EXPECT_TRUE(online(2));
    // While inactive the model keeps the last shown state, even though 200000 ms is well over the
    // limit. Activating it brings the rows up to date at once, without another step of the clock.
    model.setActive(false);
    clock.advance(200000);
    EXPECT_TRUE(online(2));
    model.setActive(true);
    EXPECT_FALSE(online(2));
}
