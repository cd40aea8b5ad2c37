// This computer's AI detection settings in a real preferences file: what a
// save writes, how loads read it back (bounds, merges of one camera's
// records, records that do not read), and the switch.
#include <gtest/gtest.h>

#include "app/platform/preferences_store.h"
#include "app/services/cameras/ai_config_storage.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class AIConfigStorageTest : public ApiFixture {
protected:
    static void store(const Json& doc)
    {
        PreferencesStore::instance().setString("ai_detection_config", QString::fromStdString(doc.dump()));
    }
    static void storeCameras(Json cameras) { store(Json{{"cameras", std::move(cameras)}}); }
    static Json stored()
    {
        return Json::parse(PreferencesStore::instance().getString("ai_detection_config").value().toStdString());
    }
    static Json user(const char* id, const char* name, Json extra = Json::object())
    {
        Json u{{"userId", id}, {"userName", name}};
        for (auto& [k, v] : extra.items())
            u[k] = v;
        return u;
    }
    static Json camera(const char* id, Json users = Json::array(), Json labels = Json::array({"Ann"}))
    {
        return Json{{"cameraId", id}, {"selectedLabels", std::move(labels)}, {"notificationUsers", std::move(users)}};
    }
    // The stored record's cooldown and threshold, read back.
    static std::pair<int, int> boundsOf(const Json& record)
    {
        storeCameras(Json::array({record}));
        const MinutesByCamera cooldowns = AIConfigStorage::loadNotificationCooldownMinutes();
        const PercentByCamera thresholds = AIConfigStorage::loadNotificationConfidenceThresholds();
        EXPECT_EQ(cooldowns.size(), 1);
        EXPECT_EQ(thresholds.size(), 1);
        if (cooldowns.size() != 1 || thresholds.size() != 1)
            return {-1, -1};
        return {cooldowns[0].second, thresholds[0].second};
    }
};

TEST_F(AIConfigStorageTest, NothingStoredLoadsEmptyAndEnabled)
{
    EXPECT_TRUE(AIConfigStorage::loadConfig().isEmpty());
    EXPECT_TRUE(AIConfigStorage::loadNotificationUsers().isEmpty());
    EXPECT_TRUE(AIConfigStorage::loadNotificationCooldownMinutes().isEmpty());
    EXPECT_TRUE(AIConfigStorage::loadNotificationConfidenceThresholds().isEmpty());
    EXPECT_TRUE(AIConfigStorage::loadEnabled());
}

TEST_F(AIConfigStorageTest, StoredNumbersAreReadWithinTheirBounds)
{
    struct Case {
        Json cooldown;
        Json threshold;
        int wantCooldown;
        int wantThreshold;
    };
    const std::vector<Case> cases = {
        {0, 0, 5, 1},       {-3, 250, 5, 100},  {600, "70", 600, 70},      {"7", 70.5, 7, 50},
        {7.0, 70.0, 5, 50}, {true, "x", 5, 50}, {nullptr, nullptr, 5, 50},
    };
    for (const Case& c : cases) {
        Json record = camera("c1");
        record["notificationCooldownMinutes"] = c.cooldown;
        record["notificationConfidenceThreshold"] = c.threshold;
        EXPECT_EQ(boundsOf(record), std::make_pair(c.wantCooldown, c.wantThreshold))
            << c.cooldown.dump() << " " << c.threshold.dump();
    }
    EXPECT_EQ(boundsOf(camera("c1")), std::make_pair(5, 50)) << "absent";
}

TEST_F(AIConfigStorageTest, ASaveWritesOneRecordPerCameraInTheStoredFormat)
{
    const UserNotificationConfig mia{"m1", "Mia", {"Ann"}, true, false, true};
    AIConfigStorage::saveConfig({{"LOCAL_Cam1", {"Ann", "Bo"}}, {" ", {"X"}}}, {{"local_cam1", 80}},
                                {{"Cam1", 12}, {"back", 30}}, {{"onlyUsers", {mia}}}, false);
    const Json doc = stored();
    ASSERT_TRUE(doc.is_object());
    std::vector<std::string> keys;
    for (auto& [k, v] : doc.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"cameras", "lastUpdated", "enabled"}));
    EXPECT_EQ(doc["enabled"], false);
    EXPECT_TRUE(doc["lastUpdated"].is_string());
    EXPECT_EQ(PreferencesStore::instance().getBool("ai_detection_enabled"), false);
    const Json& cameras = doc["cameras"];
    ASSERT_EQ(cameras.size(), 3u) << cameras.dump();
    // The labels under "LOCAL_Cam1", the threshold under "local_cam1" and the
    // cooldown under "Cam1" are all the one camera's.
    EXPECT_EQ(cameras[0],
              (Json{{"cameraId", "cam1"},
                    {"selectedLabels", {"Ann", "Bo"}},
                    {"notificationUsers", Json::array()},
                    {"notificationCooldownMinutes", 12},
                    {"notificationConfidenceThreshold", 80}}));
    EXPECT_EQ(cameras[1]["cameraId"], "onlyusers");
    EXPECT_EQ(cameras[1]["selectedLabels"], Json::array());
    EXPECT_EQ(cameras[1]["notificationCooldownMinutes"], 5);
    EXPECT_EQ(cameras[1]["notificationConfidenceThreshold"], 50);
    EXPECT_EQ(cameras[1]["notificationUsers"], Json::array({mia.toJson()}));
    EXPECT_EQ(cameras[2]["cameraId"], "back");

    EXPECT_EQ(AIConfigStorage::loadConfig(),
              (LabelsByCamera{{"cam1", {"Ann", "Bo"}}, {"onlyusers", {}}, {"back", {}}}));
    EXPECT_EQ(AIConfigStorage::loadNotificationConfidenceThresholds(),
              (PercentByCamera{{"cam1", 80}, {"onlyusers", 50}, {"back", 50}}));
    EXPECT_EQ(AIConfigStorage::loadNotificationUsers(), (NotificationUsersByCamera{{"onlyusers", {mia}}}));
    const std::optional<QStringList> labels = AIConfigStorage::valueFor(AIConfigStorage::loadConfig(), "local_CAM1");
    ASSERT_TRUE(labels);
    EXPECT_EQ(*labels, (QStringList{"Ann", "Bo"}));
    EXPECT_FALSE(AIConfigStorage::loadEnabled());
}

