// How late a 10 ms timer of the event loop runs while the camera viewer's
// face overlay sends 1920 × 1080 JPEG snapshot frames to the recogniser at
// two a second (the bridge scales them down on a worker), against the same
// frames scaled down on the event loop itself. The scripted stand-in
// recogniser answers at once, so what is measured is this process's own
// work. Needs /usr/bin/python3. Nothing is asserted.
//
//   build/bin/stream_overlay_bench [seconds]     (default 10)
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/app_services.h"
#include "app/core/debug_print.h"
#include "app/features/cameras/presentation/stream_face_overlay_state.h"
#include "app/platform/app_paths.h"
#include "app/services/camera_frame_service.h"
#include "app/services/faces/face_recognition_service.h"
#include "tests/support/test_paths.h"

namespace {

QByteArray overlayBenchFrame(int n)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(30, 40, 50));
    QPainter p(&image);
    for (int i = 0; i < 12; ++i)
        p.fillRect(((i + n) % 12) * 160, 0, 160, 1080, QColor::fromHsv((i * 30) % 360, 180, 200));
    p.fillRect(600, 300, 720, 480, QColor(235, 235, 235));
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return out;
}

struct OverlayBenchLateness {
    double meanMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

// Runs the loop for seconds with a 10 ms timer and `work` every 500 ms.
OverlayBenchLateness overlayBenchMeasure(int seconds, const std::function<void()>& work)
{
    std::vector<double> late;
    QElapsedTimer clock;
    clock.start();
    qint64 expected = 10;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        late.push_back(std::max<double>(0, (now - expected * 1000000) / 1e6));
        expected = now / 1000000 + 10;
    });
    QTimer feed;
    feed.setInterval(500);
    QObject::connect(&feed, &QTimer::timeout, work);
    tick.start();
    feed.start();
    while (clock.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    tick.stop();
    feed.stop();
    OverlayBenchLateness r;
    if (late.empty())
        return r;
    std::sort(late.begin(), late.end());
    double sum = 0;
    for (double v : late)
        sum += v;
    r.meanMs = sum / double(late.size());
    r.p99Ms = late[std::min(late.size() - 1, late.size() * 99 / 100)];
    r.maxMs = late.back();
    return r;
}

void overlayBenchPrint(const char* title, const OverlayBenchLateness& r, int sent)
{
    std::printf("%-40s lateness mean %6.2f ms  p99 %6.2f ms  max %7.2f ms  (%d frames sent)\n", title, r.meanMs,
                r.p99Ms, r.maxMs, sent);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    casoru::AppServices services;
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    casoru::silenceDebugPrint();
    QTemporaryDir root;
    casoru::AppPaths::setTestRoot(root.path());
    qputenv("HOME", root.filePath("home").toUtf8());
    const QString fake = root.filePath("fake_recognizer.py");
    QFile::copy(casoru::testing::sourcePath("/tests/services/faces/fake_recognizer.py"), fake);
    casoru::FaceRecognitionService::resetForTests();
    casoru::FaceRecognitionService::setScriptForTests(fake);

    std::vector<QByteArray> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(overlayBenchFrame(i));
    std::printf("frames: 1920 x 1080 JPEG, about %lld bytes each\n", static_cast<long long>(frames[0].size()));

    const OverlayBenchLateness idle = overlayBenchMeasure(std::max(1, seconds / 2), [] {});
    overlayBenchPrint("idle loop", idle, 0);

    // The overlay as the viewer runs it: a new frame every 500 ms.
    casoru::FrameNotifier notifier;
    casoru::StreamFaceOverlayState overlay;
    overlay.setNotifier(&notifier);
    overlay.setIntervalMs(500);
    overlay.setActive(true);
    int next = 0;
    const OverlayBenchLateness viaOverlay =
        overlayBenchMeasure(seconds, [&] { notifier.setFrame(frames[std::size_t(next++) % frames.size()]); });
    overlay.setActive(false);
    overlayBenchPrint("overlay, downscale on a worker", viaOverlay, overlay.requestsSent());

    // The same frames scaled down to 720 pixels on the loop itself.
    int scaled = 0;
    const OverlayBenchLateness onLoop = overlayBenchMeasure(seconds, [&] {
        const QImage image = QImage::fromData(frames[std::size_t(scaled++) % frames.size()]);
        const QImage small = image.scaledToWidth(720, Qt::FastTransformation);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "JPG", 80);
    });
    overlayBenchPrint("downscale on the event loop", onLoop, scaled);

    casoru::FaceRecognitionService::resetForTests();
    casoru::FaceRecognitionService::resetForTests();
    casoru::AppPaths::setTestRoot({});
    return 0;
}
