// The alert recipients read back from this computer's AI detection settings.
#include <gtest/gtest.h>

#include "app/features/cameras/data/ai_config_storage.h"
#include "app/shared/models/device_models.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class NotificationUsers : public ApiFixture {
protected:
    // Writes the key that loadNotificationUsers() reads, so a test sets up the whole stored
    // document in one call.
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
    // The first id is trimmed, lower-cased and freed of its "local_" prefix, which makes it "cam1"
    // and joins it with the later entry of that id. The two entries without users and the 7 yield
    // nothing, so two cameras remain.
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
    // " M1 " is the same user as "m1". The first name stays, the labels are joined in order of
    // appearance without repeating "Ann", and a channel is on if either entry turns it on.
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
    // Two of the documents hold the valid camera in front of a broken one, and still nothing comes
    // back: one bad entry voids the whole document. The number 7 in the test above, in contrast,
    // is just skipped.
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
    // The valid camera alone does load, so the empty results above come from the broken parts.
    PreferencesStore::instance().setString("ai_detection_config",
                                           QString::fromStdString(Json{{"cameras", Json::array({ok})}}.dump()));
    EXPECT_EQ(AIConfigStorage::loadNotificationUsers().size(), 1);
}

}  // namespace
