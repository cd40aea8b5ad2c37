// Times the background face watcher over 1 to 4 fake webcams showing the
// portrait at 640 × 480: the capture (frame to picture, on the UI thread)
// and the PNG encode (on a worker) of one frame, the length of a tick with
// the scripted stand-in recogniser (which does no image work, so the
// watcher's own cost shows), and the longest stall of the UI thread while
// ticks run, seen by a 2 ms timer. Needs /usr/bin/python3. Nothing is
// asserted.
//
//   build/bin/face_watcher_bench [ticks]     (default 20)
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/app_services.h"
#include "app/core/debug_print.h"
#include "app/platform/app_paths.h"
#include "app/services/background_face_detection_service.h"
#include "app/services/cameras/ai_config_storage.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/face_detection_notification_service.h"
#include "app/services/faces/face_recognition_service.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_clock.h"

namespace {

using casoru::BackgroundFaceDetectionService;
using casoru::testing::FakeWebcamSource;

double watcherBenchMedian(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void watcherBenchEncode(int frames)
{
    FakeWebcamSource cams;
    const QImage portrait(casoru::testing::sourcePath("/tests/data/astronaut.png"));
    std::vector<double> capture, encode;
    for (int i = 0; i < frames; ++i) {
        const QVideoFrame frame = FakeWebcamSource::toFrame(portrait.scaled(640, 480));
        QElapsedTimer t;
        t.start();
        const QImage image = QVideoFrame(frame).toImage();
        capture.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        encode.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("one 640 x 480 frame: capture %.2f ms (UI thread), PNG encode %.2f ms (worker), median of %d\n",
                watcherBenchMedian(capture), watcherBenchMedian(encode), frames);
}

void watcherBenchTicks(int webcams, int ticks)
{
    casoru::testing::VirtualClock clock;
    FakeWebcamSource cams;
    const QImage portrait(casoru::testing::sourcePath("/tests/data/astronaut.png"));
    casoru::LabelsByCamera labels;
    for (int i = 0; i < webcams; ++i) {
        const QString id = QStringLiteral("cam-%1").arg(i + 1);
        cams.add(id, id, portrait);
        labels.append({id, {QStringLiteral("Ann")}});
    }
    casoru::AIConfigStorage::saveConfig(labels, {}, {}, {}, true);
    casoru::WebcamBroker broker(cams);
    casoru::FaceDetectionNotificationService sender;
    BackgroundFaceDetectionService watcher(broker, sender);
    casoru::testing::runSync(watcher.startIfConfigured(), 20000);

    // The UI thread's longest gap between two turns of a 2 ms timer while a
    // tick runs (the fake webcams' own frame making is left out).
    QElapsedTimer sinceTurn;
    double longestStallMs = 0;
    bool measuring = false;
    QTimer probe;
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (measuring)
            longestStallMs = std::max(longestStallMs, sinceTurn.nsecsElapsed() / 1e6);
        sinceTurn.restart();
    });
    probe.start();

    std::vector<double> durations;
    QElapsedTimer tickTime;
    bool done = false;
    QObject::connect(&watcher, &BackgroundFaceDetectionService::tickFinished, [&] {
        durations.push_back(tickTime.nsecsElapsed() / 1e6);
        done = true;
    });
    // The first tick starts the recogniser child: not counted.
    for (int i = -1; i < ticks; ++i) {
        cams.sendFrames(1);
        done = false;
        if (i == 0)
            durations.clear();
        sinceTurn.start();
        measuring = i >= 0;
        tickTime.start();
        clock.advance(BackgroundFaceDetectionService::kTickMs);
        casoru::testing::waitUntil([&] { return done; }, 60000);
        measuring = false;
    }
    probe.stop();
    casoru::testing::runSync(watcher.stop());
    std::printf("%d webcam(s): tick %.1f ms median, %.1f ms longest; UI thread stalled at most %.1f ms (%d ticks)\n",
                webcams, watcherBenchMedian(durations),
                durations.empty() ? 0.0 : *std::max_element(durations.begin(), durations.end()), longestStallMs,
                int(durations.size()));
}

// The recogniser bridge alone with the PNG a tick sends: how much of the
// UI thread's stall is the bridge's own (base64 and JSON of the request).
void watcherBenchBridge(int frames)
{
    const QImage portrait(casoru::testing::sourcePath("/tests/data/astronaut.png"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    portrait.scaled(640, 480).save(&buffer, "PNG");
    QElapsedTimer sinceTurn;
    double longestStallMs = 0;
    bool measuring = false;
    QTimer probe;
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (measuring)
            longestStallMs = std::max(longestStallMs, sinceTurn.nsecsElapsed() / 1e6);
        sinceTurn.restart();
    });
    probe.start();
    casoru::testing::runSync(casoru::FaceRecognitionService::detectAndRecognize(png), 60000);
    sinceTurn.start();
    measuring = true;
    for (int i = 0; i < frames; ++i)
        casoru::testing::runSync(casoru::FaceRecognitionService::detectAndRecognize(png), 60000);
    std::printf("recogniser bridge alone, %lld-byte PNG: UI thread stalled at most %.1f ms (%d requests)\n",
                static_cast<long long>(png.size()), longestStallMs, frames);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    casoru::AppServices services;
    const int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    casoru::silenceDebugPrint();
    QTemporaryDir root;
    casoru::AppPaths::setTestRoot(root.path());
    qputenv("HOME", root.filePath("home").toUtf8());

    watcherBenchEncode(ticks);

    const QString fake = root.filePath("fake_recognizer.py");
    QFile::copy(casoru::testing::sourcePath("/tests/services/faces/fake_recognizer.py"), fake);
    casoru::FaceRecognitionService::resetForTests();
    casoru::FaceRecognitionService::setScriptForTests(fake);
    watcherBenchBridge(ticks);
    for (int webcams = 1; webcams <= 4; ++webcams)
        watcherBenchTicks(webcams, ticks);

    casoru::FaceRecognitionService::resetForTests();
    casoru::FaceRecognitionService::resetForTests();
    casoru::AppPaths::setTestRoot({});
    return 0;
}
