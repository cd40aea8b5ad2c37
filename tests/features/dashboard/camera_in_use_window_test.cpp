// The sign over every page that this computer's webcams are served, in the
// real root window: the dashboard's load starts the camera host, which
// registers a fake webcam; a shared user's request makes the strip name her,
// and Stop ends her stream and takes the strip away.
#include "tests/features/dashboard/camera_in_use_fixture.h"
#include "tests/support/window_shots.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class CameraInUseInTheWindow : public CameraInUseFixture {};

TEST_F(CameraInUseInTheWindow, TheStripSaysTheCamerasAreSharedNamesTheViewerAndStopEndsIt)
{
    ASSERT_TRUE(openSignedIn());
    LocalCameraHostService& host = LocalCameraHostService::instance();
    ASSERT_TRUE(window().waitFor([&] { return host.sharing(); }, 8000));
    ASSERT_TRUE(window().waitFor([&] { return stripShown(); }));
    EXPECT_EQ(stripText(), "This computer's cameras are shared");
    saveWindowShots(window(), QStringLiteral("camera_host_shared_"));

    const QString cameraId = host.cameras().value(0).id;
    cameraHub->invokeClient("ReceiveCameraStreamRequest", Json::array({"u2", cameraId.toStdString(), Json::object()}));
    ASSERT_TRUE(window().waitFor([&] { return stripText() == "Camera in use by Mia Chen"; }, 8000))
        << stripText().toStdString();
    EXPECT_TRUE(cams.openNow("video0"));
    saveWindowShots(window(), QStringLiteral("camera_host_in_use_"));

    click(find(window().window()->contentItem(), "cameraInUseStop"));
    ASSERT_TRUE(window().waitFor([&] { return !stripShown(); }));
    EXPECT_FALSE(cams.openNow("video0"));
    EXPECT_TRUE(host.activeStreams().empty());
    ASSERT_TRUE(window().waitFor([&] {
        for (const FakeSignalRHub::Invocation& i : cameraHub->invocations())
            if (i.target == "SendCameraStreamEnd" && i.arguments[0] == "u2")
                return true;
        return false;
    }));
}

}  // namespace
