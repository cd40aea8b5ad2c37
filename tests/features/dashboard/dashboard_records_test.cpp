// The dashboard's device records read from the backend's rows and its
// snapshot document: names, liveness, times and readings of a row, the
// infrared list under each of its keys, and the snapshot's order, its
// lenient values and its damaged documents.
#include <QCryptographicHash>
#include <QDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "app/features/dashboard/domain/dashboard_records.h"
#include "app/features/dashboard/domain/dashboard_snapshot.h"
#include "app/platform/app_paths.h"
#include "app/shared/services/app_data_cache.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

const QDateTime kMay1 = QDateTime::fromString("2024-05-01T10:00:00Z", Qt::ISODate);

TEST(DashboardRows, NamesComeFromTheFirstGivenNameKeyElseTheId)
{
    struct Case {
        Json row;
        QString name;
    } cases[] = {
        {{{"id", "f1"}, {"DeviceName", "Kitchen"}}, "Kitchen"},
        {{{"id", "f1"}, {"flameDetectorName", ""}, {"DeviceName", "Kitchen"}}, "f1"},
        {{{"id", "f1"}, {"flameDetectorName", nullptr}, {"FlameDetectorName", "Hall"}}, "Hall"},
        {{{"Id", 12}}, "12"},
    };
    for (const Case& c : cases) {
        const auto d = readDetectorRow(DetectorKind::flame, c.row);
        ASSERT_TRUE(d) << c.row.dump();
        EXPECT_EQ(d->second.name, c.name) << c.row.dump();
        EXPECT_EQ(d->second.kind, DetectorKind::flame);
    }
    EXPECT_FALSE(readDetectorRow(DetectorKind::flame, Json{{"id", ""}, {"DeviceName", "x"}}));
    // Every family has its own name keys.
    EXPECT_EQ(readSensorRow(SensorKind::waterFlow, Json{{"id", "w"}, {"WaterFlowName", "Tap"}})->second.name, "Tap");
    EXPECT_EQ(readCoverRow(CoverKind::garageDoor, Json{{"id", "g"}, {"GarageDoorName", "Garage"}})->second.name,
              "Garage");
    EXPECT_EQ(readVoiceHubRow(Json{{"id", "v"}, {"voiceHubName", "Echo"}})->second.name, "Echo");
}

