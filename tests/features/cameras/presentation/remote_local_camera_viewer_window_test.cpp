// The tile of a webcam another computer of the account shares, in the real
// root window: its own session on the fake camera hub over a scripted peer
// stack, on the virtual clock. A host that never answers leaves the tile
// connecting for 30 s and then unreachable with "Retry"; a host that answers
// shows its video with the tile's overlays and switches.
#include <QQmlComponent>
#include <QQuickItem>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

#include "app/core/qml_modules.h"
#include "app/core/service_registry.h"
#include "app/features/cameras/presentation/remote_local_camera_viewer_state.h"
#include "tests/support/fake_peer_factory.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class RemoteCameraTileInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        cameraHub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/CameraStreamHub"));
        // The hub takes what the tile sends; the test plays the host.
        for (const char* method :
             {"RequestCameraStream", "SendCameraOffer", "SendCameraIceCandidate", "SendCameraStreamEnd"})
            cameraHub->onInvoke(QString::fromLatin1(method),
                                [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        backend->route("GET", "/Call/ice-config", FakeResponse::envelope(Json{{"iceServers", Json::array()}}));
    }
    void TearDown() override
    {
        delete tile;
        closeWindow();
        cameraHub.reset();
        ServiceRegistry::current().borrow<peer::PeerFactory>(nullptr);
        WindowTest::TearDown();
        clock.reset();
    }

    // The tile over the page, as the cameras grid places one.
    RemoteLocalCameraViewerState* openTile()
    {
        if (!openSignedIn(QStringLiteral("/dashboard"), QSize(900, 640)))
            return nullptr;
        // The window opens on the system clock; the tile's time is the test's.
        clock.emplace(QDateTime::currentDateTimeUtc());
        QQmlComponent component(window().engine(), qmlTypeUrl(u"Casoru.Features", u"RemoteLocalCameraViewer"));
        QObject* made = component.createWithInitialProperties({{"cameraId", "local_video0"},
                                                               {"cameraName", "Desk camera"},
                                                               {"hostDeviceId", "demo-desktop"},
                                                               {"hostDeviceName", "Demo desktop"},
                                                               {"width", 520},
                                                               {"height", 320}});
        tile = qobject_cast<QQuickItem*>(made);
        if (!tile) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        tile->setParentItem(window().window()->contentItem());
        tile->setPosition(QPointF(190, 160));
        tile->setZ(1000);
        return qvariant_cast<RemoteLocalCameraViewerState*>(tile->property("viewerState"));
    }

    // Virtual time in steps, with a moment of real time for the network
    // (longer where the hub's connection is still being set up: a loaded
    // machine takes more than the clock's whole wait for it).
    bool advanceUntil(const std::function<bool()>& pred, qint64 maxMs, qint64 stepMs = 100, int realMs = 5)
    {
        for (qint64 t = 0; t <= maxMs; t += stepMs) {
            if (window().waitFor(pred, realMs))
                return true;
            clock->advance(stepMs);
            sincePing += stepMs;
            if (sincePing >= 5000) {
                sincePing = 0;
                cameraHub->sendPing();
            }
        }
        return window().waitFor(pred, 300);
    }
    int sent(const char* target) const
    {
        int n = 0;
        for (const FakeSignalRHub::Invocation& inv : cameraHub->invocations())
            n += inv.target == QLatin1String(target) ? 1 : 0;
        return n;
    }
    QString shown(const char* name) const
    {
        QQuickItem* item = find(tile, QString::fromLatin1(name));
        return item && item->isVisible() ? item->property("text").toString() : QString();
    }
    void hostSays(const char* event, const Json& arguments)
    {
        cameraHub->invokeClient(QString::fromLatin1(event), arguments);
    }

    std::optional<VirtualClock> clock;
    FakePeerFactory peers;
    std::unique_ptr<FakeSignalRHub> cameraHub;
    QQuickItem* tile = nullptr;
    qint64 sincePing = 0;
};

