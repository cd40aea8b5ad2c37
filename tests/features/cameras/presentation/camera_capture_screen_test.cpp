// The picture screen through its QML view with fake webcams: which webcam
// opens, the selector, the errors and "Retry", switching, and the picture
// the page closes with; and the chat's photo page sharing a webcam that
// another consumer holds.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>

#include "app/core/service_registry.h"
#include "app/features/cameras/presentation/camera_capture_screen_state.h"
#include "app/features/messages/presentation/attachment_players.h"
#include "app/platform/webcam_source.h"
#include "app/services/cameras/webcam_broker.h"
#include "tests/features/devices/device_screen_fixture.h"
#include "tests/support/fake_webcam_source.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Puts fake webcams in place of the real ones and opens the page under test. Webcams are added
// before openPage() when the page should find them on its first start.
class CameraCaptureScreen : public DeviceScreenFixture {
protected:
    void SetUp() override
    {
        DeviceScreenFixture::SetUp();
        ServiceRegistry::current().borrow<WebcamSource>(&cams);
    }

    // Opens the page and waits for its first start to finish. A missing state is reported and
    // gives null; a webcam error does not, as the page is then open and showing its error text.
    QQuickItem* openPage()
    {
        page = openWith(QStringLiteral("CameraCaptureScreen"), QVariant());
        st = stateOf<CameraCaptureScreenState>(page);
        EXPECT_NE(st, nullptr);
        if (!st)
            return nullptr;
        // Loading also ends when no webcam is found or one fails to open, so this wait says
        // nothing about the stream. Tests check streamReady() for that.
        EXPECT_TRUE(eventually([&] { return !st->loading(); }));
        harness().settle();
        return page;
    }
    // Frames reach the preview.
    void showFrames(int n = 2)
    {
        cams.sendFrames(n);
        harness().settle();
    }
    // The broker is fetched from the current registry on each call, so the tests look at the
    // instance the pages use there.
    WebcamBroker& broker() { return ServiceRegistry::current().get<WebcamBroker>(); }

    FakeWebcamSource cams;
    QQuickItem* page = nullptr;
    CameraCaptureScreenState* st = nullptr;
};

TEST_F(CameraCaptureScreen, OneWebcamOpensAtItsFullSizeWithoutASelectorAndCaptureGivesThePreviewAsPng)
{
    // The fill colour is what the captured picture is checked for further down, where green should
    // be near 160 and red near 0.
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Front camera"), {}, QColor(0, 160, 90));
    ASSERT_NE(openPage(), nullptr);
    EXPECT_TRUE(st->streamReady());
    EXPECT_EQ(st->openDeviceId(), "cam-1");
    EXPECT_EQ(cams.opens(QStringLiteral("cam-1")), 1);
    EXPECT_FALSE(isShown(page, "cameraSelector"));
    EXPECT_TRUE(isShown(page, "captureVideo"));
    EXPECT_FALSE(isShown(page, "captureWaiting"));
    showFrames();
    screenshots(QStringLiteral("camera_capture_"));

    QQuickItem* boundary = find(page, "captureBoundary");
    ASSERT_NE(boundary, nullptr);
    // The spy must be connected before the tap, or the signal could be sent with nobody listening.
    QSignalSpy closed(st, &CameraCaptureScreenState::closed);
    harness().tap(find(page, "captureTake"));
    // The picture is made asynchronously, so the signal is waited for and not expected right after
    // the tap.
    ASSERT_TRUE(eventually([&] { return closed.size() == 1; }));
    const QByteArray png = closed[0][0].toByteArray();
    // A PNG file starts with the byte 0x89 followed by the letters PNG. The hex escape stops after
    // two digits because P is not a hex digit.
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    const QImage picture = QImage::fromData(png, "PNG");
    // The preview area on screen, one pixel per logical pixel, not 1280 x 720.
    EXPECT_EQ(picture.size(), QSize(qRound(boundary->width()), qRound(boundary->height())));
    EXPECT_NE(picture.size(), QSize(1280, 720));
    // The webcam's picture is in it (its fill colour in the middle).
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    // The tolerance of 12 accepts a green from 148 to 172, which leaves room for rounding in
    // colour conversion while an empty or black preview would still fail.
    EXPECT_NEAR(middle.green(), 160, 12);
    EXPECT_LT(middle.red(), 20);
    // The page let the webcam go.
    EXPECT_FALSE(cams.openNow(QStringLiteral("cam-1")));
}

