// The cameras screen's recognition loop on virtual time, with a scripted
// recogniser of fixed latency and pictures of fixed size, the real detection
// settings on a preferences file and the alerts going to the HTTPS fake
// backend: the pace and the skipped ticks, the picture sync before the first
// pass, which faces are kept, which are alerted, the failures, and one pass
// end to end with the real recogniser script on the demo face photo.
#include "app/features/cameras/domain/camera_face_recognition_loop.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVideoFrame>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/features/cameras/domain/detection_settings.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/face_detection_notification_service.h"
#include "app/services/faces/face_embedding_store.h"
#include "app/services/faces/face_model_settings.h"
#include "app/services/faces/face_pictures_sync_service.h"
#include "app/services/faces/python_executor.h"
#include "app/services/webrtc/camera_feed.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/test_paths.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The box is the same for each face, so faces in one answer differ only by label, match flag and
// confidence.
FaceDetectionResult loopFace(const char* label, bool match, double confidence = 0.9)
{
    FaceDetectionResult f;
    f.x1 = 0.1;
    f.y1 = 0.1;
    f.x2 = 0.4;
    f.y2 = 0.5;
    f.label = QString::fromUtf8(label);
    f.isMatch = match;
    f.confidence = confidence;
    return f;
}

QStringList loopLabels(const QList<FaceDetectionResult>& faces)
{
    QStringList out;
    // A face without a label becomes an empty string instead of being dropped, so a comparison
    // also notices an unexpected unlabelled face.
    for (const FaceDetectionResult& f : faces)
        out << f.label.value_or(QString());
    return out;
}