TEST_F(RemoteCameraTileInTheWindow, ASilentHostGivesUnreachableAfterThirtySecondsAndRetryStartsAgain)
{
    RemoteLocalCameraViewerState* st = openTile();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(advanceUntil([&] { return sent("SendCameraOffer") == 1; }, 5000, 100, 100));
    EXPECT_EQ(shown("remoteCameraConnecting"), "Connecting to Desk camera...");
    EXPECT_EQ(shown("remoteCameraConnectingHost"), "Host: Demo desktop");
    saveWindowShots(window(), "remote_camera_connecting_");

    ASSERT_TRUE(advanceUntil([&] { return !shown("remoteCameraError").isEmpty(); }, 31000, 500))
        << st->phase() << " " << st->errorText().toStdString() << " armed " << st->watchdog().armed();
    EXPECT_EQ(shown("remoteCameraError"), "Camera unreachable — could not connect");
    EXPECT_EQ(st->phase(), RemoteLocalCameraViewerState::Error);
    // The session ended its request at the host.
    ASSERT_TRUE(window().waitFor([&] { return sent("SendCameraStreamEnd") == 1; }));
    QQuickItem* retry = find(tile, QStringLiteral("remoteCameraRetry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisible());
    saveWindowShots(window(), "remote_camera_unreachable_");

    click(retry);
    ASSERT_TRUE(window().waitFor([&] { return !shown("remoteCameraConnecting").isEmpty(); }));
    EXPECT_TRUE(st->watchdog().armed());
    ASSERT_TRUE(advanceUntil([&] { return sent("SendCameraOffer") == 2; }, 5000, 100, 100));
    EXPECT_EQ(sent("RequestCameraStream"), 2);
    // A fresh 30 s: not unreachable before they pass.
    EXPECT_FALSE(advanceUntil([&] { return !shown("remoteCameraError").isEmpty(); }, 25000, 500));
    ASSERT_TRUE(advanceUntil([&] { return !shown("remoteCameraError").isEmpty(); }, 6000, 500));
    EXPECT_EQ(shown("remoteCameraError"), "Camera unreachable — could not connect");
}

TEST_F(RemoteCameraTileInTheWindow, AnAnsweringHostShowsItsVideoWithTheSwitchesAndAFailedConnectionTheError)
{
    RemoteLocalCameraViewerState* st = openTile();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(advanceUntil([&] { return sent("SendCameraOffer") == 1; }, 5000, 100, 100));
    hostSays("ReceiveCameraStreamResponse",
             Json::array({"demo-desktop", true, {{"cameraId", "local_video0"}, {"cameraName", "Desk camera"}}}));
    hostSays("ReceiveCameraAnswer",
             Json::array({"demo-desktop",
                          "local_video0",
                          {{"sdp", {{"sdp", "v=0\r\n"}, {"type", "answer"}}}, {"cameraId", "local_video0"}}}));
    FakePeerConnection& pc = *peers.last();
    ASSERT_TRUE(window().waitFor([&] { return pc.remoteDescription().has_value(); }));
    pc.setConnectionState(peer::PeerConnectionState::connected);
    // Streaming without a track yet: waiting for the video.
    ASSERT_TRUE(window().waitFor([&] { return !shown("remoteCameraWaiting").isEmpty(); }));
    EXPECT_EQ(shown("remoteCameraWaiting"), "Waiting for video stream...");

    auto stream = std::make_shared<FakeStream>(QStringLiteral("host-stream"));
    auto track = std::make_shared<FakeTrack>(QStringLiteral("host-video"), peer::MediaKind::video);
    stream->addTrack(track);
    pc.observer()->onTrack(track, {stream});
    ASSERT_TRUE(window().waitFor([&] { return st->phase() == RemoteLocalCameraViewerState::Video; }));
    ASSERT_TRUE(window().waitFor([&] { return track->bridge().sink() != nullptr; }));
    // The host's frames, 15 a second, whichever surface the view has now.
    QTimer pump;
    int frameNumber = 0;
    QObject::connect(&pump, &QTimer::timeout, [&] {
        track->bridge().push(
            FakeWebcamSource::toFrame(FakeWebcamSource::pattern(QSize(640, 360), frameNumber++, QColor(0, 160, 90))));
    });
    pump.start(66);
    window().waitFor([] { return false; }, 200);
    EXPECT_EQ(shown("remoteCameraHost"), "Host: Demo desktop");
    ASSERT_TRUE(advanceUntil([&] { return st->videoKey() == "rtc_view_local_video0_host-stream"; }, 500));
    // The watchdog never fires once streaming.
    EXPECT_FALSE(st->watchdog().armed());
    saveWindowShots(window(), "remote_camera_live_");

    EXPECT_FALSE(st->audioEnabled());
    EXPECT_TRUE(st->videoEnabled());
    click(find(tile, QStringLiteral("remoteCameraVideoToggle")));
    ASSERT_TRUE(window().waitFor([&] { return !st->videoEnabled(); }));
    EXPECT_FALSE(track->enabled());
    click(find(tile, QStringLiteral("remoteCameraAudioToggle")));
    ASSERT_TRUE(window().waitFor([&] { return st->audioEnabled(); }));

    // The connection fails: the error panel with the session's text.
    pc.setConnectionState(peer::PeerConnectionState::failed);
    ASSERT_TRUE(window().waitFor([&] { return !shown("remoteCameraError").isEmpty(); }));
    EXPECT_EQ(shown("remoteCameraError"), "Connection failed");
}

TEST_F(RemoteCameraTileInTheWindow, ClosingTheTileWhileConnectingEndsTheStreamAtTheHost)
{
    RemoteLocalCameraViewerState* st = openTile();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(advanceUntil([&] { return sent("SendCameraOffer") == 1; }, 5000, 100, 100));
    const auto journal = peers.last()->journal();
    delete tile;
    tile = nullptr;
    ASSERT_TRUE(window().waitFor([&] { return sent("SendCameraStreamEnd") == 1; }));
    EXPECT_TRUE(journal->contains("close"));
    // Its timers are gone with it.
    clock->advance(40000);
    window().waitFor([] { return false; }, 100);
    EXPECT_EQ(sent("SendCameraStreamEnd"), 1);
}

}  // namespace
