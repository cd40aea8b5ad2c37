// The camera viewer in the real root window, against the fake backend, the
// fake camera hub and the fake device hub: what each kind of route argument
// opens, the refusals, and the fallback chain from WebRTC to the snapshot
// frames with a loopback motion-JPEG camera for the local network path.
#include <QQuickItem>

#include <gtest/gtest.h>

#include <optional>

#include "app/core/service_registry.h"
#include "app/features/cameras/presentation/camera_viewer_screen_state.h"
#include "app/features/cameras/presentation/snapshot_frame_view.h"
#include "app/features/cameras/presentation/stream_face_overlay_state.h"
#include "app/main.h"
#include "app/services/camera_frame_service.h"
#include "app/services/connectivity_controller.h"
#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/lan/lan_nonce_record.h"
#include "tests/support/delivering_push_service.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/fake_peer_factory.h"
#include "tests/support/mjpeg_test_server.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// One constant serves both the stored credential and the final signature check, so the two sides
// cannot drift apart.
const QString kViewerLanKey = QStringLiteral("MDEyMzQ1Njc4OWFiY2RlZg==");

// Gives the viewer a fake peer connection and two fake hubs: the camera hub carries the signalling
// and the device hub the snapshot frames. The helpers read what is on screen and count what the
// viewer sent. The page member is the viewer the helpers look at, so a test that opens one by
// other means has to set it.
class CameraViewerInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        cameraHub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/CameraStreamHub"));
        deviceHub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/SignalRConnectionHub"));
        // These calls are accepted without an answer. Nothing comes back from a camera host unless
        // a test sends it with invokeClient, which leaves the session connecting until then.
        for (const char* method :
             {"RequestCameraStream", "SendCameraOffer", "SendCameraIceCandidate", "SendCameraStreamEnd"})
            cameraHub->onInvoke(QString::fromLatin1(method),
                                [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        // An empty server list is a valid answer, so by default the viewer can go the WebRTC way.
        // Tests that want the fallback chain replace this route with a failure.
        backend->route("GET", "/Call/ice-config", FakeResponse::envelope(Json{{"iceServers", Json::array()}}));
        // The answer to a stream address request is an RTSP address. No player is available for it
        // in these tests, so the chain moves on to snapshot frames.
        backend->route("GET", "/cameras/*", FakeResponse::envelope(Json{{"url", "rtsp://192.168.1.50:554/"}}));
    }
    void TearDown() override
    {
        // The order matters: the window closes first so that no page uses the hubs, then the frame
        // service disconnects, and only then are the hubs destroyed.
        closeWindow();
        // The feed belongs to the root, which outlives the hubs.
        runSync(CameraFrameService::instance().disconnect());
        // Both hubs were built on the fake backend, so they are released before the base fixture
        // is torn down.
        cameraHub.reset();
        deviceHub.reset();
        // Borrowing null withdraws the pointer to the peers member, which is about to be destroyed
        // with the fixture.
        ServiceRegistry::current().borrow<peer::PeerFactory>(nullptr);
        WindowTest::TearDown();
    }

    // The viewer pushed over the dashboard; nullptr on failure.
    CameraViewerScreenState* openViewer(const QString& route, const QVariant& arguments)
    {
        // The first call signs in and opens the window, later calls push onto the same one. A test
        // that opens the window itself must set window_open_, or this would open it a second time.
        if (!window_open_ && !openSignedIn(QStringLiteral("/dashboard"), QSize(900, 640)))
            return nullptr;
        window_open_ = true;
        page = push(route, arguments, "CameraViewerScreen");
        // The cast gives null when the page has no state of this type, so callers need only one
        // check for all failures.
        return page ? qvariant_cast<CameraViewerScreenState*>(page->property("screenState")) : nullptr;
    }
    // Returns an empty text for an item that is missing, hidden or without text. An expected ""
    // therefore means that nothing can be read there, not that the item exists.
    QString shown(const char* name) const
    {
        QQuickItem* item = find(page, QString::fromLatin1(name));
        return item && item->isVisible() ? item->property("text").toString() : QString();
    }
    // Counts calls since the start of the test and not since the last push. A test that opens
    // several viewers has to compare with an earlier count.
    int sent(const char* target) const
    {
        int n = 0;
        for (const FakeSignalRHub::Invocation& inv : cameraHub->invocations())
            n += inv.target == QLatin1String(target) ? 1 : 0;
        return n;
    }
    // Gives the arguments of the first stream request that has some, as JSON text, in which
    // callers look for the camera id. It is empty when no such request was made.
    QString requestedCamera() const
    {
        for (const FakeSignalRHub::Invocation& inv : cameraHub->invocations())
            if (inv.target == QLatin1String("RequestCameraStream") && inv.arguments.is_array() &&
                !inv.arguments.empty())
                return QString::fromStdString(inv.arguments.dump());
        return {};
    }
    // Counts over the whole test, like sent(), but separately for each camera, because the id is
    // part of the path.
    int streamUrlRequests(const char* camera) const
    {
        return static_cast<int>(
            backend->requestsTo("GET", QStringLiteral("/cameras/") + QLatin1String(camera) + "/stream-url").size());
    }

    FakePeerFactory peers;
    std::unique_ptr<FakeSignalRHub> cameraHub;
    std::unique_ptr<FakeSignalRHub> deviceHub;
    QQuickItem* page = nullptr;
    // Remembers that the window is open across several openViewer() calls in one test.
    bool window_open_ = false;
};

