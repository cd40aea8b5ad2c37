// The cameras screen's detection settings on a real preferences file in a
// temporary config folder and the HTTPS fake backend: what loads, the
// clamps, edits kept in memory until a save, keys in any spelling, pruning
// against the server's camera list, a save the file refuses, and the
// detection switch starting and stopping the real background watcher on a
// fake webcam.
#include "app/features/cameras/domain/detection_settings.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>
#include <limits>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/preferences_store.h"
#include "app/services/background_face_detection_service.h"
#include "app/services/cameras/cameras_service.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/python_executor.h"
#include "app/services/webrtc/camera_feed.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/test_paths.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

Json detectionCamera(const char* id, const char* name, const char* type = "ip", const char* deviceId = nullptr)
{
    Json c{{"id", id}, {"name", name}, {"cameraType", type}};
    if (deviceId)
        c["localDeviceId"] = deviceId;
    return c;
}

UserNotificationConfig detectionUser(const char* id, QStringList labels = {}, bool push = false)
{
    return UserNotificationConfig{QString::fromUtf8(id), QString::fromUtf8(id), std::move(labels), false, false, push};
}

class DetectionSettingsTest : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        PythonExecutor::setSearchPlacesForTests(noPython.path(), {});
        FaceRecognitionService::resetForTests();
        ServiceRegistry::current().borrow<peer::CameraProvider>(&provider);
        backend->route("GET", "/pictures/labelsAndTypes", [this](const RecordedRequest&) { return labelsAnswer; });
        backend->route("GET", "/connections/list", [this](const RecordedRequest&) { return peopleAnswer; });
        backend->route("GET", "/User/get", [this](const RecordedRequest&) { return profileAnswer; });
        backend->route("GET", "/cameras", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"cameras", cameras}});
        });
    }
    void TearDown() override
    {
        BackgroundFaceDetectionService& watcher = BackgroundFaceDetectionService::instance();
        runSync(watcher.stop());
        AccountFixture::TearDown();
        ServiceRegistry::current().forget<peer::CameraProvider>(&provider);
        FaceRecognitionService::resetForTests();
        PythonExecutor::resetForTests();
    }

    // A settings object with its loads done (the four side loads, then the
    // cameras the server lists and this computer's webcams, pruned).
    std::unique_ptr<DetectionSettings> loaded()
    {
        auto s = std::make_unique<DetectionSettings>();
        QPointer<DetectionSettings> p(s.get());
        runSync(DetectionSettings::loadStored(p));
        runSync(DetectionSettings::loadAvailableLabels(p));
        runSync(DetectionSettings::loadConnections(p));
        runSync(DetectionSettings::loadCurrentUser(p));
        return s;
    }
    void prune(DetectionSettings& s)
    {
        const QList<CameraItem> listed = runSync(CamerasService::list(QStringLiteral("u1")));
        runSync(DetectionSettings::pruneToCameras(QPointer(&s), listed));
    }
    bool save(DetectionSettings& s) { return runSync(DetectionSettings::save(QPointer(&s))); }
    static QStringList storedLabels(const QString& key)
    {
        return AIConfigStorage::valueFor(AIConfigStorage::loadConfig(), key).value_or(QStringList{"<none>"});
    }

    QTemporaryDir noPython;
    FakeWebcamSource cams;
    WebcamBroker broker{cams};
    WebcamBrokerProvider provider{broker};
    FakeResponse labelsAnswer = FakeResponse::envelope(Json{{"items", Json::array()}});
    FakeResponse peopleAnswer = FakeResponse::envelope(Json{{"data", Json::array()}});
    FakeResponse profileAnswer = FakeResponse::envelope(Json{{"id", "u1"}, {"email", "ann@casoru.test"}});
    Json cameras = Json::array();
    ScopedDebugCapture debug;
};

