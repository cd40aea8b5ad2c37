#include "app/local_ai/model_catalog_repo.h"

#include <QFile>
#include <QHash>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/local_ai/hf_collection_discovery.h"
#include "app/platform/platform_info.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/utils/completion.h"

namespace casoru {
namespace {

// One source's answer, filled by a coroutine of its own so that the load
// can stop waiting for it without stopping it.
struct CatalogSourceSlot {
    QList<ModelEntry> entries;
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
};

QList<ModelEntry> readBundledCatalog(const QString& path)
{
    QString failure;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw CatalogReadError("cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
        return readCatalogDocument(file.readAll(), CatalogSource::bundled);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    debugPrint(QStringLiteral("LocalAI: failed to load bundled catalog: ") + failure);
    return {};
}

QCoro::Task<QList<ModelEntry>> fetchRemoteCatalog(std::shared_ptr<PinnedHttpClient> http, QString address)
{
    // The address is whatever the user stored; a catalog names files that
    // are downloaded and opened later, so it travels only over TLS.
    if (!ModelCatalogRepo::remoteAddressAllowed(address))
        throw CatalogReadError("only https addresses are fetched");
    HttpRequest request;
    request.url = QUrl(address, QUrl::StrictMode);
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(ModelCatalogRepo::kRemoteRequestTimeoutMs);
    const HttpResponse response = co_await http->send(std::move(request), options);
    if (response.status != 200)
        co_return QList<ModelEntry>();
    QList<ModelEntry> entries = readCatalogDocument(response.body, CatalogSource::remote);
    co_return entries;
}

qint64 catalogRemainingMs(qint64 limitMs, qint64 startedMs)
{
    return std::max<qint64>(0, limitMs - (Clock::instance().monotonicMs() - startedMs));
}

}  // namespace

ModelCatalogRepo::ModelCatalogRepo(std::optional<QString> remoteCatalogUrl, QString bundledAsset)
    : remoteUrl_(std::move(remoteCatalogUrl)),
      bundledAsset_(std::move(bundledAsset)),
      http_(std::make_shared<PinnedHttpClient>()),
      discovery_(std::make_shared<HfCollectionDiscovery>())
{}

ModelCatalogRepo::~ModelCatalogRepo() = default;

bool ModelCatalogRepo::remoteAddressAllowed(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QList<ModelEntry> ModelCatalogRepo::merge(const QList<ModelEntry>& base, const QList<ModelEntry>& overlay)
{
    // The address map in order: places that removal empties, an index from
    // address to slot. The identifier map only answers which address an id
    // was last put under.
    std::vector<std::optional<ModelEntry>> places;
    places.reserve(size_t(base.size() + overlay.size()));
    QHash<QString, size_t> slotOfUrl;
    QHash<QString, QString> urlOfId;
    slotOfUrl.reserve(base.size() + overlay.size());
    urlOfId.reserve(base.size() + overlay.size());
    auto put = [&](const ModelEntry& e) {
        const auto at = slotOfUrl.constFind(e.url);
        if (at != slotOfUrl.constEnd()) {
            places[*at] = e;
        } else {
            slotOfUrl.insert(e.url, places.size());
            places.emplace_back(e);
        }
        urlOfId.insert(e.id, e.url);
    };
    for (const ModelEntry& e : base)
        put(e);
    for (const ModelEntry& e : overlay) {
        if (const auto at = slotOfUrl.constFind(e.url); at != slotOfUrl.constEnd())
            urlOfId.remove(places[*at]->id);
        if (const auto known = urlOfId.constFind(e.id); known != urlOfId.constEnd()) {
            if (const auto at = slotOfUrl.constFind(*known); at != slotOfUrl.constEnd()) {
                places[*at].reset();
                slotOfUrl.erase(at);
            }
        }
        put(e);
    }
    QList<ModelEntry> out;
    out.reserve(slotOfUrl.size());
    for (std::optional<ModelEntry>& slot : places) {
        if (slot)
            out.append(std::move(*slot));
    }
    return out;
}

QList<ModelEntry> ModelCatalogRepo::forPlatform(const QList<ModelEntry>& entries, const QString& platform)
{
    QList<ModelEntry> out;
    for (const ModelEntry& e : entries) {
        if (e.platforms.contains(platform))
            out.append(e);
    }
    return out;
}

QCoro::Task<QList<ModelEntry>> ModelCatalogRepo::load()
{
    const qint64 started = Clock::instance().monotonicMs();

    auto discovered = std::make_shared<CatalogSourceSlot>();
    spawnGuarded(
        [discovery = discovery_, discovered]() -> QCoro::Task<> {
            QList<ModelEntry> found;
            QString failure;
            bool failed = false;
            try {
                found = co_await discovery->load();
            } catch (...) {
                failed = true;
                failure = describeException(std::current_exception());
            }
            if (failed)
                debugPrint(QStringLiteral("LocalAI: HF discovery failed: ") + failure);
            discovered->entries = std::move(found);
            discovered->done->finish();
        },
        QStringLiteral("local_ai.catalog.discovery"));

    auto remote = std::make_shared<CatalogSourceSlot>();
    if (remoteUrl_) {
        spawnGuarded(
            [http = http_, address = *remoteUrl_, remote]() -> QCoro::Task<> {
                QList<ModelEntry> found;
                QString failure;
                bool failed = false;
                try {
                    found = co_await fetchRemoteCatalog(http, address);
                } catch (...) {
                    failed = true;
                    failure = describeException(std::current_exception());
                }
                if (failed)
                    debugPrint(QStringLiteral("LocalAI: remote catalog fetch failed: ") + failure);
                remote->entries = std::move(found);
                remote->done->finish();
            },
            QStringLiteral("local_ai.catalog.remote"));
    } else {
        remote->done->finish();
    }

    const QList<ModelEntry> bundled = readBundledCatalog(bundledAsset_);

    // From here on nothing of the repository is touched: it may be gone.
    const bool discoveredInTime = co_await waitFor(discovered->done, catalogRemainingMs(kDiscoveryLimitMs, started));
    const bool remoteInTime = co_await waitFor(remote->done, catalogRemainingMs(kRemoteStepLimitMs, started));
    QList<ModelEntry> merged = merge(discoveredInTime ? discovered->entries : QList<ModelEntry>(), bundled);
    merged = merge(merged, remoteInTime ? remote->entries : QList<ModelEntry>());
    QList<ModelEntry> out = forPlatform(merged, platformName());
    co_return out;
}

}  // namespace casoru
