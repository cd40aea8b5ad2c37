// The face overlay of the camera viewer and the inline network camera tile
// on the offscreen platform. The overlay sends frames to the scripted
// stand-in recogniser (a real python3 child that keeps every image it
// receives) on virtual time, and once to the application's own recogniser
// under OpenCV on a real portrait; the tile asks the fake backend for the
// stream address and follows the camera's snapshot frames.
#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>

#include <optional>

#include "app/features/cameras/presentation/face_painters.h"
#include "app/features/cameras/presentation/inline_camera_viewer_state.h"
#include "app/features/cameras/presentation/snapshot_frame_view.h"
#include "app/features/cameras/presentation/stream_face_overlay_state.h"
#include "app/services/camera_frame_service.h"
#include "app/services/faces/face_model_settings.h"
#include "tests/services/faces/face_fixture.h"
#include "tests/support/api_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/mjpeg_test_server.h"
#include "tests/support/qml_harness.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Drives two QML items by putting frames into a FrameNotifier and checking what they send and
// show. The overlay tests run on two clocks: a tick of 600 ms passes when the virtual clock is
// advanced, while the recogniser answers in real time, so an advance that sends is followed by a
// wait until the state is no longer busy. The inline viewer tests have no virtual clock; they wait
// for the stream address to be turned down, then feed the notifier that CameraFrameService holds
// for the camera id. The limit here is real time too, for the application's own recogniser.
constexpr int kOverlayRecognizerMs = 60000;

class StreamFaceOverlayTest : public FaceFixture {
protected:
    // A skip raised in SetUp keeps the test body from running, so without python3 the portrait
    // test is skipped as well.
    void SetUp() override
    {
        FaceFixture::SetUp();
        if (!havePython())
            GTEST_SKIP() << "no python3";
    }
    // Returns null when the QML does not load, so callers assert on the result first. The interval
    // of 600 ms is the unit of the tests' clock steps: advancing by 1800 means three ticks.
    StreamFaceOverlayState* show(QSize size = {480, 360})
    {
        root = h.show("import QtQuick\nimport Casoru.Features\nStreamFaceOverlay { intervalMs: 600 }", size);
        if (!root)
            return nullptr;
        root->setProperty("notifier", QVariant::fromValue(static_cast<QObject*>(&frames)));
        return qvariant_cast<StreamFaceOverlayState*>(root->property("overlayState"));
    }
    // Images the stand-in received, in order.
    QList<QByteArray> received() const
    {
        // Reads received-1.bin, received-2.bin and so on until one cannot be opened, so the list
        // ends at the first gap in the numbers.
        QList<QByteArray> out;
        for (int n = 1;; ++n) {
            QFile f(QDir(folder).filePath(QStringLiteral("received-%1.bin").arg(n)));
            if (!f.open(QIODevice::ReadOnly))
                return out;
            out << f.readAll();
        }
    }
    // Call it after the tick that sends: before that tick the state is idle and the wait ends at
    // once, having proved nothing. False means 20 s of real time passed without an answer.
    bool waitIdle(StreamFaceOverlayState* st)
    {
        return waitUntil([&] { return !st->busy(); }, 20000);
    }

    // Declared first, so virtual time is in place before the harness is built and lasts until
    // after the harness is destroyed.
    VirtualClock clock{QDateTime::currentDateTimeUtc()};
    DesignFixture design;
    QmlHarness h;
    FrameNotifier frames;
    QQuickItem* root = nullptr;
    QString folder;
};