TEST_F(DetectionSettingsTest, ThresholdsAndCooldownsAreHeldToTheirRanges)
{
    DetectionSettings s;
    struct Threshold {
        double given;
        int stored;
    };
    for (const Threshold& t :
         {Threshold{0, 1}, Threshold{150, 100}, Threshold{-7, 1}, Threshold{55.6, 56}, Threshold{1, 1},
          Threshold{100, 100}, Threshold{std::numeric_limits<double>::quiet_NaN(), 50}}) {
        s.setThreshold("cam", t.given);
        EXPECT_EQ(s.thresholdFor("cam"), t.stored) << t.given;
    }
    struct Cooldown {
        const char* typed;
        int stored;
    };
    for (const Cooldown& c : {Cooldown{"0", 5}, Cooldown{"-3", 5}, Cooldown{"abc", 5}, Cooldown{"", 5},
                              Cooldown{"  ", 5}, Cooldown{" 12 ", 12}, Cooldown{"7.5", 5}, Cooldown{"1", 1}}) {
        s.setCooldownText("cam", c.typed);
        EXPECT_EQ(s.cooldownFor("cam"), c.stored) << '"' << c.typed << '"';
    }
    s.setCooldown("cam", -3);
    EXPECT_EQ(s.cooldownFor("cam"), 5);
    // Unset cameras read the defaults.
    EXPECT_EQ(s.cooldownFor("other"), 5);
    EXPECT_EQ(s.thresholdFor("other"), 50);
}

TEST_F(DetectionSettingsTest, EditsStayInMemoryUntilSavedAndTheSwitchIsWrittenAtOnce)
{
    AIConfigStorage::saveConfig({{"cam1", {"Alice"}}}, {}, {}, {}, true);
    auto s = loaded();
    ASSERT_EQ(s->labelsFor("cam1"), QStringList{"Alice"});

    s->toggleLabel("cam1", "Bob");
    s->toggleLabel("cam1", "Alice");
    s->toggleUser("cam1", "mia", "Mia Chen");
    s->toggleChannel("cam1", "mia", "push");
    s->toggleChannel("cam1", "mia", "fax");     // no such channel
    s->toggleChannel("cam1", "nobody", "sms");  // no such user
    s->toggleWatchLabel("cam1", "mia", "Bob");
    s->setThreshold("cam1", 80);
    s->setCooldown("cam1", 9);
    EXPECT_EQ(s->labelsFor("cam1"), QStringList{"Bob"});
    EXPECT_EQ(s->usersFor("cam1"), (QList<UserNotificationConfig>{{"mia", "Mia Chen", {"Bob"}, false, false, true}}));

    // The switch goes to the file now; the edits do not.
    s->setDetectionEnabled(false);
    EXPECT_EQ(PreferencesStore::instance().getBool("ai_detection_enabled"), false);
    EXPECT_EQ(storedLabels("cam1"), QStringList{"Alice"});
    EXPECT_TRUE(AIConfigStorage::loadNotificationUsers().isEmpty());

    ASSERT_TRUE(save(*s));
    EXPECT_EQ(shown.last(), "Config saved!");
    EXPECT_FALSE(s->saving());
    auto again = loaded();
    EXPECT_EQ(again->labelsFor("cam1"), QStringList{"Bob"});
    EXPECT_EQ(again->usersFor("cam1"), s->usersFor("cam1"));
    EXPECT_EQ(again->thresholdFor("cam1"), 80);
    EXPECT_EQ(again->cooldownFor("cam1"), 9);
    EXPECT_FALSE(again->enabled());

    // Toggling a user again drops the whole entry, channels and labels too.
    again->toggleUser("cam1", "mia", "Mia Chen");
    EXPECT_TRUE(again->usersFor("cam1").isEmpty());
    again->toggleUser("cam1", "mia", "Mia Chen");
    EXPECT_EQ(again->usersFor("cam1"), (QList<UserNotificationConfig>{{"mia", "Mia Chen", {}, false, false, false}}));
}

TEST_F(DetectionSettingsTest, AKeyWithCapitalsOrLocalPrefixKeepsWhatWasSavedAndALabelSwitchedOffStaysOff)
{
    auto s = loaded();
    s->toggleLabel("Local_Cam1", "Alice");
    s->toggleLabel("Local_Cam1", "Bob");
    s->toggleUser("Local_Cam1", "mia", "Mia");
    ASSERT_TRUE(save(*s));

    auto reloaded = loaded();
    EXPECT_EQ(reloaded->labelsFor("Local_Cam1"), (QStringList{"Alice", "Bob"}));
    EXPECT_EQ(reloaded->labelsFor("cam1"), (QStringList{"Alice", "Bob"})) << "one camera in every spelling";
    reloaded->toggleLabel("Local_Cam1", "Alice");
    ASSERT_TRUE(save(*reloaded));

    auto third = loaded();
    EXPECT_EQ(third->labelsFor("Local_Cam1"), QStringList{"Bob"});
    EXPECT_EQ(third->labels().size(), 1) << "one record, not one per spelling";
    EXPECT_EQ(third->usersFor("LOCAL_CAM1").size(), 1);
}

