// Times the dashboard's first paint from its stored snapshot: building the
// dashboard page with 50 plugs read from the snapshot in the real cache
// file, up to the first frame that shows them, against the first frame of an
// empty page. The backend holds every request back, so only the snapshot can fill
// the page. Offscreen, software renderer; the two kinds of run alternate in
// one process and the medians and their ratio are printed. Nothing is
// asserted.
//
//   build/bin/dashboard_first_frame_bench [runs]     (default 20 of each)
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

constexpr int kPlugs = 50;
const QSize kWindow(1280, 720);

// The dashboard page itself, as the home tab loads it; it counts as shown
// once it is framed (past its spinner) with the snapshot's plugs in it.
const QByteArray kDashboardPage = R"(
import QtQuick
import Casoru.Core
Item {
    readonly property var page: loader.item
    property int cards: page && !page.pageState.showSpinner ? page.screenState.extensions.length : 0
    Loader {
        id: loader
        anchors.fill: parent
        source: ScreenRegistry.urlFor("DashboardScreen")
    }
}
)";

const QByteArray kEmptyPage = R"(
import QtQuick
Item { property int cards: 0 }
)";

DashboardSnapshot fiftyPlugs()
{
    DashboardSnapshot s;
    for (int i = 0; i < kPlugs; ++i) {
        Json sockets = Json::array();
        for (int k = 1; k <= 4; ++k)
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

// Milliseconds from creating the page to the first frame swapped with at
// least `cards` cards in it.
double timeToFrame(QQmlEngine& engine, const QByteArray& qml, int cards)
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
    while (elapsed < 0 && guard.elapsed() < 10000) {
        window.update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    delete page;
    return elapsed;
}

}  // namespace

int main(int argc, char** argv)
{
    casoru::testing::PageBench bench(argc, argv, QStringLiteral("bench"));
    const int runs = bench.runs(20);
    // The backend holds every request back: the plugs can only come from the snapshot.
    QCoro::waitFor(DashboardSnapshot::write(QStringLiteral("bench"), fiftyPlugs()));
    QQmlEngine& engine = bench.engine();

    // One untimed run of each loads the modules and warms the caches.
    timeToFrame(engine, kEmptyPage, 0);
    timeToFrame(engine, kDashboardPage, kPlugs);

    std::vector<double> empty, page;
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            empty.push_back(timeToFrame(engine, kEmptyPage, 0));
            page.push_back(timeToFrame(engine, kDashboardPage, kPlugs));
        } else {
            page.push_back(timeToFrame(engine, kDashboardPage, kPlugs));
            empty.push_back(timeToFrame(engine, kEmptyPage, 0));
        }
    }
    if (std::count(page.begin(), page.end(), -1.0) > 0) {
        std::fprintf(stderr, "the dashboard did not reach a frame within 10 s\n");
        return 1;
    }
    const double e = casoru::testing::PageBench::median(empty);
    const double g = casoru::testing::PageBench::median(page);
    std::printf("first frame, empty page:            median %8.2f ms (%d runs)\n", e, runs);
    std::printf("first frame, %d-plug dashboard:     median %8.2f ms (%d runs)\n", kPlugs, g, runs);
    std::printf("ratio dashboard / empty: %.2f\n", e > 0 ? g / e : 0.0);
    return 0;
}