class RecognitionLoopTest : public AccountFixture {
protected:
    // The loop's outside world is replaced by lambdas that read fixture members when called, so a
    // test can change the answer, the latency or a failure flag while the loop runs. Only the
    // alerts leave through real requests to the fake backend.
    void SetUp() override
    {
        AccountFixture::SetUp();
        backend->route("POST", "/notification/push", FakeResponse::envelope(Json::object()));
        backend->route("POST", "/notification/email", FakeResponse::envelope(Json::object()));
        picture = QImage(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        loop = std::make_unique<CameraFaceRecognitionLoop>(settings, sender);
        loop->setWatcherRunning([this] { return watcherRunning; });
        // A null image stands for a webcam that has no readable frame.
        loop->setGrabber(
            [this](const QString& deviceId) { return unreadable.contains(deviceId) ? QImage() : picture; });
        loop->setFacePreparer([this](QStringList labels) -> QCoro::Task<> {
            // Recorded before the possible throw, so a failed sync counts as an attempt too.
            prepared << labels;
            if (prepareFails)
                throw std::runtime_error("no pictures");
            // This makes the lambda a coroutine, so the exception above reaches whoever awaits the
            // task, not the code that merely calls it.
            co_return;
        });
        loop->setRecogniser([this](QByteArray image, QStringList labels) -> QCoro::Task<QList<FaceDetectionResult>> {
            ++inFlight;
            // The peak of requests open at once. It shows overlap that a count of requests would
            // hide: two webcams in one pass give 2, and a second pass on top would give more.
            maxInFlight = std::max(maxInFlight, inFlight);
            requests << labels;
            EXPECT_FALSE(image.isEmpty());
            co_await Clock::sleep(latencyMs);
            // Lowered before the failure check, so a request that throws does not stay counted as
            // open.
            --inFlight;
            if (failNext) {
                // Cleared before throwing, so one setting fails one reply. The flag is read after
                // the sleep, so it also hits a request that was already open when the test set it.
                failNext = false;
                throw std::runtime_error("recogniser went away");
            }
            // A copy: the promise moves from what it is given.
            QList<FaceDetectionResult> reply = answer;
            co_return reply;
        });
    }
    void TearDown() override
    {
        // Requests still on their way end before the fixture goes.
        loop->stop();
        runFor(latencyMs + 200);
        loop.reset();
        AccountFixture::TearDown();
    }
    // Advances virtual time in steps, letting coroutines resume in between.
    void runFor(qint64 ms, qint64 step = 100)
    {
        for (qint64 t = 0; t < ms; t += step) {
            clock.advance(step);
            QCoreApplication::processEvents();
        }
    }
    // Registers the same ids with the settings and with the loop, since the loop looks up a
    // webcam's labels in the settings by its id. The name "Cam <id>" is what alerts and log lines
    // are checked for.
    void webcams(std::initializer_list<const char*> ids)
    {
        QList<CameraFaceRecognitionLoop::Webcam> list;
        QList<CameraItem> cameras;
        for (const char* id : ids) {
            list.append({QString::fromUtf8(id), QStringLiteral("Cam ") + QString::fromUtf8(id)});
            const QString name = QStringLiteral("Cam ") + QString::fromUtf8(id);
            cameras.append(CameraItem::local(QString::fromUtf8(id), name, 0, name));
        }
        settings.setCameras(cameras);
        loop->setWebcams(list);
    }
    int alertsSent() const { return int(backend->requestsTo("POST", "/notification/push").size()); }
    // Sets up one recipient: first the user, then the labels she watches, then the push channel
    // that alertsSent() counts. These are toggles, so the helper expects a camera that has no
    // alert for her yet.
    void alertMia(const char* cameraKey, QStringList labels)
    {
        settings.toggleUser(QString::fromUtf8(cameraKey), QStringLiteral("mia"), QStringLiteral("Mia"));
        for (const QString& l : labels)
            settings.toggleWatchLabel(QString::fromUtf8(cameraKey), QStringLiteral("mia"), l);
        settings.toggleChannel(QString::fromUtf8(cameraKey), QStringLiteral("mia"), QStringLiteral("push"));
    }

    DetectionSettings settings;
    FaceDetectionNotificationService sender;
    // Declared after settings and sender, which it is constructed with, so it would be destroyed
    // before them even without the reset in TearDown.
    std::unique_ptr<CameraFaceRecognitionLoop> loop;
    QImage picture;
    QSet<QString> unreadable;
    QList<QStringList> prepared;
    QList<QStringList> requests;
    QList<FaceDetectionResult> answer;
    // Slept on the application's clock, so even 1200 costs no real waiting.
    qint64 latencyMs = 100;
    bool watcherRunning = false;
    bool prepareFails = false;
    bool failNext = false;
    int inFlight = 0;
    int maxInFlight = 0;
    ScopedDebugCapture capture;
};

TEST_F(RecognitionLoopTest, ASlowRecogniserNeverOverlapsAndTheTicksDuringAPassAreSkipped)
{
    webcams({"cam-1", "cam-2"});
    settings.toggleLabel("cam-1", "Alice");
    settings.toggleLabel("local_CAM-2", "Bob");
    latencyMs = 1200;
    loop->start();
    runFor(5000);
    // Each pass asks once per webcam, one pass at a time: the recogniser
    // serves both webcams of a pass side by side (the real one queues them).
    EXPECT_EQ(maxInFlight, 2);
    // With 3 passes the bounds below allow at most 2 * (3 + 1) = 8 requests and demand at least 3
    // * 2 - 1 = 5 skipped ticks. The extra pass covers one that has sent its requests but is not
    // in passes() yet.
    EXPECT_GE(loop->passes(), 3);
    EXPECT_LE(loop->requests(), 2 * (loop->passes() + 1));
    EXPECT_GE(loop->skippedTicks(), loop->passes() * 2 - 1) << "two ticks fall inside each 1.2 s pass";
    // Keys in any spelling reach the same labels.
    EXPECT_TRUE(requests.contains(QStringList{"Bob"}));
    EXPECT_TRUE(requests.contains(QStringList{"Alice"}));
}

TEST_F(RecognitionLoopTest, AWebcamWithoutLabelsCostsNothingAndWhileTheWatcherRunsNoPassRuns)
{
    webcams({"cam-1", "cam-2"});
    settings.toggleLabel("cam-1", "Alice");
    loop->start();
    runFor(1000);
    ASSERT_GE(loop->passes(), 1);
    // A request for cam-2 would show up here as an empty label list.
    for (const QStringList& r : requests)
        EXPECT_EQ(r, QStringList{"Alice"});
    EXPECT_LE(loop->requests(), loop->passes() + 1) << "only cam-1 is asked";
    EXPECT_TRUE(loop->detections().value("cam-2").isEmpty());

    watcherRunning = true;
    // From here on the count must stand still. Ticks held back by the watcher are counted as
    // skipped, just like ticks that fall into a pass, which the last check of this test relies on.
    const int before = loop->requests();
    runFor(2000);
    EXPECT_EQ(loop->requests(), before);
    EXPECT_GE(loop->skippedTicks(), 4);
}

TEST_F(RecognitionLoopTest, OnlySelectedMatchesAndUnknownFacesAreShownAndOnlyMatchesAlerted)
{
    webcams({"cam-1"});
    settings.toggleLabel("cam-1", "Alice");
    alertMia("cam-1", {"Alice", "Bob"});
    // One face for each case. Bob matches but is not selected for the webcam, so he is dropped
    // although Mia watches him. The unmatched Unknown is shown without an alert, and Alice is
    // shown and alerted. The Unknown flagged as a match is dropped, which leaves two labels.
    answer = {loopFace("Bob", true), loopFace("Unknown", false), loopFace("Alice", true), loopFace("Unknown", true)};
    loop->start();
    // The passes need virtual time and the push needs real time to reach the backend, so each poll
    // also moves the clock by 100 ms.
    ASSERT_TRUE(eventually([&] {
        runFor(100);
        return loop->passes() >= 1 && alertsSent() >= 1;
    }));
    EXPECT_EQ(loopLabels(loop->detections().value("cam-1")), (QStringList{"Alice", "Unknown"}));
    // Further passes see the same faces in this time; the count of one push below shows that the
    // repeats are held back.
    runFor(600);
    const QList<RecordedRequest> pushes = backend->requestsTo("POST", "/notification/push");
    ASSERT_EQ(pushes.size(), 1) << "Alice once, within the cooldown; Bob is not selected for this webcam";
    EXPECT_NE(pushes[0].body.indexOf("Alice was detected on Cam cam-1"), -1) << pushes[0].body.toStdString();
    EXPECT_EQ(pushes[0].body.indexOf("Bob"), -1);

    // With detection off the loop still shows people but alerts nobody.
    settings.setDetectionEnabled(false);
    answer = {loopFace("Alice", true)};
    loop->stop();
    loop->start();
    runFor(1500);
    EXPECT_EQ(alertsSent(), 1);
    EXPECT_EQ(loopLabels(loop->detections().value("cam-1")), QStringList{"Alice"});
}

TEST_F(RecognitionLoopTest, ThePicturesAreSyncedOncePerStartAndAFailedSyncStillStartsTheLoop)
{
    webcams({"cam-1"});
    settings.toggleLabel("cam-1", " Alice ");
    // The door is not among the loop's webcams, yet its label is expected in the sync: the labels
    // of all cameras in the settings are gathered, with surrounding spaces removed.
    settings.toggleLabel("door", "Bob");
    prepareFails = true;
    loop->start();
    runFor(1000);
    ASSERT_EQ(prepared.size(), 1);
    EXPECT_EQ(prepared[0], (QStringList{"Alice", "Bob"}));
    EXPECT_FALSE(loop->picturesSynced());
    EXPECT_GE(loop->passes(), 1) << "the loop goes on with the faces already learnt";
    EXPECT_EQ(capture.matching("[CamerasScreen] Error syncing face pictures: ").size(), 1);

    // The next start tries again; once synced, a stop clears the flag.
    prepareFails = false;
    loop->stop();
    loop->start();
    runFor(600);
    // One sync per start: two starts give two entries, however many passes ran in between.
    EXPECT_EQ(prepared.size(), 2);
    EXPECT_TRUE(loop->picturesSynced());
    loop->stop();
    EXPECT_FALSE(loop->picturesSynced());
}

TEST_F(RecognitionLoopTest, AFailureEmptiesThatWebcamLogsOnceAndAnUnreadableFrameSkipsIt)
{
    webcams({"cam-1", "cam-2"});
    settings.toggleLabel("cam-1", "Alice");
    settings.toggleLabel("cam-2", "Alice");
    answer = {loopFace("Alice", true)};
    unreadable.insert("cam-2");
    loop->start();
    runFor(700);
    ASSERT_EQ(loopLabels(loop->detections().value("cam-1")), QStringList{"Alice"});
    // contains() tells a webcam that was never written from one that was emptied; value() would
    // return an empty list for both.
    EXPECT_FALSE(loop->detections().contains("cam-2")) << "no frame, no request, nothing written";
    for (const QStringList& r : requests)
        EXPECT_EQ(r, QStringList{"Alice"});
    const int passesBefore = loop->passes();
    // Only cam-1 sends requests, and no pass is open at this moment, so the two counts are equal.
    EXPECT_EQ(loop->requests(), passesBefore);

    failNext = true;
    // Long enough for one pass and no more: a successful pass after the failed one would fill the
    // list again before the check.
    runFor(500);
    EXPECT_TRUE(loop->detections().value("cam-1").isEmpty());
    failNext = true;
    runFor(500);
    // Two passes in a row failed, but the error was logged for the first one only.
    EXPECT_EQ(capture.matching("[CamerasScreen] Face recognition error for Cam cam-1: ").size(), 1);
    runFor(1000);
    EXPECT_EQ(loopLabels(loop->detections().value("cam-1")), QStringList{"Alice"}) << "the next passes go on";
}

TEST_F(RecognitionLoopTest, APassStillOnItsWayWhenStoppedWritesNothing)
{
    webcams({"cam-1"});
    settings.toggleLabel("cam-1", "Alice");
    answer = {loopFace("Alice", true)};
    latencyMs = 1200;
    loop->start();
    runFor(700);
    // Confirms that the 1200 ms request is still open after 700 ms; otherwise the checks below
    // would not be about a late reply.
    ASSERT_TRUE(loop->passInProgress());
    loop->stop();
    loop->clearDetections();
    // Runs well past the moment the abandoned reply arrives. The detections were cleared just
    // before, so any entry found afterwards would come from that reply.
    runFor(2000);
    EXPECT_TRUE(loop->detections().isEmpty());
    EXPECT_EQ(alertsSent(), 0);
    // A restart waits for the abandoned request rather than overlap it.
    loop->start();
    runFor(2000);
    EXPECT_EQ(maxInFlight, 1);
}

// The real recogniser script under python3-opencv, taught the demo account's
// pictures of Alice, on a fake webcam playing her photo.
class RecognitionLoopEndToEnd : public AccountFixture {
protected:
    // The checks for installed packages come before any global state is touched. After them HOME
    // points to a temporary directory, and the process-wide face services are reset so that
    // nothing learnt by an earlier test is carried over.
    void SetUp() override
    {
        AccountFixture::SetUp();
        if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable() ||
            !QFileInfo(FaceModelSettings().cascadeFile).isFile())
            GTEST_SKIP() << "python3-opencv and opencv-data are not installed";
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        PythonExecutor::setSearchPlacesForTests(home.filePath("no-install"), {});
        FaceRecognitionService::resetForTests();
        FaceEmbeddingStore::instance().reset();
        FaceModelSettings::install(FaceModelSettings());
    }
    void TearDown() override
    {
        FaceRecognitionService::resetForTests();
        FaceRecognitionService::resetForTests();
        FaceEmbeddingStore::instance().reset();
        PythonExecutor::resetForTests();
        FaceModelSettings::reset();
        // A skipped SetUp returns before saving HOME, but TearDown still runs; the null value then
        // leaves the variable alone.
        if (!savedHome.isNull())
            qputenv("HOME", savedHome);
        AccountFixture::TearDown();
    }
    // The directory is deleted with the fixture object, after TearDown has pointed HOME elsewhere.
    QTemporaryDir home;
    QByteArray savedHome;
};