TEST_F(DetectionSettingsTest, PruningDropsCamerasTheServerNoLongerListsAndKeepsOtherSpellings)
{
    AIConfigStorage::saveConfig({{"door", {"Alice"}}, {"gone", {"Bob"}}, {"GARDEN", {"Bob"}}}, {{"gone", 70}}, {},
                                {{"porch", {detectionUser("mia")}}}, true);
    cameras = Json::array({detectionCamera("Door", "Front door"), detectionCamera("garden", "Garden"),
                           detectionCamera("c-porch", "Porch", "local", "Porch")});
    auto s = loaded();
    EXPECT_EQ(s->labels().size(), 4) << "before the camera list, everything stored shows";
    prune(*s);

    EXPECT_EQ(s->cameras().size(), 3);
    EXPECT_EQ(s->labelsFor("Door"), QStringList{"Alice"});
    EXPECT_EQ(s->labelsFor("garden"), QStringList{"Bob"}) << "a key differing only in case is the same camera";
    EXPECT_EQ(s->labelsFor("gone"), QStringList());
    EXPECT_EQ(s->thresholdFor("gone"), 50);
    // The porch camera (keyed by its device id) had people but no labels.
    ASSERT_TRUE(AIConfigStorage::valueFor(s->labels(), "porch"));
    EXPECT_EQ(s->usersFor("Porch").size(), 1);
    // And all of it is in the file now.
    EXPECT_EQ(storedLabels("gone"), QStringList{"<none>"});
    EXPECT_EQ(storedLabels("porch"), QStringList());
    EXPECT_TRUE(AIConfigStorage::valueFor(AIConfigStorage::loadNotificationConfidenceThresholds(), "gone") ==
                std::nullopt);
    EXPECT_EQ(storedLabels("garden"), QStringList{"Bob"});
}

TEST_F(DetectionSettingsTest, WithoutAnyCameraNothingIsPruned)
{
    AIConfigStorage::saveConfig({{"door", {"Alice"}}}, {}, {}, {}, true);
    auto s = loaded();
    prune(*s);
    EXPECT_EQ(s->labelsFor("door"), QStringList{"Alice"});
    EXPECT_EQ(storedLabels("door"), QStringList{"Alice"});
}

TEST_F(DetectionSettingsTest, LoadsTheLabelsThePeopleAndTheSignedInUser)
{
    labelsAnswer = FakeResponse::envelope(Json{
        {"items",
         Json::array({Json{{"label", "Alice"}, {"type", "face"}}, Json{{"label", ""}, {"type", "face"}},
                      Json{{"label", "Rex"}, {"type", "object"}}, Json{{"label", "Alice"}, {"type", "object"}}})}});
    peopleAnswer = FakeResponse::envelope(
        Json{{"data",
              Json::array({Json{{"connectionId", "k1"},
                                {"user", Json{{"userId", "mia"}, {"firstName", "Mia"}, {"lastName", "Chen"}}}}})}});
    profileAnswer = FakeResponse::envelope(Json{{"id", "u1"}, {"firstName", "Ann"}, {"email", "ann@casoru.test"}});
    auto s = loaded();
    EXPECT_EQ(s->availableLabels(), (QStringList{"Alice", "Rex"}));
    ASSERT_EQ(s->connections().size(), 1);
    EXPECT_EQ(s->connections()[0].user.displayName(), "Mia Chen");
    EXPECT_EQ(s->currentUserId(), "u1");
    EXPECT_EQ(s->currentUserName(), "Ann");
    EXPECT_EQ(s->currentUserEmail(), "ann@casoru.test");
    EXPECT_EQ(backend->requestsTo("GET", "/connections/list")[0].query.queryItemValue("type"), "connected");
}

TEST_F(DetectionSettingsTest, WithoutANameTheEmailNamesTheUser)
{
    auto s = loaded();
    EXPECT_EQ(s->currentUserName(), "ann@casoru.test");
}

