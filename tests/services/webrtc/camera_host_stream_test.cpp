// This computer's webcam streamed end to end: the camera host and viewers of
// two accounts on the fake camera hub (which routes between them as the
// backend does), the real WebRTC stack on loopback, a fake webcam's pattern
// through the webcam broker, encoded, sent and decoded at each viewer.
#include <QTimer>
#include <QVideoFrame>

#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/services/cameras/local_camera_host_service.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/webrtc/tgowt_peer_factory.h"
#include "tests/services/cameras/camera_hub_fixture.h"
#include "tests/support/camera_hub_relay.h"
#include "tests/support/camera_test_viewer.h"
#include "tests/support/engine_host_client.h"
#include "tests/support/fake_webcam_source.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Milliseconds a test waits for decoded frames to reach a viewer before it fails; waits for plain
// hub messages use shorter limits.
constexpr int kMediaMs = 30000;

// The host under test is device linux_pc_1 of account U1. It finds its peer stack through the
// service registry, while the viewers get a second one handed to them, so the picture crosses
// between two separate factories within one process.
class CameraHostStream : public CameraHubFixture {
protected:
    void SetUp() override
    {
        CameraHubFixture::SetUp();
        cams.add(QStringLiteral("video0"), QStringLiteral("Desk camera"));
        stack = std::make_unique<peer::TgowtPeerFactory>(broker, loopback());
        viewerStack = std::make_unique<peer::TgowtPeerFactory>(broker, loopback());
        // The registry gets a bare pointer and the unique_ptr stays the owner, so TearDown must
        // clear this entry before it frees the stack.
        ServiceRegistry::current().borrow<peer::PeerFactory>(stack.get());
        // The token decides whose viewer it is: tok-1 belongs to U1, the host's own account, and
        // tok-2 to U2, who has only the share routed below.
        relay =
            std::make_unique<CameraHubRelay>(cameraHub(), QHash<QString, QString>{{"tok-1", "U1"}, {"tok-2", "U2"}});
        backend->route("POST", "/cameras/local/upsert", FakeResponse::envelope(nullptr));
        // The ids have to agree across the fixture: localDeviceId is the fake webcam added above,
        // and hostDeviceId is the device id given to initialize().
        backend->route("GET", "/cameras",
                       FakeResponse::envelope(Json{{"cameras",
                                                    Json::array({{{"cameraId", "cam-desk"},
                                                                  {"name", "Desk camera"},
                                                                  {"cameraType", "local"},
                                                                  {"localDeviceId", "video0"},
                                                                  {"hostDeviceId", "linux_pc_1"}}})}}));
        backend->route("GET", "/Sharing/my-shares",
                       FakeResponse::envelope(Json::array({{{"sharedUserId", "U2"}, {"deviceIds", {"cam-desk"}}}})));
        host = std::make_unique<LocalCameraHostService>(nullptr);
        ASSERT_EQ(failureOf(host->initialize("linux_pc_1", "linux - pc", "U1")), "");
        // value(0) gives an empty entry when the list is empty, so a camera that was not picked up
        // fails the comparison instead of reading past the end.
        ASSERT_EQ(host->cameras().value(0).id, "cam-desk");
        // The webcam's frames, 15 a second.
        QObject::connect(&pump, &QTimer::timeout, [this] { cams.sendFrames(1); });
        // 1000 / 66 is about 15 ticks a second. A QTimer fires from the event loop, so frames flow
        // while a test waits and not between two plain statements.
        pump.start(66);
    }
    void TearDown() override
    {
        // The order matters: no new frames first, then the viewers, which use viewerStack by bare
        // pointer, then the host, then the registry entry, and the stacks once nobody uses them.
        // The base goes last because the relay was built on its hub.
        pump.stop();
        viewers.clear();
        host.reset();
        ServiceRegistry::current().borrow<peer::PeerFactory>(nullptr);
        relay.reset();
        viewerStack.reset();
        stack.reset();
        CameraHubFixture::TearDown();
    }
    static peer::TgowtPeerFactory::Options loopback()
    {
        peer::TgowtPeerFactory::Options o;
        o.networks = peer::TgowtPeerFactory::Networks::loopbackOnly;
        o.sound = peer::TgowtPeerFactory::Sound::testTone;
        return o;
    }
    // The reference stays good when later viewers are added: the vector may move its unique_ptrs,
    // but the viewers themselves stay where they are. A failed connect is recorded by EXPECT and
    // the viewer is still returned, since ASSERT cannot be used in a function that returns a
    // value.
    CameraTestViewer& viewer(const char* token)
    {
        viewers.push_back(std::make_unique<CameraTestViewer>(
            CameraTestViewer::Options{QUrl(backend->baseUrl() + QStringLiteral("/CameraStreamHub")),
                                      QString::fromLatin1(token),
                                      viewerStack.get(),
                                      {}}));
        CameraTestViewer& v = *viewers.back();
        EXPECT_EQ(failureOf(v.connect()), "");
        return v;
    }
    // The frame's average green stands well above its red: the pattern's
    // colour came through the encoder.
    static bool looksLikeThePattern(const QVideoFrame& frame)
    {
        const QImage image = frame.toImage();
        if (image.isNull())
            return false;
        // Every eighth pixel in both directions is enough: a 640 by 480 frame gives 80 * 60 = 4800
        // samples.
        qint64 red = 0, green = 0;
        for (int y = 0; y < image.height(); y += 8) {
            for (int x = 0; x < image.width(); x += 8) {
                const QColor c = image.pixelColor(x, y);
                red += c.red();
                green += c.green();
            }
        }
        // Both sums cover the same pixels, so comparing them compares the averages. Average red 40
        // with green 120 passes (120 > 80), while a black frame gives 0 > 0 and fails.
        return green > red * 2;
    }

