// The cameras tab against the local backend's demo account, as ./scripts/run
// shows it: the front door and the garden camera on their snapshot frames,
// the webcam of "demo-desktop" as another computer's tile, and this
// computer's (fake) webcam, registered by its camera host, live as its own.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/core/screen_registry.h"
#include "app/core/service_registry.h"
#include "app/features/cameras/presentation/cameras_screen_state.h"
#include "app/features/cameras/presentation/local_camera_viewer_state.h"
#include "app/services/camera_frame_service.h"
#include "app/services/cameras/cameras_service.h"
#include "app/services/cameras/host_device_identity.h"
#include "app/services/cameras/webcam_broker.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/qml_harness.h"
#include "tests/support/virtual_clock.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Fixture that joins two sources of pictures under one page: the backend's snapshot frames, sent
// on virtual time, and a fake webcam reached through the broker and the provider in the service
// registry. The page finds both by itself, as it would in the application.
class DemoCamerasScreen : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server = std::make_unique<devserver::DevServer>();
        server->log = [](const QString&) {};
        demo = server->createDemoAccount();
        useApiBase(server->baseUrl());
        const devserver::IssuedTokens t = server->store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
        ServiceRegistry::current().borrow<peer::CameraProvider>(&provider);
    }
    void TearDown() override
    {
        // The page goes first, since it uses the frame feed, the provider and the server that are
        // taken down after it.
        harness.reset();
        runSync(CameraFrameService::instance().disconnect());
        // The registry was only lent a pointer to a member of this fixture, so it must drop it
        // before the fixture is destroyed.
        ServiceRegistry::current().forget<peer::CameraProvider>(&provider);
        server.reset();
        ApiFixture::TearDown();
    }

    VirtualClock clock{QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00.000Z"), Qt::ISODateWithMs)};
    std::unique_ptr<devserver::DevServer> server;
    devserver::DemoAccount demo;
    FakeWebcamSource cams;
    // Built from the source above and handed to the provider below, so these three members must
    // stay in this order.
    WebcamBroker broker{cams};
    WebcamBrokerProvider provider{broker};
    std::unique_ptr<QmlHarness> harness;
};

TEST_F(DemoCamerasScreen, TheDemoCamerasAndThisComputersWebcamFillTheGrid)
{
    // The same id is used for the fake device, for the registration below and for the isOpen
    // check, which is how the backend's record and the device come together in one tile.
    cams.add(QStringLiteral("test-webcam"), QStringLiteral("Test Webcam"));
    // What the dashboard's camera host does as it starts.
    runSync(CamerasService::syncLocal(demo.userId, CamerasService::localWebcamsOf({{"test-webcam", "Test Webcam"}}),
                                      HostDeviceIdentity::deviceId(), HostDeviceIdentity::deviceName()));

    harness = std::make_unique<QmlHarness>();
    const QByteArray qml =
        "import QtQuick\nLoader { source: \"" + ScreenRegistry::urlFor("CamerasScreen").toString().toUtf8() + "\" }";
    QQuickItem* loader = harness->show(qml, {1100, 760});
    ASSERT_NE(loader, nullptr);
    auto* page = loader->property("item").value<QQuickItem*>();
    ASSERT_NE(page, nullptr);
    // The size is set on the page as well as on the harness, so the grid has the full area to lay
    // its tiles out in.
    page->setSize({1100, 760});
    auto* st = qobject_cast<CamerasScreenState*>(page->property("screenState").value<QObject*>());
    ASSERT_NE(st, nullptr);
    // Waits for both: the list being loaded does not mean that the webcam has been opened yet.
    ASSERT_TRUE(waitUntil([&] { return !st->loading() && st->webcams().isOpen(QStringLiteral("test-webcam")); }));

    QStringList names;
    QList<int> kinds;
    for (const CameraTile& t : st->tileModel().tiles()) {
        names << t.camera.name;
        kinds << t.kind;
    }
    // The grid has an order of its own. The backend lists Office Webcam before Garden, but here
    // the network cameras come first, then the other computer's webcam, then this one's.
    EXPECT_EQ(names, (QStringList{"Front Door", "Garden", "Office Webcam", "Test Webcam"}));
    EXPECT_EQ(kinds,
              (QList<int>{CamerasScreenState::NetworkCamera, CamerasScreenState::NetworkCamera,
                          CamerasScreenState::RemoteWebcam, CamerasScreenState::OwnWebcam}));

    // The front door's frames reach its tile.
    const QString front = QStringLiteral("demo-cam-front-") + demo.userId;
    // Connected before the clock moves, so that the frame due in those 3 s has a connection to
    // arrive on.
    ASSERT_TRUE(waitUntil([&] { return CameraFrameService::instance().isConnected(); }));
    clock.advance(3000);
    QQuickItem* tile = QmlHarness::find(page, QStringLiteral("cameraTile:") + front);
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        // Looked up afresh on each try, as the picture may not exist until a frame has come.
        QQuickItem* picture = QmlHarness::find(tile, QStringLiteral("inlineCameraFrame"));
        return picture && picture->isVisible();
    }));
    ASSERT_EQ(st->localCameras().size(), 1);
    // The tile is named after the id of the camera's record, not after the device id
    // "test-webcam".
    QQuickItem* own = QmlHarness::find(page, QStringLiteral("cameraTile:") + st->localCameras().front().id);
    ASSERT_NE(own, nullptr);
    auto* viewer = QmlHarness::find(own, QStringLiteral("gridViewer"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->property("viewerState").value<LocalCameraViewerState*>()->cameraName(), "Test Webcam");
    cams.sendFrames(1);
    harness->settle();
    harness->saveScreenshot(QStringLiteral("cameras_demo"));
}

}  // namespace
