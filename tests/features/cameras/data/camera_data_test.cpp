// The camera records as the camera list gives them, the list request, and the
// alert recipients read back from this computer's AI detection settings.
#include <gtest/gtest.h>

#include "app/features/cameras/data/ai_config_storage.h"
#include "app/services/cameras_service.h"
#include "app/shared/models/device_models.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

TEST(CameraItemRead, IdsTypesAndFlags)
{
    struct Case {
        Json map;
        const char* id;
        const char* type;
        bool active;
    };
    const Case cases[] = {
        {Json{{"cameraId", "c1"}, {"id", "other"}, {"cameraType", " IP "}, {"isActive", true}}, "c1", "ip", true},
        {Json{{"CameraId", 7}, {"CameraType", "Network"}, {"isActive", "true"}}, "7", "ip", false},
        {Json{{"Id", "c3"}, {"deviceToken", "t"}, {"isActive", 1}}, "c3", "iot", false},
        {Json{{"id", "local_w1"}, {"cameraType", "LOCAL"}}, "local_w1", "local", false},
        {Json::object(), "", "ip", false},
    };
    for (const Case& c : cases) {
        const CameraItem item = CameraItem::fromMap(c.map);
        EXPECT_EQ(item.id, c.id) << c.map.dump();
        EXPECT_EQ(item.cameraType, c.type) << c.map.dump();
        EXPECT_EQ(item.isActive, c.active) << c.map.dump();
    }
    const CameraItem full = CameraItem::fromMap(Json{{"cameraId", "c"},
                                                     {"Name", "Porch"},
                                                     {"LocalIP", "192.168.1.5"},
                                                     {"ip", "10.0.0.2"},
                                                     {"streamType", "rtsp"},
                                                     {"hostDeviceId", "pc"},
                                                     {"isAlive", true}});
    EXPECT_EQ(full.name, "Porch");
    EXPECT_EQ(full.localIP, "192.168.1.5");
    EXPECT_EQ(full.ip, "10.0.0.2");
    EXPECT_EQ(full.streamType, "rtsp");
    EXPECT_EQ(full.hostDeviceId, "pc");
    EXPECT_TRUE(full.isAlive);
    EXPECT_TRUE(CameraItem::fromMap(Json{{"cameraType", "local"}}).isLocal());

    const CameraItem unknown = CameraItem::placeholder("x9");
    EXPECT_EQ(unknown.name, "Unknown Camera");
    EXPECT_EQ(unknown.cameraType, "ip");
    EXPECT_FALSE(unknown.isActive || unknown.isAlive);
}

class CameraList : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn("u1", "access-1", "refresh-1");
    }
};

TEST_F(CameraList, ReadsTheCamerasOfTheAnswer)
{
    backend->route("GET", "/cameras",
                   FakeResponse::envelope(
                       Json{{"Cameras", Json::array({{{"cameraId", "a"}, {"name", "A"}}, 5, {{"cameraId", "b"}}})}}));
    const QList<CameraItem> cameras = runSync(CamerasService::list("u/1"));
    ASSERT_EQ(cameras.size(), 2);
    EXPECT_EQ(cameras[0].name, "A");
    EXPECT_EQ(cameras[1].id, "b");
    ASSERT_EQ(backend->requestsTo("GET", "/cameras").size(), 1);
    EXPECT_EQ(backend->requestsTo("GET", "/cameras")[0].rawPath, "/cameras?userId=u%2F1");

    backend->route("GET", "/cameras", FakeResponse::envelope(Json{{"other", 1}}));
    EXPECT_TRUE(runSync(CamerasService::list("u1")).isEmpty());
    backend->route("GET", "/cameras", FakeResponse::envelope(Json{{"cameras", Json{{"a", 1}}}}));
    EXPECT_THROW(runSync(CamerasService::list("u1")), JsonTypeError);
    backend->route("GET", "/cameras", FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    EXPECT_THROW(runSync(CamerasService::list("u1")), ApiException);
}

class NotificationUsers : public ApiFixture {
protected:
    static void store(const Json& doc)
    {
        PreferencesStore::instance().setString("ai_detection_config", QString::fromStdString(doc.dump()));
    }
    static Json user(const char* id, const char* name, Json extra = Json::object())
    {
        Json u{{"userId", id}, {"userName", name}};
        for (auto& [k, v] : extra.items())
            u[k] = v;
        return u;
    }
    static Json camera(const char* id, Json users)
    {
        return Json{
            {"cameraId", id}, {"selectedLabels", Json::array({"Ann"})}, {"notificationUsers", std::move(users)}};
    }
};

TEST_F(NotificationUsers, CamerasByNormalisedIdWithMergedRecipients)
{
    EXPECT_TRUE(AIConfigStorage::loadNotificationUsers().isEmpty()) << "nothing stored";
    store(Json{
        {"cameras",
         Json::array(
             {camera(" Local_Cam1 ", Json::array({user("m1", "Mia", {{"watchLabels", {"Ann"}}, {"email", true}})})),
              camera("empty", Json::array()), camera("NoUsers", nullptr), 7,
              camera("cam1",
                     Json::array(
                         {user(" M1 ", "Other", {{"watchLabels", {"Bo", "Ann"}}, {"push", true}}), user("z2", "Zed")})),
              camera("local_", Json::array({user("q", "Q")}))})},
        {"enabled", true}});
    const NotificationUsersByCamera byCamera = AIConfigStorage::loadNotificationUsers();
    ASSERT_EQ(byCamera.size(), 2);
    EXPECT_EQ(byCamera[0].first, "cam1");
    EXPECT_EQ(byCamera[1].first, "local_") << "\"local_\" alone is an id of its own";
    const QList<UserNotificationConfig>& users = byCamera[0].second;
    ASSERT_EQ(users.size(), 2);
    EXPECT_EQ(users[0].userId, "m1");
    EXPECT_EQ(users[0].userName, "Mia");
    EXPECT_EQ(users[0].watchLabels, (QStringList{"Ann", "Bo"}));
    EXPECT_TRUE(users[0].email);
    EXPECT_TRUE(users[0].push);
    EXPECT_FALSE(users[0].sms);
    EXPECT_EQ(users[1].userId, "z2");
}

TEST_F(NotificationUsers, AnUnreadableDocumentGivesNoRecipients)
{
    const Json ok = camera("c", Json::array({user("m1", "Mia")}));
    for (const std::string& text :
         {std::string("{not json"), std::string("[1]"),
          Json{{"cameras", Json::array({ok, Json{{"selectedLabels", Json::array()}}})}}.dump(),
          Json{{"cameras", Json::array({ok, Json{{"cameraId", "d"}}})}}.dump(),
          Json{{"cameras", Json::array({camera("d", Json::array({Json{{"userId", "x"}}}))})}}.dump(),
          Json{{"cameras", Json::array({camera("d", Json::array({user("x", "X", {{"email", "yes"}})}))})}}.dump(),
          Json{{"cameras", Json{{"c", 1}}}}.dump()}) {
        PreferencesStore::instance().setString("ai_detection_config", QString::fromStdString(text));
        EXPECT_TRUE(AIConfigStorage::loadNotificationUsers().isEmpty()) << text;
    }
    PreferencesStore::instance().setString("ai_detection_config",
                                           QString::fromStdString(Json{{"cameras", Json::array({ok})}}.dump()));
    EXPECT_EQ(AIConfigStorage::loadNotificationUsers().size(), 1);
}

}  // namespace