TEST_F(CameraViewerInTheWindow, EveryFormOfTheCameraArgumentOpensThatCamera)
{
    // An empty name means that the argument carries no name, in which case the title must be the
    // plain word "Camera".
    struct Case {
        const char* route;
        QVariant arguments;
        const char* name;
    };
    // The id arrives in four ways: as "cameraId" in a map, as "id" in a map, as a bare text and as
    // the last part of the route itself.
    const Case cases[] = {
        {"/dashboard/camera", QVariantMap{{"cameraId", "c1"}, {"name", "Porch"}}, "Porch"},
        {"/dashboard/camera", QVariantMap{{"id", "c1"}, {"cameraName", "Porch"}}, "Porch"},
        {"/camera", QStringLiteral("c1"), ""},
        {"/dashboard/camera/c1", QVariant(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        // The count grows with each round, so every round waits for one more than it found. In the
        // third round, for example, it goes from 2 to 3.
        const int before = sent("RequestCameraStream");
        CameraViewerScreenState* st = openViewer(QString::fromLatin1(c.route), c.arguments);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->cameraId(), "c1");
        EXPECT_EQ(st->title(), *c.name ? QString::fromLatin1(c.name) : QStringLiteral("Camera"));
        EXPECT_FALSE(st->camera().has_value()) << "only a camera record is held";
        // The session asks the camera's host for it.
        ASSERT_TRUE(window().waitFor([&] { return sent("RequestCameraStream") == before + 1; }, 5000));
        EXPECT_TRUE(requestedCamera().contains("c1"));
        ASSERT_TRUE(window().waitFor([&] { return st->body() == CameraViewerScreenState::WebRtc; }, 5000));
        EXPECT_EQ(st->rtcView(), CameraViewerScreenState::RtcConnecting);
        EXPECT_FALSE(shown("cameraViewerConnecting").isEmpty());
        // The viewer is removed before the next round, and the wait makes sure that a later check
        // for the top screen cannot be met by the old page.
        window().navigator()->pop();
        ASSERT_TRUE(window().waitFor([&] { return !topIs("CameraViewerScreen"); }));
    }
}

// Goes through three refusals in one window. Between them the stored session is rewritten, and
// each newly opened viewer is judged by the session stored at that moment.
TEST_F(CameraViewerInTheWindow, NoCameraIdSupportStaffAndNoSessionAreRefused)
{
    CameraViewerScreenState* st = openViewer(QStringLiteral("/dashboard/camera"), QVariant());
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return shown("cameraViewerError") == "Missing camera id"; }));
    saveWindowShots(window(), "camera_viewer_missing_id_");
    window().navigator()->pop();
    ASSERT_TRUE(window().waitFor([&] { return !topIs("CameraViewerScreen"); }));

    // Only the role matters in this step. The tokens are present and expire far in the future, so
    // the refusal cannot come from an expired session.
    runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"), QStringLiteral("u1"),
                              {.role = QStringLiteral("Basic-Administrator"),
                               .expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                               .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    st = openViewer(QStringLiteral("/dashboard/camera"), QVariantMap{{"cameraId", "c1"}});
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(
        window().waitFor([&] { return shown("cameraViewerError") == "Support staff cannot view camera streams."; }));
    // The condition is never true, so this simply lets the window run for 300 ms. A request sent
    // by mistake gets time to show up before the counts are compared with zero.
    window().waitFor([] { return false; }, 300);
    EXPECT_EQ(sent("RequestCameraStream"), 0);
    EXPECT_EQ(streamUrlRequests("c1"), 0);
    saveWindowShots(window(), "camera_viewer_support_");
    window().navigator()->pop();
    ASSERT_TRUE(window().waitFor([&] { return !topIs("CameraViewerScreen"); }));

    // The access token is now empty while the refresh token is still there. That counts as no
    // session, and the route leads to the login page.
    runSync(AuthStorage::save(QString(), QStringLiteral("refresh-1"), QStringLiteral("u1"),
                              {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                               .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    // Pushed directly and not through openViewer(), because the page that ends up on top is the
    // login page and not a viewer.
    window().navigator()->pushNamed(QStringLiteral("/dashboard/camera"), QVariantMap{{"cameraId", "c1"}});
    ASSERT_TRUE(window().waitFor([&] { return topIs("LoginScreen"); }, 5000));
    // The count covers the whole test, so none of the three refusals asked a host for a stream.
    EXPECT_EQ(sent("RequestCameraStream"), 0);
}

TEST_F(CameraViewerInTheWindow, WithoutIceConfigurationTheChainEndsAtTheHubsSnapshotFrames)
{
    // The later route takes the place of the one from SetUp. Without ICE configuration the WebRTC
    // step cannot begin, so the viewer has to go down the chain.
    backend->route("GET", "/Call/ice-config", FakeResponse::json(500, Json{{"message", "down"}}));
    CameraViewerScreenState* st =
        openViewer(QStringLiteral("/dashboard/camera"), QVariantMap{{"cameraId", "front"}, {"name", "Front Door"}});
    ASSERT_NE(st, nullptr);
    // The body value is printed on failure, which shows at which step of the chain the viewer
    // stopped.
    ASSERT_TRUE(window().waitFor([&] { return st->body() == CameraViewerScreenState::Frames; }, 8000)) << st->body();
    // The address was asked for once before the frames were chosen, so the HTTP step is part of
    // the chain and is not skipped.
    EXPECT_EQ(streamUrlRequests("front"), 1);
    EXPECT_FALSE(st->webRtcWanted());
    EXPECT_EQ(st->player(), nullptr) << "this computer has no player for the address";
    EXPECT_EQ(sent("RequestCameraStream"), 0);
    EXPECT_EQ(shown("streamWaiting"), "Waiting for live stream...");
    saveWindowShots(window(), "camera_viewer_waiting_");

    // The frame is sent through the device hub, so the frame service must be connected first; a
    // frame sent earlier would have no receiver.
    ASSERT_TRUE(window().waitFor([] { return CameraFrameService::instance().isConnected(); }, 10000));
    pushSnapshotFrame(*deviceHub, QStringLiteral("front"), MjpegTestServer::jpegFrame(QSize(640, 360), 1));
    auto* frame = qobject_cast<SnapshotFrameView*>(find(page, QStringLiteral("streamFrame")));
    ASSERT_NE(frame, nullptr);
    // Being visible is not enough, since the view could be shown before a picture has been
    // decoded. Both conditions are needed before its width is read.
    ASSERT_TRUE(window().waitFor([&] { return frame->isVisible() && frame->hasImage(); }, 5000));
    EXPECT_EQ(shown("streamWaiting"), "");
    EXPECT_EQ(frame->imageWidth(), 640);
    // The box keeps the frame's proportions once the overlay looked at it.
    QQuickItem* box = find(page, QStringLiteral("streamFaceBox"));
    ASSERT_NE(box, nullptr);
    // The result of the wait is ignored on purpose: the check after it compares again and reports
    // the actual ratio. A frame of 640 x 360 gives 1.778, so a box of 800 x 450 would pass and one
    // of 800 x 600 would not.
    window().waitFor([&] { return std::abs(box->width() / box->height() - 16.0 / 9.0) < 0.01; }, 2000);
    EXPECT_NEAR(box->width() / box->height(), 16.0 / 9.0, 0.01);
    saveWindowShots(window(), "camera_viewer_frames_");
}

// The session reports its error three times: once for the real refusal and twice by hand. The step
// to the stream address must still run only once.
TEST_F(CameraViewerInTheWindow, ASessionFailingThreeTimesAsksForTheStreamAddressOnce)
{
    CameraViewerScreenState* st = openViewer(QStringLiteral("/dashboard/camera"), QVariantMap{{"cameraId", "c1"}});
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return sent("RequestCameraStream") == 1; }, 5000));
    ASSERT_TRUE(window().waitFor([&] { return st->body() == CameraViewerScreenState::WebRtc; }, 8000));
    EXPECT_EQ(st->rtcView(), CameraViewerScreenState::RtcConnecting);
    EXPECT_FALSE(shown("cameraViewerConnecting").isEmpty());
    EXPECT_TRUE(find(page, QStringLiteral("cameraViewerControls"))->isVisible());
    saveWindowShots(window(), "camera_viewer_connecting_");
    // The switches flip their icons.
    QQuickItem* videoIcon = find(page, QStringLiteral("cameraViewerVideoIcon"));
    QQuickItem* audioIcon = find(page, QStringLiteral("cameraViewerAudioIcon"));
    ASSERT_NE(videoIcon, nullptr);
    ASSERT_NE(audioIcon, nullptr);
    // At the start the picture is on and the sound is off, so the first click turns the video off
    // but the audio on.
    EXPECT_TRUE(videoIcon->property("source").toString().endsWith("ui/videocam.svg"));
    EXPECT_TRUE(audioIcon->property("source").toString().endsWith("ui/mic_off.svg"));
    click(find(page, QStringLiteral("cameraViewerVideoToggle")));
    ASSERT_TRUE(window().waitFor([&] { return !st->videoEnabled(); }));
    EXPECT_TRUE(videoIcon->property("source").toString().endsWith("ui/videocam_off.svg"));
    click(find(page, QStringLiteral("cameraViewerAudioToggle")));
    ASSERT_TRUE(window().waitFor([&] { return st->audioEnabled(); }));
    EXPECT_TRUE(audioIcon->property("source").toString().endsWith("icons/mic.svg"));
    // The host refuses: the session ends in error and tells so again later.
    cameraHub->invokeClient("ReceiveCameraStreamResponse",
                            Json::array({"host-1", false, {{"cameraId", "c1"}, {"message", "Denied"}}}));
    ASSERT_TRUE(window().waitFor([&] { return st->session().state() == CameraStreamState::error; }, 5000));
    // The state is still error while the signal is sent again, which is what a listener reacting
    // to each change would see as a new failure.
    emit st->session().changed();
    emit st->session().changed();
    ASSERT_TRUE(window().waitFor([&] { return st->body() == CameraViewerScreenState::Frames; }, 5000)) << st->body();
    // The frames are already on screen here. The extra 300 ms would let a second address request
    // arrive before the counts are checked.
    window().waitFor([] { return false; }, 300);
    EXPECT_EQ(streamUrlRequests("c1"), 1);
    EXPECT_EQ(st->httpPathRuns(), 1);
    EXPECT_FALSE(st->lanTried()) << "a plain id never tries the local network";
}

