// The live webcam views and the face controls around them on the offscreen
// platform: what each viewer shows without a renderer, without video and
// live with faces over a fake webcam frame; the reference-faces panel; the
// label chip and its full-picture dialog.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QVideoSink>

#include "app/core/debug_print.h"
#include "app/features/cameras/presentation/local_camera_viewer_state.h"
#include "app/shared/widgets/calls/call_video_renderer.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_peer_factory.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/qml_harness.h"
#include "tests/support/test_paths.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

std::shared_ptr<FakeStream> viewerStream(std::shared_ptr<FakeTrack>* video, bool withVideo = true)
{
    auto stream = std::make_shared<FakeStream>(QStringLiteral("webcam"));
    if (withVideo) {
        *video = std::make_shared<FakeTrack>(QStringLiteral("webcam-v"), peer::MediaKind::video);
        stream->addTrack(*video);
    }
    return stream;
}

QString viewerPng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

bool greenish(QColor c)
{
    return c.green() > 140 && c.red() < 120 && c.blue() < 120;
}

class LocalCameraViewers : public ::testing::Test {
protected:
    QQuickItem* show(const QByteArray& body, QSize size = {400, 300})
    {
        root = h.show("import QtQuick\nimport Casoru.Widgets\nimport Casoru.Features\nItem {\n"
                      "CallVideoRenderer { id: r; objectName: \"renderer\" }\n" +
                          body + "\n}",
                      size);
        if (root)
            renderer = root->findChild<CallVideoRenderer*>(QStringLiteral("renderer"));
        return root;
    }
    QString text(const char* name) const
    {
        QQuickItem* item = QmlHarness::find(root, QString::fromLatin1(name));
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    bool shown(const char* name) const
    {
        QQuickItem* item = QmlHarness::find(root, QString::fromLatin1(name));
        return item && item->isVisible();
    }

    DesignFixture design;
    QmlHarness h;
    QQuickItem* root = nullptr;
    CallVideoRenderer* renderer = nullptr;
};

TEST_F(LocalCameraViewers, LoadingThenUnavailableThenLive)
{
    ASSERT_TRUE(show(R"(LocalCameraViewer { objectName: "viewer"; anchors.fill: parent; cameraName: "Desk cam"
                                            cameraId: "local_cam-1"; localDeviceId: "cam-1" })"));
    QQuickItem* viewer = QmlHarness::find(root, "viewer");
    auto* st = viewer->property("viewerState").value<LocalCameraViewerState*>();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->phase(), LocalCameraViewerState::Loading);
    EXPECT_EQ(text("localCameraLoading"), "Loading Desk cam...");
    EXPECT_TRUE(shown("localCameraLoading"));
    EXPECT_EQ(st->viewKey(), "local_local_cam-1_cam-1");

    std::shared_ptr<FakeTrack> video;
    renderer->setStream(viewerStream(&video, false));
    viewer->setProperty("renderer", QVariant::fromValue<QObject*>(renderer));
    h.settle();
    EXPECT_EQ(st->phase(), LocalCameraViewerState::Unavailable);
    EXPECT_EQ(text("localCameraUnavailable"), "Desk cam\nUnavailable");
    EXPECT_TRUE(shown("localCameraUnavailable"));

    renderer->setStream(viewerStream(&video));
    h.settle();
    EXPECT_EQ(st->phase(), LocalCameraViewerState::Live);
    EXPECT_TRUE(shown("localCameraLive"));
    EXPECT_EQ(st->videoKey(), QStringLiteral("rtc_video_%1").arg(renderer->textureId()));
    EXPECT_EQ(st->accentColor(), QColor(0x4C, 0xAF, 0x50));
    viewer->setProperty("cameraName", "FaceTime HD Camera");
    EXPECT_EQ(st->accentColor(), QColor(0x21, 0x96, 0xF3)) << "FaceTime cameras are blue";
    viewer->setProperty("cameraName", "facetime cam");
    EXPECT_EQ(st->accentColor(), QColor(0x4C, 0xAF, 0x50)) << "the match is case-sensitive";
}

