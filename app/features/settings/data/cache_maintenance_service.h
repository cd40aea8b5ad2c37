#pragma once
// What this computer keeps as cache, measured and emptied per kind for the
// "Clear cache" screen: the app's cached pages and lists, the local copy of
// the chats, the pictures held in memory, the application's scratch folder
// and the face pictures synced for recognition. Clearing never touches the
// account, the sign-in, unsent work (chat outbox, device commands waiting to
// be sent) or the downloaded models. Folders are walked on a worker thread,
// never through a link, and what cannot be read or deleted is skipped.
//
//   CacheMaintenanceService cache;
//   const CacheMaintenanceService::Sizes sizes = co_await cache.sizes();
//   co_await cache.clear(CacheKind::temp);
//   CacheMaintenanceService::humanSize(1536);     // "1.5 KB"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>

namespace casoru {

// In the order of the tiles, of measuring and of clearing.
enum class CacheKind { appData, chat, images, temp, facePictures };

class CacheMaintenanceService {
public:
    using Sizes = std::map<CacheKind, std::optional<qint64>>;

    static const QList<CacheKind>& kinds();

    // Every kind, measured side by side; absent where a measurement failed.
    QCoro::Task<Sizes> sizes();
    QCoro::Task<std::optional<qint64>> sizeOf(CacheKind kind);
    // Any failure is swallowed: the next measurement shows what is left.
    QCoro::Task<> clear(CacheKind kind);
    // One after the other, in the order given.
    QCoro::Task<> clearMany(QList<CacheKind> kinds);

    // "—" for none, "Empty" for nothing, else B/KB/MB/GB/TB with one decimal
    // below 100 (a half rounds up).
    static QString humanSize(std::optional<qint64> bytes);

    // The bytes of the files below folder (0 when it does not exist); links
    // are neither counted nor followed, and a file that cannot be read is
    // skipped. Blocking: the screen's callers go through dirSizeAsync.
    static qint64 dirSize(const QString& folder);
    // Deletes everything inside folder but the paths in keep (and the
    // folders on their way); links are removed, never followed, and an entry
    // that cannot be deleted is skipped. The folder itself stays.
    static void emptyDir(const QString& folder, const QStringList& keep = {});
    static QCoro::Task<qint64> dirSizeAsync(QString folder);
    static QCoro::Task<> emptyDirAsync(QString folder, QStringList keep = {});

private:
    QCoro::Task<std::optional<qint64>> measure(CacheKind kind);
    QCoro::Task<> empty(CacheKind kind);
};

}  // namespace casoru
