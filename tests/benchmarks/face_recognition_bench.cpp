// Times face recognition through the recogniser bridge: 720-pixel frames
// with one face (the astronaut portrait on a 720 × 405 canvas), the first
// request (child start, detector and model load) against warm ones, and the
// protocol's own cost with the scripted stand-in recogniser that does no
// image work, for the same frame and for a 100 KB one. Needs
// /usr/bin/python3 with python3-opencv. Nothing is asserted.
//
//   build/bin/face_recognition_bench [frames]     (default 30)
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "app/app_services.h"
#include "app/core/debug_print.h"
#include "app/platform/app_paths.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/python_executor.h"
#include "tests/support/async_test.h"
#include "tests/support/test_paths.h"

namespace {

using casoru::FaceRecognitionService;

QByteArray faceBenchFrame()
{
    QImage canvas(720, 405, QImage::Format_RGB32);
    canvas.fill(QColor(40, 60, 80));
    const QImage portrait(casoru::testing::sourcePath("/tests/data/astronaut.png"));
    QPainter p(&canvas);
    p.drawImage(QRect(160, 0, 405, 405), portrait);
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    canvas.save(&buffer, "JPG", 80);
    return out;
}

// About 100 KB of bytes that are no image (sent unchanged).
QByteArray faceBenchLargeLine()
{
    QByteArray out(100 * 1024, '\0');
    QRandomGenerator rng(3);
    for (char& c : out)
        c = char(rng.bounded(256));
    return out;
}

void faceBenchRun(const char* title, const QByteArray& frame, int frames)
{
    QElapsedTimer t;
    t.start();
    const auto first = casoru::testing::runSync(FaceRecognitionService::detectAndRecognize(frame), 120000);
    const double firstMs = t.nsecsElapsed() / 1e6;
    t.restart();
    int found = 0;
    for (int i = 0; i < frames; ++i)
        found += int(casoru::testing::runSync(FaceRecognitionService::detectAndRecognize(frame), 120000).size());
    const double warmMs = t.nsecsElapsed() / 1e6;
    std::printf("%-34s first %8.1f ms (%d faces)   warm %7.2f ms/frame = %6.1f frames/s (%d faces in %d frames)\n",
                title, firstMs, int(first.size()), warmMs / frames, frames * 1000.0 / warmMs, found, frames);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The services the clients reach, as the application's root holds them.
    casoru::AppServices services;
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    casoru::silenceDebugPrint();
    QTemporaryDir root;
    casoru::AppPaths::setTestRoot(root.path());
    qputenv("HOME", root.filePath("home").toUtf8());

    const QByteArray frame = faceBenchFrame();
    std::printf("frame: 720 x 405 JPEG, %lld bytes\n", static_cast<long long>(frame.size()));
    faceBenchRun("recogniser (Haar + LBPH)", frame, frames);

    const QString fake = root.filePath("fake_recognizer.py");
    QFile::copy(casoru::testing::sourcePath("/tests/services/faces/fake_recognizer.py"), fake);
    FaceRecognitionService::resetForTests();
    FaceRecognitionService::setScriptForTests(fake);
    faceBenchRun("no-op stand-in, same frame", frame, frames);
    faceBenchRun("no-op stand-in, 100 KB line", faceBenchLargeLine(), frames);

    FaceRecognitionService::resetForTests();
    FaceRecognitionService::resetForTests();
    casoru::AppPaths::setTestRoot({});
    return 0;
}