TEST_F(LocalCameraViewers, AFaceOnAFakeWebcamFrameGetsItsBoxAndTag)
{
    ASSERT_TRUE(show(R"(LocalCameraViewer {
        objectName: "viewer"; anchors.fill: parent; cameraName: "Desk cam"; renderer: r; showFaces: true
        faces: [{ bbox: { x1: 0.25, y1: 0.5, x2: 0.75, y2: 1.0 }, label: "Alice", confidence: 0.876, isMatch: true },
                { bbox: { x1: 0.05, y1: 0.1, x2: 0.2, y2: 0.3 }, confidence: 0.4 }]
    })"));
    std::shared_ptr<FakeTrack> video;
    renderer->setStream(viewerStream(&video));
    h.settle();
    // The offscreen platform's software scene graph draws no video: the
    // frame is checked where the cell's surface receives it.
    QObject* surface = QmlHarness::find(root, "callVideoSurface");
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->property("fillMode").toInt(), int(Qt::KeepAspectRatio)) << "the grid cell letterboxes";
    video->bridge().push(FakeWebcamSource::toFrame(FakeWebcamSource::pattern(QSize(400, 300), 7, Qt::darkGray)));
    EXPECT_EQ(
        FakeWebcamSource::stampedNumber(surface->property("videoSink").value<QVideoSink*>()->videoFrame().toImage()),
        7);
    h.settle();
    QQuickItem* box = QmlHarness::find(root, "faceBox0");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(QRectF(box->x(), box->y(), box->width(), box->height()), QRectF(100, 150, 200, 150));
    QQuickItem* tag = QmlHarness::find(root, "faceTag0");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->y(), 128) << "22 pixels above the box";
    EXPECT_EQ(tag->x(), 100);
    const QVariantList boxes = root->findChild<LocalCameraViewerState*>()->faceBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].toMap().value("tag").toString(), "Alice (88%)");
    EXPECT_EQ(boxes[1].toMap().value("tag").toString(), "Unknown (40%)");

    const QImage shot = h.grab();
    const qreal dpr = shot.devicePixelRatio();
    auto at = [&](int x, int y) { return shot.pixelColor(int(x * dpr), int(y * dpr)); };
    EXPECT_TRUE(greenish(at(101, 225))) << "the matched face's outline " << at(101, 225).name().toStdString();
    const QColor stranger = at(21, 45);
    EXPECT_GT(stranger.red(), 180) << "a stranger's outline is red " << stranger.name().toStdString();
    EXPECT_LT(stranger.green(), 110);
    EXPECT_TRUE(greenish(at(104, 131))) << "the tag's ground above the box";
    EXPECT_FALSE(greenish(at(200, 200))) << "inside the box the picture shows through";
    h.saveScreenshot("local_camera_viewer_faces");

    root->findChild<LocalCameraViewerState*>()->setShowFaces(false);
    h.settle();
    EXPECT_FALSE(greenish(h.grab().pixelColor(int(101 * dpr), int(225 * dpr)))) << "no boxes when faces are off";
}

