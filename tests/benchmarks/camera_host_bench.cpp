// What serving this computer's webcam costs: the camera host with 1, 2 and 4
// viewers of one fake webcam (15 frames a second at 1280x720), each viewer a
// user of its own on the fake camera hub with a receive-only connection on
// the real WebRTC stack over loopback. Prints per round the process's CPU
// use, its resident memory, how often the webcam was opened, the frames each
// viewer decoded per second, and the time from "RequestCameraStream" to a
// viewer's first frame (median and worst). Run by hand; nothing is asserted.
//
//   build/bin/camera_host_bench [seconds per round, default 10]
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/core/service_registry.h"
#include "app/services/cameras/local_camera_host_service.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/webrtc/tgowt_peer_factory.h"
#include "tests/support/camera_hub_relay.h"
#include "tests/support/camera_test_viewer.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/page_bench.h"

namespace camera_host_bench {

using namespace casoru;
using namespace casoru::testing;

// User plus system time of the whole process, all its threads together, counted from its start. A
// single reading says little, so main subtracts two of them.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Whole seconds and microseconds are summed apart and then joined: 1 s + 2 s and 250000 us +
    // 500000 us give 3.75.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Resident memory in kB, or -1 when statm can't be opened or has fewer than two fields.
long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    // The second field of statm counts resident pages, and the factor takes a page as 4 kB: 12000
    // pages give 48000 kB.
    return parts.size() > 1 ? parts[1].toLong() * 4 : -1;
}

// Runs the event loop until the predicate holds or the time is up. The predicate is tested before
// the deadline, so a condition already met returns true even with ms at 0. The host, the viewers
// and the frame timer live on this thread's events, so a plain sleep here would stall what is
// being waited for.
template <typename Pred>
bool waitFor(Pred pred, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets events run for a fixed time: the predicate never holds, so the false that comes back means
// nothing and is dropped.
void spin(int ms)
{
    waitFor([] { return false; }, ms);
}

peer::TgowtPeerFactory::Options loopback()
{
    peer::TgowtPeerFactory::Options o;
    o.networks = peer::TgowtPeerFactory::Networks::loopbackOnly;
    o.sound = peer::TgowtPeerFactory::Sound::testTone;
    return o;
}

}  // namespace camera_host_bench