TEST_F(DetectionSettingsTest, FailedLoadsAreLoggedAndKeepWhatWasShown)
{
    labelsAnswer = FakeResponse::envelope(Json{{"items", Json::array({Json{{"label", "Alice"}, {"type", "face"}}})}});
    peopleAnswer = FakeResponse::envelope(
        Json{{"data", Json::array({Json{{"connectionId", "k1"}, {"user", Json{{"userId", "mia"}}}}})}});
    auto s = loaded();
    ASSERT_EQ(s->availableLabels(), QStringList{"Alice"});

    labelsAnswer = FakeResponse::json(500, Json{{"message", "pictures down"}});
    peopleAnswer = FakeResponse::json(500, Json{{"message", "people down"}});
    QPointer<DetectionSettings> p(s.get());
    runSync(DetectionSettings::loadAvailableLabels(p));
    runSync(DetectionSettings::loadConnections(p));
    EXPECT_EQ(s->availableLabels(), QStringList{"Alice"});
    EXPECT_EQ(s->connections().size(), 1);
    EXPECT_TRUE(debug.contains("[CamerasScreen] Failed to load labels: "));
    EXPECT_TRUE(debug.contains("[CamerasScreen] Failed to load social connections: "));
}

TEST_F(DetectionSettingsTest, ASaveTheFileRefusesSaysWhyAndKeepsTheEdits)
{
    AIConfigStorage::saveConfig({{"cam1", {"Alice"}}}, {}, {}, {}, true);
    auto s = loaded();
    s->toggleLabel("cam1", "Bob");
    {
        // Another writer holds the preferences file.
        SQLite::Database other(PreferencesStore::instance().filePath().toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        EXPECT_FALSE(save(*s));
        other.exec("ROLLBACK");
    }
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().startsWith("Failed to save config: ")) << shown.last().toStdString();
    EXPECT_GT(shown.last().size(), QString("Failed to save config: ").size());
    EXPECT_FALSE(s->saving());
    EXPECT_EQ(s->labelsFor("cam1"), (QStringList{"Alice", "Bob"}));
    EXPECT_EQ(storedLabels("cam1"), QStringList{"Alice"});
    // The next save goes through.
    ASSERT_TRUE(save(*s));
    EXPECT_EQ(storedLabels("cam1"), (QStringList{"Alice", "Bob"}));
}

TEST_F(DetectionSettingsTest, TheSwitchStartsAndStopsTheWatcherOnTheWebcam)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Desk camera"), QImage(sourcePath("/tests/data/astronaut.png")));
    cams.add(QStringLiteral("cam-2"), QStringLiteral("Door camera"));
    AIConfigStorage::saveConfig({{"local_cam-1", {"Alice"}}}, {}, {}, {}, false);
    auto s = loaded();
    ASSERT_FALSE(s->enabled());
    BackgroundFaceDetectionService& watcher = BackgroundFaceDetectionService::instance();
    QList<bool> switched;
    QObject::connect(s.get(), &DetectionSettings::detectionSwitched, [&](bool on) { switched << on; });

    s->setDetectionEnabled(true);
    EXPECT_EQ(PreferencesStore::instance().getBool("ai_detection_enabled"), true);
    EXPECT_TRUE(watcher.notificationsEnabled());
    ASSERT_TRUE(waitUntil([&] { return watcher.isRunning(); }, 8000));
    EXPECT_EQ(watcher.watchedWebcams(), QStringList{"cam-1"});

    // A saved change reaches the running watcher: it starts again with it.
    s->toggleLabel("cam-2", "Bob");
    ASSERT_TRUE(save(*s));
    ASSERT_TRUE(waitUntil([&] { return watcher.isRunning() && watcher.watchedWebcams().size() == 2; }, 8000));

    s->setDetectionEnabled(false);
    EXPECT_FALSE(watcher.notificationsEnabled());
    ASSERT_TRUE(waitUntil([&] { return !watcher.isRunning(); }, 8000));
    EXPECT_TRUE(watcher.watchedWebcams().isEmpty());
    EXPECT_EQ(PreferencesStore::instance().getBool("ai_detection_enabled"), false);
    EXPECT_EQ(switched, (QList<bool>{true, false}));
}

}  // namespace