TEST_F(AIConfigStorageTest, RecordsOfOneCameraMerge)
{
    storeCameras(Json::array({
        camera(" Local_Cam1 ", Json::array({user("m1", "Mia", {{"watchLabels", {"Ann"}}, {"email", true}})}),
               Json::array({"Ann"})),
        camera("empty", Json::array()),
        camera("NoUsers", nullptr),
        7,
        camera(
            "cam1",
            Json::array({user(" M1 ", "Other", {{"watchLabels", {"Bo", "Ann"}}, {"push", true}}), user("z2", "Zed")}),
            Json::array({"Bo", "Ann"})),
        camera("local_", Json::array({user("q", "Q")})),
    }));
    // Later records of a camera add labels and users; its first gives the numbers.
    EXPECT_EQ(AIConfigStorage::loadConfig(),
              (LabelsByCamera{{"cam1", {"Ann", "Bo"}}, {"empty", {"Ann"}}, {"nousers", {"Ann"}}, {"local_", {"Ann"}}}));
    const NotificationUsersByCamera byCamera = AIConfigStorage::loadNotificationUsers();
    ASSERT_EQ(byCamera.size(), 2);
    EXPECT_EQ(byCamera[0].first, "cam1");
    EXPECT_EQ(byCamera[1].first, "local_") << "\"local_\" alone is an id of its own";
    const QList<UserNotificationConfig>& users = byCamera[0].second;
    ASSERT_EQ(users.size(), 2);
    EXPECT_EQ(users[0], (UserNotificationConfig{"m1", "Mia", {"Ann", "Bo"}, true, false, true}));
    EXPECT_EQ(users[1].userId, "z2");
    EXPECT_EQ(AIConfigStorage::loadNotificationCooldownMinutes().size(), 4) << "every stored camera";
}

TEST_F(AIConfigStorageTest, ARecordThatDoesNotReadIsSkippedAndTheRestLoad)
{
    const Json ok = camera("good", Json::array({user("m1", "Mia")}));
    const std::vector<Json> bad = {
        Json{{"selectedLabels", Json::array()}},                         // no cameraId
        Json{{"cameraId", 7}, {"selectedLabels", Json::array()}},        // id not a text
        Json{{"cameraId", "d"}},                                         // no labels
        camera("d", Json::array({Json{{"userId", "x"}}})),               // user without a name
        camera("d", Json::array({user("x", "X", {{"email", "yes"}})})),  // channel not a yes/no
        camera("d", Json::array({3})),                                   // user not an object
    };
    for (const Json& record : bad) {
        storeCameras(Json::array({record, ok}));
        const QString before = PreferencesStore::instance().getString("ai_detection_config").value();
        EXPECT_EQ(AIConfigStorage::loadConfig(), (LabelsByCamera{{"good", {"Ann"}}})) << record.dump();
        EXPECT_EQ(AIConfigStorage::loadNotificationUsers().size(), 1) << record.dump();
        EXPECT_EQ(AIConfigStorage::loadNotificationCooldownMinutes(), (MinutesByCamera{{"good", 5}}));
        EXPECT_EQ(AIConfigStorage::loadNotificationConfidenceThresholds(), (PercentByCamera{{"good", 50}}));
        EXPECT_EQ(PreferencesStore::instance().getString("ai_detection_config").value(), before)
            << "a load never rewrites what it read";
    }
}

