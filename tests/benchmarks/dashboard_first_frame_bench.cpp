// Times the dashboard's first paint from its stored snapshot: building the
// dashboard page with 10, 100 and 1,000 plugs of four sockets read from the
// snapshot in the real cache file, up to the first frame that shows them,
// against the same page with one plug of one tile; then the cost of a frame
// when nothing changes, and how many items the page holds. The backend
// holds every request back, so only the snapshot can fill the page.
// Offscreen, software renderer; the sizes alternate in one process and the
// medians and their ratios to the one-tile page are printed. Nothing is
// asserted.
//
//   build/bin/dashboard_first_frame_bench [runs]     (default 5 of each)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/features/dashboard/domain/dashboard_snapshot.h"
#include "tests/support/page_bench.h"

namespace {

using namespace casoru;

const int kSizes[] = {1, 10, 100, 1000};
constexpr int kIdleFrames = 30;
const QSize kWindow(1280, 720);

// The dashboard page itself, as the home tab loads it; it counts as shown
// once it is framed (past its spinner) with the snapshot's plugs in it. The
// count is the state's own number: reading its list of plug maps would turn
// every plug into a map on each change, which the page never does.
const QByteArray kDashboardPage = R"(
import QtQuick
import Casoru.Core
Item {
    readonly property var page: loader.item
    property int cards: page && !page.pageState.showSpinner ? page.screenState.deviceCount : 0
    Loader {
        id: loader
        anchors.fill: parent
        source: ScreenRegistry.urlFor("DashboardScreen")
    }
}
)";

// `plugs` plugs of four sockets each; a single plug has one socket, so the
// baseline page shows one tile.
DashboardSnapshot plugsSnapshot(int plugs)
{
    DashboardSnapshot s;
    for (int i = 0; i < plugs; ++i) {
        Json sockets = Json::array();
        for (int k = 1; k <= (plugs == 1 ? 1 : 4); ++k)
            sockets.push_back(
                Json{{"id", std::to_string(k)}, {"name", "Socket " + std::to_string(k)}, {"status", k % 2 == 0}});
        s.extensions.append(ExtensionModel::fromMap(Json{{"deviceId", "plug-" + std::to_string(i)},
                                                         {"deviceName", "Plug " + std::to_string(i + 1)},
                                                         {"isActive", true},
                                                         {"isAlive", i % 3 != 0},
                                                         {"sockets", sockets}}));
    }
    s.userName = QStringLiteral("Bench User");
    return s;
}

int itemsUnder(QQuickItem* item)
{
    int n = 1;
    for (QQuickItem* child : item->childItems())
        n += itemsUnder(child);
    return n;
}

struct Run {
    double firstFrameMs = -1;
    double idleFrameMs = 0;
    int items = 0;
};

// Milliseconds from creating the page to the first frame swapped with at
// least `cards` cards in it, then the mean of frames asked for with nothing
// changed.
Run timeToFrame(QQmlEngine& engine, const QByteArray& qml, int cards)
{
    QQuickWindow window;
    window.resize(kWindow);
    QElapsedTimer timer;
    timer.start();
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    auto* page = qobject_cast<QQuickItem*>(component.create());
    if (!page) {
        std::fprintf(stderr, "page failed: %s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    page->setParentItem(window.contentItem());
    page->setSize(kWindow);
    double elapsed = -1;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (elapsed < 0 && page->property("cards").toInt() >= cards)
            elapsed = double(timer.nsecsElapsed()) / 1e6;
    });
    window.show();
    QElapsedTimer guard;
    guard.start();
    while (elapsed < 0 && guard.elapsed() < 30000) {
        window.update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    Run run;
    run.firstFrameMs = elapsed;
    // Let what the first frame started settle, then time frames with nothing new.
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    int swapped = 0;
    const auto counter = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++swapped; });
    QElapsedTimer idle;
    idle.start();
    for (int i = 0; i < kIdleFrames; ++i) {
        const int before = swapped;
        window.update();
        while (swapped == before && guard.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    run.idleFrameMs = double(idle.nsecsElapsed()) / 1e6 / kIdleFrames;
    QObject::disconnect(counter);
    run.items = itemsUnder(window.contentItem());
    delete page;
    return run;
}

int tilesOf(int plugs)
{
    return plugs == 1 ? 1 : plugs * 4;
}

}  // namespace

int main(int argc, char** argv)
{
    casoru::testing::PageBench bench(argc, argv, QStringLiteral("bench"));
    const int runs = bench.runs(5);
    QQmlEngine& engine = bench.engine();
    const auto runWith = [&](int plugs) {
        // The backend holds every request back: the plugs can only come from the snapshot.
        QCoro::waitFor(DashboardSnapshot::write(QStringLiteral("bench"), plugsSnapshot(plugs)));
        return timeToFrame(engine, kDashboardPage, plugs);
    };

    // One untimed run loads the modules and warms the caches.
    runWith(1);

    std::vector<std::vector<double>> first(std::size(kSizes)), idle(std::size(kSizes));
    std::vector<int> items(std::size(kSizes));
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < std::size(kSizes); ++k) {
            // Each round in another order, so no size always follows another.
            const std::size_t at = i % 2 == 0 ? k : std::size(kSizes) - 1 - k;
            const Run r = runWith(kSizes[at]);
            if (r.firstFrameMs < 0) {
                std::fprintf(stderr, "the %d-plug dashboard did not reach a frame within 30 s\n", kSizes[at]);
                return 1;
            }
            first[at].push_back(r.firstFrameMs);
            idle[at].push_back(r.idleFrameMs);
            items[at] = r.items;
        }
    }
    const double baseFirst = casoru::testing::PageBench::median(first[0]);
    const double baseIdle = casoru::testing::PageBench::median(idle[0]);
    for (std::size_t k = 0; k < std::size(kSizes); ++k) {
        const double f = casoru::testing::PageBench::median(first[k]);
        const double d = casoru::testing::PageBench::median(idle[k]);
        std::printf("%5d plugs (%5d tiles): first frame %8.2f ms (%5.2fx)   idle frame %6.2f ms (%5.2fx)   %6d items\n",
                    kSizes[k], tilesOf(kSizes[k]), f, baseFirst > 0 ? f / baseFirst : 0.0, d,
                    baseIdle > 0 ? d / baseIdle : 0.0, items[k]);
    }
    std::printf("medians of %d runs; ratios against the page with one tile\n", runs);
    return 0;
}
