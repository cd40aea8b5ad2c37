// The one-to-one call view with a 720p remote stream and the own camera in
// the self tile, offscreen with the software renderer: the median frame time
// and the process CPU per frame while both streams get a new frame each
// frame; then how many times the large view's video surface is built anew
// over 100 engine changes that leave its stream alone (expected 0) and over
// one turn of the window from landscape to portrait (expected 1). Prints the
// figures; nothing is asserted.
//
//   build-test/bin/call_view_bench [frames]   (default 120)
#include <QElapsedTimer>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

#include "app/core/service_registry.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/page_bench.h"
#include "tests/support/qml_harness.h"

namespace {

using casoru::CallManagerProbe;
using casoru::testing::FakeStream;
using casoru::testing::FakeTrack;
using casoru::testing::FakeWebcamSource;

// Feeds two fake video streams into a call view and renders it by grabbing the window, so each
// measured step covers pushing both frames and drawing them. CPU cost is the difference of two
// readings of this function, which adds the user and system time of the whole process in
// milliseconds. The second half watches the large view's video surface and takes its destruction
// as the sign of a rebuild. Deferred deletions are carried out before each count is printed, since
// a replaced surface dies only then.
double callViewBenchCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Builds a stream with one audio and one video track, named after the id: "own" gives "own-a" and
// "own-v". The video track is also handed back through the pointer, which must not be null, so
// that the caller can push frames into the very track the view shows.
std::shared_ptr<FakeStream> callViewBenchStream(const QString& id, std::shared_ptr<FakeTrack>* video)
{
    auto stream = std::make_shared<FakeStream>(id);
    stream->addTrack(std::make_shared<FakeTrack>(id + "-a", casoru::peer::MediaKind::audio));
    *video = std::make_shared<FakeTrack>(id + "-v", casoru::peer::MediaKind::video);
    stream->addTrack(*video);
    return stream;
}

}  // namespace

int main(int argc, char** argv)
{
    casoru::testing::PageBench bench(argc, argv, QStringLiteral("bench"));
    const int frames = bench.runs(120);
    casoru::CallManager& engine = casoru::ServiceRegistry::current().get<casoru::CallManager>();
    std::shared_ptr<FakeTrack> own;
    std::shared_ptr<FakeTrack> peer;
    // Both streams are in place before the view is created, so the view finds them when it loads.
    CallManagerProbe::enterCall(engine, casoru::CallPhase::inCall, QStringLiteral("peer"), nullptr,
                                callViewBenchStream(QStringLiteral("own"), &own));
    CallManagerProbe::setRemoteStream(engine, callViewBenchStream(QStringLiteral("peer"), &peer));

    QQuickWindow window;
    window.resize(1280, 720);
    QQmlComponent component(&bench.engine());
    component.setData(R"(
        import QtQuick
        import Casoru.Widgets
        import Casoru.Features
        Item {
            CallVideoRenderer { id: l; source: CallVideoRenderer.Local }
            CallVideoRenderer { id: r; source: CallVideoRenderer.Remote }
            WavechatCallView {
                objectName: "view"
                anchors.fill: parent
                localRenderer: l
                remoteRenderer: r
                peerName: "Mia Chen"
            }
        })",
                      QUrl(QStringLiteral("qrc:/call_view_bench.qml")));
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) {
        std::fprintf(stderr, "the view did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    // The root item does not follow the window by itself. Without these two connections it would
    // stay at 1280x720 and the later turn to portrait would never reach the view.
    QObject::connect(&window, &QQuickWindow::widthChanged, root, [&] { root->setSize(window.size()); });
    QObject::connect(&window, &QQuickWindow::heightChanged, root, [&] { root->setSize(window.size()); });
    window.show();
    QCoreApplication::processEvents();

    // The pictures are drawn once, outside the timing; only their conversion to video frames is
    // part of a sample.
    const QImage remoteFrame = FakeWebcamSource::pattern(QSize(1280, 720), 1, Qt::blue);
    const QImage ownFrame = FakeWebcamSource::pattern(QSize(640, 480), 1, Qt::red);
    std::vector<double> frameMs;
    const double cpuBefore = callViewBenchCpuMs();
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer t;
        t.start();
        // Both pushes come before the grab, so one render has a new frame to show in the large
        // view and in the self tile.
        peer->bridge().push(FakeWebcamSource::toFrame(remoteFrame));
        own->bridge().push(FakeWebcamSource::toFrame(ownFrame));
        window.grabWindow();
        frameMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double cpuMs = callViewBenchCpuMs() - cpuBefore;
    // For 120 frames, 600 ms of CPU gives 5.00 ms per frame, and over 1200 ms of wall time that is
    // 50%. The lower bound of 1 ms avoids dividing by zero on a very short run.
    std::printf("frames %d, median frame %.2f ms, cpu %.2f ms per frame (%.0f%% of wall time)\n", frames,
                casoru::testing::PageBench::median(frameMs), cpuMs / frames,
                100.0 * cpuMs / std::max<qint64>(1, all.elapsed()));

    QQuickItem* main = casoru::testing::QmlHarness::find(root, QStringLiteral("mainCallVideo"));
    // The search starts at the large view rather than the root, so a surface elsewhere in the
    // window cannot be picked up. The pointer turns null by itself if the surface is destroyed.
    QPointer<QQuickItem> surface =
        main ? casoru::testing::QmlHarness::find(main, QStringLiteral("callVideoSurface")) : nullptr;
    if (!surface) {
        std::fprintf(stderr, "the large view has no video surface\n");
        return 1;
    }
    int rebuilt = 0;
    // The handler writes to the local counter by reference, so the counter has to outlive the
    // watched surface; deleting root at the end of main ensures that.
    auto watch = [&](QQuickItem* s) { QObject::connect(s, &QObject::destroyed, [&] { ++rebuilt; }); };
    watch(surface);
    for (int i = 0; i < 100; ++i) {
        CallManagerProbe::setDuration(engine, i);
        // The quality alternates between Fair on even steps and Good on odd ones, so each step
        // after the first brings a real change.
        CallManagerProbe::setQuality(engine, i % 2 ? QStringLiteral("Good") : QStringLiteral("Fair"));
        QCoreApplication::processEvents();
        window.grabWindow();
    }
    // Main never enters an event loop, so a surface dropped by deleteLater would still be alive
    // here and missing from the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::printf("video surface re-creations over 100 unrelated rebuilds: %d\n", rebuilt);
    // Starts the second count from zero, so the resize is reported apart from the engine changes.
    rebuilt = 0;
    // The wait below ends when the height reads 1280 or after 20 passes, so a platform that
    // refuses the size cannot hang the run.
    window.resize(720, 1280);
    // The platform hands the new size over in its own events.
    for (int i = 0; i < 20 && window.height() != 1280; ++i)
        QCoreApplication::processEvents();
    // One more pass lets work queued by the size change run before the grab renders the new
    // layout.
    QCoreApplication::processEvents();
    window.grabWindow();
    // A replaced surface goes at the next deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::printf("video surface re-creations over one landscape-to-portrait resize: %d\n", rebuilt);
    // The root has only a visual parent, so nothing else frees it. The counts are already printed,
    // so the destruction this causes does not show in them.
    delete root;
    return 0;
}
