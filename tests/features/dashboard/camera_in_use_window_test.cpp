// The sign over every page that this computer's webcams are served, in the
// real root window: the dashboard's load starts the camera host, which
// registers a fake webcam; a shared user's request makes the strip name her,
// and Stop ends her stream and takes the strip away.
#include <QQuickItem>

#include "app/core/service_registry.h"
#include "app/services/cameras/local_camera_host_service.h"
#include "app/services/cameras/webcam_broker.h"
#include "tests/support/fake_peer_factory.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class CameraInUseInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        cams.add(QStringLiteral("video0"), QStringLiteral("Desk camera"));
        peers.devices.push_back(
            {QStringLiteral("video0"), QStringLiteral("Desk camera"), QStringLiteral("videoinput")});
        peers.cameras = &broker;
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        cameraHub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/CameraStreamHub"));
        // The hub takes what the host sends; tests read it from invocations().
        for (const char* method : {"RespondToCameraStreamRequest", "SendCameraAnswerToCamera", "SendCameraIceCandidate",
                                   "SendCameraStreamEnd"})
            cameraHub->onInvoke(QString::fromLatin1(method),
                                [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        backend->route("POST", "/cameras/local/upsert", [this](const RecordedRequest& r) {
            hostId = r.json["cameras"][0]["hostDeviceId"];
            return FakeResponse::envelope(nullptr);
        });
        backend->route("GET", "/cameras", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"cameras",
                                                Json::array({{{"cameraId", "cam-desk"},
                                                              {"name", "Desk camera"},
                                                              {"cameraType", "local"},
                                                              {"localDeviceId", "video0"},
                                                              {"hostDeviceId", hostId}}})}});
        });
        backend->route("GET", "/Sharing/my-shares",
                       FakeResponse::envelope(Json::array({{{"sharedUserId", "u2"}, {"deviceIds", {"cam-desk"}}}})));
        backend->route(
            "GET", "/connections/list",
            FakeResponse::envelope(
                Json{{"data",
                      Json::array({{{"connectionId", "c1"},
                                    {"status", "connected"},
                                    {"user", {{"userId", "u2"}, {"firstName", "Mia"}, {"lastName", "Chen"}}}}})}}));
    }
    void TearDown() override
    {
        closeWindow();
        runSync(LocalCameraHostService::instance().dispose());
        cameraHub.reset();
        ServiceRegistry::current().borrow<peer::PeerFactory>(nullptr);
        WindowTest::TearDown();
    }
    QString stripText()
    {
        QQuickItem* text = find(window().window()->contentItem(), "cameraInUseText");
        return text ? text->property("text").toString() : QString();
    }
    bool stripShown()
    {
        QQuickItem* strip = find(window().window()->contentItem(), "cameraInUseIndicator");
        return strip && strip->isVisible();
    }

    FakeWebcamSource cams;
    WebcamBroker broker{cams};
    FakePeerFactory peers;
    std::unique_ptr<FakeSignalRHub> cameraHub;
    Json hostId = "";
};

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
