// The background face watcher with fake webcams behind the real webcam
// broker, a real python3 child running the scripted recogniser, the fake
// backend for the alerts and the virtual clock for the ticks: when it starts
// and what it opens, which faces it accepts, the alerts it sends, the
// sharing of a webcam, and bad frames and replies.
#include "app/services/background_face_detection_service.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QVideoFrame>

#include <nlohmann/json.hpp>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/platform/preferences_store.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/face_detection_notification_service.h"
#include "app/services/faces/face_embedding_store.h"
#include "app/services/faces/face_model_settings.h"
#include "app/services/faces/python_executor.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The recogniser is a real child process, so these waits run in real time, however the virtual
// clock is set, and need room for python3 to start.
constexpr int kWatcherTestMs = 20000;

// Puts the watcher between a fake webcam and a scripted recogniser. A test stores settings with
// configure(), sets the reply with answer(), calls start(), and then drives single ticks. Results
// are read back from the watcher, from the files the recogniser leaves in fakeDir, and from the
// requests the backend recorded.
class FaceWatcherTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The skip leaves SetUp at once, but TearDown still runs. That is why TearDown must cope
        // with a missing watcher and an unsaved HOME.
        if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
            GTEST_SKIP() << "no /usr/bin/python3";
        ASSERT_TRUE(dir_.isValid());
        savedHome_ = qgetenv("HOME");
        // HOME points into the temporary directory for the length of the test, so whatever is
        // looked up under it does not come from the real user's files. TearDown puts the old value
        // back.
        qputenv("HOME", dir_.filePath("home").toUtf8());
        PythonExecutor::setSearchPlacesForTests(dir_.filePath("no-install"), {});
        // The recognition service, the embedding store and the model settings are shared by the
        // whole process, so what an earlier test left in them has to go before the watcher is
        // built.
        FaceRecognitionService::resetForTests();
        FaceEmbeddingStore::instance().reset();
        FaceModelSettings::install(FaceModelSettings());
        fakeDir = dir_.filePath("fake");
        QDir().mkpath(fakeDir);
        // The script runs from a copy in this test's own directory. Its replies and the files it
        // writes therefore never mix with those of another test.
        ASSERT_TRUE(QFile::copy(sourcePath("/tests/services/faces/fake_recognizer.py"),
                                QDir(fakeDir).filePath("fake_recognizer.py")));
        FaceRecognitionService::setScriptForTests(QDir(fakeDir).filePath("fake_recognizer.py"));

        signIn(QStringLiteral("owner"), QStringLiteral("access-1"), QStringLiteral("refresh-1"), 24LL * 3600 * 1000);
        backend->route("POST", "/notification/push", FakeResponse::envelope(nullptr));
        backend->route("POST", "/notification/email", FakeResponse::envelope(nullptr));

        cams.add(QStringLiteral("cam-1"), QStringLiteral("Front camera"),
                 QImage(sourcePath("/tests/data/astronaut.png")));
        watcher = std::make_unique<BackgroundFaceDetectionService>(broker, sender);
        // No context object is given, so the connection lasts as long as the watcher. TearDown
        // destroys the watcher while the counter still exists.
        QObject::connect(watcher.get(), &BackgroundFaceDetectionService::tickFinished, [this] { ++ticks; });
    }
    void TearDown() override
    {
        // The order matters: stop first, so that no new tick begins, then wait for the one at
        // work, then destroy. The shared state is reset only after that, when no tick can use it
        // any more.
        if (watcher) {
            runSync(watcher->stop());
            // A tick still at work ends before the watcher goes.
            waitUntil([&] { return !watcher->isTicking(); }, kWatcherTestMs);
            watcher.reset();
        }
        FaceRecognitionService::resetForTests();
        FaceRecognitionService::resetForTests();
        FaceEmbeddingStore::instance().reset();
        PythonExecutor::resetForTests();
        FaceModelSettings::reset();
        if (!savedHome_.isNull())
            qputenv("HOME", savedHome_);
        ApiFixture::TearDown();
    }

    // The settings of one camera as a test writes them. An empty cooldown or threshold means that
    // nothing is stored for it, which is not the same as storing 0.
    struct CameraSettings {
        QString id;
        QStringList labels;
        QList<UserNotificationConfig> users;
        std::optional<int> cooldown;
        std::optional<int> threshold;
    };
    // Labels and users get an entry for each camera, even an empty one, while cooldowns and
    // thresholds get one only when set. This leaves the default to the code under test. Each call
    // saves a complete new set of settings.
    static void configure(const QList<CameraSettings>& cameras, bool enabled = true)
    {
        LabelsByCamera labels;
        PercentByCamera thresholds;
        MinutesByCamera cooldowns;
        NotificationUsersByCamera users;
        for (const CameraSettings& c : cameras) {
            labels.append({c.id, c.labels});
            users.append({c.id, c.users});
            if (c.cooldown)
                cooldowns.append({c.id, *c.cooldown});
            if (c.threshold)
                thresholds.append({c.id, *c.threshold});
        }
        AIConfigStorage::saveConfig(labels, thresholds, cooldowns, users, enabled);
    }
    // The id serves as the name too, and of the closing flags just the last, push, is on. One
    // alert is therefore one push request, which is what pushMessages() lists.
    static UserNotificationConfig pushUser(const char* id, QStringList labels)
    {
        return UserNotificationConfig{
            QString::fromUtf8(id), QString::fromUtf8(id), std::move(labels), false, false, true};
    }
    // What the scripted recogniser answers for every frame from now on.
    void answer(const Json& faces) const
    {
        // The file is replaced as a whole. It has to be written before the tick that should see
        // it.
        QFile f(QDir(fakeDir).filePath("faces.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(faces.dump()));
    }
    // The box is fixed and isMatch is always true, so only the label and the confidence can decide
    // whether a face is accepted.
    static Json face(const char* label, double confidence)
    {
        return Json{{"bbox", {{"x1", 0.2}, {"y1", 0.1}, {"x2", 0.6}, {"y2", 0.7}}},
                    {"label", label},
                    {"confidence", confidence},
                    {"isMatch", true}};
    }
    void start() { runSync(watcher->startIfConfigured(), kWatcherTestMs); }
    // One tick on fresh frames, waited for with its alerts.
    void tick()
    {
        // The frame has to be there before the clock moves, since the tick works on what the
        // webcam delivered last.
        cams.sendFrames(1);
        // Taken before the clock moves, so a tick that ends during advance() is noticed too.
        // Waiting for a fixed number would break tests that tick several times.
        const int before = ticks;
        clock.advance(BackgroundFaceDetectionService::kTickMs);
        // A failed ASSERT here leaves only tick(), not the test that called it, so the checks
        // after it still run and may fail as well.
        ASSERT_TRUE(waitUntil([&] { return ticks > before; }, kWatcherTestMs));
    }
    // The n-th image the recogniser was given, counted from 1. A missing file gives an empty
    // array, which the tests take to mean that there was no n-th request.
    QByteArray received(int n) const
    {
        QFile f(QDir(fakeDir).filePath(QStringLiteral("received-%1.bin").arg(n)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Gives a null value if there was no n-th request, which never equals the array a test
    // expects.
    Json labelsSent(int n) const
    {
        QFile f(QDir(fakeDir).filePath(QStringLiteral("labels-%1.json").arg(n)));
        return f.open(QIODevice::ReadOnly) ? Json::parse(f.readAll().toStdString()) : Json();
    }
    std::vector<std::string> pushMessages() const
    {
        std::vector<std::string> out;
        for (const RecordedRequest& r : backend->requestsTo("POST", "/notification/push"))
            out.push_back(r.json.value("message", std::string()));
        return out;
    }
    // Writes each face as its label and confidence, such as "Ann 0.5", with the label untrimmed. A
    // camera without an entry gives the same empty list as one without accepted faces;
    // detections().contains() tells them apart.
    QStringList acceptedLabels(const QString& deviceId) const
    {
        QStringList out;
        for (const FaceDetectionResult& f : watcher->detections().value(deviceId))
            out << QStringLiteral("%1 %2").arg(f.label.value_or(QString())).arg(f.confidence);
        return out;
    }

    VirtualClock clock{QDateTime::fromString(QStringLiteral("2025-03-01T09:00:00Z"), Qt::ISODate)};
    FakeWebcamSource cams;
    // The broker is built on the source, and the watcher on the broker and the sender, so the
    // members must stay in this order: built from top to bottom, destroyed from bottom to top.
    WebcamBroker broker{cams};
    FaceDetectionNotificationService sender;
    std::unique_ptr<BackgroundFaceDetectionService> watcher;
    QString fakeDir;
    int ticks = 0;
    ScopedDebugCapture capture;

private:
    QTemporaryDir dir_;
    QByteArray savedHome_;
};

// --- starting ----------------------------------------------------------------------------

TEST_F(FaceWatcherTest, WithDetectionOffItOnlyAllowsAlertsAndOpensNothing)
{
    // Two switches are tested apart: the settings exist, so alerts are allowed, but with detection
    // off there is no ticking and no webcam is opened.
    configure({{"local_cam-1", {"Ann"}, {pushUser("u1", {"Ann"})}}}, false);
    start();
    EXPECT_TRUE(watcher->notificationsEnabled());
    EXPECT_FALSE(watcher->isRunning());
    EXPECT_EQ(cams.opens("cam-1"), 0);
}

TEST_F(FaceWatcherTest, WithoutAWebcamOrWithoutSettingsItStaysStopped)
{
    // No settings at all.
    start();
    EXPECT_FALSE(watcher->isRunning());
    EXPECT_EQ(cams.opens("cam-1"), 0);

    // Settings, but the only webcam does not open.
    configure({{"cam-1", {"Ann"}, {}}});
    cams.failOpen("cam-1");
    start();
    EXPECT_FALSE(watcher->isRunning());
    // Alerts depend on the settings alone, so they are allowed even though no webcam could be
    // opened.
    EXPECT_TRUE(watcher->notificationsEnabled());
    EXPECT_TRUE(watcher->watchedWebcams().isEmpty());

    // Stored settings that do not read: stopped, said once.
    cams.failOpen("cam-1", false);
    // Written past AIConfigStorage, which would only store well-formed settings. The webcam can
    // open again by now, so the text is the only reason left to stay stopped.
    PreferencesStore::instance().setString("ai_detection_config", "{not json");
    start();
    start();
    EXPECT_FALSE(watcher->isRunning());
    // Two starts met the same bad text, yet there is one message, so repeated starts do not fill
    // the log.
    EXPECT_EQ(capture.matching("detection settings do not read").size(), 1);
    EXPECT_EQ(cams.opens("cam-1"), 0);
}

TEST_F(FaceWatcherTest, OnlyTheWebcamsOfTheSettingsAreWatchedAndTheStoredSettingsStay)
{
    cams.add(QStringLiteral("cam-2"), QStringLiteral("Rear camera"));
    // The first entry matches no webcam here. The second matches cam-1 in spite of its blanks,
    // capitals and "local_" prefix, and the watcher then reports the webcam's own id.
    configure(
        {{"front-door", {"Bo"}, {pushUser("u1", {"Bo"})}}, {" LOCAL_Cam-1 ", {"Ann"}, {pushUser("u1", {"Ann"})}}});
    // Kept to show that starting does not write the settings back in a tidied form, for instance
    // without the entry that has no webcam.
    const QString storedBefore = PreferencesStore::instance().getString("ai_detection_config").value();
    start();
    ASSERT_TRUE(watcher->isRunning());
    EXPECT_EQ(watcher->watchedWebcams(), QStringList{"cam-1"});
    EXPECT_EQ(cams.opens("cam-2"), 0) << "a webcam with nothing to watch for stays closed";
    EXPECT_EQ(PreferencesStore::instance().getString("ai_detection_config").value(), storedBefore);

    tick();
    // One 640 × 480 PNG of the webcam, with the camera's labels.
    const QByteArray png = received(1);
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    QImage sent;
    ASSERT_TRUE(sent.loadFromData(png, "PNG"));
    EXPECT_EQ(sent.size(), QSize(640, 480));
    EXPECT_EQ(labelsSent(1), Json::array({"Ann"}));
    // One tick made one request, so the entry "front-door" caused no recognition of its own.
    EXPECT_TRUE(received(2).isEmpty());
}

TEST_F(FaceWatcherTest, OverlappingStartsOpenEachWebcamOnce)
{
    configure({{"cam-1", {"Ann"}, {}}});
    // Opening now takes some turns of the event loop, so the second start arrives while the first
    // is still waiting for the webcam. Without the delay the two might not overlap at all.
    cams.setOpenDelayTurns(3);
    bool firstDone = false;
    bool secondDone = false;
    // The captures live in the lambda object and not in the coroutine. Both lambdas are therefore
    // named variables that outlast the waits below; a temporary would be gone at the first
    // suspension.
    auto first = [&]() -> QCoro::Task<> {
        co_await watcher->startIfConfigured();
        firstDone = true;
    };
    auto second = [&]() -> QCoro::Task<> {
        co_await watcher->startIfConfigured();
        secondDone = true;
    };
    spawnGuarded(first(), QStringLiteral("test.first"));
    spawnGuarded(second(), QStringLiteral("test.second"));
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone && watcher->isRunning(); }));
    EXPECT_EQ(cams.opens("cam-1"), 1);
    EXPECT_EQ(broker.feedCount("cam-1"), 1);

    // A start after a stop that overtook the start under way runs.
    runSync(watcher->stop());
    // Without this reset the flags of the first round would still be true, and the wait below
    // would not cover the new starts.
    firstDone = secondDone = false;
    // Start, stop, start: the stop comes while the first start is still opening its webcam. That
    // start must give up what it opens, or two feeds would remain, and the last one must still
    // take effect.
    spawnGuarded(first(), QStringLiteral("test.first"));
    runSync(watcher->stop());
    spawnGuarded(second(), QStringLiteral("test.second"));
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone && watcher->isRunning(); }));
    EXPECT_EQ(broker.feedCount("cam-1"), 1) << "the overtaken start let its webcam go";

    // A stop lets the webcam go; a start while running changes nothing.
    const int opens = cams.opens("cam-1");
    start();
    EXPECT_EQ(cams.opens("cam-1"), opens);
    runSync(watcher->stop());
    EXPECT_FALSE(watcher->isRunning());
    EXPECT_FALSE(watcher->notificationsEnabled());
    EXPECT_FALSE(cams.openNow("cam-1"));
}