TEST_F(RecognitionLoopEndToEnd, TheFakeWebcamPlayingAlicesPhotoGetsOneBoxNamedAlice)
{
    const QImage portrait(sourcePath("/tests/data/astronaut.png"));
    ASSERT_FALSE(portrait.isNull());
    // Alice's training pictures: crops of the same face, as the demo account has them.
    QList<QByteArray> crops;
    // Three squares of different size around one centre: 150 + 150/2, 140 + 170/2 and 160 + 130/2
    // all give x = 225, and y is 115 in the same way.
    for (const QRect& r : {QRect(150, 40, 150, 150), QRect(140, 30, 170, 170), QRect(160, 50, 130, 130)}) {
        QByteArray jpeg;
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        portrait.copy(r).save(&b, "JPG");
        crops << jpeg;
    }
    // The crops are captured by value, so the handler does not depend on the test's local list.
    backend->route("GET", "/pictures/byLabelAndType", [crops](const RecordedRequest&) {
        Json pictures = Json::array();
        for (int i = 0; i < crops.size(); ++i)
            pictures.push_back(Json{{"Id", "alice-" + std::to_string(i)},
                                    {"Label", "Alice"},
                                    {"Type", "face"},
                                    {"ImageBase64", crops[i].toBase64().toStdString()}});
        return FakeResponse::envelope(Json{{"pictures", pictures}});
    });

    FakeWebcamSource cams;
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Desk camera"), portrait);
    WebcamBroker broker(cams);
    WebcamBrokerProvider provider(broker);
    std::unique_ptr<peer::CameraFeed> feed = runSync(provider.open(QStringLiteral("cam-1"), QSize(640, 480)));
    ASSERT_TRUE(feed);
    QImage latest;
    // Must be set before sendFrames, because a single frame is sent. The loop's grabber then
    // returns this same image on each pass.
    feed->onFrame = [&](const QVideoFrame& frame) { latest = QVideoFrame(frame).toImage(); };
    cams.sendFrames(1);
    ASSERT_TRUE(eventually([&] { return !latest.isNull(); }));

    DetectionSettings settings;
    // The prefixed spelling is deliberate in effect: it has to reach the webcam that the loop
    // knows as plain cam-1.
    settings.toggleLabel("local_cam-1", "Alice");
    FaceDetectionNotificationService sender;
    CameraFaceRecognitionLoop loop(settings, sender);
    loop.setWatcherRunning([] { return false; });
    loop.setGrabber([&](const QString& id) { return id == "cam-1" ? latest : QImage(); });
    loop.setWebcams({{QStringLiteral("cam-1"), QStringLiteral("Desk camera")}});
    ScopedDebugCapture log;
    loop.start();
    // The sync and the recogniser's replies run on real time; the loop's
    // ticks on the test's, advanced only while nothing waits on a reply.
    ASSERT_TRUE(waitUntil(
        [&] {
            // A failed sync ends the preparation as well, so it shows up in the picturesSynced()
            // check below and not as a 90 second timeout.
            const bool prepared = log.contains("[CamerasScreen] Face pictures synced and loaded") ||
                log.contains("[CamerasScreen] Error syncing face pictures");
            if (!prepared || loop.passInProgress())
                return false;
            if (loop.passes() > 0)
                return true;
            // Reached only when the sync is over, no pass is open and none has finished: one
            // interval is then added so that the next tick can start a pass.
            clock.advance(CameraFaceRecognitionLoop::kIntervalMs);
            return false;
        },
        90000));
    EXPECT_TRUE(loop.picturesSynced());
    const QList<FaceDetectionResult> faces = loop.detections().value("cam-1");
    ASSERT_EQ(faces.size(), 1);
    EXPECT_EQ(faces[0].label, "Alice");
    EXPECT_TRUE(faces[0].isMatch);
    EXPECT_LT(faces[0].x1, faces[0].x2);
    loop.stop();
}

}  // namespace
