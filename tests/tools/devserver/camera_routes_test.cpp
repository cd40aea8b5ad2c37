// The local backend's cameras through the application's own clients: the
// demo cameras in the backend's lenient shapes, a network camera added,
// renamed and deleted, this computer's webcams registered, the camera hub
// relaying a viewer and a camera host of the account, and snapshot frames
// with one offline spell on the device hub, on virtual time.
#include <gtest/gtest.h>

#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/services/camera_frame_service.h"
#include "app/services/cameras/camera_signalr_service.h"
#include "app/services/cameras/cameras_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Fixture in which each test gets a backend of its own and a signed-in demo account, so every
// camera list starts as the same three demo cameras. The tests then drive the application's real
// client classes over that server, and nothing one test adds can show up in another's list.
class DevServerCameras : public ApiFixture {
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
    }
    void TearDown() override
    {
        // The feed belongs to the root, which outlives this server.
        runSync(CameraFrameService::instance().disconnect());
        // The server has to go here, after the feed has let go of its connection and before the
        // base fixture is torn down. Left to the member's own destruction it would outlive
        // ApiFixture::TearDown.
        server.reset();
        ApiFixture::TearDown();
    }
    // Keeps the order of the list, so comparing the result with an expected QStringList checks the
    // order of the cameras as well as their names.
    static QStringList names(const QList<CameraItem>& cameras)
    {
        QStringList out;
        for (const CameraItem& c : cameras)
            out << c.name;
        return out;
    }
    // Before the server, whose timers run on it.
    VirtualClock clock{QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00.000Z"), Qt::ISODateWithMs)};
    std::unique_ptr<devserver::DevServer> server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerCameras, DemoCamerasReadFromTheirShapesAndANetworkCameraComesAndGoes)
{
    const QList<CameraItem> demoList = runSync(CamerasService::list(demo.userId));
    // An ASSERT, because the lines below index 0 to 2 and a shorter list must end the test before
    // they run.
    ASSERT_EQ(names(demoList), (QStringList{"Front Door", "Office Webcam", "Garden"}));
    EXPECT_TRUE(demoList[0].isHardware());
    EXPECT_TRUE(demoList[0].createdDate.has_value());
    EXPECT_TRUE(demoList[1].isLocal());
    EXPECT_EQ(demoList[1].hostDeviceId, "demo-desktop");
    EXPECT_EQ(demoList[1].localIndex, 0);
    EXPECT_TRUE(demoList[2].isIp());

    const CameraItem made = runSync(CamerasService::create("192.168.1.77", "Driveway", "pw", "rtsp", demo.userId));
    EXPECT_FALSE(made.id.isEmpty());
    EXPECT_TRUE(made.username.isNull()) << "no user name given, none stored";
    // Relies on the backend listing a new camera after the demo ones; the checks with last() below
    // rest on the same order.
    EXPECT_EQ(names(runSync(CamerasService::list(demo.userId))).last(), "Driveway");

    CamerasService::Changes changes;
    // Only the user name is set in the changes, and the new name goes in as an argument of its
    // own. The address is left out of both, which is what the check on ip below needs.
    changes.username = QStringLiteral("viewer");
    const CameraItem renamed = runSync(CamerasService::update(made.id, "Drive", demo.userId, changes));
    EXPECT_EQ(renamed.name, "Drive");
    EXPECT_EQ(renamed.ip, "192.168.1.77") << "fields not sent are kept";
    EXPECT_EQ(renamed.username, "viewer");
    EXPECT_EQ(names(runSync(CamerasService::list(demo.userId))).last(), "Drive");

    // Neither the port nor the path was given on creation: 554 is the standard RTSP port. The user
    // name and password stored for the camera do not appear in the address.
    EXPECT_EQ(runSync(CamerasService::streamUrl(demo.userId, made.id)), "rtsp://192.168.1.77:554/");
    runSync(CamerasService::remove(demo.userId, made.id));
    EXPECT_EQ(names(runSync(CamerasService::list(demo.userId))),
              (QStringList{"Front Door", "Office Webcam", "Garden"}));

    EXPECT_THROW(runSync(CamerasService::create("", "No address", "", "", demo.userId)), ApiException);
}