// Opens the same camera twice, first online and then with only the local network, so the one thing
// that differs is the connectivity mode. In the second round the request to the camera must be
// signed.
TEST_F(CameraViewerInTheWindow, LocalOnlyHardwareCameraAsksTheLanStreamSignedThenFallsBack)
{
    MjpegTestServer lanCamera;
    // Signing needs the key and its id, both stored under names made from the user id u1. The same
    // key and the id "K1" are used again to check the signature at the end.
    secure().data()[LanCredentials::idKeyFor("u1")] = QStringLiteral("K1");
    secure().data()[LanCredentials::pskKeyFor("u1")] = kViewerLanKey;
    backend->route("GET", "/Call/ice-config", FakeResponse::json(500, Json{{"message", "down"}}));
    // The window is opened here because the connectivity mode is looked at before the first
    // viewer. The flag on the next line tells openViewer() not to open it again.
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(900, 640)));
    window_open_ = true;
    ConnectivityController& connectivity = ConnectivityController::instance();

    CameraItem camera = CameraItem::placeholder(QStringLiteral("hw1"));
    camera.name = QStringLiteral("Porch");
    camera.cameraType = QStringLiteral("iot");
    // The address includes the port of the test server, so the local request reaches it on the
    // loopback interface.
    camera.localIP = lanCamera.hostAndPort();

    // Online: the local network is not tried.
    ASSERT_EQ(connectivity.mode(), ConnMode::online);
    // A whole camera record is passed and not just an id, so camera() has a value. The local step
    // needs the record, as the camera's local address is found only there.
    CameraViewerScreenState* st = openViewer(QStringLiteral("/dashboard/camera"), QVariant::fromValue(camera));
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(st->camera().has_value());
    ASSERT_TRUE(window().waitFor([&] { return st->body() == CameraViewerScreenState::Frames; }, 8000));
    EXPECT_FALSE(st->lanTried());
    // Checked before the mode changes, so the single request counted later must belong to the
    // second round.
    EXPECT_TRUE(lanCamera.requests().isEmpty());
    window().navigator()->pop();
    ASSERT_TRUE(window().waitFor([&] { return !topIs("CameraViewerScreen"); }));

    // Both sources are replaced: a fake monitor stands in for the network, and the probe answers
    // that the backend cannot be reached. The mode changes only with the probe run on the next
    // line.
    connectivity.setSources(std::make_unique<FakeNetworkMonitor>(), []() -> QCoro::Task<bool> { co_return false; });
    runSync(connectivity.probeNow());
    ASSERT_EQ(connectivity.mode(), ConnMode::localOnly);
    st = openViewer(QStringLiteral("/dashboard/camera"), QVariant::fromValue(camera));
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return st->body() == CameraViewerScreenState::Frames; }, 8000));
    EXPECT_TRUE(st->lanTried());
    // Exactly one request is allowed; a repeated attempt on the camera would show up here.
    ASSERT_EQ(lanCamera.requests().size(), 1);
    const MjpegTestServer::Request& get = lanCamera.requests().front();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.path, "/stream");
    // A new record holds no used nonces, so the check cannot fail because of an earlier request.
    LanNonceRecord nonces;
    // The header is checked as a camera would check it, against the method, the path, an empty
    // body, the key and its id. A signature made for another path, for example, would not pass.
    EXPECT_TRUE(LanAuth::verify({}, get.headers.value("x-casoru-auth"), "GET", "/stream", kViewerLanKey, "K1", nonces))
        << get.headers.value("x-casoru-auth").toStdString();
    // No player on this computer: the backend's address, then the frames.
    EXPECT_EQ(streamUrlRequests("hw1"), 2);
    EXPECT_EQ(st->player(), nullptr);
}

