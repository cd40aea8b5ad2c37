// Times an upload of 50 new training pictures against a loopback fake
// backend that answers each request after 50 ms: the pictures go one
// multipart request after another, so the total is about 50 × (latency +
// transfer). Printed to judge whether parallel requests are worth asking
// for. Nothing is asserted.
//
//   build/bin/picture_upload_bench [pictures] [latency ms]   (default 50, 50)
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "app/app_services.h"
#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/secure_store.h"
#include "app/services/faces/pictures_service.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/utils/json_read.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The services the clients reach, as the application's root holds them.
    casoru::AppServices services;
    const int pictures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int latency = argc > 2 ? std::max(0, std::atoi(argv[2])) : 50;
    casoru::silenceDebugPrint();
    QTemporaryDir root;
    casoru::AppPaths::setTestRoot(root.path());
    casoru::SecureStore::setInstance(std::make_unique<casoru::MemorySecureStore>());

    casoru::testing::FakeBackend backend;
    casoru::testing::FakeResponse answer = casoru::testing::FakeResponse::envelope(nullptr);
    answer.delayMs = latency;
    backend.route("POST", "/pictures", answer);
    casoru::AppConfig config = casoru::AppConfig::builtInDefaults();
    config.production.apiBaseUrl = backend.baseUrl();
    casoru::installAppConfig(config);
    casoru::api_deps::Session session;
    session.token = QStringLiteral("bench-token");
    session.refreshToken = QStringLiteral("bench-refresh");
    session.userId = QStringLiteral("u1");
    session.expireDate = casoru::toIsoUtc(casoru::Clock::instance().now().addSecs(3600));
    session.refreshTokenExpireDate = casoru::toIsoUtc(casoru::Clock::instance().now().addDays(30));
    casoru::testing::runSync(casoru::api_deps::saveSession(session));

    // A 640 × 480 camera frame as a PNG, as the uploads screen sends it.
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(QColor(90, 120, 150));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "PNG");

    QList<casoru::PendingUpload> items;
    for (int i = 0; i < pictures; ++i) {
        casoru::PendingUpload item;
        item.label = QStringLiteral("Person %1").arg(i % 5);
        item.type = QStringLiteral("face");
        item.points = {{100, 80}, {300, 320}};
        item.bytes = png;
        item.imageWidth = 640;
        item.imageHeight = 480;
        item.shape = QStringLiteral("box");
        items.push_back(item);
    }
    QElapsedTimer t;
    t.start();
    casoru::testing::runSync(casoru::PicturesService::upload(QStringLiteral("u1"), items), 600000);
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("%d pictures of %lld bytes, %d ms latency: %.0f ms in all, %.1f ms each (%.1f ms above the latency)\n",
                pictures, static_cast<long long>(png.size()), latency, ms, ms / pictures, ms / pictures - latency);
    std::printf("requests received: %lld\n", static_cast<long long>(backend.requests().size()));
    casoru::AppPaths::setTestRoot({});
    return 0;
}
