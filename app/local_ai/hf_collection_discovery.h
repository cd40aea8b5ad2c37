#pragma once
// Finds on-device model files on the public model hub without a catalog
// update: the public collections of two hub organisations, kept when their
// title names a platform family, and in them every model repository that
// offers a ".litertlm" or ".task" file, each turned into a ModelEntry.
//
//   auto discovery = std::make_shared<HfCollectionDiscovery>();   // hub base from appConfig()
//   QList<ModelEntry> found = co_await discovery->load();        // never fails
//
// The answer is cached in the preferences store for 24 hours (exactly 24
// hours still counts as fresh). A fetch in which no owner or no collection
// could be asked at all is a failed fetch: the cached list of any age stays
// stored with its time stamp and is answered, so an outage never replaces
// good results with an empty list for a day. An honest empty answer (the
// hub answered, nothing matched) is cached like any other.
//
// Every hub answer is outside input: each request's failure (transport,
// status, a body that is not the expected JSON) is contained at its stage
// with one debug line, and the rest of the discovery goes on.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "app/local_ai/model_entry.h"

namespace casoru {

class PinnedHttpClient;

// A hub answer that is not what its request promises.
class HubAnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HfCollectionDiscovery {
public:
    static constexpr const char* kCacheKey = "local_ai_hf_discovery_cache_v3";
    static constexpr const char* kCacheTimeKey = "local_ai_hf_discovery_cache_ts_v3";
    static constexpr qint64 kCacheFreshMs = 86'400'000;
    static constexpr qint64 kCollectionsTimeoutMs = 15000;
    static constexpr qint64 kCollectionTimeoutMs = 15000;
    static constexpr qint64 kTreeTimeoutMs = 20000;

    struct Collection {
        QString slug;
        QString title;
        bool operator==(const Collection&) const = default;
    };
    struct FileCandidate {
        QString path;
        qint64 size = 0;
        ModelFormat format = ModelFormat::task;
        bool operator==(const FileCandidate&) const = default;
    };

    // The hub of the configuration file (modelHubBaseUrl, modelHubHostName).
    HfCollectionDiscovery();
    HfCollectionDiscovery(QString hubBase, QString hubHostName);
    ~HfCollectionDiscovery();
    HfCollectionDiscovery(const HfCollectionDiscovery&) = delete;
    HfCollectionDiscovery& operator=(const HfCollectionDiscovery&) = delete;

    // The cached list while fresh, else a fresh fetch (then cached), else
    // the cached list of any age, else an empty list.
    QCoro::Task<QList<ModelEntry>> load();

    // The cached list; none when there is none, it cannot be read, or
    // (unless allowStale) it is older than 24 hours.
    static std::optional<QList<ModelEntry>> readCache(bool allowStale = false);

    // Readers of the hub's answers; each throws HubAnswerError for a body
    // that is not the JSON it should be.
    // "/api/collections?owner=": the collections with a slug and a title.
    static QList<Collection> readCollections(const QByteArray& body);
    // "/api/collections/<slug>": the ids of its model items.
    static QStringList readCollectionItems(const QByteArray& body);
    // "/api/models/<repo>/tree/main": the model file to offer, if any.
    static std::optional<FileCandidate> pickModelFile(const QByteArray& body);

    // The platform words a collection's title gives, none when it names no
    // platform family.
    static std::optional<QStringList> titlePlatforms(const QString& title);
    // The entry for repository repoId ("owner/name") offering file; none
    // when no address can be built from them.
    static std::optional<ModelEntry> buildEntry(const QString& repoId, const FileCandidate& file, bool multimodal,
                                                const QSet<QString>& platforms, const QString& hubBase,
                                                const QString& hubHostName);

private:
    QCoro::Task<QList<ModelEntry>> fetchFresh();

    QString hubBase_;
    QString hubHostName_;
    std::unique_ptr<PinnedHttpClient> http_;
};

}  // namespace casoru