// --- faces and alerts ---------------------------------------------------------------------

TEST_F(FaceWatcherTest, OnlyWatchedNamedFacesAtTheThresholdAreAccepted)
{
    // cam-1 has no threshold and so uses 50%, while cam-2 asks for 90%. The same reply serves both
    // cameras, so the differences come from the settings alone.
    configure({{"cam-1", {"Ann", "Cy"}, {}}, {"cam-2", {"Ann"}, {}, std::nullopt, 90}});
    cams.add(QStringLiteral("cam-2"), QStringLiteral("Rear camera"));
    // One face for each rule: just below and exactly at the threshold, the name "Unknown", a name
    // nobody watches, a watched name with blanks around it, and an empty name.
    answer(Json::array({face("Ann", 0.49), face("Ann", 0.5), face("Unknown", 0.99), face("Bo", 0.99), face(" Cy ", 0.7),
                        face("", 1)}));
    start();
    tick();
    EXPECT_EQ(acceptedLabels("cam-1"), (QStringList{"Ann 0.5", " Cy  0.7"})) << "a name is compared trimmed";
    EXPECT_TRUE(acceptedLabels("cam-2").isEmpty()) << "below its own threshold of 90";
    EXPECT_TRUE(watcher->detections().contains("cam-2")) << "the entry is replaced by an empty list";
    EXPECT_TRUE(pushMessages().empty()) << "nobody to tell";

    runSync(watcher->stop());
    EXPECT_TRUE(watcher->detections().isEmpty());
}

