// The plug and socket models read from loose device rows, their map form
// and the round trip the offline device cache relies on.
#include <gtest/gtest.h>

#include "app/shared/models/device_models.h"

using namespace casoru;

namespace {

struct PlugCase {
    const char* name;
    Json row;
    const char* id;
    const char* deviceName;
    bool active;
    bool alive;
    bool autoUpdate;
    int hour;
    int socketCount;
};

TEST(ExtensionModelFromMap, RowsOfEveryShape)
{
    const std::vector<PlugCase> cases = {
        {"pascal id and name only", Json{{"Id", 42}, {"Name", "Desk"}}, "42", "Desk", false, false, true, 2, 0},
        {"active text without alive key", Json{{"id", "a"}, {"isActive", "yes"}}, "a", "", true, true, true, 2, 0},
        {"alive 0 wins over active", Json{{"isActive", true}, {"isAlive", 0}}, "", "", true, false, true, 2, 0},
        {"hour text above range", Json{{"autoUpdateHour", "30"}}, "", "", false, false, true, 23, 0},
        {"hour below range", Json{{"autoUpdateHour", -4}}, "", "", false, false, true, 0, 0},
        {"hour real truncated", Json{{"autoUpdateHour", 7.9}}, "", "", false, false, true, 7, 0},
        {"hour text not an integer", Json{{"autoUpdateHour", "7.5"}}, "", "", false, false, true, 2, 0},
        {"hour pascal text", Json{{"AutoUpdateHour", "5"}}, "", "", false, false, true, 5, 0},
        {"null key falls through", Json{{"deviceId", nullptr}, {"Id", "x"}}, "x", "", false, false, true, 2, 0},
        {"device name before later aliases", Json{{"name", "late"}, {"curtainName", "Curtain A"}}, "", "Curtain A",
         false, false, true, 2, 0},
        {"auto update off", Json{{"AutoUpdateEnabled", "off"}}, "", "", false, false, false, 2, 0},
        {"sockets as a map", Json{{"sockets", {{"id", "a"}}}}, "", "", false, false, true, 2, 0},
        {"sockets with a number", Json{{"Sockets", Json::array({1, {{"id", "a"}}})}}, "", "", false, false, true, 2, 1},
        {"huge hour saturates", Json{{"autoUpdateHour", 1e300}}, "", "", false, false, true, 23, 0},
    };
    for (const PlugCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ExtensionModel x = ExtensionModel::fromMap(c.row);
        EXPECT_EQ(x.deviceId, c.id);
        EXPECT_EQ(x.deviceName, c.deviceName);
        EXPECT_EQ(x.isActive, c.active);
        EXPECT_EQ(x.isAlive, c.alive);
        EXPECT_EQ(x.autoUpdateEnabled, c.autoUpdate);
        EXPECT_EQ(x.autoUpdateHour, c.hour);
        EXPECT_EQ(x.sockets.size(), c.socketCount);
        EXPECT_EQ(ExtensionModel::fromMap(x.toMap()), x) << x.toMap().dump();
    }
}

TEST(ExtensionModelFromMap, OptionalFieldsAndTheirMapForm)
{
    const ExtensionModel x =
        ExtensionModel::fromMap(Json{{"DeviceId", "p1"},
                                     {"LocalIP", "192.168.1.20"},
                                     {"CertificateFingerprint", "ab:cd"},
                                     {"TimeZoneOffsetMinutes", "-90"},
                                     {"sockets", Json::array({{{"socketId", 3}, {"Name", "Lamp"}, {"Icon", "fan"}}})}});
    EXPECT_EQ(x.localIP, "192.168.1.20");
    EXPECT_FALSE(x.hubLocalIp);
    EXPECT_EQ(x.fingerprint, "ab:cd");
    EXPECT_EQ(x.timeZoneOffsetMinutes, -90);
    ASSERT_EQ(x.sockets.size(), 1);
    EXPECT_EQ(x.sockets[0].id, "3");
    EXPECT_EQ(x.sockets[0].icon, "fan");

    const Json m = x.toMap();
    std::vector<std::string> keys;
    for (auto it = m.begin(); it != m.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"deviceId", "deviceName", "isActive", "isAlive", "localIP", "fingerprint",
                                        "sockets", "autoUpdateEnabled", "autoUpdateHour", "timeZoneOffsetMinutes"}));
    EXPECT_EQ(m["sockets"][0].dump(), R"({"id":"3","name":"Lamp","status":false,"icon":"fan"})");
    EXPECT_EQ(ExtensionModel::fromMap(m), x);
}

TEST(SocketModelFromMap, IdsStatusAndIcon)
{
    struct Case {
        Json row;
        const char* id;
        bool on;
        bool hasIcon;
    };
    for (const Case& c :
         {Case{Json{{"name", "x"}}, "null", false, false}, Case{Json{{"id", "a"}, {"status", "ON "}}, "a", true, false},
          Case{Json{{"SocketId", 7}, {"Status", 2}}, "7", true, false},
          Case{Json{{"Id", "b"}, {"status", "maybe"}, {"icon", ""}}, "b", false, true},
          Case{Json{{"socketId", "c"}, {"status", 0.0}}, "c", false, false}}) {
        SCOPED_TRACE(c.row.dump());
        const SocketModel s = SocketModel::fromMap(c.row);
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.status, c.on);
        EXPECT_EQ(s.icon.has_value(), c.hasIcon);
        EXPECT_EQ(SocketModel::fromMap(s.toMap()), s);
    }
}

TEST(CoerceBool, EveryForm)
{
    for (const Json& yes :
         {Json(true), Json(1), Json(-3), Json(0.5), Json(" TRUE "), Json("1"), Json("on"), Json("Yes")})
        EXPECT_TRUE(coerceBool(yes)) << yes.dump();
    for (const Json& no : {Json(false), Json(0), Json(nullptr), Json("no"), Json("2"), Json(""), Json::array({true}),
                           Json::object({{"a", true}})})
        EXPECT_FALSE(coerceBool(no)) << no.dump();
    EXPECT_FALSE(coerceBool(nullptr));
}

}  // namespace