// A computer's webcam opened from its record: only the host the record
// names is heard, and its answer connects.
TEST_F(CameraViewerInTheWindow, OnlyTheHostServingTheCameraIsHeardAndItsAnswerConnects)
{
    // The record names pc-1 as host, which gives the session a sender to compare with. The
    // messages below differ mainly in who sends them.
    CameraItem camera = CameraItem::placeholder(QStringLiteral("cam-7"));
    camera.name = QStringLiteral("Desk");
    camera.cameraType = QStringLiteral("local");
    camera.hostDeviceId = QStringLiteral("pc-1");
    CameraViewerScreenState* st = openViewer(QStringLiteral("/dashboard/camera"), QVariant::fromValue(camera));
    ASSERT_NE(st, nullptr);
    // The connection is created only after the viewer has started, so last() may still be null.
    // Its journal shows when the local description is set, which has to come before the offer is
    // sent.
    ASSERT_TRUE(window().waitFor(
        [&] { return peers.last() && peers.last()->journal()->join(',').contains("setLocal"); }, 5000));
    FakePeerConnection& pc = *peers.last();
    // The fake does not finish gathering by itself, so the test reports it as complete and then
    // waits for the one offer.
    pc.setIceGatheringState(peer::IceGatheringState::complete);
    ASSERT_TRUE(window().waitFor([&] { return sent("SendCameraOffer") == 1; }, 5000));
    // Sends a hub message under a chosen sender name. The stream response carries an accepted flag
    // as its second value and the other messages the camera id, so the two shapes are built
    // separately. The payload is the same for every sender, which leaves the sender as the only
    // reason to accept or ignore it.
    const auto says = [&](const char* sender, const char* method) {
        const Json payload{{"cameraId", "cam-7"}, {"sdp", {{"sdp", "v=0\r\n"}, {"type", "answer"}}}};
        if (QByteArray(method) == "ReceiveCameraStreamResponse")
            cameraHub->invokeClient(method, Json::array({sender, true, payload}));
        else
            cameraHub->invokeClient(method, Json::array({sender, "cam-7", payload}));
    };

    // Someone else who knows the camera id answers first; then the host
    // accepts, and the other party answers again.
    says("intruder", "ReceiveCameraStreamResponse");
    // Here no sender is bound yet, so a session that took the first answer to arrive would accept
    // this one.
    says("intruder", "ReceiveCameraAnswer");
    window().waitFor([] { return false; }, 200);
    // The accepted response from the wrong sender must not bind the session; otherwise the real
    // host would be the one ignored from then on.
    EXPECT_TRUE(st->session().boundSender().isEmpty());
    says("pc-1", "ReceiveCameraStreamResponse");
    ASSERT_TRUE(window().waitFor([&] { return st->session().boundSender() == "pc-1"; }, 3000));
    says("intruder", "ReceiveCameraAnswer");
    // An end message from someone else must not stop the stream either. The state check below
    // would then find something other than connecting.
    says("intruder", "ReceiveCameraStreamEnd");
    window().waitFor([] { return false; }, 200);
    // The remote description is set only from an accepted answer, so its absence shows that both
    // answers of the other sender were dropped.
    EXPECT_FALSE(pc.remoteDescription().has_value()) << pc.journal()->join(',').toStdString();
    EXPECT_EQ(st->session().state(), CameraStreamState::connecting);

    says("pc-1", "ReceiveCameraAnswer");
    ASSERT_TRUE(window().waitFor([&] { return pc.remoteDescription().has_value(); }, 3000));
    // The answer alone does not make the session stream. It changes to streaming when the peer
    // connection reports that it is connected.
    pc.setConnectionState(peer::PeerConnectionState::connected);
    ASSERT_TRUE(window().waitFor([&] { return st->session().state() == CameraStreamState::streaming; }, 3000));
    EXPECT_EQ(st->body(), CameraViewerScreenState::WebRtc);
}