TEST_F(LocalCameraViewers, TheEnlargedViewShowsTheReferencePanelWhileFacesAreShown)
{
    const QString alice = viewerPng(QImage(casoru::testing::sourcePath("/tests/data/astronaut.png")).scaled(64, 64));
    ASSERT_TRUE(show(QByteArray(R"(StandaloneLocalCameraViewer {
        objectName: "viewer"; anchors.fill: parent; cameraName: "Desk cam"; cameraId: "local_cam-1"
        localDeviceId: "Cam-1"; renderer: r; showFaces: false
        referencePanel: Component {
            ReferenceFacesPanel {
                selectedLabels: ({ "cam-1": ["Alice", "Bob", "Cara"] })
                references: ({ "Alice": { id: "a", label: "Alice", imageBase64: ")") +
                         alice.toLatin1() + R"(" }, "Cara": { id: "c", label: "Cara", imageBase64: "" } })
            }
        }
    })",
                     {640, 480}));
    EXPECT_TRUE(shown("standaloneCameraLoading")) << "no renderer";
    std::shared_ptr<FakeTrack> video;
    renderer->setStream(viewerStream(&video, false));
    h.settle();
    EXPECT_TRUE(shown("standaloneCameraLoading")) << "no video: still loading in the enlarged view";
    renderer->setStream(viewerStream(&video));
    h.settle();
    EXPECT_FALSE(shown("standaloneCameraLoading"));
    EXPECT_EQ(QmlHarness::find(root, "referenceFacesPanel"), nullptr) << "faces are off";

    QmlHarness::find(root, "viewer")->setProperty("showFaces", true);
    h.settle();
    QQuickItem* panel = QmlHarness::find(root, "referenceFacesPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->property("cameraKey").toString(), "Cam-1") << "the local device id names the camera";
    const QVariantList rows = panel->property("panelState").value<QObject*>()->property("rows").toList();
    ASSERT_EQ(rows.size(), 3) << "the normalised id finds the camera's labels";
    EXPECT_TRUE(rows[0].toMap().value("imageValid").toBool());
    EXPECT_FALSE(rows[1].toMap().value("hasPicture").toBool());
    EXPECT_TRUE(rows[2].toMap().value("hasPicture").toBool());
    EXPECT_FALSE(rows[2].toMap().value("hasImage").toBool()) << "a picture without image data";
    EXPECT_LT(QmlHarness::find(root, "referenceRow1")->opacity(), 1) << "a label without a picture is dimmed";
    h.saveScreenshot("standalone_camera_viewer_reference_faces");

    panel->setProperty("cameraKey", "");
    h.settle();
    EXPECT_FALSE(panel->isVisible()) << "no key, no panel";
}

TEST_F(LocalCameraViewers, TheLabelChipTogglesAndItsFaceOpensThePicture)
{
    QImage face(120, 120, QImage::Format_RGB32);
    face.fill(Qt::darkCyan);
    const QByteArray good = viewerPng(face).toLatin1();
    ASSERT_TRUE(show(QByteArray(R"(Column {
        FaceLabelChip { objectName: "good"; label: "Alice"; selected: true
            picture: ({ id: "a", label: "Alice", imageBase64: ")") +
                         good + R"(", colorHex: "0x8000FF00", points: [{x: 10, y: 10}, {x: 60, y: 60}] }) }
        FaceLabelChip { objectName: "bad"; label: "Bob"; picture: ({ id: "b", label: "Bob", imageBase64: "QUJD" }) }
        FaceLabelChip { objectName: "none"; label: "Cara" }
    })",
                     {500, 400}));
    QQuickItem* goodChip = QmlHarness::find(root, "good");
    QQuickItem* badChip = QmlHarness::find(root, "bad");
    ASSERT_TRUE(goodChip && badChip);
    QSignalSpy goodTaps(goodChip, SIGNAL(tapped()));
    QSignalSpy badTaps(badChip, SIGNAL(tapped()));
    QObject* goodDialog = goodChip->findChild<QObject*>("faceImageDialog");
    QObject* badDialog = badChip->findChild<QObject*>("faceImageDialog");
    ASSERT_TRUE(goodDialog && badDialog);

    ScopedDebugCapture capture;
    h.tap(QmlHarness::find(badChip, "faceLabelChipAvatar"));
    EXPECT_FALSE(badDialog->property("opened").toBool()) << "a picture that does not decode opens nothing";
    EXPECT_TRUE(capture.contains("[Cameras] Error showing the full picture of Bob"));
    EXPECT_EQ(badTaps.size(), 0);

    h.tap(QmlHarness::find(goodChip, "faceLabelChipAvatar"));
    EXPECT_TRUE(goodDialog->property("opened").toBool() || goodDialog->property("visible").toBool());
    EXPECT_EQ(goodTaps.size(), 0) << "the face opens the picture instead of toggling";
    EXPECT_EQ(goodDialog->property("regionColor").value<QColor>().rgba(), 0x8000FF00u);
    EXPECT_EQ(goodDialog->property("imageWidth").toDouble(), 224) << "a side the picture lacks";
    h.saveScreenshot("face_label_chip_dialog");
    QMetaObject::invokeMethod(goodDialog, "close");
    h.settle();

    // A tap beside the face (the chip's middle, on its label) is the chip's own.
    h.tap(goodChip);
    EXPECT_EQ(goodTaps.size(), 1);
    EXPECT_FALSE(goodDialog->property("opened").toBool());
}

}  // namespace