TEST_F(FaceWatcherTest, AlertsGoOncePerPersonAndCooldownAsCamera)
{
    // Both faces are watched by u1, who gets one alert, for the first face. u2 watches only Zed
    // and gets none.
    configure({{"cam-1", {"Ann", "Bo"}, {pushUser("u1", {"Ann", "Bo"}), pushUser("u2", {"Zed"})}, 0}});
    answer(Json::array({face("Ann", 0.93), face("Bo", 0.88)}));
    start();
    tick();
    // The text says "Camera" and not "Front camera": the title of the webcam is not used as the
    // camera's name.
    EXPECT_EQ(pushMessages(), std::vector<std::string>{"Ann was detected on Camera (93%)"});

    // Within the cooldown (0 stored: five minutes), nothing.
    clock.setNow(clock.now().addSecs(5 * 60 - 1));
    tick();
    EXPECT_EQ(pushMessages().size(), 1u);
    // One second more completes the five minutes that a stored 0 stands for.
    clock.setNow(clock.now().addSecs(1));
    tick();
    EXPECT_EQ(pushMessages().size(), 2u);

    // Alerts are off after a stop and back with the next start.
    runSync(watcher->stop());
    // An hour puts the cooldown out of the way, so a missing third alert could only mean that
    // alerts stayed off.
    clock.setNow(clock.now().addSecs(3600));
    // Switched off by hand as well, so that start() is what must switch them on again.
    watcher->setNotificationsEnabled(false);
    start();
    ASSERT_TRUE(watcher->notificationsEnabled());
    tick();
    EXPECT_EQ(pushMessages().size(), 3u);
}