int main(int argc, char** argv)
{
    using namespace camera_host_bench;
    PageBench bench(argc, argv, QStringLiteral("U1"));
    // Text that is not a number reads as 0 and is raised to 1, so the measured time is never zero.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    constexpr int kMostViewers = 4;

    FakeWebcamSource cams;
    cams.add(QStringLiteral("video0"), QStringLiteral("Bench camera"));
    WebcamBroker broker(cams);
    peer::TgowtPeerFactory stack(broker, loopback());
    peer::TgowtPeerFactory viewerStack(broker, loopback());
    // The registry is handed the address of a local, so the entry is cleared at the end of main
    // while the stack still exists. The viewers don't go through it: they get viewerStack in their
    // options.
    ServiceRegistry::current().borrow<peer::PeerFactory>(&stack);
    FakeBackend& backend = bench.backend();
    auto hub = std::make_unique<FakeSignalRHub>(backend, QStringLiteral("/CameraStreamHub"));
    // Token to user id. Viewer 2 connects with the token viewer-2 and so acts as V2, a different
    // user from the host's U1.
    QHash<QString, QString> users{{QStringLiteral("bench-token"), QStringLiteral("U1")}};
    Json shares = Json::array();
    // Users and shares are made for the largest round at once, so the smaller rounds find theirs
    // among them.
    for (int v = 0; v < kMostViewers; ++v) {
        users.insert(QStringLiteral("viewer-%1").arg(v), QStringLiteral("V%1").arg(v));
        shares.push_back(
            Json{{"sharedUserId", QStringLiteral("V%1").arg(v).toStdString()}, {"deviceIds", {"cam-bench"}}});
    }
    CameraHubRelay relay(*hub, users);
    backend.route("POST", "/cameras/local/upsert", FakeResponse::envelope(nullptr));
    // The ids must agree across the set-up: localDeviceId is the name given to cams.add,
    // hostDeviceId the one passed to initialize, and cameraId the one in the shares and in watch.
    backend.route("GET", "/cameras",
                  FakeResponse::envelope(Json{{"cameras",
                                               Json::array({{{"cameraId", "cam-bench"},
                                                             {"name", "Bench camera"},
                                                             {"cameraType", "local"},
                                                             {"localDeviceId", "video0"},
                                                             {"hostDeviceId", "linux_bench_1"}}})}}));
    backend.route("GET", "/Sharing/my-shares", FakeResponse::envelope(shares));
    backend.route("GET", "/connections/list", FakeResponse::envelope(Json::array()));

    auto host = std::make_unique<LocalCameraHostService>(nullptr);
    QCoro::waitFor(
        host->initialize(QStringLiteral("linux_bench_1"), QStringLiteral("linux - bench"), QStringLiteral("U1")));
    if (host->cameras().isEmpty()) {
        std::fprintf(stderr, "the host did not register the bench camera\n");
        return 1;
    }
    QTimer pump;
    // A 66 ms interval gives about 15 frames a second. The timer fires just while events are
    // processed, which waitFor and spin see to.
    QObject::connect(&pump, &QTimer::timeout, [&] { cams.sendFrames(1); });
    pump.start(66);

    std::printf("%8s %8s %8s %10s %12s %14s %14s\n", "viewers", "opens", "cpu %", "rss kB", "fps/viewer",
                "first ms med", "first ms max");
    for (const int n : {1, 2, 4}) {
        // The source's count of opens runs on over the rounds, so each round prints the
        // difference.
        const int opensBefore = cams.opens(QStringLiteral("video0"));
        std::vector<std::unique_ptr<CameraTestViewer>> viewers;
        for (int v = 0; v < n; ++v) {
            viewers.push_back(std::make_unique<CameraTestViewer>(
                CameraTestViewer::Options{QUrl(backend.baseUrl() + QStringLiteral("/CameraStreamHub")),
                                          QStringLiteral("viewer-%1").arg(v),
                                          &viewerStack,
                                          {}}));
            QCoro::waitFor(viewers.back()->connect());
        }
        // Watching starts once all viewers of the round are connected, so their requests come
        // close together and no hub connection is set up in between.
        for (auto& v : viewers)
            v->watch(QStringLiteral("cam-bench"));
        // Measuring starts after the last viewer has a picture, which keeps negotiation out of the
        // CPU and frame figures.
        const bool all = waitFor(
            [&] { return std::all_of(viewers.begin(), viewers.end(), [](auto& v) { return v->frames() > 0; }); },
            30000);
        if (!all) {
            std::fprintf(stderr, "not every one of %d viewers got a frame within 30 s\n", n);
            return 1;
        }
        std::vector<double> first;
        std::vector<int> framesBefore;
        for (auto& v : viewers) {
            first.push_back(double(v->firstFrameMs()));
            framesBefore.push_back(v->frames());
        }
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        spin(seconds * 1000);
        // CPU seconds over wall seconds: 2.5 s of CPU in 10 s print as 25. Host and viewers share
        // the process, so both are in the figure, and several busy threads can take it past 100.
        const double cpu = (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0) * 100.0;
        double fps = 0;
        for (std::size_t i = 0; i < viewers.size(); ++i)
            fps += double(viewers[i]->frames() - framesBefore[i]) / (double(wall.elapsed()) / 1000.0);
        // The sum of the viewers' rates becomes their mean: 150 and 140 frames in 10 s are 15 and
        // 14, printed as 14.5.
        fps /= double(n);
        std::printf("%8d %8d %8.1f %10ld %12.1f %14.1f %14.1f\n", n, cams.opens(QStringLiteral("video0")) - opensBefore,
                    cpu, residentKb(), fps, PageBench::median(first), *std::max_element(first.begin(), first.end()));
        std::fflush(stdout);
        for (auto& v : viewers)
            v->end();
        // The next round should find the webcam released, or its count of opens would depend on
        // this one. After 10 s the bench goes on regardless.
        waitFor([&] { return !host->streaming(); }, 10000);
        viewers.clear();
        spin(500);
    }
    pump.stop();
    // The host goes first, while the factory is still registered and the hub still there.
    host.reset();
    ServiceRegistry::current().borrow<peer::PeerFactory>(nullptr);
    hub.reset();
    return 0;
}