// A tapped push notification naming a camera opens its viewer over the page
// on screen, which then asks the camera's host for the stream.
TEST_F(CameraViewerInTheWindow, AnOpenedCameraPushMessageOpensTheViewer)
{
    // Installed before the window opens, so that the start of the application already finds this
    // push service.
    DeliveringPushService* push = DeliveringPushService::install();
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(900, 640)));
    // The hook start-up runs beside the watch request handler.
    defaultStartupHooks(nullptr, nullptr, nullptr).registerChannels();
    // The tap is delivered after the channels are registered, as before that no handler would
    // receive it. The camera id sits inside the nested data map and not beside the type.
    push->open({{"type", "openCamera"}, {"data", QVariantMap{{"cameraId", "c1"}}}});
    ASSERT_TRUE(window().waitFor([&] { return topIs("CameraViewerScreen"); }, 5000));
    // The viewer was not opened by openViewer(), so page is set by hand; the state is read from it
    // on the next line.
    page = window().topScreen();
    auto* st = qvariant_cast<CameraViewerScreenState*>(page->property("screenState"));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->cameraId(), "c1");
    EXPECT_EQ(window().navigator()->top()->name(), "/dashboard/camera");
    // The dashboard counts as one page and the viewer as the second. A depth of 1 would mean that
    // the dashboard had been replaced and there was no way back to it.
    EXPECT_EQ(window().navigator()->depth(), 2) << "pushed over the dashboard";
    ASSERT_TRUE(window().waitFor([&] { return sent("RequestCameraStream") == 1; }, 5000));
    EXPECT_TRUE(requestedCamera().contains("c1"));
    saveWindowShots(window(), "camera_viewer_from_push_");
}

