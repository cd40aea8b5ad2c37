// The picture pages of the local AI hub: where a box and its label go, what
// the detection pages say and draw for what the recogniser found, a pick
// from the library or the webcam run through the real recogniser bridge and
// a scripted recogniser child, the failures that leave the page as it was,
// and the ask-image page's picture conversion.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <memory>
#include <optional>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/edge_ai/presentation/detection_overlay.h"
#include "app/features/edge_ai/presentation/vision_pages.h"
#include "app/observability/message_service.h"
#include "app/platform/image_picker.h"
#include "app/platform/webcam_source.h"
#include "app/services/cameras/webcam_broker.h"
#include "tests/services/faces/face_fixture.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/timing_budget.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Upper limit in milliseconds for waits that depend on the recogniser child. It has to cover the
// child's start as well as the answer, because the first pick of a test starts it.
constexpr int kVisionChildMs = 20000;

// A quality of -1 lets Qt use the format's default. The encoded picture stays in memory, so a test
// can both write it to a file and compare it byte for byte later.
QByteArray visionEncoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

QImage visionPicture(QSize size, QColor colour = QColor(30, 90, 160))
{
    // The QImage constructor leaves the pixels uninitialised, so the fill is what makes the
    // picture's content predictable.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage visionDecoded(const QByteArray& bytes, QByteArray* format = nullptr)
{
    // QImageReader keeps a pointer to the buffer, so the buffer is declared first and outlives the
    // reader. The format is detected from the bytes, not from a file name, and bytes that cannot
    // be decoded come back as a null image.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

// The picture library: the file chosen (none: the user cancelled), the
// picker's own re-encoded copy of it, or a failure.
class VisionPicker final : public ImagePicker {
public:
    std::optional<QString> path;
    // Deliberately not an image: a page that decoded this copy instead of the file at path would
    // end in an error.
    QByteArray copy = "the picker's own copy";
    bool fails = false;
    // Counted before the failure and cancel branches, so those picks count too.
    int calls = 0;
    int maxWidth = 0;
    // Only the width limit is recorded; height and quality are ignored. The function is a
    // coroutine, so the exception below is kept in the task and reaches whoever awaits it, not the
    // line that makes the call.
    QCoro::Task<std::optional<PickedImage>> pickFromLibrary(int width, int, int) override
    {
        ++calls;
        maxWidth = width;
        if (fails)
            throw std::runtime_error("the file chooser is not available");
        if (!path)
            co_return std::nullopt;
        PickedImage picked;
        picked.path = *path;
        picked.name = QFileInfo(*path).fileName();
        picked.bytes = copy;
        co_return picked;
    }
};

// ---- Layout and what the pages say ----

TEST(DetectionLayout, BoxesFollowTheCanvasAndLabelsStayOnThePicture)
{
    const QSizeF canvas(1000, 500);
    const QSizeF label(40, 16);
    DetectionBox b;
    b.x1 = 0.1;
    b.y1 = 0.2;
    b.x2 = 0.3;
    b.y2 = 0.4;
    // Corners are fractions of the canvas: 0.1 × 1000 = 100 and 0.2 × 500 = 100 for the top left,
    // 300 and 200 for the bottom right. The chip is the 40 × 16 label plus 8 across and 4 down, so
    // 48 × 20, and sits on the box at 100 - 20 = 80. The text starts 4 in and 2 down from the
    // chip's corner.
    const DetectionBoxLayout at = layoutDetectionBox(b, canvas, label);
    EXPECT_EQ(at.box, QRectF(QPointF(100, 100), QPointF(300, 200)));
    EXPECT_EQ(at.chip, QRectF(100, 80, 48, 20));
    EXPECT_EQ(at.text, QPointF(104, 82));

    struct Case {
        double y1;
        double height;
        double top;
    };
    // Above the box; pinned to the top edge; pinned above the bottom edge;
    // a picture lower than its label puts the label at 0.
    const Case cases[] = {{0.5, 500, 230}, {0.0, 500, 0}, {0.02, 500, 0}, {1.0, 500, 480}, {0.5, 10, 0}};
    // The chip's top is y1 × height - 20, held within the picture: 250 - 20 = 230, 10 - 20 = -10
    // raised to 0, 500 - 20 = 480. On a height of 10 even the lowest place, 10 - 20, is negative,
    // so 0 wins. Only y1 changes between cases; y2 stays 0.4 and has no part in the expected tops.
    for (const Case& c : cases) {
        b.y1 = c.y1;
        EXPECT_DOUBLE_EQ(layoutDetectionBox(b, QSizeF(1000, c.height), label).chip.top(), c.top)
            << c.y1 << " on " << c.height;
    }
}

TEST(DetectionSummary, FacesCountMatchesAndObjectsCountLabelsInFirstSeenOrder)
{
    // Four faces for the label rules: a match, no label at all, an empty label, and a label
    // without a match. The confidence of 0.914 is shown as 91%.
    FaceDetectionResult ana{0.1, 0.1, 0.3, 0.4, QStringLiteral("Ana"), 0.914, true};
    FaceDetectionResult nameless{0.5, 0.1, 0.7, 0.4, std::nullopt, 0.4, false};
    FaceDetectionResult blank{0.7, 0.5, 0.9, 0.9, QString(), 0.3, false};
    FaceDetectionResult unknown{0.7, 0.5, 0.9, 0.9, QStringLiteral("Unknown"), 0.5, false};
    // The first number counts the faces with or without a name; the second counts those with the
    // match flag set.
    EXPECT_EQ(DetectionPageState::facesSummary({ana, nameless, blank}), "3 face(s) · 1 recognized");
    EXPECT_EQ(DetectionPageState::facesSummary({}), "No faces found.");
    const QList<DetectionBox> faces = DetectionPageState::faceBoxes({ana, nameless, blank, unknown});
    ASSERT_EQ(faces.size(), 4);
    EXPECT_EQ(faces[0].label, "Ana 91%");
    // rgba() is laid out as alpha, red, green, blue, so the leading FF means an opaque colour.
    EXPECT_EQ(faces[0].color.rgba(), 0xFF22DD66u);
    EXPECT_EQ(faces[0].radius, 6);
    EXPECT_EQ(faces[0].labelColor, QColor(Qt::black));
    // A missing label and an empty one must look the same: the word "face" in the colour for
    // unmatched faces.
    for (int i : {1, 2})
        EXPECT_EQ(std::pair(faces[i].label, faces[i].color.rgba()), std::pair(QStringLiteral("face"), 0xFFFFAA00u));
    // An unmatched face keeps the recogniser's word, without a percentage.
    EXPECT_EQ(faces[3].label, "Unknown");

    const auto object = [](const char* label, double confidence) {
        ObjectDetectionResult o;
        o.label = QString::fromLatin1(label);
        o.confidence = confidence;
        return o;
    };
    // The dog stands between the two persons, so the summary has to gather equal labels that are
    // not neighbours. Sorting by name would put the dog first and fail the check below.
    const QList<ObjectDetectionResult> found = {object("person", 0.87), object("dog", 0.6), object("person", 0.5)};
    EXPECT_EQ(DetectionPageState::objectsSummary(found), "2 person  ·  1 dog");
    EXPECT_EQ(DetectionPageState::objectsSummary({}), "No objects found. (First run downloads the model — try again.)");
    const QList<DetectionBox> objects = DetectionPageState::objectBoxes(found);
    EXPECT_EQ(objects[0].label, "person 87%");
    EXPECT_EQ(objects[0].color.rgba(), 0xFFEF5DA8u);
    EXPECT_EQ(objects[0].radius, 4);
    EXPECT_EQ(objects[0].labelColor, QColor(Qt::white));
    // What QML hands the painter comes back the same.
    EXPECT_EQ(DetectionBox::fromVariant(objects[1].toVariant()), objects[1]);
}

// ---- Picks through the recogniser bridge ----

class DetectionPages : public FaceFixture {
protected:
    void SetUp() override
    {
        FaceFixture::SetUp();
        // The skip returns from SetUp at once and GoogleTest then leaves the test body out, so no
        // test runs with a null picker.
        if (!havePython())
            GTEST_SKIP() << "no /usr/bin/python3";
        fakeDir = useFakeRecognizer();
        auto owned = std::make_unique<VisionPicker>();
        // The raw pointer is taken before ownership moves to ImagePicker. Tests steer the picker
        // through it, so it is good only while this instance stays installed.
        picker = owned.get();
        ImagePicker::setInstance(std::move(owned));
        ServiceRegistry::current().borrow<WebcamSource>(&cams);
        // Failures of picks started with pick() have no caller to return to and arrive here. The
        // hook captures this, so TearDown must put the previous one back before the fixture is
        // destroyed.
        previousGuard = setErrorGuardHook([this](const UncaughtError& e) { uncaught << e.message; });
    }
    void TearDown() override
    {
        setErrorGuardHook(previousGuard);
        FaceFixture::TearDown();
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = rootPath(name);
        QFile f(path);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros cannot be used in a
        // function that returns a value. The file is closed, and so flushed, when f goes out of
        // scope, before a pick can read it.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Sets the scripted recogniser's next answer. Opening with WriteOnly truncates, so a later
    // call replaces the earlier answer, also while the child is already running.
    void writeBeside(const char* name, const char* json)
    {
        QFile f(QDir(fakeDir).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    // The pictures the child was given, numbered from 1. A file that does not exist yet reads as
    // empty, which lets a test poll for the arrival of picture n.
    QByteArray received(int n) const
    {
        QFile f(QDir(fakeDir).filePath(QStringLiteral("received-%1.bin").arg(n)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The commands the child read, in order.
    QStringList childCommands() const
    {
        QStringList out;
        // Fields are counted from 0 between single spaces: the tag is 0, REQ is 1, field 2 is
        // passed over and field 3 is the command name.
        for (const QString& line : capture.lines())
            if (line.startsWith("[FaceRecognition][py] REQ "))
                out << line.section(' ', 3, 3);
        return out;
    }
    // Runs the pick to its end before returning. Tests call st.pick() instead when they must look
    // at the page midway or expect the failure at the error guard.
    void pick(DetectionPageState& st, const char* source = "gallery")
    {
        runSync(st.pickNow(QString::fromLatin1(source)), kVisionChildMs);
    }

    QString fakeDir;
    // Owned by ImagePicker once SetUp has run, so it is not deleted here.
    VisionPicker* picker = nullptr;
    FakeWebcamSource cams;
    // Messages that reached the error guard, oldest first.
    QStringList uncaught;
    ErrorGuardHook previousGuard;
};

TEST_F(DetectionPages, FacesAreSentAsTheFileHoldsThemAfterTheEnrolledFacesReload)
{
    // Three shapes of answer: complete, without label and isMatch, and with an empty label. The
    // absent isMatch must count as no match, which is why one of three is recognised below.
    writeBeside("faces.json", R"([
        {"bbox": {"x1": 0.1, "y1": 0.1, "x2": 0.3, "y2": 0.5}, "label": "Ana", "confidence": 0.914, "isMatch": true},
        {"bbox": {"x1": 0.4, "y1": 0.2, "x2": 0.6, "y2": 0.6}, "confidence": 0.3},
        {"bbox": {"x1": 0.7, "y1": 0.0, "x2": 0.9, "y2": 0.4}, "label": "", "confidence": 0.2, "isMatch": false}])");
    const QByteArray png = visionEncoded(visionPicture({400, 200}), "PNG");
    picker->path = writeFile("group.png", png);
    DetectionPageState st;
    EXPECT_EQ(st.title(), "Face Detection");
    EXPECT_EQ(st.status(), "");
    EXPECT_FALSE(st.hasImage());
    pick(st);
    EXPECT_EQ(picker->maxWidth, 1600);
    EXPECT_EQ(st.status(), "3 face(s) · 1 recognized");
    EXPECT_FALSE(st.busy());
    // 400 / 200, width over height.
    EXPECT_DOUBLE_EQ(st.aspect(), 2.0);
    EXPECT_EQ(st.picture().size(), QSize(400, 200));
    QStringList labels;
    for (const DetectionBox& b : st.boxList())
        labels << b.label;
    EXPECT_EQ(labels, (QStringList{"Ana 91%", "face", "face"}));
    // The file's own bytes, not the picker's copy.
    EXPECT_EQ(received(1), png);
    // The whole list is compared, so this checks the order and also that the child was asked
    // nothing else.
    EXPECT_EQ(childCommands(), (QStringList{"reload_faces", "detect_and_recognize"}));
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(DetectionPages, ObjectsOrNoModelYet)
{
    picker->path = writeFile("street.jpg", visionEncoded(visionPicture({300, 300}), "JPG", 90));
    DetectionPageState st;
    // A new page detects faces, as the title in the test above shows, so the kind is set before
    // the first pick.
    st.setKind(DetectionPageState::Objects);
    EXPECT_EQ(st.title(), "Object Detection");
    // The recogniser has no object model: its error answers nothing found.
    pick(st);
    EXPECT_EQ(st.status(), "No objects found. (First run downloads the model — try again.)");
    EXPECT_TRUE(st.boxList().isEmpty());
    writeBeside("objects.json", R"([
        {"bbox": {"x1": 0.1, "y1": 0.1, "x2": 0.4, "y2": 0.9}, "label": "person", "confidence": 0.87},
        {"bbox": {"x1": 0.5, "y1": 0.6, "x2": 0.7, "y2": 0.9}, "label": "dog", "confidence": 0.61},
        {"bbox": {"x1": 0.7, "y1": 0.1, "x2": 0.9, "y2": 0.9}, "label": "person", "confidence": 0.5}])");
    pick(st);
    EXPECT_EQ(st.status(), "2 person  ·  1 dog");
    ASSERT_EQ(st.boxList().size(), 3);
    EXPECT_EQ(st.boxList()[0].label, "person 87%");
    // Enrolled faces play no part in finding objects, so neither pick may ask the child to reload
    // them.
    EXPECT_FALSE(childCommands().contains("reload_faces"));
}

TEST_F(DetectionPages, BadInputEndsInItsLineAndKeepsTheEarlierPicture)
{
    // No faces.json is written here, so the scripted recogniser gives its built-in answer of one
    // matched face.
    picker->path = writeFile("first.png", visionEncoded(visionPicture({200, 100}), "PNG"));
    DetectionPageState st;
    pick(st);
    ASSERT_EQ(st.status(), "1 face(s) · 1 recognized");
    // QImage gives distinct contents distinct cache keys, so an equal key later means the page
    // still holds this very picture, not one that merely has the same size.
    const qint64 firstPicture = st.picture().cacheKey();

    // Not a picture: the decoder's reason, the earlier picture, no boxes.
    picker->path = writeFile("notes.png", "these are notes, not pixels");
    pick(st);
    EXPECT_TRUE(st.status().startsWith("Error: ")) << st.status().toStdString();
    // "Error: " alone is 7 characters, so a size above 8 means a reason follows it.
    EXPECT_GT(st.status().size(), 8);
    EXPECT_FALSE(st.busy());
    EXPECT_EQ(st.picture().cacheKey(), firstPicture);
    EXPECT_DOUBLE_EQ(st.aspect(), 2.0);
    EXPECT_TRUE(st.boxList().isEmpty());
    const QString errorLine = st.status();

    // Cancelled, or the picker failed (that reaches the error guard): the
    // page stays exactly as it was.
    picker->path.reset();
    pick(st);
    picker->fails = true;
    // Started with pick() and not the helper, so that the exception has nowhere to go but the
    // error guard. The path is still unset, but the picker tests fails first and throws.
    st.pick(QStringLiteral("gallery"));
    ASSERT_TRUE(waitUntil([&] { return !uncaught.isEmpty(); }));
    // Exactly one message: neither the undecodable file nor the cancelled pick was reported to the
    // guard.
    EXPECT_EQ(uncaught, (QStringList{"the file chooser is not available"}));
    EXPECT_EQ(st.status(), errorLine);
    EXPECT_EQ(st.picture().cacheKey(), firstPicture);
    EXPECT_FALSE(st.busy());

    // A recogniser that finds nothing.
    picker->fails = false;
    picker->path = writeFile("gone.png", visionEncoded(visionPicture({100, 100}), "PNG"));
    // An empty list is a real answer of no faces, unlike a missing file, which brings the built-in
    // face back.
    writeBeside("faces.json", "[]");
    pick(st);
    EXPECT_EQ(st.status(), "No faces found.");
    // The new square picture replaced the 2:1 one although nothing was found on it.
    EXPECT_DOUBLE_EQ(st.aspect(), 1.0);
}

TEST_F(DetectionPages, TheCameraGivesOneStillAndLetsTheWebcamGo)
{
    cams.add("cam-1", "Desk camera", visionPicture({1920, 1080}, QColor(200, 40, 40)));
    DetectionPageState st;
    st.pick(QStringLiteral("camera"));
    // The pick opens the webcam asynchronously, so the test waits for that before it sends the one
    // frame the page needs.
    ASSERT_TRUE(waitUntil([&] { return cams.openNow("cam-1"); }));
    cams.sendFrames(1);
    ASSERT_TRUE(waitUntil([&] { return !st.busy() && st.hasImage(); }, kVisionChildMs));
    EXPECT_EQ(st.status(), "1 face(s) · 1 recognized");
    EXPECT_FALSE(cams.openNow("cam-1"));
    // No wider than the detection pages take; the recogniser got it as JPEG.
    EXPECT_EQ(st.picture().size(), QSize(1600, 900));
    // Sampled at the centre with some tolerance, because JPEG does not keep colours exactly.
    EXPECT_NEAR(st.picture().pixelColor(800, 450).red(), 200, 8);
    QByteArray format;
    EXPECT_FALSE(visionDecoded(received(1), &format).isNull());
    EXPECT_EQ(format, "jpeg");

    // A webcam a call holds is shared for the still and stays open after.
    auto& broker = ServiceRegistry::current().get<WebcamBroker>();
    // The returned feed keeps the webcam open for as long as call lives, which is to the end of
    // the test.
    std::unique_ptr<peer::CameraFeed> call = runSync(broker.open(QStringLiteral("cam-1"), QSize(640, 480)));
    const int opens = cams.opens("cam-1");
    st.pick(QStringLiteral("camera"));
    // Two feeds are the call's and the page's. The frame is sent only after the page has joined,
    // or its still would not arrive.
    ASSERT_TRUE(waitUntil([&] { return broker.feedCount("cam-1") == 2; }));
    cams.sendFrames(1);
    // hasImage() is already true from the first still, so the second picture reaching the child is
    // what marks this pick as done.
    ASSERT_TRUE(waitUntil([&] { return !st.busy() && !received(2).isEmpty(); }, kVisionChildMs));
    EXPECT_EQ(cams.opens("cam-1"), opens);
    // The page has given up its own feed and the call's is the one left.
    EXPECT_EQ(broker.feedCount("cam-1"), 1);
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(DetectionPages, AWebcamThatIsMissingOrSendsNothingReachesTheGuard)
{
    // Time moves only when the test advances it, so the still timeout passes without a real wait.
    VirtualClock clock;
    DetectionPageState st;
    st.pick(QStringLiteral("camera"));
    ASSERT_TRUE(waitUntil([&] { return !uncaught.isEmpty(); }));
    EXPECT_EQ(uncaught.last(), "no camera on this computer");

    cams.add("cam-1", "Broken camera");
    cams.sendUndecodable("cam-1");
    st.pick(QStringLiteral("camera"));
    ASSERT_TRUE(waitUntil([&] { return cams.openNow("cam-1"); }));
    // Frames that cannot be decoded do not count as a still: the pick goes on waiting until the
    // timeout is advanced past.
    cams.sendFrames(3);
    clock.advance(DetectionPageState::kStillTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return uncaught.size() == 2; }));
    EXPECT_EQ(uncaught.last(), "the camera sent no picture");
    // The failed pick must also close the webcam, and leave the page as empty as it was before.
    EXPECT_FALSE(cams.openNow("cam-1"));
    EXPECT_EQ(st.status(), "");
    EXPECT_FALSE(st.hasImage());
    EXPECT_FALSE(st.busy());
}

TEST_F(DetectionPages, APageClosedDuringADetectionIgnoresTheAnswer)
{
    picker->path = writeFile("late.png", visionEncoded(visionPicture({64, 64}), "PNG"));
    // On the heap, because the test destroys the page itself while its detection is still running.
    auto* st = new DetectionPageState;
    st->pick(QStringLiteral("gallery"));
    // pick() marks the page busy before it returns, and that is what turns the second call below
    // away.
    ASSERT_TRUE(st->busy());
    EXPECT_EQ(st->status(), "Detecting…");
    // A second pick while one runs does nothing.
    st->pick(QStringLiteral("gallery"));
    EXPECT_EQ(picker->calls, 1);
    // The page goes while the recogniser works for it.
    ASSERT_TRUE(waitUntil([&] { return childCommands().contains("reload_faces"); }, kVisionChildMs));
    delete st;
    // As many WROTE as REQ lines means the child has answered what it read. Waiting for this gives
    // the answer time to come back to the deleted page; a check straight after the delete would
    // show nothing.
    const auto answered = [&] {
        return capture.matching("[FaceRecognition][py] WROTE").size() ==
            capture.matching("[FaceRecognition][py] REQ").size();
    };
    ASSERT_TRUE(waitUntil(answered, kVisionChildMs));
    EXPECT_TRUE(uncaught.isEmpty());
}

// ---- The ask-image page's picture ----

class AskImagePicture : public FaceFixture {
protected:
    void SetUp() override
    {
        FaceFixture::SetUp();
        auto owned = std::make_unique<VisionPicker>();
        picker = owned.get();
        // The ask-image page works from the picker's copy, so a path only has to be set for the
        // pick to count as made.
        picker->path = QStringLiteral("/pictures/any.png");
        ImagePicker::setInstance(std::move(owned));
        MessageService::instance()->attachHost(&host);
        // Clears a notice that an earlier test may have left in the shared service.
        MessageService::instance()->dismiss();
    }
    void TearDown() override
    {
        MessageService::instance()->dismiss();
        // The host is a member of this fixture and the service outlives it, so it is detached
        // before it is destroyed.
        MessageService::instance()->attachHost(nullptr);
        FaceFixture::TearDown();
    }
    static QString notice()
    {
        MessageService* m = MessageService::instance();
        // Visibility decides, so a dismissed notice reads as empty whatever text the service still
        // holds.
        return m->isVisible() ? m->text() : QString();
    }
    VisionPicker* picker = nullptr;
    QObject host;
};

TEST_F(AskImagePicture, ToJpegKeepsTheSizeAndNamesWhatItCannotRead)
{
    // A format with an alpha channel, which JPEG has not. The fill is opaque, so the colour has to
    // survive the conversion.
    QImage see(320, 200, QImage::Format_ARGB32);
    see.fill(QColor(20, 160, 60, 255));
    QByteArray format;
    const QImage out = visionDecoded(AskImagePageState::toJpeg(visionEncoded(see, "PNG")), &format);
    EXPECT_EQ(format, "jpeg");
    EXPECT_EQ(out.size(), QSize(320, 200));
    EXPECT_NEAR(out.pixelColor(160, 100).green(), 160, 6);
    // Written as try and catch instead of EXPECT_THROW so that the message can be checked: the
    // page shows it to the user after its own words.
    try {
        AskImagePageState::toJpeg("not a picture at all");
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STRNE(e.what(), "");
    }
}

TEST_F(AskImagePicture, APickedPictureIsKeptAsJpegAndABadOneLeavesTheEarlierOne)
{
    AskImagePageState st;
    EXPECT_EQ(st.question(), "Describe what you see in this picture.");
    // Handed over as PNG, so the JPEG found below shows that the page converted it.
    picker->copy = visionEncoded(visionPicture({640, 480}), "PNG");
    runSync(st.pickImageNow());
    EXPECT_EQ(picker->maxWidth, 1280);
    ASSERT_TRUE(st.hasImage());
    const QByteArray kept = st.imageBytes();
    QByteArray format;
    EXPECT_EQ(visionDecoded(kept, &format).size(), QSize(640, 480));
    EXPECT_EQ(format, "jpeg");
    EXPECT_EQ(st.picture().size(), QSize(640, 480));

    picker->copy = "plain text";
    runSync(st.pickImageNow());
    EXPECT_TRUE(notice().startsWith("Could not read this image: ")) << notice().toStdString();
    EXPECT_GT(notice().size(), QStringLiteral("Could not read this image: ").size());
    EXPECT_EQ(capture.matching("AskImage: image normalise failed — ").size(), 1);
    // The bytes are compared whole: a failed conversion must not clear or replace the picture
    // already kept.
    EXPECT_EQ(st.imageBytes(), kept);

    // The old notice has to go first, or the last check could not tell whether the cancelled pick
    // showed one.
    MessageService::instance()->dismiss();
    picker->path.reset();
    runSync(st.pickImageNow());
    EXPECT_EQ(st.imageBytes(), kept);
    EXPECT_EQ(notice(), "");
}

// What a person waits for: a 1280 × 960 photo normalised, and a photo
// picked to its status line with a warm scripted recogniser.
TEST_F(DetectionPages, ConversionAndPickToStatusStayWithinTheirBudgets)
{
    QImage photo(1280, 960, QImage::Format_RGB32);
    // The three channels change from pixel to pixel, so the codecs have real work, unlike with a
    // flat fill. At x = 300, y = 2 the colour is 44, 2 and 600 % 256 = 88.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    const QByteArray png = visionEncoded(photo, "PNG");
    QElapsedTimer t;
    t.start();
    const QByteArray jpeg = AskImagePageState::toJpeg(png);
    const double convertMs = t.nsecsElapsed() / 1e6;
    EXPECT_FALSE(jpeg.isEmpty());
    EXPECT_LT(convertMs, budgetMs(250)) << convertMs;

    picker->path = writeFile("photo.jpg", visionEncoded(photo, "JPG", 90));
    DetectionPageState st;
    pick(st);  // starts the child
    // Restarted after the first pick, so the child's start is left out of the measured time.
    t.restart();
    pick(st);
    const double pickMs = t.nsecsElapsed() / 1e6;
    EXPECT_EQ(st.status(), "1 face(s) · 1 recognized");
    EXPECT_LT(pickMs, budgetMs(400)) << pickMs;
}

}  // namespace
