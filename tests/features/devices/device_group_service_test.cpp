// Device groups at the fake backend: the strict group record, the default
// groups a new account gets once, membership changes, the encoded group
// paths and the devices a group may hold.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/features/devices/data/device_group_service.h"
#include "app/shared/models/device_models.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

Json group(const char* id, const char* name, Json members = Json::array())
{
    return Json{{"Id", id}, {"Name", name}, {"Icon", ""}, {"Color", ""}, {"DeviceIds", std::move(members)}};
}

TEST(DeviceGroupJson, TypesAreStrictAndCanControlDefaultsToTrue)
{
    const DeviceGroup g = DeviceGroup::fromJson(Json{{"id", "g1"}, {"name", "Kitchen"}, {"deviceIds", {"a", "b"}}});
    EXPECT_EQ(g.id, "g1");
    EXPECT_EQ(g.name, "Kitchen");
    EXPECT_EQ(g.deviceIds, (QStringList{"a", "b"}));
    EXPECT_TRUE(g.canControl);
    EXPECT_FALSE(DeviceGroup::fromJson(Json{{"CanControl", false}}).canControl);
    EXPECT_EQ(g.toJson().dump(), R"({"Name":"Kitchen","Icon":"","Color":"","DeviceIds":["a","b"]})");

    for (const Json& bad : {Json{{"Id", 5}}, Json{{"Name", true}}, Json{{"Color", Json::array()}},
                            Json{{"DeviceIds", "a"}}, Json{{"deviceIds", {"a", 2}}}, Json{{"CanControl", "yes"}}})
        EXPECT_THROW(DeviceGroup::fromJson(bad), JsonTypeError) << bad.dump();
    EXPECT_EQ(DeviceGroup::fromJson(Json{{"Id", nullptr}, {"id", "x"}}).id, "x");
}

TEST(DeviceGroupPaths, IdsAreOneSegment)
{
    EXPECT_EQ(DeviceGroupService::groupPath("a/b?c#d"), "/DeviceGroup/a%2Fb%3Fc%23d");
    EXPECT_EQ(DeviceGroupService::groupPath(".."), "");
    EXPECT_EQ(DeviceGroupService::groupPath(""), "");
}

class DeviceGroups : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        backend->route("GET", "/DeviceGroup",
                       [this](const RecordedRequest&) { return FakeResponse::envelope(groups); });
        backend->route("POST", "/DeviceGroup", [this](const RecordedRequest& r) {
            const std::string id = "g" + std::to_string(groups.size() + 1);
            groups.push_back(group(id.c_str(), r.json.value("Name", std::string()).c_str()));
            return FakeResponse::envelope(groups.back());
        });
        backend->route("PUT", "/DeviceGroup/*", FakeResponse::envelope(nullptr));
    }
    QStringList trail() const
    {
        QStringList out;
        for (const RecordedRequest& r : backend->requests())
            out << r.method + " " + r.path + (r.method == "POST" ? " " + QString::fromStdString(r.json["Name"]) : "");
        return out;
    }
    Json groups = Json::array();
};

TEST_F(DeviceGroups, ANewAccountGetsTheFiveDefaultsOnceAndKeepsAnEmptyListAfterDeletingThem)
{
    const QList<DeviceGroup> first = runSync(DeviceGroupService::ensureDefaults());
    EXPECT_EQ(trail(),
              (QStringList{"GET /DeviceGroup", "POST /DeviceGroup Living Room", "POST /DeviceGroup Bedroom",
                           "POST /DeviceGroup Kitchen", "POST /DeviceGroup Office", "POST /DeviceGroup Outdoor",
                           "GET /DeviceGroup"}));
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first[4].name, "Outdoor");
    EXPECT_EQ(backend->requestsTo("POST", "/DeviceGroup")[0].json.dump(),
              R"({"Name":"Living Room","Icon":"","DeviceIds":[]})");

    // The user deletes every group: the next load shows none and creates none.
    groups = Json::array();
    backend->clearRequests();
    EXPECT_TRUE(runSync(DeviceGroupService::ensureDefaults()).isEmpty());
    EXPECT_EQ(trail(), (QStringList{"GET /DeviceGroup"}));
}