TEST_F(FaceWatcherTest, AStopDuringATickSendsNoAlert)
{
    configure({{"cam-1", {"Ann"}, {pushUser("u1", {"Ann"})}}});
    answer(Json::array({face("Ann", 0.9)}));
    start();
    cams.sendFrames(1);
    const int before = ticks;
    // This does not use tick(), which would wait for the end of the tick. Here the stop has to
    // come while the recognition is still running.
    clock.advance(BackgroundFaceDetectionService::kTickMs);
    runSync(watcher->stop());
    // The check for alerts has to wait for the end of the tick; any earlier it would pass simply
    // because no alert was due yet.
    ASSERT_TRUE(waitUntil([&] { return ticks > before; }, kWatcherTestMs));
    EXPECT_TRUE(pushMessages().empty());
    EXPECT_FALSE(received(1).isEmpty()) << "the recognition under way still completed";
}

// --- sharing and bad input ---------------------------------------------------------------

TEST_F(FaceWatcherTest, TheWatcherAndAnotherConsumerShareOneOpen)
{
    configure({{"cam-1", {"Ann"}, {}}});
    start();
    // The second consumer asks for another size than the watcher's 640 × 480 and still joins the
    // open webcam.
    std::unique_ptr<peer::CameraFeed> call = runSync(broker.open(QStringLiteral("cam-1"), QSize(1280, 720)));
    int callFrames = 0;
    call->onFrame = [&](const QVideoFrame&) { ++callFrames; };
    tick();
    EXPECT_EQ(cams.opens("cam-1"), 1);
    EXPECT_EQ(broker.feedCount("cam-1"), 2);
    // The single frame of tick() reached both feeds: the call counted it, and the recogniser
    // received it.
    EXPECT_EQ(callFrames, 1);
    EXPECT_FALSE(received(1).isEmpty());

    // The watcher lets go; the other consumer keeps the webcam.
    runSync(watcher->stop());
    EXPECT_TRUE(cams.openNow("cam-1"));
    cams.sendFrames(1);
    // Frames still arrive after the stop, so the watcher closed its own feed and not the webcam.
    EXPECT_EQ(callFrames, 2);
}

