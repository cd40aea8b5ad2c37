// Times the dashboard's first paint from its stored snapshot: building the
// dashboard page with 50 plugs read from the snapshot in the real cache
// file, up to the first frame that shows them, against the first frame of an
// empty page. The backend holds every request back, so only the snapshot can fill
// the page. Offscreen, software renderer; the two kinds of run alternate in
// one process and the medians and their ratio are printed. Nothing is
// asserted.
//
//   build/bin/dashboard_first_frame_bench [runs]     (default 20 of each)
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/app_qml.h"
#include "app/app_services.h"
#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/design_system/casoru_theme_state.h"
#include "app/features/dashboard/domain/dashboard_snapshot.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/secure_store.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/utils/json_read.h"
#include "tests/support/fake_backend.h"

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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    AppServices services;
    silenceDebugPrint();
    QTemporaryDir root;
    AppPaths::setTestRoot(root.path());
    SecureStore::setInstance(std::make_unique<MemorySecureStore>());

    // Every request waits for ever: the plugs can only come from the snapshot.
    casoru::testing::FakeBackend backend;
    backend.setFallback([](const casoru::testing::RecordedRequest&) { return casoru::testing::FakeResponse{.hang = true}; });
    AppConfig config = AppConfig::builtInDefaults();
    config.production.apiBaseUrl = backend.baseUrl();
    config.production.mqttUrl = QStringLiteral("wss://127.0.0.1:9/mqtt");
    installAppConfig(config);
    api_deps::Session session;
    session.token = QStringLiteral("bench-token");
    session.refreshToken = QStringLiteral("bench-refresh");
    session.userId = QStringLiteral("bench");
    session.expireDate = toIsoUtc(QDateTime::currentDateTimeUtc().addSecs(3600));
    session.refreshTokenExpireDate = toIsoUtc(QDateTime::currentDateTimeUtc().addDays(30));
    QCoro::waitFor(api_deps::saveSession(session));
    QCoro::waitFor(DashboardSnapshot::write(QStringLiteral("bench"), fiftyPlugs()));

    // The page's app bar reaches the navigator.
    NavigatorState navigator;
    NavigatorState::setRoot(&navigator);
    installAppQml();
    QQmlEngine engine;
    CasoruThemeState::installInto(&engine);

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
    const double e = median(empty);
    const double g = median(page);
    std::printf("first frame, empty page:            median %8.2f ms (%d runs)\n", e, runs);
    std::printf("first frame, %d-plug dashboard:     median %8.2f ms (%d runs)\n", kPlugs, g, runs);
    std::printf("ratio dashboard / empty: %.2f\n", e > 0 ? g / e : 0.0);
    return 0;
}
