// The background face watcher as the local run shows it: the synthetic
// webcam plays the demo's portrait ("--test-webcam-picture"), the face
// pictures of the demo account are mirrored and learnt by the application's
// own recogniser script under python3-opencv, detection is on for that
// webcam with "Alice" watched, and the local backend records the alert.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/platform/pattern_webcam_source.h"
#include "app/services/background_face_detection_service.h"
#include "app/services/cameras/ai_config_storage.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/face_detection_notification_service.h"
#include "app/services/faces/face_embedding_store.h"
#include "app/services/faces/face_model_settings.h"
#include "app/services/faces/face_pictures_sync_service.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/python_executor.h"
#include "tests/support/api_fixture.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_clock.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Takes a picture through the whole face alert chain: a synthetic webcam plays it, the recogniser
// learns the demo's faces, the watcher finds a match and the local backend records one push
// notice. The order matters: pictures are mirrored before the faces are reloaded, and the
// configuration is saved before the watcher starts. Watcher ticks follow a virtual clock that the
// test advances, while the webcam and recogniser run in real time, so the slow steps share this
// generous limit in milliseconds.
constexpr int kFaceDemoMs = 90000;

// Gives the test a temporary home directory and freshly reset face services, since both are shared
// by the whole process and would otherwise carry state between tests. It then signs the demo
// account in to the local backend.
class DevServerFaceWatcher : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // Without the system interpreter or the cascade file the test is skipped, and setup ends
        // here, before the environment is touched.
        if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable() ||
            !QFileInfo(FaceModelSettings().cascadeFile).isFile())
            GTEST_SKIP() << "python3-opencv and opencv-data are not installed";
        ASSERT_TRUE(home_.isValid());
        savedHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
        PythonExecutor::setSearchPlacesForTests(home_.filePath("no-install"), {});
        FaceRecognitionService::resetForTests();
        FaceEmbeddingStore::instance().reset();
        FaceModelSettings::install(FaceModelSettings());
        // Log lines are kept, both to count the push notice at the end and to explain a failure.
        server.log = [this](const QString& line) { serverLog << line; };
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    void TearDown() override
    {
        FaceRecognitionService::resetForTests();
        FaceRecognitionService::resetForTests();
        FaceEmbeddingStore::instance().reset();
        PythonExecutor::resetForTests();
        FaceModelSettings::reset();
        // The saved value is still null when setup was skipped before reading it, and the variable
        // is then left alone.
        if (!savedHome_.isNull())
            qputenv("HOME", savedHome_);
        ApiFixture::TearDown();
    }

    VirtualClock clock;
    devserver::DevServer server;
    devserver::DemoAccount demo;
    QStringList serverLog;

private:
    QTemporaryDir home_;
    QByteArray savedHome_;
};

TEST_F(DevServerFaceWatcher, TheWebcamPlayingAlicesPhotoAlertsTheDemoAccount)
{
    QString problem;
    std::unique_ptr<PatternWebcamSource> webcam = PatternWebcamSource::fromArguments(
        {QStringLiteral("casoru"), QStringLiteral("--test-webcam-picture=") + sourcePath("/tests/data/astronaut.png")},
        &problem);
    ASSERT_TRUE(webcam);
    EXPECT_EQ(problem, "");
    ASSERT_FALSE(webcam->picture().isNull());
    // Broker, sender and watcher are declared in order of dependency, so the watcher, which is
    // built on the other two, is destroyed first.
    WebcamBroker broker(*webcam);
    FaceDetectionNotificationService sender;
    BackgroundFaceDetectionService watcher(broker, sender);

    // The demo's face pictures, mirrored and learnt.
    runSync(FacePicturesSyncService::syncAllFacePictures(demo.userId, {QStringLiteral("Alice"), QStringLiteral("Bob")}),
            kFaceDemoMs);
    // Reloading comes after the mirroring because it learns from the pictures that step brought
    // in.
    ASSERT_TRUE(runSync(FaceRecognitionService::reloadFaces(), kFaceDemoMs));

    const QString webcamId = QString::fromLatin1(PatternWebcamSource::kDeviceId);
    // The webcam id is the key in both maps: one names the faces to watch for there, the other the
    // user to notify and about whom. The watcher is started from this saved configuration, so it
    // has to be written first.
    AIConfigStorage::saveConfig(
        {{webcamId, {QStringLiteral("Alice")}}}, {}, {},
        {{webcamId,
          {UserNotificationConfig{
              demo.userId, QStringLiteral("Demo"), {QStringLiteral("Alice")}, false, false, true}}}},
        true);
    runSync(watcher.startIfConfigured(), kFaceDemoMs);
    ASSERT_TRUE(watcher.isRunning());
    ASSERT_EQ(watcher.watchedWebcams(), QStringList{webcamId});

    // The synthetic webcam runs on real time; the watcher's ticks on the test's.
    ASSERT_TRUE(waitUntil(
        [&] {
            // While a tick is still working the clock stands still, so slow recognition is not
            // overtaken by further ticks.
            if (watcher.isTicking())
                return false;
            if (!watcher.detections().value(webcamId).isEmpty())
                return true;
            // Moves time on by one tick interval and reports not done, so the wait polls again and
            // the result is looked at on a later round.
            clock.advance(BackgroundFaceDetectionService::kTickMs);
            return false;
        },
        kFaceDemoMs));
    EXPECT_EQ(watcher.detections().value(webcamId).front().label, "Alice");

    const Json& notices = server.store().areas["notifications"];
    // One notice exactly: a repeated alert for the same face would fail here, and the server's log
    // is printed with the failure.
    ASSERT_EQ(notices.size(), 1u) << serverLog.join('\n').toStdString();
    EXPECT_EQ(notices[0]["channel"], "push");
    EXPECT_EQ(notices[0]["userId"], demo.userId.toStdString());
    EXPECT_TRUE(
        QString::fromStdString(notices[0]["message"].get<std::string>()).startsWith("Alice was detected on Camera ("));
    // The log must tell the same story as the store, with a single push line for this alert.
    EXPECT_TRUE(serverLog.filter("push notice \"Face Detection Alert\": Alice was detected on Camera").size() == 1);
    runSync(watcher.stop());
}

}  // namespace