TEST_F(StreamFaceOverlayTest, EachFrameGoesOnceAndNeverTwoAtATime)
{
    folder = useFakeRecognizer();
    StreamFaceOverlayState* st = show();
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(st->active());
    EXPECT_TRUE(QmlHarness::find(root, "streamWaiting")->isVisible());

    // Nothing yet: ticks send nothing.
    clock.advance(1200);
    EXPECT_EQ(st->requestsSent(), 0);

    frames.setFrame(QByteArray("frame-1"));
    clock.advance(600);
    // The count goes up within the tick itself, so it can be read before the answer arrives.
    EXPECT_EQ(st->requestsSent(), 1);
    ASSERT_TRUE(waitIdle(st));
    ASSERT_EQ(st->faceList().size(), 1);
    EXPECT_EQ(st->faceList()[0].label, "Ann");
    // The same frame stays: it is not sent again.
    clock.advance(1800);
    EXPECT_EQ(st->requestsSent(), 1);

    // A slow answer: frames that come meanwhile wait, and only the newest goes.
    frames.setFrame(QByteArray("sleep:0.4"));
    clock.advance(600);
    EXPECT_TRUE(st->busy());
    frames.setFrame(QByteArray("frame-2"));
    clock.advance(600);
    frames.setFrame(QByteArray("frame-3"));
    clock.advance(600);
    // Still two: the ticks that found frame-2 and frame-3 sent nothing, as the slow request was
    // unanswered. The next tick after the answer sends frame-3 as the third request, and frame-2
    // is dropped.
    EXPECT_EQ(st->requestsSent(), 2);
    ASSERT_TRUE(waitIdle(st));
    EXPECT_EQ(st->faceList()[0].label, "late");
    clock.advance(600);
    ASSERT_TRUE(waitIdle(st));
    EXPECT_EQ(st->requestsSent(), 3);
    EXPECT_EQ(st->maxInFlight(), 1);
    EXPECT_EQ(received(), (QList<QByteArray>{"frame-1", "sleep:0.4", "frame-3"}));

    // Equal bytes in a new frame are a new frame.
    frames.setFrame(QByteArray("frame-") + QByteArray("3"));
    // The joined array is a buffer of its own with the same bytes as the last frame sent. A check
    // by content would hold it back and leave the count at 3.
    clock.advance(600);
    ASSERT_TRUE(waitIdle(st));
    EXPECT_EQ(st->requestsSent(), 4);

    // Hidden: no more requests.
    root->setVisible(false);
    // A new frame is offered while hidden, so the unchanged count comes from the hiding and not
    // from a lack of frames.
    frames.setFrame(QByteArray("frame-5"));
    clock.advance(1800);
    EXPECT_EQ(st->requestsSent(), 4);
}

TEST_F(StreamFaceOverlayTest, TheBoxTakesTheFramesProportionsAndKeepsThemForAnUndecodableFrame)
{
    folder = useFakeRecognizer();
    StreamFaceOverlayState* st = show(QSize(600, 600));
    ASSERT_NE(st, nullptr);
    // Before any frame has been decoded the box has a ratio of 16:9.
    EXPECT_DOUBLE_EQ(st->aspectRatio(), 16.0 / 9.0);
    QQuickItem* box = QmlHarness::find(root, "streamFaceBox");
    auto* view = qobject_cast<SnapshotFrameView*>(QmlHarness::find(root, "streamFrame"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(view, nullptr);

    struct Case {
        QByteArray frame;
        double ratio;
    };
    // The order matters, as each undecodable entry must keep the ratio of the picture before it:
    // 400/200 gives 2.0 and the text keeps it, then 300/400 gives 0.75 and the cut-off bytes keep
    // that.
    const Case cases[] = {
        {MjpegTestServer::jpegFrame(QSize(400, 200), 0), 2.0},
        {QByteArray("not a picture"), 2.0},
        {MjpegTestServer::jpegFrame(QSize(300, 400), 1), 0.75},
        {QByteArray::fromHex("ffd8ffe000104a464946"), 0.75},
    };
    for (const Case& c : cases) {
        frames.setFrame(c.frame);
        clock.advance(600);
        ASSERT_TRUE(waitIdle(st));
        // The state has its new ratio already, but the box is measured after layout has caught up.
        h.settle();
        EXPECT_DOUBLE_EQ(st->aspectRatio(), c.ratio);
        EXPECT_NEAR(box->width() / box->height(), c.ratio, 0.01);
    }
    // Undecodable frames were still sent; the picture stays the last good one.
    EXPECT_EQ(received().size(), 4);
    // 300 is the width of the third frame, the last that decoded, while the invalid mark speaks of
    // the fourth.
    EXPECT_EQ(view->imageWidth(), 300);
    EXPECT_TRUE(view->invalid());
}

TEST_F(StreamFaceOverlayTest, TheRealRecogniserDrawsOneBoxOverThePortrait)
{
    if (!QFileInfo(FaceModelSettings().cascadeFile).isFile())
        GTEST_SKIP() << "opencv-data is not installed";
    QFile portrait(sourcePath("/tests/data/astronaut.png"));
    ASSERT_TRUE(portrait.open(QIODevice::ReadOnly));
    StreamFaceOverlayState* st = show(QSize(512, 512));
    ASSERT_NE(st, nullptr);
    frames.setFrame(portrait.readAll());
    clock.advance(600);
    ASSERT_TRUE(waitUntil([&] { return !st->busy(); }, kOverlayRecognizerMs));
    ASSERT_EQ(st->faceList().size(), 1) << capture.lines().join('\n').toStdString();
    auto* painter = qobject_cast<FaceBoxPainter*>(QmlHarness::find(root, "streamFaces"));
    ASSERT_NE(painter, nullptr);
    h.settle();
    EXPECT_EQ(painter->faceList().size(), 1);
    // Box edges are fractions of the picture's width: 177 of 512 pixels is about 0.346, and the
    // tolerance of 0.03 allows some 15 pixels either way.
    EXPECT_NEAR(painter->faceList()[0].x1, 177.0 / 512, 0.03);
    h.saveScreenshot(QStringLiteral("stream_face_overlay_portrait"));
}

class InlineCameraViewerTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn("u1", "tok-1", "ref-1");
    }
    // The viewer with a mark function that records its calls in `marks`; it
    // is there from the start, as a failure may come before show() returns.
    QQuickItem* show(const char* cameraId)
    {
        // The id is pasted into the QML source as it is, so it must hold no quote or backslash.
        root = h.show(QByteArray("import QtQuick\nimport Casoru.Features\nInlineCameraViewer {\n"
                                 "  property var marks: []\n"
                                 "  markUnavailable: function (id, local) { marks.push([id, local]) }\n"
                                 "  cameraId: \"") +
                          cameraId + "\" }",
                      QSize(320, 180));
        return root;
    }
    // A missing item counts as not shown, so a false result does not prove that the item exists.
    bool shown(const char* name) const
    {
        QQuickItem* item = QmlHarness::find(root, QString::fromLatin1(name));
        return item && item->isVisible();
    }
    InlineCameraViewerState* state() const
    {
        return qvariant_cast<InlineCameraViewerState*>(root->property("viewerState"));
    }

    DesignFixture design;
    QmlHarness h;
    QQuickItem* root = nullptr;
};

