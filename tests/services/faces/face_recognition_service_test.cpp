// The recogniser bridge against a real python3 child running a scripted
// stand-in recogniser.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cerrno>
#include <csignal>

#include <nlohmann/json.hpp>

#include "app/core/open_work.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/faces/face_model_settings.h"
#include "app/services/faces/face_models_downloader.h"
#include "app/services/faces/face_pictures_sync_service.h"
#include "tests/services/faces/face_fixture.h"
#include "tests/support/fake_backend.h"
#include "tests/support/virtual_clock.h"

namespace {

using casoru::FaceDetectionResult;
using casoru::FaceRecognitionService;
using casoru::ObjectDetectionResult;
using casoru::testing::runSync;
using casoru::testing::waitUntil;
using Json = nlohmann::ordered_json;

// Upper limit in milliseconds for one wait on the real child, long enough to include the start of
// the interpreter. It is no expected duration: a wait ends as soon as its answer is there.
constexpr int kFaceBridgeTestMs = 20000;

// Draws a yellow block in the middle of a plain ground and encodes it in the given format. For 640
// by 480 the block starts at (160, 120) and measures 320 by 240.
QByteArray faceBridgeImage(const char* format, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter p(&image);
    p.fillRect(width / 4, height / 4, width / 2, height / 2, Qt::yellow);
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// The scripted child answers a frame that begins with "reply:" with the text after it. Such bytes
// are no picture, so they reach the child without being scaled or encoded again.
QByteArray faceBridgeReply(const char* json)
{
    return QByteArray("reply:") + json;
}

// Frames serve as commands here: their bytes tell the scripted child to answer, sleep, exit or
// send a given line. The tests then compare the service's result with the child's log lines and
// with the frames it kept in fakeDir.
class FaceRecognitionServiceTest : public casoru::testing::FaceFixture {
protected:
    void SetUp() override
    {
        FaceFixture::SetUp();
        // The skip returns from SetUp at once, so the script is not installed and the test body
        // does not run; TearDown still does.
        if (!havePython())
            GTEST_SKIP() << "no /usr/bin/python3";
        fakeDir = useFakeRecognizer();
    }
    // Without labels the service gets no list at all, which is not the same as an empty list.
    QList<FaceDetectionResult> detect(const QByteArray& image, std::optional<QStringList> labels = std::nullopt)
    {
        return runSync(FaceRecognitionService::detectAndRecognize(image, labels), kFaceBridgeTestMs);
    }
    // Reads the frame the child kept for request n, counted from 1. A missing file gives empty
    // bytes, which tests use to show that nothing was sent.
    QByteArray received(int n) const
    {
        QFile f(QDir(fakeDir).filePath(QStringLiteral("received-%1.bin").arg(n)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The request ids, as the child logged reading and answering them.
    QStringList childEvents() const
    {
        // Cuts each line down to its event and id: "[FaceRecognition][py] REQ 2 ..." loses the
        // prefix, and the first two words, "REQ 2", are kept. The order is that of the log.
        QStringList out;
        for (const QString& line : capture.lines()) {
            if (line.startsWith("[FaceRecognition][py] REQ ") || line.startsWith("[FaceRecognition][py] WROTE "))
                out << line.mid(QStringLiteral("[FaceRecognition][py] ").size()).section(' ', 0, 1);
        }
        return out;
    }
    QString fakeDir;
};

TEST_F(FaceRecognitionServiceTest, FaceReplyTable)
{
    // Every reply goes through the real child as one line. Bad replies must give an empty list,
    // and where logLine is set also a log line; none may throw out of the service.
    struct Case {
        const char* name;
        const char* reply;
        int faces;
        const char* logLine;  // a line that must be logged, or nullptr
    };
    const Case cases[] = {
        {"an error wins over faces",
         R"({"error": "x", "faces": [{"bbox": {"x1": 0, "y1": 0, "x2": 1, "y2": 1}, "confidence": 1}]})", 0,
         "[FaceRecognition] Error: x"},
        {"null faces", R"({"faces": null})", 0, nullptr},
        {"missing faces", R"({})", 0, nullptr},
        {"bbox without y2", R"({"faces": [{"bbox": {"x1": 0, "y1": 0, "x2": 1}, "confidence": 1}]})", 0,
         "[FaceRecognition] Python exception: "},
        {"label that is no text",
         R"({"faces": [{"bbox": {"x1": 0, "y1": 0, "x2": 1, "y2": 1}, "label": 3, "confidence": 1}]})", 0,
         "[FaceRecognition] Python exception: "},
        {"a line that is no JSON", "not json", 0, "[FaceRecognition] Python exception: "},
        {"a JSON list", "[1]", 0, "[FaceRecognition] Python exception: "},
        {"a face with integers, null label, no isMatch",
         R"({"faces": [{"bbox": {"x1": 0, "y1": 0, "x2": 1, "y2": 1}, "label": null, "confidence": 1}]})", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases expect the same "Python exception" text, so a line left from an earlier
        // case would let a later one pass wrongly.
        capture.clear();
        const QList<FaceDetectionResult> faces = detect(faceBridgeReply(c.reply));
        EXPECT_EQ(faces.size(), c.faces);
        if (c.logLine) {
            EXPECT_FALSE(logged(QString::fromUtf8(c.logLine)).isEmpty()) << capture.lines().join('\n').toStdString();
        }
    }
    // The last reply of the table once more, this time to look at the fields of the face.
    const QList<FaceDetectionResult> faces = detect(faceBridgeReply(
        R"({"faces": [{"bbox": {"x1": 0, "y1": 0, "x2": 1, "y2": 1}, "label": null, "confidence": 1}]})"));
    ASSERT_EQ(faces.size(), 1);
    EXPECT_FALSE(faces[0].label);
    EXPECT_FALSE(faces[0].isMatch);
    // The reply has the integer 1, which is taken as a double.
    EXPECT_DOUBLE_EQ(faces[0].x2, 1.0);
    // copyWith() fills a missing label with "Unknown", while the face itself keeps it empty.
    EXPECT_EQ(faces[0].copyWith().label, "Unknown");

    // The scripted default answer, with the labels the caller gave.
    const QList<FaceDetectionResult> ann = detect("frame", QStringList{"Ann"});
    ASSERT_EQ(ann.size(), 1);
    EXPECT_EQ(ann[0].label, "Ann");
    EXPECT_TRUE(ann[0].isMatch);
    EXPECT_DOUBLE_EQ(ann[0].confidence, 0.9);
    EXPECT_DOUBLE_EQ(ann[0].y1, 0.5);
}

TEST_F(FaceRecognitionServiceTest, ObjectAndReloadReplies)
{
    const QList<ObjectDetectionResult> objects =
        runSync(FaceRecognitionService::detectObjects(
                    faceBridgeReply(R"({"objects": [{"bbox": {"x1": 0.1, "y1": 0.2, "x2": 0.3, "y2": 0.4}}]})")),
                kFaceBridgeTestMs);
    ASSERT_EQ(objects.size(), 1);
    // Label and confidence may be missing for an object: they become an empty text and 0. A face
    // without y2 in its box, by contrast, fails the whole reply.
    EXPECT_EQ(objects[0].label, "");
    EXPECT_DOUBLE_EQ(objects[0].confidence, 0);
    EXPECT_DOUBLE_EQ(objects[0].y2, 0.4);

    const QList<ObjectDetectionResult> numbered =
        runSync(FaceRecognitionService::detectObjects(faceBridgeReply(
                    R"({"objects": [{"bbox": {"x1": 0, "y1": 0, "x2": 1, "y2": 1}, "label": 7, "confidence": 0.5}]})")),
                kFaceBridgeTestMs);
    ASSERT_EQ(numbered.size(), 1);
    // A number as label is turned into text here, whereas the face reply table refuses one.
    EXPECT_EQ(numbered[0].label, "7");

    EXPECT_TRUE(
        runSync(FaceRecognitionService::detectObjects(faceBridgeReply(R"({"error": "no model"})")), kFaceBridgeTestMs)
            .isEmpty());
    EXPECT_FALSE(logged("[ObjectDetection] no model").isEmpty());
    // The box is a list where an object is needed. The error is caught and logged, and the caller
    // gets an empty list.
    EXPECT_TRUE(runSync(FaceRecognitionService::detectObjects(faceBridgeReply(R"({"objects": [{"bbox": []}]})")),
                        kFaceBridgeTestMs)
                    .isEmpty());
    EXPECT_FALSE(logged("[ObjectDetection] error: ").isEmpty());

    EXPECT_TRUE(runSync(FaceRecognitionService::reloadFaces(), kFaceBridgeTestMs));
    EXPECT_FALSE(logged("[FaceRecognition] Reloaded 2 faces").isEmpty());
}

TEST_F(FaceRecognitionServiceTest, ConcurrentCallsReachTheChildOneAfterAnother)
{
    // Calls made while the first availability check runs answer at once;
    // this one is about calls made once it has answered.
    ASSERT_TRUE(runSync(FaceRecognitionService::isAvailable(), kFaceBridgeTestMs));
    // One slot for each call, made beforehand; the coroutines take their index by value because
    // the loop moves on while they wait.
    std::vector<QList<FaceDetectionResult>> results(2);
    int done = 0;
    for (int i = 0; i < 2; ++i) {
        casoru::spawnGuarded([&, i]() -> QCoro::Task<> {
            // The frame is a local of the coroutine, so it lives until the awaited call has
            // finished.
            const QByteArray image = QByteArray("frame-") + char('a' + i);
            results[i] = co_await FaceRecognitionService::detectAndRecognize(image);
            ++done;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return done == 2; }, kFaceBridgeTestMs));
    EXPECT_EQ(results[0].size(), 1);
    EXPECT_EQ(results[1].size(), 1);
    // The second request line was read only after the first reply was written.
    EXPECT_EQ(childEvents(), (QStringList{"REQ 1", "WROTE 1", "REQ 2", "WROTE 2"}));
    // Each frame is prepared on a worker, so either may be ready first.
    QStringList frames{QString::fromUtf8(received(1)), QString::fromUtf8(received(2))};
    // Sorted, because the test fixes the order of requests and replies but not which frame goes
    // first.
    frames.sort();
    EXPECT_EQ(frames, (QStringList{"frame-a", "frame-b"}));
}

TEST_F(FaceRecognitionServiceTest, AChildThatEndsFailsItsRequestOnlyAndIsStartedAgain)
{
    ASSERT_EQ(detect("first").size(), 1);
    // Kept for comparison with the process id after the restart.
    const qint64 firstPid = FaceRecognitionService::recognizerPid();
    EXPECT_NE(firstPid, 0);
    // The child ends without a reply. The caller gets an empty list as soon as the exit is noticed
    // and does not wait for the time limit.
    EXPECT_TRUE(detect("exit").isEmpty());
    EXPECT_FALSE(logged("Python process exited").isEmpty());
    // No call in between asks for a restart: the next request starts the new child by itself.
    EXPECT_EQ(detect("again").size(), 1);
    const qint64 secondPid = FaceRecognitionService::recognizerPid();
    EXPECT_NE(secondPid, 0);
    // Another process id shows that the answer came from a new child.
    EXPECT_NE(secondPid, firstPid);
}

TEST_F(FaceRecognitionServiceTest, ALateReplyNeverAnswersTheNextRequest)
{
    ASSERT_EQ(detect("warm").size(), 1);  // the child is up before time stands still
    const qint64 firstPid = FaceRecognitionService::recognizerPid();
    // From here on the request's time limit moves only with advance(). The child is a real process
    // and sleeps in real time.
    casoru::testing::VirtualClock clock;
    bool finished = false;
    QList<FaceDetectionResult> slow;
    casoru::spawnGuarded([&]() -> QCoro::Task<> {
        const QByteArray image("sleep:2");
        slow = co_await FaceRecognitionService::detectAndRecognize(image);
        finished = true;
    });
    // "warm" was request 1, so this one is request 2. Time may move only once the child has read
    // it, or the test would not be about a reply that comes late.
    ASSERT_TRUE(waitUntil([&] { return childEvents().contains("REQ 2"); }, kFaceBridgeTestMs));
    // Tests the edge of the limit: one millisecond before it the call is still waiting, and the
    // last millisecond ends it.
    clock.advance(FaceRecognitionService::kRequestTimeoutMs - 1);
    EXPECT_FALSE(finished);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return finished; }, kFaceBridgeTestMs));
    // A timeout looks like any other failure to the caller: an empty list, with the reason in the
    // log.
    EXPECT_TRUE(slow.isEmpty());
    EXPECT_FALSE(logged("no reply within").isEmpty());

    // The next request goes to a fresh child and gets its own answer.
    bool nextDone = false;
    QList<FaceDetectionResult> next;
    casoru::spawnGuarded([&]() -> QCoro::Task<> {
        const QByteArray image("next");
        next = co_await FaceRecognitionService::detectAndRecognize(image);
        nextDone = true;
    });
    ASSERT_TRUE(waitUntil([&] { return nextDone; }, kFaceBridgeTestMs));
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next[0].label, "Ann");
    // The old child may still write its late reply, so it is given up together with its pipe and
    // cannot answer this request.
    EXPECT_NE(FaceRecognitionService::recognizerPid(), firstPid);
}

// The application's end (its root's open work) takes the recogniser with it:
// a child stuck in a request is killed and reaped, no zombie left, and the
// request that waited on it ends.
TEST_F(FaceRecognitionServiceTest, AHungRecogniserIsKilledAndReapedWhenTheApplicationCloses)
{
    ASSERT_EQ(detect("warm").size(), 1);
    // Taken before the end, because the service reports 0 afterwards and the check with kill()
    // needs the old id.
    const pid_t pid = pid_t(FaceRecognitionService::recognizerPid());
    ASSERT_NE(pid, 0);
    bool finished = false;
    // Starts with one face in it, so the empty list at the end proves that the waiting call really
    // returned and wrote its result.
    QList<FaceDetectionResult> stuck{FaceDetectionResult{}};
    casoru::spawnGuarded([&]() -> QCoro::Task<> {
        const QByteArray image("sleep:600");
        stuck = co_await FaceRecognitionService::detectAndRecognize(image);
        finished = true;
    });
    // The child has to be inside the long request first, or the test would end an idle child
    // instead of a stuck one.
    ASSERT_TRUE(waitUntil([&] { return childEvents().contains("REQ 2"); }, kFaceBridgeTestMs));
    EXPECT_GT(casoru::OpenWork::endAllOf(casoru::ServiceRegistry::currentOrNull()), 0);
    // Signal 0 sends nothing and only asks whether the process exists. A zombie still exists and
    // would give 0; -1 with ESRCH comes only after the process has been reaped. errno is cleared
    // so that an old value cannot pass for the answer.
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1) << "the child lives on, or stays a zombie";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(FaceRecognitionService::recognizerPid(), 0);
    // The call that was waiting has to come back too, though its child never replied.
    ASSERT_TRUE(waitUntil([&] { return finished; }, kFaceBridgeTestMs));
    EXPECT_TRUE(stuck.isEmpty());
}

TEST_F(FaceRecognitionServiceTest, AReplyOfAnotherRequestIsDropped)
{
    // For this frame the child also sends a reply under another request's id. It must be dropped,
    // and the wait must go on until the right one comes.
    const QList<FaceDetectionResult> faces = detect("stray");
    ASSERT_EQ(faces.size(), 1);
    EXPECT_EQ(faces[0].label, "Ann");
    EXPECT_FALSE(logged("dropped a reply that belongs to another request").isEmpty());
}

TEST_F(FaceRecognitionServiceTest, WideFramesAreScaledDownBeforeTheyAreSent)
{
    // The first is wider than the sending limit, the second is below it, and the third cannot be
    // decoded at all.
    const QByteArray wide = faceBridgeImage("JPG", 1920, 1080);
    const QByteArray small = faceBridgeImage("PNG", 640, 480);
    const QByteArray noImage("these bytes are no picture");
    detect(wide);
    detect(small);
    detect(noImage);

    QByteArray sent = received(1);
    QBuffer buffer(&sent);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    // The width goes from 1920 to 720, a factor of 0.375, and the height follows: 1080 * 0.375 =
    // 405.
    EXPECT_EQ(reader.size(), QSize(720, 405));
    // A small frame goes out byte for byte and stays a PNG; it is not encoded again.
    EXPECT_EQ(received(2), small);
    // Bytes that are no picture are passed on unchanged, and judging them is left to the child.
    EXPECT_EQ(received(3), noImage);
}

TEST_F(FaceRecognitionServiceTest, TheChildGetsItsFoldersAndNoSecretsAndTheModelPackIsNotFetched)
{
    // The pack is pinned and reachable, yet the cascade and LBPH read none
    // of its files: the first recognition does not wait for it.
    casoru::testing::FakeBackend models;
    // Answers any path below /models/, so a fetch of either file would be recorded whatever its
    // name.
    models.route("GET", "/models/*", casoru::testing::FakeResponse::text(200, "model", "application/octet-stream"));
    casoru::FaceModelSettings settings;
    settings.packUrl = models.baseUrl() + "/models/buffalo_l.zip";
    // Well-formed digests that the served bytes do not match. With addresses and pins all set, a
    // download that began would leave requests and log lines behind.
    settings.recognizerSha256 = QString(64, QLatin1Char('a'));
    settings.detectorUrl = models.baseUrl() + "/models/yunet.onnx";
    settings.detectorSha256 = QString(64, QLatin1Char('b'));
    casoru::FaceModelSettings::install(settings);
    // Set before the first recognition, because the child is started there and takes its
    // environment at that moment.
    qputenv("OPENAI_API_KEY", "sk-secret");
    detect("frame");
    // Taken out of this process again, so that later tests do not see it.
    qunsetenv("OPENAI_API_KEY");
    const QStringList lines = logged("[FaceRecognition][py] ENV ");
    // One line, because the child reports its environment once and was started once.
    ASSERT_EQ(lines.size(), 1);
    // Skips the four characters of "ENV " and parses the rest of the line as JSON.
    const Json env = Json::parse(lines[0].mid(lines[0].indexOf("ENV ") + 4).toStdString());
    EXPECT_FALSE(env.contains("OPENAI_API_KEY"));
    EXPECT_EQ(env["CASORU_PICTURES_ROOT"], casoru::FacePicturesSyncService::getPicturesDirectoryPath().toStdString());
    EXPECT_EQ(env["CASORU_MODELS_ROOT"], casoru::FaceModelsDownloader::cacheDir().toStdString());
    EXPECT_EQ(env["CASORU_FACE_DEBUG"], "0");
    EXPECT_EQ(env["PYTHONUNBUFFERED"], "1");
    EXPECT_TRUE(env.contains("PYTHONPATH"));
    EXPECT_EQ(env["CASORU_FACE_MODEL_FILE"], FaceRecognitionService::faceModelFile().toStdString());
    EXPECT_TRUE(models.requests().isEmpty());
    EXPECT_TRUE(logged("[FaceModelsDownloader]").isEmpty());
}

TEST_F(FaceRecognitionServiceTest, WithoutPythonNothingStartsAndTheAnswerIsKept)
{
    // Neither place holds an interpreter. SetUp had pointed the search at the system's python3, so
    // the reset that follows is needed to forget what was kept about it.
    casoru::PythonExecutor::setSearchPlacesForTests(rootPath("none"), rootPath("none/python3"));
    FaceRecognitionService::resetForTests();
    EXPECT_TRUE(detect("frame").isEmpty());
    EXPECT_TRUE(detect("frame").isEmpty());
    EXPECT_FALSE(runSync(FaceRecognitionService::reloadFaces(), kFaceBridgeTestMs));
    // Three calls failed, but the message appears once: the answer of the first check is kept and
    // the search is not repeated.
    EXPECT_EQ(logged("[FaceRecognition] Python runtime not found on linux.").size(), 1);
    EXPECT_EQ(FaceRecognitionService::recognizerPid(), 0);
    // No child ran, so no frame was kept either.
    EXPECT_TRUE(received(1).isEmpty());
    // An interpreter that appears later changes nothing in this run.
    casoru::PythonExecutor::setSearchPlacesForTests(rootPath("none"), {});
    EXPECT_TRUE(detect("frame").isEmpty());
    EXPECT_TRUE(received(1).isEmpty());
}

}  // namespace