    FakeWebcamSource cams;
    // The broker is built on cams, so cams is declared before it and destroyed after it.
    WebcamBroker broker{cams};
    std::unique_ptr<peer::TgowtPeerFactory> stack;
    std::unique_ptr<peer::TgowtPeerFactory> viewerStack;
    std::unique_ptr<CameraHubRelay> relay;
    std::unique_ptr<LocalCameraHostService> host;
    std::vector<std::unique_ptr<CameraTestViewer>> viewers;
    QTimer pump;
};

TEST_F(CameraHostStream, ASharedUsersViewerGetsTheWebcamsPictureAndItsEndClosesTheWebcam)
{
    CameraTestViewer& mia = viewer("tok-2");
    mia.watch(QStringLiteral("cam-desk"));
    ASSERT_TRUE(waitUntil([&] { return mia.frames() >= 5; }, kMediaMs)) << mia.steps().join(", ").toStdString();
    // The whole object is compared, so an extra field in the acceptance fails as well as a missing
    // one.
    EXPECT_EQ(mia.acceptance(), (Json{{"cameraId", "cam-desk"}, {"cameraName", "Desk camera"}}));
    EXPECT_EQ(mia.hostId(), "linux_pc_1");
    EXPECT_TRUE(mia.answered());
    EXPECT_TRUE(looksLikeThePattern(mia.lastFrame()));
    EXPECT_EQ(cams.opens("video0"), 1);
    EXPECT_TRUE(host->streaming());
    ASSERT_TRUE(waitUntil([&] { return host->inUseText().startsWith("Camera in use by "); }));

    mia.end();
    ASSERT_TRUE(waitUntil([&] { return !host->streaming(); }, 10000));
    // Read without a further wait: the webcam must already be closed by the time streaming() turns
    // false.
    EXPECT_FALSE(cams.openNow("video0"));
}

TEST_F(CameraHostStream, TwoViewersWatchOneOpenOfTheWebcamAndStopEndsBoth)
{
    CameraTestViewer& own = viewer("tok-1");
    CameraTestViewer& mia = viewer("tok-2");
    own.watch(QStringLiteral("cam-desk"));
    mia.watch(QStringLiteral("cam-desk"));
    ASSERT_TRUE(waitUntil([&] { return own.frames() >= 3 && mia.frames() >= 3; }, kMediaMs))
        << own.steps().join(", ").toStdString() << " / " << mia.steps().join(", ").toStdString();
    EXPECT_EQ(cams.opens("video0"), 1);
    // The broker serves two feeds from the single open counted above, one for each viewer's
    // stream.
    EXPECT_EQ(broker.feedCount("video0"), 2);
    EXPECT_EQ(host->activeStreams().size(), 2u);

    // The webcam must be closed as soon as stopServing() completes. The viewers hear of the end
    // through the hub, so that part is waited for.
    runSync(host->stopServing());
    EXPECT_FALSE(cams.openNow("video0"));
    ASSERT_TRUE(waitUntil([&] { return own.endedByHost() && mia.endedByHost(); }, 10000));

    CameraTestViewer& late = viewer("tok-2");
    late.watch(QStringLiteral("cam-desk"));
    ASSERT_TRUE(waitUntil([&] { return late.refusal().has_value(); }, 10000));
    EXPECT_EQ(*late.refusal(), "Request denied");
    // Still the one open from before: the refusal came without touching the webcam.
    EXPECT_EQ(cams.opens("video0"), 1);
}

// Another installation's viewer, as the devserver's Mia Chen runs one: an
// engine host signed in as the shared user watches with its own peer stack
// and its own session, and reports what it got.
TEST_F(CameraHostStream, AnEngineHostWatchesTheSharedWebcamWithItsOwnStackAndSession)
{
    EngineHost mia({.apiBase = backend->baseUrl(), .virtualClock = false});
    ASSERT_TRUE(mia.start()) << mia.output().toStdString();
    EXPECT_THROW(mia.command("watchCamera", EngineHost::Json{{"cameraId", "cam-desk"}}), EngineHostError)
        << "no session yet";
    mia.signIn(QStringLiteral("U2"), QStringLiteral("tok-2"));
    // Now there is a session, so the error is about the missing cameraId.
    EXPECT_THROW(mia.command("watchCamera", EngineHost::Json::object()), EngineHostError);

    const EngineHost::Json watching = mia.command("watchCamera", EngineHost::Json{{"cameraId", "cam-desk"}});
    EXPECT_EQ(watching["connected"], true);
    EXPECT_EQ(watching["cameraId"], "cam-desk");
    // Kept outside the lambda so that the checks below read the same snapshot that passed the
    // wait, and a timeout prints the last one.
    EngineHost::Json seen;
    ASSERT_TRUE(waitUntil(
        [&] {
            seen = mia.state()["cameraViewer"];
            return seen["frames"].get<int>() >= 5;
        },
        kMediaMs))
        << seen.dump() << mia.output().toStdString();
    EXPECT_EQ(seen["accepted"], true);
    EXPECT_EQ(seen["answered"], true);
    EXPECT_EQ(seen["refusal"], nullptr);
    ASSERT_TRUE(waitUntil([&] { return host->inUseText().startsWith("Camera in use by "); }))
        << host->inUseText().toStdString();

    // Stop reaches her viewer as the stream's end.
    runSync(host->stopServing());
    ASSERT_TRUE(waitUntil([&] { return mia.state()["cameraViewer"]["endedByHost"] == true; }, 10000))
        << mia.state()["cameraViewer"].dump();
    EXPECT_FALSE(cams.openNow("video0"));
    mia.quit();
}

}  // namespace
