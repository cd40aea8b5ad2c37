// How soon a camera viewing session sends its offer and shows video: the
// application's camera host serves one fake webcam on the fake camera hub,
// and a CameraWebRTCManager on a second WebRTC stack (loopback only) asks for
// it, run after run. Prints, for the runs of one ICE configuration, the time
// from "RequestCameraStream" to "SendCameraOffer" at the hub and to the
// first decoded frame: median, spread (min to max) and worst. Two
// configurations, each in a process of its own (the ICE servers are fetched
// once per process): host candidates only, and a STUN server that never
// answers, so gathering never completes and the offer leaves at the 3 s cap.
// Run by hand; nothing is asserted.
//
//   build/bin/camera_offer_bench [runs, default 20]
//   build/bin/camera_offer_bench [runs] host|silent-stun      (one configuration)
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTimer>
#include <QUdpSocket>
#include <QVideoFrame>
#include <QVideoSink>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/core/service_registry.h"
#include "app/features/cameras/data/camera_webrtc_manager.h"
#include "app/services/cameras/local_camera_host_service.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/webrtc/tgowt_peer_factory.h"
#include "tests/support/camera_hub_relay.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/page_bench.h"

namespace camera_offer_bench {

using namespace casoru;
using namespace casoru::testing;

template <typename Pred>
bool waitFor(Pred pred, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

peer::TgowtPeerFactory::Options loopback()
{
    peer::TgowtPeerFactory::Options o;
    o.networks = peer::TgowtPeerFactory::Networks::loopbackOnly;
    o.sound = peer::TgowtPeerFactory::Sound::testTone;
    return o;
}

struct Spread {
    double median = 0, min = 0, max = 0;
};

Spread spreadOf(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {PageBench::median(v), v.front(), v.back()};
}

// The runs of one configuration in this process.
int runOne(int argc, char** argv, int runs, const QString& mode)
{
    PageBench bench(argc, argv, QStringLiteral("U1"));
    FakeWebcamSource cams;
    cams.add(QStringLiteral("video0"), QStringLiteral("Bench camera"));
    WebcamBroker broker(cams);
    // One stack carries both ends, as two programs on one machine would over loopback.
    peer::TgowtPeerFactory stack(broker, loopback());
    FakeBackend& backend = bench.backend();
    auto hub = std::make_unique<FakeSignalRHub>(backend, QStringLiteral("/CameraStreamHub"));
    CameraHubRelay relay(*hub, {{QStringLiteral("bench-token"), QStringLiteral("U1")}});
    // A STUN server that takes every request and answers none.
    QUdpSocket silentStun;
    silentStun.bind(QHostAddress::LocalHost, 0);
    QObject::connect(&silentStun, &QUdpSocket::readyRead, [&] {
        while (silentStun.hasPendingDatagrams())
            silentStun.receiveDatagram();
    });
    Json servers = Json::array();
    if (mode == QLatin1String("silent-stun"))
        servers.push_back(Json{
            {"urls", Json::array({QStringLiteral("stun:127.0.0.1:%1").arg(silentStun.localPort()).toStdString()})}});
    backend.route("GET", "/Call/ice-config", FakeResponse::envelope(Json{{"iceServers", servers}}));
    backend.route("POST", "/cameras/local/upsert", FakeResponse::envelope(nullptr));
    backend.route("GET", "/cameras",
                  FakeResponse::envelope(Json{{"cameras",
                                               Json::array({{{"cameraId", "cam-bench"},
                                                             {"name", "Bench camera"},
                                                             {"cameraType", "local"},
                                                             {"localDeviceId", "video0"},
                                                             {"hostDeviceId", "linux_bench_1"}}})}}));

    ServiceRegistry::current().borrow<peer::PeerFactory>(&stack);
    auto host = std::make_unique<LocalCameraHostService>(nullptr);
    QCoro::waitFor(
        host->initialize(QStringLiteral("linux_bench_1"), QStringLiteral("linux - bench"), QStringLiteral("U1")));
    if (host->cameras().isEmpty()) {
        std::fprintf(stderr, "the host did not register the bench camera\n");
        return 1;
    }
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&] { cams.sendFrames(1); });
    pump.start(66);

    QElapsedTimer clock;
    clock.start();
    qint64 requestAt = -1, offerAt = -1;
    QObject::connect(hub.get(), &FakeSignalRHub::invoked, [&](const FakeSignalRHub::Invocation& inv) {
        if (inv.target == QLatin1String("RequestCameraStream"))
            requestAt = clock.elapsed();
        else if (inv.target == QLatin1String("SendCameraOffer") && offerAt < 0)
            offerAt = clock.elapsed();
    });

    std::vector<double> toOffer, toFrame;
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        requestAt = offerAt = -1;
        auto session = std::make_unique<CameraWebRTCManager>();
        QVideoSink sink;
        qint64 frameAt = -1;
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& f) {
            if (f.isValid() && frameAt < 0)
                frameAt = clock.elapsed();
        });
        std::shared_ptr<peer::MediaStreamTrack> track;
        QObject::connect(session.get(), &CameraWebRTCManager::changed, [&] {
            if (track || !session->remoteStream())
                return;
            const auto video = session->remoteStream()->tracksOf(peer::MediaKind::video);
            if (!video.empty() && video.front()->videoSink()) {
                track = video.front();
                track->videoSink()->attach(&sink);
            }
        });
        QCoro::waitFor(session->initialize());
        QCoro::waitFor(session->startStream(QStringLiteral("cam-bench")));
        const bool shown = waitFor([&] { return frameAt >= 0; }, 20000);
        if (!shown || requestAt < 0 || offerAt < 0) {
            ++failed;
        } else {
            toOffer.push_back(double(offerAt - requestAt));
            toFrame.push_back(double(frameAt - requestAt));
        }
        if (track && track->videoSink())
            track->videoSink()->attach(nullptr);
        track.reset();
        QCoro::waitFor(session->stopStream());
        session.reset();
        waitFor([&] { return !host->streaming(); }, 10000);
    }
    const Spread offer = spreadOf(toOffer);
    const Spread frame = spreadOf(toFrame);
    std::printf("%-12s %5zu %6d %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n", qPrintable(mode), toOffer.size(), failed,
                offer.median, offer.min, offer.max, frame.median, frame.min, frame.max);
    std::fflush(stdout);
    pump.stop();
    host.reset();
    ServiceRegistry::current().borrow<peer::PeerFactory>(nullptr);
    hub.reset();
    return 0;
}

}  // namespace camera_offer_bench

int main(int argc, char** argv)
{
    using namespace camera_offer_bench;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    if (argc > 2)
        return runOne(argc, argv, runs, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    std::printf("%-12s %5s %6s %10s %10s %10s %10s %10s %10s\n", "ice", "runs", "failed", "offer med", "offer min",
                "offer max", "frame med", "frame min", "frame max");
    std::printf("%-12s %5s %6s %10s %10s %10s %10s %10s %10s\n", "", "", "", "ms", "ms", "ms", "ms", "ms", "ms");
    std::fflush(stdout);
    int status = 0;
    for (const char* mode : {"host", "silent-stun"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), {QString::number(runs), QString::fromLatin1(mode)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            status = 1;
    }
    return status;
}
