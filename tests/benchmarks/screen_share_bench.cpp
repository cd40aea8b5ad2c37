// Screen sharing on loopback under a private X server (1920x1080, openbox,
// one 800x600 window): for the whole screen and for the window, the time
// from asking for the capture to the first frame at the far peer (capture
// opened, put on a connected sender, decoded there), then the frame rate
// that arrives and the process's CPU use while it runs. Run by hand;
// nothing is asserted.
//
//   build/bin/screen_share_bench [seconds per source, default 10]
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QVideoFrame>
#include <QVideoSink>

#include <sys/resource.h>

#include <cstdio>
#include <optional>

#include "app/services/webrtc/camera_feed.h"
#include "app/services/webrtc/tgowt_peer_factory.h"
#include "tests/benchmarks/loopback_peers.h"
#include "tests/support/test_desktop.h"

namespace screen_share_bench {

using namespace casoru::peer;

class NoCameras final : public CameraProvider {
public:
    std::vector<MediaDeviceInfo> cameras() const override { return {}; }
    QCoro::Task<std::unique_ptr<CameraFeed>> open(QString, QSize) override
    {
        throw PeerError("no camera");
        co_return std::unique_ptr<CameraFeed>();
    }
};

using Side = casoru::bench::LoopbackSide;
using casoru::bench::await;
using casoru::bench::cpuSeconds;

bool spinUntil(const std::function<bool()>& done, int ms)
{
    return casoru::bench::spinUntil(done, ms, 5);
}

// One source shared to a connected peer whose video sender starts empty,
// as a call's sender is when the share begins.
void run(const char* label, const QString& sourceId, int seconds)
{
    NoCameras cameras;
    TgowtPeerFactory::Options options;
    options.networks = TgowtPeerFactory::Networks::loopbackOnly;
    options.sound = TgowtPeerFactory::Sound::testTone;
    TgowtPeerFactory sender(cameras, options);
    TgowtPeerFactory receiver(cameras, options);
    Side a, b;
    a.other = &b;
    b.other = &a;
    a.pc = sender.createPeerConnection({});
    b.pc = receiver.createPeerConnection({});
    a.pc->setObserver(&a);
    b.pc->setObserver(&b);
    std::shared_ptr<RtpTransceiver> video = a.pc->addTransceiver(MediaKind::video, QStringLiteral("sendonly"));
    const auto offer = await(a.pc->createOffer({}));
    await(a.pc->setLocalDescription(offer));
    await(b.pc->setRemoteDescription(offer));
    const auto answer = await(b.pc->createAnswer());
    await(b.pc->setLocalDescription(answer));
    await(a.pc->setRemoteDescription(answer));
    if (!spinUntil([&] { return a.connected && b.connected && b.video; }, 30000)) {
        std::printf("%s: did not connect\n", label);
        return;
    }
    int frames = 0;
    QSize received;
    QVideoSink sink;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& f) {
        ++frames;
        received = f.size();
    });
    b.video->videoSink()->attach(&sink);

    QElapsedTimer toFirst;
    toFirst.start();
    std::shared_ptr<MediaStream> screen = await(sender.getDisplayMedia(sourceId));
    if (screen->tracksOf(MediaKind::video).empty()) {
        std::printf("%s: the source could not be captured\n", label);
        return;
    }
    await(video->sender()->replaceTrack(screen->tracksOf(MediaKind::video).front()));
    const bool first = spinUntil([&] { return frames > 0; }, 30000);
    const double firstMs = toFirst.nsecsElapsed() / 1e6;

    // The first seconds adapt the bit rate; they are not counted.
    spinUntil([] { return false; }, 3000);
    frames = 0;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    spinUntil([] { return false; }, seconds * 1000);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const double cpu = (cpuSeconds() - cpu0) / elapsed;
    b.video->videoSink()->attach(nullptr);
    for (auto& t : screen->tracks())
        t->stop();
    a.pc->close();
    b.pc->close();
    std::printf("%s (received %dx%d): first frame %s %.0f ms after the ask, %.1f frames/s, CPU %.0f %% of one core\n",
                label, received.width(), received.height(), first ? "" : "(none within 30 s)", firstMs,
                frames / elapsed, cpu * 100);
}

}  // namespace screen_share_bench

int main(int argc, char** argv)
{
    casoru::testing::TestDesktop desktop;
    if (!desktop.start({.width = 1920, .height = 1080})) {
        std::printf("desktop: %s\n", qPrintable(desktop.error()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const unsigned long window = desktop.addWindow(QStringLiteral("Bench window"), QRect(200, 150, 800, 600), 0x3060c0);
    if (window == 0) {
        std::printf("desktop: %s\n", qPrintable(desktop.error()));
        return 1;
    }
    // The whole screen: the primary one, as a share without a source id takes.
    screen_share_bench::run("screen 1920x1080", QString(), seconds);
    screen_share_bench::run("window 800x600", QStringLiteral("window:") + QString::number(window), seconds);
    return 0;
}
