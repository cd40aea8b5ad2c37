// The demo account's own webcams, watched by Mia Chen: the webcams the
// application registers are shared with her (camera_routes.cpp), and the
// text "show me your camera" sent to her makes her viewer ask for the first
// one whose computer is on the camera hub. Her viewer is the tests' camera
// viewer: its own hub link with a session of hers, and a receive-only peer
// connection that counts the frames it decodes (written to the log). In a
// program without the WebRTC stack (the devserver's tests) her viewer is
// accepted and then says why it cannot take the picture.
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

#include "app/core/spawn.h"
#include "app/services/webrtc/camera_feed.h"
#include "app/services/webrtc/peer_stack.h"
#include "app/shared/models/camera_item.h"
#include "app/shared/utils/coro_fallback.h"
#include "tests/support/camera_test_viewer.h"
#include "tests/support/test_ca.h"
#include "tools/devserver/demo_cameras.h"
#include "tools/devserver/direct_message_hub.h"

namespace casoru::devserver {

namespace {

using casoru::testing::CameraTestViewer;
using casoru::testing::FakeSignalRHub;

constexpr const char* kViewerMia = "mia@casoru.test";
constexpr const char* kAskForCamera = "show me your camera";
constexpr int kFrameReportMs = 5000;

// Mia's side has no webcam of its own.
class NoCameras final : public peer::CameraProvider {
public:
    std::vector<peer::MediaDeviceInfo> cameras() const override { return {}; }
    QCoro::Task<std::unique_ptr<peer::CameraFeed>> open(QString, QSize) override
    {
        throw peer::PeerError("Mia's viewer has no camera");
        co_return std::unique_ptr<peer::CameraFeed>();
    }
};

// Her viewer joins the hub, then asks for the camera.
QCoro::Task<> miaWatches(QPointer<CameraTestViewer> viewer, QString cameraId)
{
    if (!viewer)
        co_return;
    auto connecting = viewer->connect();
    co_await connecting;
    if (viewer)
        viewer->watch(cameraId);
}

class MiaCameraViewer : public QObject {
public:
    explicit MiaCameraViewer(DevServer& dev) : QObject(&dev), dev_(dev)
    {
        FakeSignalRHub& dms = dev.hub(QString::fromLatin1(dm::kHubPath));
        connect(&dms, &FakeSignalRHub::invoked, this, [this](const FakeSignalRHub::Invocation& inv) {
            if (inv.target != QLatin1String("SendMessage"))
                return;
            const DevUser* mia = dev_.store().findByLogin(QString::fromLatin1(kViewerMia));
            const QString sender = dm::callerOf(dev_, inv);
            if (!mia || sender.isEmpty() || sender == mia->id || dm::argumentText(inv, 0).trimmed() != mia->id)
                return;
            if (!dm::argumentText(inv, 1).toLower().contains(QLatin1String(kAskForCamera)))
                return;
            watch(sender, mia->id);
        });
        connect(&report_, &QTimer::timeout, this, [this] {
            if (viewer_)
                say(QStringLiteral("Mia's camera viewer: %1 frames (%2)")
                        .arg(viewer_->frames())
                        .arg(viewer_->steps().join(QStringLiteral(", "))));
        });
    }

private:
    void say(const QString& line)
    {
        if (dev_.log)
            dev_.log(QStringLiteral("[devserver] ") + line);
    }

    // The owner's first webcam whose computer is on the hub now.
    QString liveWebcamOf(const QString& ownerId)
    {
        FakeSignalRHub& hub = dev_.hub(QStringLiteral("/CameraStreamHub"));
        for (const Json& row : camerasOf(dev_, ownerId)) {
            const CameraItem c = CameraItem::fromMap(row);
            if (!c.isLocal() || c.hostDeviceId.isEmpty())
                continue;
            for (const FakeSignalRHub::Client& client : hub.clients()) {
                if (client.query.queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded) == c.hostDeviceId &&
                    dev_.hubUser(client).value_or(QString()) == ownerId)
                    return c.id;
            }
        }
        return {};
    }

    void watch(const QString& ownerId, const QString& miaId)
    {
        const QString cameraId = liveWebcamOf(ownerId);
        if (cameraId.isEmpty()) {
            say(QStringLiteral("Mia asked for a camera, but no webcam of %1 is on the camera hub").arg(ownerId));
            return;
        }
        if (!peers_)
            peers_ = peer::makeProgramPeerFactory(cameras_, peerOptions());
        // A new request replaces her earlier viewer.
        viewer_.reset();
        const IssuedTokens tokens =
            dev_.store().createSession(miaId, QStringLiteral("mia-camera-viewer"), QStringLiteral("Mia's viewer"));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(casoru::testing::TestCa::shared().caCertificate());
        viewer_ = std::make_unique<CameraTestViewer>(CameraTestViewer::Options{
            QUrl(dev_.baseUrl() + QStringLiteral("/CameraStreamHub")), tokens.token, peers_.get(), tls});
        say(QStringLiteral("Mia asks for camera %1").arg(cameraId));
        spawnGuarded(miaWatches(QPointer<CameraTestViewer>(viewer_.get()), cameraId),
                     QStringLiteral("devserver.miaViewer"));
        report_.start(kFrameReportMs);
    }

    static peer::PeerStackOptions peerOptions()
    {
        peer::PeerStackOptions o;
        o.networks = peer::PeerStackOptions::Networks::loopbackOnly;
        o.sound = peer::PeerStackOptions::Sound::testTone;
        return o;
    }

    DevServer& dev_;
    NoCameras cameras_;
    std::unique_ptr<peer::PeerFactory> peers_;
    std::unique_ptr<CameraTestViewer> viewer_;
    QTimer report_;
};

}  // namespace

CASORU_DEVSERVER_ROUTES([](DevServer& dev) { new MiaCameraViewer(dev); });

}  // namespace casoru::devserver