TEST(DashboardRows, AliveOnlyForTheBooleanTrue)
{
    struct Case {
        Json row;
        bool alive;
    } cases[] = {
        {{{"isAlive", "true"}}, false},
        {{{"isAlive", 1}}, false},
        {{{"IsActive", true}}, true},
        {{{"isAlive", nullptr}, {"IsAlive", true}}, true},
        {{{"isAlive", false}, {"IsAlive", true}}, false},
        {Json::object(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deviceRowAlive(c.row), c.alive) << c.row.dump();
}

TEST(DashboardRows, TimestampsFromTheFirstTimeKeyPresent)
{
    struct Case {
        Json row;
        std::optional<QDateTime> time;
    } cases[] = {
        {{{"lastSeen", 1714557600}}, kMay1},
        {{{"lastSeen", 1714557600000LL}}, kMay1},
        {{{"lastSeen", 1714557600.0}}, std::nullopt},
        {{{"lastSeen", 1000000000}}, std::nullopt},
        {{{"UpdatedAt", "2024-05-01T12:00:00+02:00"}}, kMay1},
        {{{"lastUpdateUtc", nullptr}, {"updatedAt", "2024-05-01T10:00:00Z"}}, std::nullopt},
        {{{"lastUpdate", ""}, {"updatedAt", "2024-05-01T10:00:00Z"}}, std::nullopt},
        {{{"lastLogDate", "yesterday"}}, std::nullopt},
        {{{"updateTime", true}}, std::nullopt},
        {{{"seen", 1714557600}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseTimestamp(c.row), c.time) << c.row.dump();
}

TEST(DashboardRows, LastReadingDropsNullsShortensLastNamesAndLaterMembersWin)
{
    const Json row = Json::parse(
        R"({"id":"t","lastTemperatureC":20,"temperatureC":21,"last":5,"LastSeen":"x","battery":null,"Mode":"eco"})");
    const Json reading = lastReadingFromRecord(row);
    EXPECT_EQ(reading.dump(), R"({"id":"t","temperatureC":21,"last":5,"seen":"x","Mode":"eco"})");
}

TEST(DashboardRows, TemperatureRowsTakeNumbersOnlyAndNamesWhenGiven)
{
    const auto t = readTempRow(Json::parse(R"({"Id":"t1","LastTemperatureC":19.5,"lastHumidityPercent":"40",
        "IsAlive":true,"lastTemperatureDate":1714557600})"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->id, "t1");
    EXPECT_EQ(t->reading.temperatureC, 19.5);
    EXPECT_EQ(t->reading.humidityPercent, std::nullopt);
    EXPECT_EQ(t->reading.isAlive, true);
    EXPECT_EQ(t->reading.lastUpdateUtc, kMay1);
    EXPECT_EQ(t->name, "");
    EXPECT_EQ(readTempRow(Json{{"id", "t2"}, {"TemperatureName", "Bedroom"}})->name, "Bedroom");
    EXPECT_FALSE(readTempRow(Json{{"temperatureName", "no id"}}));
    // copyWith keeps what it is not given.
    const TempReading next = t->reading.copyWith(false, 22.0);
    EXPECT_EQ(next.temperatureC, 22.0);
    EXPECT_EQ(next.lastUpdateUtc, kMay1);
    EXPECT_EQ(next.isAlive, false);
}

TEST(DashboardRows, InfraredListUnderEveryKeyTheBackendUses)
{
    const QList<IrDevice> items = IRService::readDevices(Json::parse(R"({"items":[{"Id":7,"Label":null}]})"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, "7");
    EXPECT_EQ(items[0].label, "IR Device");
    for (const char* key : {"value", "data", "Items", "devices", "Devices"}) {
        const Json data{{key, Json::array({{{"id", "a"}, {"ControllerId", "hub1"}, {"userId", "u1"}}, 3})}};
        const QList<IrDevice> l = IRService::readDevices(data);
        ASSERT_EQ(l.size(), 1) << key;
        EXPECT_EQ(l[0].controllerId, "hub1");
        EXPECT_EQ(l[0].userId, "u1");
    }
    EXPECT_TRUE(IRService::readDevices(Json{{"items", Json::object()}}).isEmpty());
}

// --- the snapshot ---------------------------------------------------------------

DashboardSnapshot sample()
{
    DashboardSnapshot s;
    ExtensionModel plug = ExtensionModel::fromMap(Json::parse(
        R"({"deviceId":"p1","deviceName":"Desk","isActive":true,"isAlive":true,"localIP":"10.0.0.5",
            "hubLocalIp":"10.0.0.2","sockets":[{"id":"1","name":"Lamp","status":true,"icon":"lamp"}]})"));
    s.extensions = {plug};
    s.temps.insert("t2", TempReading{21.5, 40.0, kMay1, true});
    s.temps.insert("t1", TempReading{});
    s.tempNames.insert("t2", "Bedroom");
    s.irDevices = {IrDevice{"ir1", "TV", "Acme", "tv", "hub1", "u1"}};
    s.detectors.insert("s1", DetectorState{DetectorKind::smoke, "Hall", true, Json{{"alarm", false}}, kMay1});
    s.sensors.insert("a1", SensorState{SensorKind::airQuality, "Air", false, Json{{"pm25", 12}}, std::nullopt});
    s.covers.insert("c1", CoverDeviceState{CoverKind::garageDoor, "Garage", true, Json{{"position", 40}}, kMay1});
    s.voiceHubs.insert("v1", VoiceHubState{"Kitchen hub", true, Json::object(), std::nullopt});
    s.userName = "Ana Diaz";
    return s;
}

TEST(DashboardSnapshotDocument, MembersInOrderAndReadBack)
{
    const DashboardSnapshot s = sample();
    const Json doc = s.toJson();
    QStringList keys;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys,
              (QStringList{"extensions", "temps", "tempNames", "irDevices", "detectors", "sensors", "covers",
                           "voiceHubs", "cameras", "userName", "pictureUrl"}));
    EXPECT_EQ(doc["extensions"][0].dump(),
              R"({"deviceId":"p1","deviceName":"Desk","isActive":true,"isAlive":true,"localIP":"10.0.0.5",)"
              R"("fingerprint":null,"sockets":[{"id":"1","name":"Lamp","status":true,"icon":"lamp"}]})");
    EXPECT_EQ(
        doc["temps"].dump(),
        R"({"t2":{"temperatureC":21.5,"humidityPercent":40.0,"lastUpdateUtc":"2024-05-01T10:00:00.000Z",)"
        R"("isAlive":true},"t1":{"temperatureC":null,"humidityPercent":null,"lastUpdateUtc":null,"isAlive":null}})");
    EXPECT_TRUE(doc["pictureUrl"].is_null());

    const DashboardSnapshot back = DashboardSnapshot::fromJson(doc);
    EXPECT_EQ(back.temps, s.temps);
    EXPECT_EQ(back.temps.keys(), (QStringList{"t2", "t1"}));
    EXPECT_EQ(back.tempNames, s.tempNames);
    EXPECT_EQ(back.irDevices, s.irDevices);
    EXPECT_EQ(back.detectors, s.detectors);
    EXPECT_EQ(back.sensors, s.sensors);
    EXPECT_EQ(back.covers, s.covers);
    EXPECT_EQ(back.voiceHubs, s.voiceHubs);
    EXPECT_EQ(back.userName, s.userName);
    EXPECT_EQ(back.pictureUrl, std::nullopt);
    ASSERT_EQ(back.extensions.size(), 1);
    // The hub address is not kept.
    EXPECT_EQ(back.extensions[0].hubLocalIp, std::nullopt);
    ExtensionModel expected = s.extensions[0];
    expected.hubLocalIp.reset();
    EXPECT_EQ(back.extensions[0], expected);
}

TEST(DashboardSnapshotDocument, LenientValuesStrictShapes)
{
    const DashboardSnapshot s = DashboardSnapshot::fromJson(Json::parse(
        R"({"temps":{"t":{"temperatureC":"21.5","humidityPercent":"damp","isAlive":"on","lastUpdateUtc":1714557600}},
            "tempNames":{"t":null},"irDevices":[{"id":""},{"Id":"ir"},5],"extensions":null,"userName":null})"));
    const TempReading& t = s.temps.at("t");
    EXPECT_EQ(t.temperatureC, 21.5);
    EXPECT_EQ(t.humidityPercent, std::nullopt);
    EXPECT_EQ(t.isAlive, true);
    EXPECT_EQ(t.lastUpdateUtc, std::nullopt);
    EXPECT_EQ(s.tempNames.at("t"), "");
    ASSERT_EQ(s.irDevices.size(), 1);
    EXPECT_EQ(s.irDevices[0].label, "IR Device");
    EXPECT_TRUE(s.extensions.isEmpty());
    EXPECT_EQ(s.userName, std::nullopt);

    for (const char* alive : {"yes", "1", "TRUE"})
        EXPECT_EQ(DashboardSnapshot::tempReadingFromMap(Json{{"isAlive", alive}}).isAlive, true) << alive;
    for (const char* alive : {"off", "0", "No"})
        EXPECT_EQ(DashboardSnapshot::tempReadingFromMap(Json{{"isAlive", alive}}).isAlive, false) << alive;
    EXPECT_EQ(DashboardSnapshot::tempReadingFromMap(Json{{"isAlive", "maybe"}}).isAlive, std::nullopt);

    for (const char* bad : {R"({"extensions":{}})", R"({"temps":[]})", R"({"temps":{"t":3}})", R"({"tempNames":"x"})",
                            R"({"irDevices":{}})", R"({"detectors":[]})", R"({"sensors":{"a":1}})", R"({"covers":"x"})",
                            R"({"voiceHubs":{"v":[]}})", R"({"cameras":{}})", R"([1])"})
        EXPECT_THROW(DashboardSnapshot::fromJson(Json::parse(bad)), JsonTypeError) << bad;
}

TEST(DashboardSnapshotDocument, CamerasKeepWhatTheHomeShowsAndNoSecrets)
{
    DashboardSnapshot s;
    s.cameras = {CameraItem::fromMap(Json::parse(
        R"({"id":"cam1","name":"Porch","cameraType":"ip","isAlive":true,"isActive":true,"hostDeviceId":"h1",
            "hostDeviceName":"Den PC","username":"admin","streamUrl":"rtsp://admin:pw@10.0.0.9/live",
            "streamToken":"st-1","deviceToken":"dt-1","ip":"10.0.0.9"})"))};
    const Json doc = s.toJson();
    EXPECT_EQ(doc["cameras"].dump(),
              R"([{"id":"cam1","name":"Porch","cameraType":"ip","hostDeviceId":"h1","hostDeviceName":"Den PC",)"
              R"("isActive":true,"isAlive":true}])");
    const DashboardSnapshot back = DashboardSnapshot::fromJson(doc);
    ASSERT_EQ(back.cameras.size(), 1);
    EXPECT_EQ(back.cameras[0].id, "cam1");
    EXPECT_EQ(back.cameras[0].name, "Porch");
    EXPECT_EQ(back.cameras[0].cameraType, "ip");
    EXPECT_TRUE(back.cameras[0].isAlive);
    EXPECT_TRUE(back.cameras[0].streamToken.isEmpty());
}

TEST(DashboardSnapshotDocument, FamilyDevicesReadLenientlyAndUnknownKindsAreLeftOut)
{
    const DashboardSnapshot s = DashboardSnapshot::fromJson(Json::parse(
        R"({"detectors":{"f1":{"kind":"flame","name":"","isAlive":"yes","reading":5,"lastUpdateUtc":3},
                         "x1":{"kind":"lavaDetector","name":"Volcano"},
                         "g1":{"name":"no kind"}},
            "sensors":{"w1":{"kind":"waterTankLevel","name":"Tank"}},
            "voiceHubs":{"v1":{"kind":"ignored","isAlive":true,"lastUpdateUtc":"2024-05-01T10:00:00Z"}},
            "cameras":[{"name":"no id"},3,{"id":"c2"}]})"));
    ASSERT_EQ(s.detectors.keys(), QStringList{"f1"});
    const DetectorState& f = s.detectors.at("f1");
    EXPECT_EQ(f.kind, DetectorKind::flame);
    EXPECT_EQ(f.name, "f1") << "a device is never nameless";
    EXPECT_TRUE(f.isAlive);
    EXPECT_EQ(f.reading, Json::object());
    EXPECT_EQ(f.lastUpdateUtc, std::nullopt);
    EXPECT_EQ(s.sensors.at("w1").kind, SensorKind::waterTankLevel);
    EXPECT_FALSE(s.sensors.at("w1").isAlive);
    EXPECT_EQ(s.voiceHubs.at("v1").lastUpdateUtc, kMay1);
    ASSERT_EQ(s.cameras.size(), 1);
    EXPECT_EQ(s.cameras[0].id, "c2");
}

class DashboardSnapshotStore : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn("u1", "access-1", "refresh-1");
    }
    int snapshotReports() const { return int(on("report", QStringLiteral("dashboard.snapshot")).size()); }
};

TEST_F(DashboardSnapshotStore, WrittenPerUserAndReadBack)
{
    runSync(DashboardSnapshot::write("u1", sample()));
    runSync(DashboardSnapshot::write("", sample()));
    EXPECT_EQ(runSync(AppDataCache::instance().keys()), QStringList{"dashboard:u1"});
    AppDataCache::resetInstance();
    const std::optional<DashboardSnapshot> back = runSync(DashboardSnapshot::read("u1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->temps, sample().temps);
    EXPECT_FALSE(runSync(DashboardSnapshot::read("u2")).has_value());
    EXPECT_FALSE(runSync(DashboardSnapshot::read("")).has_value());
    EXPECT_EQ(snapshotReports(), 0);
}

TEST_F(DashboardSnapshotStore, DamagedDocumentsAreRemovedAndReportedOnce)
{
    // A member of the wrong type.
    runSync(AppDataCache::instance().writeJson("dashboard:u1", Json{{"extensions", "x"}}));
    EXPECT_FALSE(runSync(DashboardSnapshot::read("u1")).has_value());
    EXPECT_EQ(snapshotReports(), 1);
    EXPECT_TRUE(runSync(AppDataCache::instance().keys()).isEmpty());
    EXPECT_FALSE(runSync(DashboardSnapshot::read("u1")).has_value());
    EXPECT_EQ(snapshotReports(), 1);

    // Stored text that is not JSON at all.
    runSync(DashboardSnapshot::write("u1", sample()));
    AppDataCache::resetInstance();
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash("u1", QCryptographicHash::Sha256).toHex().left(32)) + ".db";
    {
        SQLite::Database db(QDir(AppPaths::supportDir()).filePath("app_cache/" + name).toStdString(),
                            SQLite::OPEN_READWRITE);
        db.exec("UPDATE cache SET value = '{\"extensions\": [' ");
    }
    EXPECT_FALSE(runSync(DashboardSnapshot::read("u1")).has_value());
    EXPECT_EQ(snapshotReports(), 2);
    EXPECT_TRUE(runSync(AppDataCache::instance().keys()).isEmpty());
}

}  // namespace