TEST_F(FaceWatcherTest, ABadFrameOrAFailedRecognitionSkipsOnlyItsTick)
{
    configure({{"cam-1", {"Ann"}, {pushUser("u1", {"Ann"})}}});
    start();

    cams.sendUndecodable("cam-1");
    // Whatever start() printed is dropped, so the single message counted below belongs to this
    // tick.
    capture.clear();
    tick();
    EXPECT_EQ(capture.matching("did not encode").size(), 1);
    EXPECT_TRUE(received(1).isEmpty()) << "nothing reached the recogniser";

    cams.sendUndecodable("cam-1", false);
    {
        // The reply is valid JSON but a string where a list of faces is expected. tick() still
        // needs the finished signal, so a failed recognition has to end its tick like any other.
        QFile f(QDir(fakeDir).filePath("faces.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\"no list\"");
    }
    tick();
    EXPECT_TRUE(acceptedLabels("cam-1").isEmpty());
    EXPECT_TRUE(pushMessages().empty());

    answer(Json::array({face("Ann", 0.9)}));
    tick();
    // The next good frame works without a new start, so neither failure stopped the watcher or
    // left it waiting.
    EXPECT_EQ(acceptedLabels("cam-1"), QStringList{"Ann 0.9"});
    EXPECT_EQ(pushMessages().size(), 1u);
}

}  // namespace
