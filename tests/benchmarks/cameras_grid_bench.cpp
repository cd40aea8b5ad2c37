// The cameras tab's live grid with 4 of this computer's webcams live and 12
// network cameras on snapshot frames, offscreen with the software renderer:
// the median and worst frame time while every webcam sends a frame each
// frame and every network camera a new snapshot every 10th frame; then what
// the video costs the rest of the screen over those frames: tile rows
// changed, added or removed, tiles built anew and screen-state changes
// (expected 0 each). Prints the figures; nothing is asserted.
//
//   build-test/bin/cameras_grid_bench [frames]   (default 120)
#include <QBuffer>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <vector>

#include "app/core/screen_registry.h"
#include "app/core/service_registry.h"
#include "app/features/cameras/presentation/cameras_screen_state.h"
#include "app/services/camera_frame_service.h"
#include "app/services/cameras/host_device_identity.h"
#include "app/services/cameras/webcam_broker.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/page_bench.h"

namespace {

using casoru::testing::FakeResponse;
using casoru::testing::FakeWebcamSource;
using Json = nlohmann::ordered_json;

// One picture as JPEG bytes. The buffer writes straight into the returned array and has to be open
// before save can use it.
QByteArray camerasGridBenchJpeg(int n)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    FakeWebcamSource::pattern(QSize(320, 240), n, QColor(40, 90, 200)).save(&buffer, "JPG", 80);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    casoru::testing::PageBench bench(argc, argv, QStringLiteral("bench"));
    const int frames = bench.runs(120);

    FakeWebcamSource cams;
    casoru::WebcamBroker broker(cams);
    casoru::WebcamBrokerProvider provider(broker);
    // Registered before the screen is created, so that the screen's webcams come from the fake
    // source. The entry points at a local and is taken out again before main returns.
    casoru::ServiceRegistry::current().borrow<casoru::peer::CameraProvider>(&provider);

    // The webcam rows carry this device's own id as their host, which marks them as attached to
    // this computer rather than to another one.
    const std::string host = casoru::HostDeviceIdentity::deviceId().toStdString();
    Json rows = Json::array();
    QStringList networkIds;
    for (int i = 0; i < 12; ++i) {
        const std::string id = "ip-" + std::to_string(i);
        rows.push_back(Json{
            {"cameraId", id}, {"name", "Camera " + std::to_string(i + 1)}, {"cameraType", "ip"}, {"isAlive", true}});
        networkIds << QString::fromStdString(id);
    }
    for (int i = 0; i < 4; ++i) {
        const QString dev = QStringLiteral("webcam-%1").arg(i);
        cams.add(dev, QStringLiteral("Webcam %1").arg(i + 1));
        // The row's localDeviceId has to equal the name given to cams.add; the cameraId is that
        // name with a prefix, as in local_webcam-0.
        rows.push_back(Json{{"cameraId", "local_" + dev.toStdString()},
                            {"name", "Webcam " + std::to_string(i + 1)},
                            {"cameraType", "local"},
                            {"localDeviceId", dev.toStdString()},
                            {"hostDeviceId", host}});
    }
    bench.backend().route("GET", "/cameras", FakeResponse::envelope(Json{{"cameras", rows}}));

    QQuickWindow window;
    window.resize(1280, 900);
    QQmlComponent component(&bench.engine(), casoru::ScreenRegistry::urlFor(QStringLiteral("CamerasScreen")));
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) {
        std::fprintf(stderr, "the screen did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    // This sets the visual parent alone. The item still belongs to main, which deletes it at the
    // end.
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    window.show();
    auto* st = qobject_cast<casoru::CamerasScreenState*>(root->property("screenState").value<QObject*>());
    if (!st)
        return 1;
    QElapsedTimer wait;
    wait.start();
    // Loading the list and opening the webcams both need events to run, so the loop pumps them,
    // for 20 s at most. The check below then tells a full grid from a timeout: 12 network cameras
    // and 4 webcams make 16 tiles.
    while ((st->loading() || st->webcams().openDeviceIds().size() < 4) && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (st->webcams().openDeviceIds().size() < 4 || st->tileModel().count() != 16) {
        std::fprintf(stderr, "the grid did not fill: %d tiles, %lld webcams open\n", st->tileModel().count(),
                     static_cast<long long>(st->webcams().openDeviceIds().size()));
        return 1;
    }
    // Past the cross-fade from the spinner.
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        window.grabWindow();
    }

    // The counters are connected after the grid has filled and settled, so the rows and tiles of
    // the first load are not counted.
    int rowChanges = 0;
    int stateChanges = 0;
    int tilesBuilt = 0;
    QAbstractItemModel* model = st->tiles();
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++rowChanges; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++rowChanges; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++rowChanges; });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++rowChanges; });
    QObject::connect(st, &casoru::CamerasScreenState::camerasChanged, [&] { ++stateChanges; });
    QObject::connect(st, &casoru::CamerasScreenState::webcamChanged, [&] { ++stateChanges; });
    QList<QQuickItem*> tilesBefore;
    // A std::function, because the lambda calls itself by name. It follows childItems, the visual
    // tree, where the tiles hang whatever their QObject parent is.
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->objectName().startsWith(QLatin1String("cameraTile:")))
            tilesBefore << item;
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(root);
    // A tile built anew shows as the loss of one that stood before, so the count goes up when a
    // collected tile is destroyed.
    for (QQuickItem* tile : tilesBefore)
        QObject::connect(tile, &QObject::destroyed, [&] { ++tilesBuilt; });

    casoru::CameraFrameService& feed = casoru::CameraFrameService::instance();
    // Encoded before the timed loop, so the cost of making a JPEG is in no frame time.
    std::vector<QByteArray> snapshots;
    for (int i = 0; i < 4; ++i)
        snapshots.push_back(camerasGridBenchJpeg(i));
    std::vector<double> frameMs;
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer t;
        t.start();
        cams.sendFrames(1);
        if (i % 10 == 0) {
            // All network cameras get the same picture, and the four take turns: frame 0 shows the
            // first, 10 the second, 30 the fourth and 40 the first again.
            for (const QString& id : networkIds)
                feed.notifierFor(id)->setFrame(snapshots[(i / 10) % snapshots.size()]);
        }
        // Queued signals and updates are delivered before the grab, so the picture drawn next
        // includes them.
        QCoreApplication::processEvents();
        // The grab renders the scene and returns when the image is ready, which puts the drawing
        // itself inside the measured time.
        window.grabWindow();
        frameMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // Tiles released with deleteLater may still be waiting. Deleting them now gets them into the
    // count before it is printed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::printf("%d tiles (%d live, %lld on frames), %d frames: median frame %.2f ms, worst %.2f ms\n",
                st->tileModel().count(), 4, static_cast<long long>(networkIds.size()), frames,
                casoru::testing::PageBench::median(frameMs), *std::max_element(frameMs.begin(), frameMs.end()));
    std::printf("while video played: tile rows changed %d, tiles built anew %d, screen state changes %d\n", rowChanges,
                tilesBuilt, stateChanges);
    // Deleting the screen destroys its tiles and raises the count once more, so this has to come
    // after the printing. The provider is still registered while the screen goes.
    delete root;
    casoru::ServiceRegistry::current().forget<casoru::peer::CameraProvider>(&provider);
    return 0;
}