TEST_F(DevServerCameras, ThisComputersWebcamsAreRegisteredOnceEach)
{
    const QList<CameraItem> webcams{CameraItem::local("dev0", "", 0, "Camera 1")};
    runSync(CamerasService::syncLocal(demo.userId, webcams, "linux_pc_1", "linux - pc"));
    // The same device of the same computer a second time must find its record: three demo cameras
    // and one webcam make 4, where a second insert would make 5.
    runSync(CamerasService::syncLocal(demo.userId, webcams, "linux_pc_1", "linux - pc"));
    const QList<CameraItem> cameras = runSync(CamerasService::list(demo.userId));
    ASSERT_EQ(cameras.size(), 4);
    EXPECT_TRUE(cameras[3].isLocal());
    EXPECT_EQ(cameras[3].localDeviceId, "dev0");
    EXPECT_EQ(cameras[3].hostDeviceId, "linux_pc_1");
    EXPECT_EQ(cameras[3].hostDeviceName, "linux - pc");

    // Renamed on the add camera page, then registered again by the camera
    // host: the name the account chose stays, and so does the one record.
    runSync(CamerasService::update(cameras[3].id, "Desk webcam", demo.userId));
    // This registration still carries "Camera 1", so the check on the name fails if syncing
    // overwrites a stored name.
    runSync(CamerasService::syncLocal(demo.userId, webcams, "linux_pc_1", "linux - pc"));
    const QList<CameraItem> again = runSync(CamerasService::list(demo.userId));
    ASSERT_EQ(again.size(), 4);
    EXPECT_EQ(again[3].name, "Desk webcam");
    runSync(CamerasService::remove(demo.userId, again[3].id));
    EXPECT_EQ(runSync(CamerasService::list(demo.userId)).size(), 3);
}

TEST_F(DevServerCameras, TheDemoDesktopsWebcamRegisteredByItsHostKeepsItsDemoRecord)
{
    // Index 1 is the office webcam, by the list order the first test checks. Its own device id and
    // the host "demo-desktop" are sent back below, so the registration meets a record that already
    // exists.
    const CameraItem office = runSync(CamerasService::list(demo.userId))[1];
    const QList<CameraItem> webcams{CameraItem::local(office.localDeviceId, "Integrated Camera", 0, "Camera 1")};
    runSync(CamerasService::syncLocal(demo.userId, webcams, "demo-desktop", "linux - demo-desktop"));
    const QList<CameraItem> cameras = runSync(CamerasService::list(demo.userId));
    // A failed match would add a fourth camera, and an overwritten one would be called "Integrated
    // Camera"; the unchanged list rules out both.
    ASSERT_EQ(names(cameras), (QStringList{"Front Door", "Office Webcam", "Garden"}));
    EXPECT_EQ(cameras[1].id, office.id);
    EXPECT_TRUE(cameras[1].isAlive);
}

