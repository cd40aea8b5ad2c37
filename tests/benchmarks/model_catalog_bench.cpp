// Times the local model catalog. First a load whose outside sources all hang
// for 10 s (every model hub answer and the remote catalog, on a loopback
// fake): the sources run side by side, so the load should answer once the
// remote request gives up (8 s, within its 9 s step), not after the sum of
// the waits; a second load within the day asks the hub nothing. Then the
// merge of n base entries with n overlay entries (half of them the base's
// addresses, a quarter the base's ids, the rest new) for n = 5,000 and
// 50,000: the time per entry should stay about the same. Nothing is asserted.
//
//   build/bin/model_catalog_bench
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <utility>

#include "app/app_services.h"
#include "app/local_ai/hf_collection_discovery.h"
#include "app/local_ai/model_catalog_repo.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"

namespace {

using casoru::ModelCatalogRepo;
using casoru::ModelEntry;
using casoru::testing::FakeBackend;
using casoru::testing::FakeResponse;
using casoru::testing::Json;

constexpr int kSlowMs = 10000;

FakeResponse slow(FakeResponse r)
{
    r.delayMs = kSlowMs;
    return r;
}

double timedLoadMs(std::optional<QString> remote, int& hubRequests, FakeBackend& backend)
{
    const qsizetype before = backend.requests().size();
    ModelCatalogRepo repo(std::move(remote));
    QElapsedTimer timer;
    timer.start();
    const QList<ModelEntry> entries = casoru::testing::runSync(repo.load(), 60000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    hubRequests = 0;
    for (qsizetype i = before; i < backend.requests().size(); ++i)
        hubRequests += backend.requests()[i].path.startsWith("/hub/") ? 1 : 0;
    std::printf("  %zd entries\n", static_cast<ssize_t>(entries.size()));
    return ms;
}

// n entries with the ids idPrefix-idFrom... at the addresses of urlFrom...
QList<ModelEntry> entries(int n, const char* idPrefix, int idFrom, int urlFrom)
{
    QList<ModelEntry> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        ModelEntry e;
        e.id = QStringLiteral("%1-%2").arg(QLatin1String(idPrefix)).arg(idFrom + i);
        e.url = QStringLiteral("https://files.example/%1.task").arg(urlFrom + i);
        e.platforms = {QStringLiteral("linux")};
        out.append(e);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    casoru::AppServices services;
    QTemporaryDir root;
    casoru::AppPaths::setTestRoot(root.path());
    casoru::SecureStore::setInstance(std::make_unique<casoru::MemorySecureStore>());

    {
        FakeBackend backend;
        casoru::AppConfig config = casoru::AppConfig::builtInDefaults();
        config.modelHubBaseUrl = backend.baseUrl() + QStringLiteral("/hub");
        casoru::installAppConfig(config);
        const Json desk = Json::array({Json{{"slug", "o/desk"}, {"title", "Desktop models"}}});
        backend.route("GET", "/hub/api/collections", slow(FakeResponse::json(200, desk)));
        backend.route(
            "GET", "/hub/api/collections/*",
            slow(FakeResponse::json(200, Json{{"items", Json::array({Json{{"type", "model"}, {"id", "o/m"}}})}})));
        backend.route("GET", "/hub/api/models/*",
                      slow(FakeResponse::json(200, Json::array({Json{{"path", "m.task"}, {"size", 5 << 20}}}))));
        backend.route("GET", "/catalog.json", slow(FakeResponse::json(200, Json::array())));

        int asked = 0;
        std::printf("every source %d ms late:\n", kSlowMs);
        const double first = timedLoadMs(backend.baseUrl() + "/catalog.json", asked, backend);
        std::printf("  load answered in %.0f ms (%d hub requests so far)\n", first, asked);
        // The discovery runs on past the load's limit; its three stages of
        // 10 s each fill the cache.
        QElapsedTimer discovery;
        discovery.start();
        casoru::testing::waitUntil(
            [] { return casoru::PreferencesStore::instance().contains(casoru::HfCollectionDiscovery::kCacheTimeKey); },
            60000);
        std::printf("  the discovery filled its cache %.0f ms later\n", double(discovery.elapsed()));
        const double second = timedLoadMs(std::nullopt, asked, backend);
        std::printf("second load without a remote: %.0f ms, %d hub requests\n", second, asked);
    }

    std::printf("%10s %12s %14s\n", "n", "merge ms", "us per entry");
    for (int n : {5'000, 50'000}) {
        const QList<ModelEntry> base = entries(n, "base", 0, 0);
        QList<ModelEntry> overlay = entries(n / 2, "over", 0, 0);     // the base's addresses
        overlay.append(entries(n / 4, "base", n / 2, n));             // the base's ids, new addresses
        overlay.append(entries(n - n / 2 - n / 4, "new", 0, 2 * n));  // new entries
        QElapsedTimer timer;
        timer.start();
        const QList<ModelEntry> merged = ModelCatalogRepo::merge(base, overlay);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%10d %12.1f %14.3f   (%zd entries out)\n", n, ms, ms * 1000.0 / (2.0 * n),
                    static_cast<ssize_t>(merged.size()));
    }
    casoru::PreferencesStore::resetInstance();
    casoru::AppPaths::setTestRoot({});
    return 0;
}