TEST_F(DeviceGroups, OverlappingLoadsCreateTheDefaultsOnce)
{
    auto a = DeviceGroupService::ensureDefaults();
    auto b = DeviceGroupService::ensureDefaults();
    const QList<DeviceGroup> fromA = runSync(std::move(a));
    const QList<DeviceGroup> fromB = runSync(std::move(b));
    EXPECT_EQ(backend->requestsTo("POST", "/DeviceGroup").size(), 5);
    // The load that claimed the defaults answers them.
    EXPECT_EQ(std::max(fromA.size(), fromB.size()), 5);
}

TEST_F(DeviceGroups, AnAccountWithGroupsGetsNoDefaultsAndFailedCreationsAreRetriedLater)
{
    groups.push_back(group("mine", "Garage"));
    EXPECT_EQ(runSync(DeviceGroupService::ensureDefaults()).size(), 1);
    EXPECT_TRUE(backend->requestsTo("POST", "/DeviceGroup").isEmpty());

    // Another account whose creations all fail: nothing is marked as done.
    signIn(QStringLiteral("u2"), QStringLiteral("access-2"), QStringLiteral("refresh-2"));
    groups = Json::array();
    backend->route("POST", "/DeviceGroup", FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    EXPECT_TRUE(runSync(DeviceGroupService::ensureDefaults()).isEmpty());
    EXPECT_EQ(backend->requestsTo("POST", "/DeviceGroup").size(), 5);
    runSync(DeviceGroupService::ensureDefaults());
    EXPECT_EQ(backend->requestsTo("POST", "/DeviceGroup").size(), 10);

    // A failing last listing reaches the caller.
    backend->route("GET", "/DeviceGroup", FakeResponse::json(503, Json{{"success", false}, {"message", "busy"}}));
    EXPECT_THROW(runSync(DeviceGroupService::ensureDefaults()), ApiException);
}

TEST_F(DeviceGroups, AssigningAddsOnlyANewMemberOfAKnownGroup)
{
    groups = Json::array({group("g1", "Kitchen", {"p1"}), group("g/2", "Office", {"x"})});
    runSync(DeviceGroupService::assignDevice("g1", "p1"));
    runSync(DeviceGroupService::assignDevice("nope", "p2"));
    runSync(DeviceGroupService::assignDevice("g1", ""));
    EXPECT_TRUE(backend->requestsTo("PUT", "/DeviceGroup/g1").isEmpty());
    EXPECT_EQ(backend->requestsTo("GET", "/DeviceGroup").size(), 2) << "an empty device id asks nothing";

    runSync(DeviceGroupService::assignDevice("g/2", "p2"));
    const auto puts = backend->requestsTo("PUT", "/DeviceGroup/g/2");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_TRUE(puts[0].rawPath.startsWith("/DeviceGroup/g%2F2"));
    EXPECT_EQ(puts[0].json.dump(), R"({"DeviceIds":["x","p2"]})");

    runSync(DeviceGroupService::update("g1", QStringLiteral("Cellar"), std::nullopt));
    EXPECT_EQ(backend->requestsTo("PUT", "/DeviceGroup/g1").at(0).json.dump(), R"({"Name":"Cellar"})");
    EXPECT_THROW(runSync(DeviceGroupService::remove("..")), std::invalid_argument);
    EXPECT_THROW(runSync(DeviceGroupService::control("", "on")), std::invalid_argument);
}

TEST_F(DeviceGroups, DeleteAndControlAddressTheGroup)
{
    backend->route("DELETE", "/DeviceGroup/*", FakeResponse::envelope(nullptr));
    backend->route("POST", "/DeviceGroup/*", FakeResponse::envelope(nullptr));
    runSync(DeviceGroupService::remove("g 1"));
    runSync(DeviceGroupService::control("g 1", "off"));
    EXPECT_EQ(backend->requestsTo("DELETE", "/DeviceGroup/g 1").size(), 1);
    const auto control = backend->requestsTo("POST", "/DeviceGroup/g 1/control");
    ASSERT_EQ(control.size(), 1);
    EXPECT_EQ(control[0].json.dump(), R"({"Action":"off"})");
}

class AvailableDevices : public DeviceGroups {
protected:
    void SetUp() override
    {
        DeviceGroups::SetUp();
        const auto list = [](const char* key, Json rows) {
            return FakeResponse::envelope(Json{{key, std::move(rows)}});
        };
        backend->route(
            "GET", "/extension/getByUserId",
            list("extensions",
                 Json::array({{{"deviceId", "shared"}, {"deviceName", " Desk plug "}}, {{"deviceId", "p-abcdef9"}}})));
        backend->route("GET", "/Temperature/getByUserId",
                       list("temperatures", Json::array({{{"id", "t1"}, {"TemperatureName", "Hall"}}})));
        backend->route("GET", "/Hub/getByUserId", list("Hubs", Json::array({{{"Id", "h1"}, {"deviceName", ""}}})));
        backend->route("GET", "/FlameDetector/getByUserId",
                       list("FlameDetectors",
                            Json::array({{{"id", "shared"}, {"flameDetectorName", "Dup"}},
                                         {{"id", "fd1234567"}, {"flameDetectorName", ""}},
                                         {{"Id", "f2"}}})));
        backend->route("GET", "/Blind/getByUserId",
                       list("blinds", Json::array({{{"deviceId", "b1"}, {"DeviceName", "Study blind"}}})));
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    }
    static QStringList describe(const QList<GroupDeviceOption>& options)
    {
        QStringList out;
        for (const GroupDeviceOption& o : options)
            out << o.id + "|" + o.label + "|" + o.kind;
        return out;
    }
};

TEST_F(AvailableDevices, FamiliesInOrderEachIdOnceWithFallbackLabels)
{
    const QList<GroupDeviceOption> options = runSync(DeviceGroupService::availableDevices());
    EXPECT_EQ(describe(options),
              (QStringList{"shared|Desk plug|Extension", "p-abcdef9|Smart plug bcdef9|Extension", "t1|Hall|Temperature",
                           "h1|Controller h1|Hub", "fd1234567|Flame detector 234567|FlameDetector",
                           "f2|Flame detector f2|FlameDetector", "b1|Study blind|Blind"}));
    QStringList paths;
    for (const RecordedRequest& r : backend->requests()) {
        paths << r.path;
        EXPECT_EQ(r.query.queryItemValue("userId"), "u1") << r.path.toStdString();
    }
    EXPECT_EQ(paths,
              (QStringList{"/extension/getByUserId", "/Temperature/getByUserId", "/Hub/getByUserId",
                           "/FlameDetector/getByUserId", "/GasDetector/getByUserId", "/SmokeDetector/getByUserId",
                           "/Curtain/getByUserId", "/GarageDoor/getByUserId", "/Window/getByUserId",
                           "/DoorRail/getByUserId", "/Blind/getByUserId"}));
}

TEST_F(AvailableDevices, AFailingFamilyIsLeftOutAndNoUserAsksNothing)
{
    backend->route("GET", "/Hub/getByUserId", FakeResponse::json(500, Json{{"success", false}}));
    backend->route("GET", "/Temperature/getByUserId", FakeResponse::envelope(Json{{"temperatures", {{"id", "t"}}}}));
    const QStringList offered = describe(runSync(DeviceGroupService::availableDevices()));
    EXPECT_EQ(offered.size(), 5);
    EXPECT_TRUE(offered.contains("shared|Desk plug|Extension"));
    EXPECT_TRUE(offered.contains("b1|Study blind|Blind"));

    backend->clearRequests();
    AuthStorage::resetForTest();
    runSync(api_deps::clearSession());
    EXPECT_TRUE(runSync(DeviceGroupService::availableDevices()).isEmpty());
    EXPECT_TRUE(backend->requests().isEmpty());
}

}  // namespace