TEST_F(DevServerCameras, TheCameraHubRelaysAViewerAndTheHostThatAccepts)
{
    const QList<CameraItem> cameras = runSync(CamerasService::list(demo.userId));
    const CameraItem webcam = cameras[1];

    CameraSignalRService viewer;
    QStringList heard;
    CameraSignalRService::ViewerHandlers vh;
    // Each event becomes one line of text, such as "response demo-desktop no {...}", so the order,
    // the sender, the verdict and the payload can be compared at once.
    vh.onStreamResponse = [&](const QString& sender, bool accepted, const Json& p) {
        heard << "response " + sender + (accepted ? " yes " : " no ") + QString::fromStdString(p.dump());
    };
    vh.onAnswer = [&](const QString& sender, const Json& p) {
        heard << "answer " + sender + " " + QString::fromStdString(p.dump());
    };
    runSync(viewer.connectViewer(vh));
    ASSERT_TRUE(viewer.isConnected());

    // No host of the webcam's computer is connected: the backend refuses.
    runSync(viewer.requestStream(webcam.id));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }));
    // The refusal names the webcam's computer as its sender although that computer is not
    // connected, so a viewer handles it like a refusal by the host itself.
    EXPECT_EQ(heard[0], R"(response demo-desktop no {"reason":"Camera host is offline"})");

    CameraSignalRService host;
    QStringList requests;
    const CameraSignalRService::HostHandler onRequest = [&](const QString& requester, const QString& camera,
                                                            const Json&) {
        requests << requester + " " + camera;
        // The handler is a plain callback and cannot await, so the reply is started as a task of
        // its own and runs on while the handler returns.
        spawnGuarded(host.respondToStreamRequest(requester, true,
                                                 Json{{"cameraId", camera.toStdString()}, {"cameraName", "Desk"}}),
                     QStringLiteral("test.respond"));
    };
    runSync(host.connectHost("demo-desktop", {onRequest, {}, {}, {}, {}}, nullptr));
    ASSERT_TRUE(host.isConnected());
    runSync(viewer.requestStream(webcam.id));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    // Exactly one entry: the request refused before the host connected was not kept and delivered
    // to it now.
    EXPECT_EQ(requests, QStringList{demo.userId + " " + webcam.id});
    EXPECT_EQ(heard[1], "response demo-desktop yes {\"cameraId\":\"" + webcam.id + "\",\"cameraName\":\"Desk\"}");
    // The two sides are addressed differently: the host answers to the account's user id, while
    // the viewer hears the sender as the device id "demo-desktop".
    runSync(host.sendAnswer(demo.userId, Json{{"sdp", {{"type", "answer"}}}, {"cameraId", webcam.id.toStdString()}}));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 3; }));
    EXPECT_TRUE(heard[2].startsWith("answer demo-desktop ")) << heard[2].toStdString();

    // Both services are declared before the lists their handlers write to, so the lists are
    // destroyed first. Disposing here ends the connections while the lists still exist.
    runSync(viewer.dispose());
    runSync(host.dispose());
}

TEST_F(DevServerCameras, SnapshotFramesArriveAndTheGardenCameraGoesOfflineOnce)
{
    QObject noticeHost;
    MessageService::instance()->attachHost(&noticeHost);
    QStringList notices;
    // The message service outlives the test, so the connection is tied to noticeHost and ends with
    // it.
    QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &noticeHost, [&] {
        const QString text = MessageService::instance()->text();
        // The signal may come again for a text already shown, or when a notice hides. Visible
        // texts are kept and repeats in a row dropped, so "offline, offline, online" counts as
        // two.
        if (MessageService::instance()->isVisible() && (notices.isEmpty() || notices.last() != text))
            notices << text;
    });
    CameraFrameService& feed = CameraFrameService::instance();
    runSync(feed.ensureConnected());
    ASSERT_TRUE(feed.isConnected());
    const QString front = QStringLiteral("demo-cam-front-") + demo.userId;
    const QString garden = QStringLiteral("demo-cam-garden-") + demo.userId;
    clock.advance(3000);
    ASSERT_TRUE(waitUntil([&] { return !feed.notifierFor(front)->frame().isEmpty(); }));
    const QByteArray first = feed.notifierFor(front)->frame();
    // The first bytes of a JPEG or of a PNG file.
    EXPECT_TRUE(first.startsWith("\xff\xd8") || first.startsWith("\x89PNG")) << "an encoded picture";
    ASSERT_TRUE(waitUntil([&] { return !feed.notifierFor(garden)->frame().isEmpty(); }));
    // Seven steps of 3 s bring the virtual time to 24 s with the step above, long enough for the
    // garden camera's whole offline spell.
    for (int i = 0; i < 7; ++i) {
        clock.advance(3000);
        // The condition never holds, so this just runs the event loop for 50 ms of real time.
        // Frames travel over a real connection, and each step's must arrive before the clock moves
        // again.
        waitUntil([] { return false; }, 50);
    }
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices, (QStringList{"Camera " + garden + " went offline", "Camera " + garden + " is back online"}));
    EXPECT_NE(feed.notifierFor(front)->frame(), first) << "the picture moves";
    // The notices tell of the spell as the feed saw it; this asks the backend's list, which must
    // have the camera alive again too.
    for (const CameraItem& c : runSync(CamerasService::list(demo.userId))) {
        if (c.id == garden) {
            EXPECT_TRUE(c.isAlive);
        }
    }
}

}  // namespace