TEST_F(InlineCameraViewerTest, AFailedStreamAddressMarksTheCameraAndShowsItsFrames)
{
    struct Case {
        const char* camera;
        FakeResponse answer;
    };
    // One request fails outright; the other succeeds but brings an rtsp address. Both must end in
    // the same state.
    const Case cases[] = {
        {"cam-err", FakeResponse::json(500, Json{{"message", "down"}})},
        {"cam-rtsp", FakeResponse::envelope(Json{{"url", "rtsp://192.168.1.50:554/"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        backend->route("GET", QStringLiteral("/cameras/") + c.camera + "/stream-url", c.answer);
        ASSERT_NE(show(c.camera), nullptr);
        InlineCameraViewerState* st = state();
        ASSERT_NE(st, nullptr);
        ASSERT_TRUE(waitUntil([&] { return st->showingFrames(); }, 10000));
        // Each pass shows a new viewer whose list starts empty, so exactly one call is expected in
        // both passes.
        const QJSValue marks = root->property("marks").value<QJSValue>();
        ASSERT_EQ(marks.property("length").toInt(), 1);
        EXPECT_EQ(marks.property(0).property(0).toString(), QString::fromLatin1(c.camera));
        EXPECT_FALSE(marks.property(0).property(1).toBool());
        h.settle();
        EXPECT_TRUE(shown("inlineCameraWaiting"));
        EXPECT_EQ(st->player(), nullptr);
    }
}

TEST_F(InlineCameraViewerTest, ACorruptFrameSaysSoUntilTheNextGoodOne)
{
    backend->route("GET", "/cameras/cam-f/stream-url", FakeResponse::json(404, Json{{"message", "none"}}));
    ASSERT_NE(show("cam-f"), nullptr);
    InlineCameraViewerState* st = state();
    ASSERT_TRUE(waitUntil([&] { return st->showingFrames(); }, 10000));
    // The viewer follows this same notifier, looked up by camera id, so a frame set here reaches
    // the view without any request.
    FrameNotifier* frames = CameraFrameService::instance().notifierFor("cam-f");
    auto* view = qobject_cast<SnapshotFrameView*>(QmlHarness::find(root, "inlineCameraFrame"));
    ASSERT_NE(view, nullptr);

    frames->setFrame(QByteArray());
    h.settle();
    EXPECT_TRUE(shown("inlineCameraWaiting")) << "empty bytes are no frame";
    frames->setFrame(MjpegTestServer::jpegFrame(QSize(640, 360), 2));
    h.settle();
    EXPECT_TRUE(shown("inlineCameraFrame"));
    EXPECT_FALSE(shown("inlineCameraInvalid"));
    // The length is 2 marker bytes plus 7 characters. The space also ends the second hex escape; a
    // "b" right after it would be read as one more hex digit.
    frames->setFrame(QByteArray("\xff\xd8 broken", 9));
    h.settle();
    EXPECT_TRUE(shown("inlineCameraInvalid"));
    EXPECT_EQ(view->imageWidth(), 640) << "the last good frame stays";
    h.saveScreenshot(QStringLiteral("inline_camera_invalid"));
    frames->setFrame(MjpegTestServer::jpegFrame(QSize(320, 240), 3));
    h.settle();
    EXPECT_FALSE(shown("inlineCameraInvalid"));
    EXPECT_EQ(view->imageWidth(), 320);
    // The notifier comes from the service and not from this fixture, so the test's last picture is
    // emptied before it ends.
    frames->setFrame(QByteArray());
}

}  // namespace
