// Times "Upload All Labels" of the uploads screen with 50 pending drafts
// (10 re-drawn stored pictures and 40 new ones) against a loopback fake
// backend that answers each request after 50 ms: the region updates go one
// after another, then the new pictures one multipart request each. Prints
// the total time and the requests the backend received. Nothing is asserted.
//
//   build-test/bin/uploads_screen_bench [drafts] [latency ms]   (default 50, 50)
#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "app/app_services.h"
#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/features/ai_detector/presentation/uploads_screen_state.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/services/faces/picture_drafts.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/utils/json_read.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"

// The settings, the session and the drafts are all in place before the screen object exists,
// because the screen gets its data from them and not from arguments. Loading the screen is kept
// out of the measured time. Only uploadPending() runs between the start of the timer and its
// reading.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so this must come first.
    // With the offscreen plugin the run needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    casoru::AppServices services;
    // atoi gives 0 for text that is not a number, and max lifts that to 1, so the division by
    // count at the end never divides by zero.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int latency = argc > 2 ? std::max(0, std::atoi(argv[2])) : 50;
    casoru::silenceDebugPrint();
    QTemporaryDir root;
    casoru::AppPaths::setTestRoot(root.path());
    casoru::SecureStore::setInstance(std::make_unique<casoru::MemorySecureStore>());

    casoru::testing::FakeBackend backend;
    casoru::testing::FakeResponse answer = casoru::testing::FakeResponse::envelope(nullptr);
    // The delay sits on the answer used for the POST and PUT routes. The two GET routes get
    // answers of their own, on which no delay is set here.
    answer.delayMs = latency;
    backend.route("POST", "/pictures", answer);
    backend.route("PUT", "/pictures/boundingBox", answer);
    backend.route("GET", "/pictures/labelsAndTypes",
                  casoru::testing::FakeResponse::envelope({{"items", casoru::Json::array()}}));
    backend.route("GET", "/pictures/byLabelAndType",
                  casoru::testing::FakeResponse::envelope({{"pictures", casoru::Json::array()}}));
    casoru::AppConfig config = casoru::AppConfig::builtInDefaults();
    config.production.apiBaseUrl = backend.baseUrl();
    casoru::installAppConfig(config);
    casoru::api_deps::Session session;
    session.token = QStringLiteral("bench-token");
    session.refreshToken = QStringLiteral("bench-refresh");
    session.userId = QStringLiteral("u1");
    // Both expiry times are counted from the application's own clock, so by that clock the session
    // is still valid while the bench runs.
    session.expireDate = casoru::toIsoUtc(casoru::Clock::instance().now().addSecs(3600));
    session.refreshTokenExpireDate = casoru::toIsoUtc(casoru::Clock::instance().now().addDays(30));
    casoru::testing::runSync(casoru::api_deps::saveSession(session));

    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(QColor(90, 120, 150));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "PNG");

    QList<casoru::PictureDraft> list;
    // Every draft carries the same PNG, encoded once above. QByteArray shares its data between
    // copies, so more drafts do not mean more picture buffers in the list.
    for (int i = 0; i < count; ++i) {
        casoru::PictureDraft d;
        d.id = QString::number(1000 + i);
        d.bytes = png;
        d.label = QStringLiteral("Person %1").arg(i % 5);
        d.type = QStringLiteral("face");
        d.points = {{100, 80}, {300, 320}};
        d.drawWidth = 640;
        d.drawHeight = 480;
        d.shape = QStringLiteral("box");
        // With 50 drafts, i = 0, 5, ... 45 get an editingId, which makes 10 re-drawn pictures and
        // 40 new ones. The label uses the same remainder, so the re-drawn ones are all "Person 0".
        if (i % 5 == 0)
            d.editingId = QStringLiteral("stored-%1").arg(i);
        list.push_back(d);
    }
    // The list reaches the screen through this store alone, so it must be written before
    // bootstrap().
    casoru::PictureDrafts(casoru::PictureDrafts::Dialect::uploads).persistPending(list);

    casoru::UploadsScreenState screen;
    casoru::testing::runSync(screen.bootstrap(), 60000);
    // The backend's log already holds what bootstrap() asked for. Counting from this index leaves
    // those requests out.
    const qsizetype before = backend.requests().size();
    QElapsedTimer t;
    t.start();
    casoru::testing::runSync(screen.uploadPending(false), 600000);
    const double ms = t.nsecsElapsed() / 1e6;
    qsizetype updates = 0;
    qsizetype uploads = 0;
    for (qsizetype i = before; i < backend.requests().size(); ++i) {
        const casoru::testing::RecordedRequest& r = backend.requests().at(i);
        // Paths are compared whole, so a region update is not also counted as an upload, and the
        // GET requests fall in neither count.
        updates += r.path == QLatin1String("/pictures/boundingBox") ? 1 : 0;
        uploads += r.method == QLatin1String("POST") && r.path == QLatin1String("/pictures") ? 1 : 0;
    }
    // The figure per draft includes the waiting. If 50 requests ran strictly in turn at 50 ms,
    // waiting alone would take 2500 ms, or 50 ms a draft.
    std::printf("%d drafts of %lld bytes, %d ms latency: %.0f ms in all, %.1f ms a draft\n", count,
                static_cast<long long>(png.size()), latency, ms, ms / count);
    std::printf("requests sent: %lld region updates, %lld uploads; drafts left: %lld\n",
                static_cast<long long>(updates), static_cast<long long>(uploads),
                static_cast<long long>(screen.drafts().size()));
    casoru::PreferencesStore::resetInstance();
    casoru::AppPaths::setTestRoot({});
    return 0;
}