TEST_F(CameraCaptureScreen, TwoWebcamsShowTheSelectorAndSwitchingToTheOneInUseRestartsNothing)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Front camera"));
    // The second webcam reports no name, so its row must fall back to the label "Camera".
    cams.add(QStringLiteral("cam-2"), QString());
    ASSERT_NE(openPage(), nullptr);
    EXPECT_TRUE(isShown(page, "cameraSelector"));
    EXPECT_EQ(textOf(find(page, "cameraPicker"), "dropdownValue"), "Front camera");
    const QVariantList listed = st->cameras();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[1].toMap().value("label"), "Camera");

    // Choosing the webcam already in use must leave the stream alone; a count of 2 on the next
    // line would mean that it was closed and opened again.
    runSync(st->switchNow(QStringLiteral("cam-1")));
    EXPECT_EQ(cams.opens(QStringLiteral("cam-1")), 1);

    runSync(st->switchNow(QStringLiteral("cam-2")));
    harness().settle();
    EXPECT_EQ(st->openDeviceId(), "cam-2");
    // After a successful switch the preference follows the open webcam. The next test shows that a
    // failed switch leaves it where it was.
    EXPECT_EQ(st->preferredDeviceId(), "cam-2");
    EXPECT_FALSE(cams.openNow(QStringLiteral("cam-1")));
    EXPECT_EQ(textOf(find(page, "cameraPicker"), "dropdownValue"), "Camera");
    showFrames();
    screenshots(QStringLiteral("camera_capture_two_"));
}

TEST_F(CameraCaptureScreen, AFailedSwitchShowsItsTextAndRetryReopensThePreviousWebcam)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Front camera"));
    cams.add(QStringLiteral("cam-2"), QStringLiteral("Side camera"));
    // The failure is set before the page opens but concerns only cam-2, so the first start with
    // cam-1 still succeeds.
    cams.failOpen(QStringLiteral("cam-2"));
    ASSERT_NE(openPage(), nullptr);

    runSync(st->switchNow(QStringLiteral("cam-2")));
    harness().settle();
    EXPECT_EQ(st->errorText(), "Failed to switch camera.");
    EXPECT_EQ(textOf(page, "captureErrorText"), "Failed to switch camera.");
    EXPECT_TRUE(isShown(page, "captureRetry"));
    EXPECT_FALSE(isShown(page, "capturePreview"));
    // Retry starts from the preferred webcam. Because the failed switch did not change it, the tap
    // below goes back to cam-1 and not to the webcam that would fail again.
    EXPECT_EQ(st->preferredDeviceId(), "cam-1");

    harness().tap(find(page, "captureRetry"));
    ASSERT_TRUE(eventually([&] { return st->streamReady() && !st->loading(); }));
    EXPECT_EQ(st->openDeviceId(), "cam-1");
    // One open comes from the start of the page and the second from Retry.
    EXPECT_EQ(cams.opens(QStringLiteral("cam-1")), 2);
    EXPECT_EQ(st->errorText(), "");
}

TEST_F(CameraCaptureScreen, NoWebcamOrOneThatDoesNotOpenShowsTheErrorWithRetry)
{
    // The page is opened with no webcam added, which is a different error from a webcam that
    // exists but does not open.
    ASSERT_NE(openPage(), nullptr);
    EXPECT_EQ(textOf(page, "captureErrorText"), "No camera detected.");
    EXPECT_TRUE(isShown(page, "captureRetry"));
    screenshots(QStringLiteral("camera_capture_none_"));

    cams.add(QStringLiteral("cam-1"), QStringLiteral("Front camera"));
    cams.failOpen(QStringLiteral("cam-1"));
    // Starting again looks for webcams anew. It now finds cam-1, so the text changes from "No
    // camera detected." to the one for a failed open.
    runSync(st->startNow());
    EXPECT_EQ(st->errorText(), "Failed to open camera.");

    cams.failOpen(QStringLiteral("cam-1"), false);
    harness().tap(find(page, "captureRetry"));
    ASSERT_TRUE(eventually([&] { return st->streamReady(); }));
    EXPECT_TRUE(isShown(page, "capturePreview"));

    // Unplugged while previewing.
    cams.unplug(QStringLiteral("cam-1"));
    // Losing the webcam during the preview reaches the page later, through the stream, so the text
    // is waited for. It is the same text as for a failed open.
    ASSERT_TRUE(eventually([&] { return st->errorText() == "Failed to open camera."; }));
    EXPECT_FALSE(st->streamReady());
}

