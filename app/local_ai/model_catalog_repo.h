#pragma once
// The local model catalog: what the model hub discovery finds, the catalog
// document shipped with the application and an optional remote catalog
// document, merged (a later source wins over an earlier one) and kept to the
// entries for this platform.
//
//   ModelCatalogRepo repo(LocalAiPrefs().getRemoteCatalogUrl());
//   const QList<ModelEntry> entries = co_await repo.load();      // never fails
//
// The three sources run at once. The discovery is waited for at most 6 s;
// one that takes longer runs on with state of its own and fills its cache
// for the next load. The remote document is fetched only from an https
// address, with an 8 s request time-out and 9 s for the whole step. Every
// source is outside input: one that fails or is unreadable counts as an
// empty list and leaves one debug line ("LocalAI: ..."); an answer other
// than 200 from the remote address is an empty list without one.
//
// Each caller makes a fresh repository; the discovery's day-long cache keeps
// repeated loads cheap. A load keeps what it needs alive on its own, so the
// repository may go while a load is on its way.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "app/local_ai/model_entry.h"

namespace casoru {

class HfCollectionDiscovery;
class PinnedHttpClient;

class ModelCatalogRepo {
public:
    static constexpr qint64 kDiscoveryLimitMs = 6000;
    static constexpr qint64 kRemoteRequestTimeoutMs = 8000;
    static constexpr qint64 kRemoteStepLimitMs = 9000;
    static constexpr const char* kBundledAsset = ":/assets/local_ai/model_catalog.json";

    // remoteCatalogUrl: the stored remote catalog address, none for no
    // remote source. bundledAsset: the shipped document (tests give theirs).
    explicit ModelCatalogRepo(std::optional<QString> remoteCatalogUrl = std::nullopt,
                              QString bundledAsset = QString::fromLatin1(kBundledAsset));
    ~ModelCatalogRepo();
    ModelCatalogRepo(const ModelCatalogRepo&) = delete;
    ModelCatalogRepo& operator=(const ModelCatalogRepo&) = delete;

    QCoro::Task<QList<ModelEntry>> load();

    // Overlays a list on a base list: an overlay entry with the address of a
    // base entry takes its place; one that only shares an id removes that
    // entry and is appended. One pass over each list.
    static QList<ModelEntry> merge(const QList<ModelEntry>& base, const QList<ModelEntry>& overlay);
    // The entries whose platforms name platform, in order.
    static QList<ModelEntry> forPlatform(const QList<ModelEntry>& entries, const QString& platform);
    // Whether the remote catalog may be fetched from this address.
    static bool remoteAddressAllowed(const QString& address);

private:
    std::optional<QString> remoteUrl_;
    QString bundledAsset_;
    std::shared_ptr<PinnedHttpClient> http_;
    std::shared_ptr<HfCollectionDiscovery> discovery_;
};

}  // namespace casoru