TEST_F(AIConfigStorageTest, ADocumentThatDoesNotReadLoadsEmptyAndStaysUntilTheNextSave)
{
    for (const std::string& text : {std::string("{not json"), std::string("[1]"), std::string("\"x\""),
                                    Json{{"cameras", Json{{"c", 1}}}}.dump(), std::string(200, '[')}) {
        PreferencesStore::instance().setString("ai_detection_config", QString::fromStdString(text));
        EXPECT_TRUE(AIConfigStorage::loadConfig().isEmpty()) << text;
        EXPECT_TRUE(AIConfigStorage::loadNotificationUsers().isEmpty()) << text;
        EXPECT_TRUE(AIConfigStorage::loadNotificationCooldownMinutes().isEmpty()) << text;
        EXPECT_TRUE(AIConfigStorage::loadEnabled()) << text;
        EXPECT_EQ(PreferencesStore::instance().getString("ai_detection_config").value().toStdString(), text);
    }
    AIConfigStorage::saveEnabled(false);
    EXPECT_EQ(PreferencesStore::instance().getString("ai_detection_config").value(), QString(200, '['))
        << "the switch leaves an unreadable document alone";
    AIConfigStorage::saveConfig({{"c", {"Ann"}}}, {}, {}, {}, true);
    EXPECT_EQ(AIConfigStorage::loadConfig(), (LabelsByCamera{{"c", {"Ann"}}}));
}

TEST_F(AIConfigStorageTest, TheSwitchFollowsItsEntryThenTheDocument)
{
    store(Json{{"cameras", Json::array()}, {"enabled", false}});
    EXPECT_FALSE(AIConfigStorage::loadEnabled()) << "only the document's switch";
    PreferencesStore::instance().setBool("ai_detection_enabled", true);
    EXPECT_TRUE(AIConfigStorage::loadEnabled());

    store(Json{{"cameras", Json::array({camera("c1")})}, {"lastUpdated", "t"}, {"enabled", true}, {"extra", 1}});
    AIConfigStorage::saveEnabled(false);
    EXPECT_EQ(PreferencesStore::instance().getBool("ai_detection_enabled"), false);
    EXPECT_EQ(stored(),
              (Json{{"cameras", Json::array({camera("c1")})}, {"lastUpdated", "t"}, {"enabled", false}, {"extra", 1}}))
        << "everything else stays as it was";
    EXPECT_FALSE(AIConfigStorage::loadEnabled());
}

TEST_F(AIConfigStorageTest, TheSwitchWritesItsEntryAndOnlyAReadableDocument)
{
    struct Case {
        const char* name;
        std::optional<QString> text;   // the stored document before; none = absent
        std::optional<QString> after;  // the document after; none = still absent
        QString problem;               // storedProblem() before the save
    };
    const QString doc = QStringLiteral(R"({"cameras":[],"lastUpdated":"t","enabled":true})");
    const Case cases[] = {
        {"no document", std::nullopt, std::nullopt, {}},
        {"a document", doc, QStringLiteral(R"({"cameras":[],"lastUpdated":"t","enabled":false})"), {}},
        {"text that is not JSON", QStringLiteral("{cameras: nope"), QStringLiteral("{cameras: nope"), "x"},
        {"JSON that is no object", QStringLiteral("[1,2]"), QStringLiteral("[1,2]"), "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreferencesStore& prefs = PreferencesStore::instance();
        prefs.remove("ai_detection_enabled");
        prefs.remove("ai_detection_config");
        if (c.text)
            prefs.setString("ai_detection_config", *c.text);
        EXPECT_EQ(AIConfigStorage::storedProblem().isEmpty(), c.problem.isEmpty());
        AIConfigStorage::saveEnabled(false);
        EXPECT_EQ(prefs.getBool("ai_detection_enabled"), false);
        EXPECT_EQ(prefs.getString("ai_detection_config"), c.after);
        EXPECT_FALSE(AIConfigStorage::loadEnabled());
    }
}

TEST_F(AIConfigStorageTest, UsersMergeOnTheirIdIgnoringCaseAndBlanks)
{
    const UserNotificationConfig a{"U1", "First", {"Ann"}, false, true, false};
    const UserNotificationConfig blank{" ", "Nobody", {}, true, true, true};
    const UserNotificationConfig b{" u1 ", "Second", {"Bo", "Ann"}, true, false, false};
    const UserNotificationConfig c{"u2", "Cy", {}, false, false, false};
    EXPECT_EQ(AIConfigStorage::mergeUsers({a}, {}), QList<UserNotificationConfig>{a});
    EXPECT_EQ(AIConfigStorage::mergeUsers({}, {blank}), QList<UserNotificationConfig>{blank}) << "taken unchanged";
    EXPECT_EQ(AIConfigStorage::mergeUsers({a, blank}, {b, blank, c}),
              (QList<UserNotificationConfig>{{"U1", "First", {"Ann", "Bo"}, true, true, false}, c}));
    EXPECT_EQ(a.copyWith(std::nullopt, true), (UserNotificationConfig{"U1", "First", {"Ann"}, true, true, false}));
}

}  // namespace