TEST_F(CameraCaptureScreen, CancelReturnsNothingAndAFailedGrabReturnsNothingEither)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Front camera"));
    ASSERT_NE(openPage(), nullptr);
    QSignalSpy closed(st, &CameraCaptureScreenState::closed);

    // Nothing to render: the failure text, the page stays.
    runSync(st->captureNow(nullptr));
    EXPECT_EQ(st->errorText(), "Failed to capture image.");
    EXPECT_TRUE(closed.isEmpty());
    // The failed capture left the page in its error state, so the stream is started again before
    // Cancel is tried.
    harness().tap(find(page, "captureRetry"));
    ASSERT_TRUE(eventually([&] { return st->streamReady(); }));

    harness().tap(find(page, "captureCancel"));
    // The count is exactly 1, so the failed capture before it sent no closing signal. An empty
    // byte array is how the page reports that there is no picture.
    ASSERT_EQ(closed.size(), 1);
    EXPECT_TRUE(closed[0][0].toByteArray().isEmpty());
    EXPECT_FALSE(cams.openNow(QStringLiteral("cam-1")));
}

TEST_F(CameraCaptureScreen, TheChatPhotoPageSharesTheWebcamTheWatcherHolds)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Front camera"));
    // A consumer that already holds the webcam, as the face watcher does.
    std::unique_ptr<peer::CameraFeed> watcher = runSync(broker().open(QStringLiteral("cam-1"), QSize(640, 480)));
    int watcherFrames = 0;
    // Counting frames on the feed that was there first shows that the second consumer takes
    // nothing away from it.
    watcher->onFrame = [&](const QVideoFrame&) { ++watcherFrames; };

    QQuickItem* photo = openWith(QStringLiteral("CameraCapturePage"), QVariant());
    ASSERT_NE(photo, nullptr);
    auto* camera = photo->findChild<messages::CameraCaptureState*>();
    ASSERT_NE(camera, nullptr);
    // Two feeds on one webcam, while the next check finds that the device was opened only once:
    // the broker shares the open source between its consumers.
    ASSERT_TRUE(eventually([&] { return broker().feedCount(QStringLiteral("cam-1")) == 2; }));
    EXPECT_EQ(cams.opens(QStringLiteral("cam-1")), 1);
    EXPECT_EQ(camera->error(), "");

    cams.sendFrames(2);
    harness().settle();
    // Two frames were sent and two counted, so the watcher neither misses frames nor gets them
    // twice once the page has joined.
    EXPECT_EQ(watcherFrames, 2);
    EXPECT_TRUE(camera->ready());
    QSignalSpy captured(camera, &messages::CameraCaptureState::captured);
    camera->capture();
    ASSERT_EQ(captured.size(), 1);
    // The signal carries a file path, which QImage loads. The picture has the full 640 x 480 size
    // of the feed, unlike the picture screen, which captures its preview area.
    const QImage photoTaken(captured[0][0].toString());
    EXPECT_EQ(photoTaken.size(), QSize(640, 480));

    // The page goes; the watcher keeps the webcam.
    QPointer<messages::CameraCaptureState> gone(camera);
    // The page is removed by switching off its parent item, which destroys the state and with it
    // the feed the page held.
    photo->parentItem()->setProperty("active", false);
    ASSERT_TRUE(eventually([&] {
        // Objects released with deleteLater() are freed only when their DeferredDelete event is
        // handled. Sending these events here keeps the wait from depending on a return to the main
        // event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gone.isNull();
    }));
    // The source stays open because one feed is left. The device may be closed only when its last
    // consumer has gone.
    EXPECT_TRUE(cams.openNow(QStringLiteral("cam-1")));
    EXPECT_EQ(broker().feedCount(QStringLiteral("cam-1")), 1);
}

}  // namespace
