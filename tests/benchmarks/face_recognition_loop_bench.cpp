// The cameras screen's recognition loop on virtual time with 1 to 4 webcams,
// each with a label selected, and a scripted recogniser of fixed latency
// (0.1 s and 1.2 s) that, like the real one, serves one request at a time:
// requests per second, the longest gap between finished passes and the
// ticks skipped, beside the ceiling min(2, 1 / latency) x webcams. Prints the
// figures; nothing is asserted.
//
//   build-test/bin/face_recognition_loop_bench [seconds]   (default 60, virtual)
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/app_services.h"
#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/features/cameras/domain/camera_face_recognition_loop.h"
#include "app/features/cameras/domain/detection_settings.h"
#include "app/services/face_detection_notification_service.h"
#include "tests/support/virtual_clock.h"

namespace {

void recognitionLoopBenchRun(int webcams, qint64 latencyMs, int seconds)
{
    casoru::testing::VirtualClock clock;
    casoru::DetectionSettings settings;
    casoru::FaceDetectionNotificationService sender;
    casoru::CameraFaceRecognitionLoop loop(settings, sender);
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    QList<casoru::CameraFaceRecognitionLoop::Webcam> list;
    for (int i = 0; i < webcams; ++i) {
        const QString id = QStringLiteral("bench-cam-%1").arg(i);
        settings.toggleLabel(id, QStringLiteral("Alice"));
        list.append({id, id});
    }
    // One request at a time, as the recogniser child serves them.
    qint64 busyUntil = 0;
    loop.setRecogniser([&](QByteArray, QStringList) -> QCoro::Task<QList<casoru::FaceDetectionResult>> {
        const qint64 now = clock.monotonicMs();
        const qint64 done = std::max(now, busyUntil) + latencyMs;
        busyUntil = done;
        co_await casoru::Clock::sleep(done - now);
        co_return QList<casoru::FaceDetectionResult>();
    });
    loop.setFacePreparer([](QStringList) -> QCoro::Task<> { co_return; });
    loop.setWatcherRunning([] { return false; });
    loop.setGrabber([&](const QString&) { return picture; });
    loop.setWebcams(list);
    qint64 lastPass = -1;
    qint64 longestGap = 0;
    QObject::connect(&loop, &casoru::CameraFaceRecognitionLoop::passFinished, [&] {
        const qint64 now = clock.monotonicMs();
        if (lastPass >= 0)
            longestGap = std::max(longestGap, now - lastPass);
        lastPass = now;
    });
    loop.start();
    const qint64 start = clock.monotonicMs();
    while (clock.monotonicMs() - start < qint64(seconds) * 1000) {
        clock.advance(10);
        QCoreApplication::processEvents();
    }
    loop.stop();
    clock.advance(qint64(webcams) * latencyMs + 10);
    QCoreApplication::processEvents();
    const double rate = double(loop.requests()) / seconds;
    const double ceiling = std::min(2.0, 1000.0 / double(latencyMs)) * webcams;
    std::printf("%d webcam(s), latency %5lld ms: %6.2f requests/s (ceiling %5.2f), longest gap %5lld ms, "
                "%4d ticks skipped, %4d passes\n",
                webcams, static_cast<long long>(latencyMs), rate, ceiling, static_cast<long long>(longestGap),
                loop.skippedTicks(), loop.passes());
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    casoru::AppServices services;
    casoru::silenceDebugPrint();
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    for (const qint64 latency : {qint64(100), qint64(1200)}) {
        for (int webcams = 1; webcams <= 4; ++webcams)
            recognitionLoopBenchRun(webcams, latency, seconds);
    }
    return 0;
}
