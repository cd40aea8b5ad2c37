// The snapshot frame feed under a full dashboard: 20 cameras sending 2
// frames a second of 200 kB base64 text (with the data-URL prefix) for ten
// minutes of frames, each handed to the feed as the device hub hands it on
// and read by one listener per camera, as a tile does. Prints the resident
// memory once a simulated minute (it should stay flat: one frame per camera
// is held) and the decode time per frame. Run by hand; nothing is asserted.
//
//   build/bin/camera_frames_bench
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/app_services.h"
#include "app/services/camera_frame_service.h"

namespace {

constexpr int kCameras = 20;
constexpr int kFramesPerSecond = 2;
constexpr int kSeconds = 600;
constexpr int kBase64Bytes = 200 * 1024;

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    casoru::AppServices services;
    casoru::CameraFrameService& feed = casoru::CameraFrameService::instance();

    // Two different frames per camera, so every frame replaces a different one.
    std::vector<QString> texts;
    QRandomGenerator random(42);
    for (int i = 0; i < kCameras * 2; ++i) {
        QByteArray bytes(kBase64Bytes * 3 / 4, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(random.bounded(256));
        texts.push_back(QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64()));
    }
    qint64 heldBytes = 0;
    for (int c = 0; c < kCameras; ++c) {
        casoru::FrameNotifier* n = feed.notifierFor(QStringLiteral("cam%1").arg(c));
        QObject::connect(n, &casoru::FrameNotifier::changed, n, [n, &heldBytes] { heldBytes = n->frame().size(); });
    }

    std::printf("%8s %10s %12s %14s %14s\n", "minute", "frames", "rss kB", "mean us/frame", "max us/frame");
    std::printf("%8d %10d %12ld\n", 0, 0, residentKb());
    QElapsedTimer timer;
    qint64 totalNs = 0;
    qint64 maxNs = 0;
    int frames = 0;
    for (int second = 0; second < kSeconds; ++second) {
        for (int f = 0; f < kFramesPerSecond; ++f) {
            for (int c = 0; c < kCameras; ++c) {
                const QString& text = texts[std::size_t(c * 2 + ((second * kFramesPerSecond + f) % 2))];
                timer.start();
                feed.handleFrame(QStringLiteral("cam%1").arg(c), text);
                const qint64 ns = timer.nsecsElapsed();
                totalNs += ns;
                maxNs = std::max(maxNs, ns);
                ++frames;
            }
        }
        if ((second + 1) % 60 == 0)
            std::printf("%8d %10d %12ld %14.1f %14.1f\n", (second + 1) / 60, frames, residentKb(),
                        double(totalNs) / 1000.0 / frames, double(maxNs) / 1000.0);
    }
    std::printf("last frame held: %lld bytes\n", static_cast<long long>(heldBytes));
    return 0;
}