// The home page's camera tile opens the viewer on its live badge.
TEST_F(CameraViewerInTheWindow, TheHomeCameraTilesLiveBadgeOpensTheViewer)
{
    // Gives the home page a device beside the camera. The plug has no sockets, so it adds no
    // switches to the page.
    backend->route("GET", "/extension/getByUserId",
                   FakeResponse::envelope(Json{{"extensions",
                                                Json::array({{{"deviceId", "p1"},
                                                              {"deviceName", "Desk plug"},
                                                              {"isAlive", true},
                                                              {"sockets", Json::array()}}})}}));
    // This record names its id "cameraId", while the list in the detail window test uses "id". The
    // viewer must still open for "porch".
    backend->route("GET", "/cameras",
                   FakeResponse::envelope(Json{{"cameras",
                                                Json::array({{{"cameraId", "porch"},
                                                              {"name", "Porch"},
                                                              {"cameraType", "ip"},
                                                              {"ip", "192.168.1.20"},
                                                              {"isAlive", true}}})}}));
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(900, 1400)));
    QQuickItem* badge = nullptr;
    // The tile appears only after the camera list has loaded, so tile and badge are looked up
    // again on every pass. A badge that exists but is hidden does not count, because it could not
    // be clicked.
    ASSERT_TRUE(window().waitFor(
        [&] {
            QQuickItem* tile = findInScene(QStringLiteral("cameraTile:0"));
            badge = find(tile, QStringLiteral("cameraBadge"));
            return badge && badge->isVisible();
        },
        8000));
    click(badge);
    ASSERT_TRUE(window().waitFor([&] { return topIs("CameraViewerScreen"); }, 5000));
    page = window().topScreen();
    auto* st = qvariant_cast<CameraViewerScreenState*>(page->property("screenState"));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->cameraId(), "porch");
    // The name comes from the camera list behind the tile. A viewer opened with the id alone would
    // show "Camera" here.
    EXPECT_EQ(st->title(), "Porch");
}

}  // namespace
