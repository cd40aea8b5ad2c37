#pragma once
// What a benchmark of one page starts with, in this order: the offscreen
// platform with the software renderer, the application and its services,
// private folders with an in-memory secure store, a fake backend that holds
// every request back (so a page gets only what the benchmark hands it), a
// session of `owner` valid for an hour, the root navigator (on firstRoute,
// when given, pushed before the application's routes are installed) and a
// QML engine with the application's types and theme.
//
//   int main(int argc, char** argv)
//   {
//       casoru::testing::PageBench bench(argc, argv, QStringLiteral("bench"));
//       const int runs = bench.runs(20);
//       ... bench.engine(), bench.backend(), bench.navigator() ...
//       std::printf("median %.2f ms\n", casoru::testing::PageBench::median(times));
//   }

#include <QDateTime>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QString>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/app_qml.h"
#include "app/app_services.h"
#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/design_system/casoru_theme_state.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/secure_store.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/utils/json_read.h"
#include "tests/support/fake_backend.h"

namespace casoru::testing {

class PageBench {
public:
    PageBench(int& argc, char** argv, const QString& owner, const QString& firstRoute = {})
        : platform_(), app_(argc, argv), argc_(argc), argv_(argv)
    {
        silenceDebugPrint();
        AppPaths::setTestRoot(root_.path());
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        backend_.setFallback([](const RecordedRequest&) { return FakeResponse{.hang = true}; });
        AppConfig config = AppConfig::builtInDefaults();
        config.production.apiBaseUrl = backend_.baseUrl();
        config.production.mqttUrl = QStringLiteral("wss://127.0.0.1:9/mqtt");
        installAppConfig(config);
        api_deps::Session session;
        session.token = QStringLiteral("bench-token");
        session.refreshToken = QStringLiteral("bench-refresh");
        session.userId = owner;
        session.expireDate = toIsoUtc(QDateTime::currentDateTimeUtc().addSecs(3600));
        session.refreshTokenExpireDate = toIsoUtc(QDateTime::currentDateTimeUtc().addDays(30));
        QCoro::waitFor(api_deps::saveSession(session));
        NavigatorState::setRoot(&navigator_);
        if (!firstRoute.isEmpty())
            navigator_.pushNamed(firstRoute);
        installAppQml();
        engine_ = std::make_unique<QQmlEngine>();
        CasoruThemeState::installInto(engine_.get());
    }
    ~PageBench()
    {
        engine_.reset();
        NavigatorState::setRoot(nullptr);
    }
    PageBench(const PageBench&) = delete;
    PageBench& operator=(const PageBench&) = delete;

    // The number of runs the command line asks for, else fallback.
    int runs(int fallback) const { return argc_ > 1 ? std::max(1, std::atoi(argv_[1])) : fallback; }

    FakeBackend& backend() { return backend_; }
    NavigatorState& navigator() { return navigator_; }
    QQmlEngine& engine() { return *engine_; }

    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        if (v.empty())
            return 0;
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }

private:
    // Set before the application exists, as the platform and renderer must be.
    struct Platform {
        Platform()
        {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        }
    };

    Platform platform_;
    QGuiApplication app_;
    int argc_;
    char** argv_;
    AppServices services_;
    QTemporaryDir root_;
    FakeBackend backend_;
    NavigatorState navigator_;
    std::unique_ptr<QQmlEngine> engine_;
};

}  // namespace casoru::testing
