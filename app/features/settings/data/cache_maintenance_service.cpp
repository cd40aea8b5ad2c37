/*
 * Measures and empties the application's caches, one kind at a time. Sizes run through a guarded
 * measurement that turns a failure into an unknown size, and clearing runs through a guarded step
 * that swallows it, so one bad cache does not stop the others. Folder walks go to a worker thread
 * while the calling coroutine waits. Emptying a folder spares a list of paths, which protects
 * scratch files that are still in use.
 */
#include "app/features/settings/data/cache_maintenance_service.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <exception>

#include "app/core/service_registry.h"
#include "app/platform/scratch_dir.h"
#include "app/services/chat_local_db.h"
#include "app/services/device_control.h"
#include "app/services/faces/face_pictures_sync_service.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/decoded_image_cache.h"

namespace casoru {
namespace {

// The slash keeps the match on whole path pieces: keeping "/t/a" covers "/t/a" and "/t/a/x" but
// not "/t/ab".
bool cacheKept(const QString& path, const QStringList& keep)
{
    for (const QString& k : keep)
        if (path == k || path.startsWith(k + QLatin1Char('/')))
            return true;
    return false;
}

// Looks the other way from cacheKept: true when a kept path lies somewhere below this folder, so
// the folder must be entered rather than removed whole.
bool cacheHoldsKept(const QString& folder, const QStringList& keep)
{
    for (const QString& k : keep)
        if (k.startsWith(folder + QLatin1Char('/')))
            return true;
    return false;
}

}  // namespace

const QList<CacheKind>& CacheMaintenanceService::kinds()
{
    static const QList<CacheKind> all = {CacheKind::appData, CacheKind::chat, CacheKind::images, CacheKind::temp,
                                         CacheKind::facePictures};
    return all;
}

QString CacheMaintenanceService::humanSize(std::optional<qint64> bytes)
{
    if (!bytes)
        return QStringLiteral("\u2014");
    if (*bytes <= 0)
        return QStringLiteral("Empty");
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(*bytes);
    int unit = 0;
    // Stops at TB, the last unit in the table, so larger sizes grow in number instead of running
    // past its end.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    // Halves round up (1280 B is 1.25 KB: "1.3 KB"), which printf's rounding does not promise.
    const bool whole = unit == 0 || value >= 100;
    // Bytes and values from 100 up show no decimal: 1536 B gives "1.5 KB", 153600 B gives "150
    // KB".
    const QString number = whole ? QString::number(std::floor(value + 0.5), 'f', 0)
                                 : QString::number(std::floor(value * 10 + 0.5) / 10, 'f', 1);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

qint64 CacheMaintenanceService::dirSize(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return 0;
    qint64 total = 0;
    // Links are neither counted nor followed, so files outside the folder do not add to its size.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A file gone since the listing, or one that cannot be read, counts nothing.
        if (info.isFile() && !info.isSymLink())
            total += std::max<qint64>(0, info.size());
    }
    return total;
}

void CacheMaintenanceService::emptyDir(const QString& folder, const QStringList& keep)
{
    const QFileInfo self(folder);
    // A folder that is itself a link is left alone, as emptying it would delete files at the place
    // it points to.
    if (!self.isDir() || self.isSymLink())
        return;
    QStringList kept;
    // Paths are compared as text, so both sides are cleaned first. The entries are absolute, so
    // the kept paths must be absolute too.
    for (const QString& k : keep)
        kept << QDir::cleanPath(k);
    // The System filter also lists broken links, which would otherwise be left behind.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = QDir::cleanPath(entry.absoluteFilePath());
        if (cacheKept(path, kept))
            continue;
        if (entry.isSymLink() || !entry.isDir()) {
            // A link goes itself; what it points at stays.
            QFile::remove(path);
        } else if (cacheHoldsKept(path, kept)) {
            // Going down one level removes the neighbours of the kept path while the folders
            // leading to it stay.
            emptyDir(path, kept);
        } else {
            QDir(path).removeRecursively();
        }
    }
}

QCoro::Task<qint64> CacheMaintenanceService::dirSizeAsync(QString folder)
{
    // The folder name is captured by value because the lambda runs on another thread.
    QFuture<qint64> walk = QtConcurrent::run([folder] { return dirSize(folder); });
    const qint64 bytes = co_await walk;
    co_return bytes;
}

QCoro::Task<> CacheMaintenanceService::emptyDirAsync(QString folder, QStringList keep)
{
    QFuture<void> walk = QtConcurrent::run([folder, keep] { emptyDir(folder, keep); });
    co_await walk;
}

QCoro::Task<std::optional<qint64>> CacheMaintenanceService::measure(CacheKind kind)
{
    switch (kind) {
    case CacheKind::appData: {
        const qint64 bytes = co_await AppDataCache::instance().totalBytes();
        co_return bytes;
    }
    case CacheKind::chat: {
        const QFileInfo file(ChatLocalDb::defaultPath());
        // A missing database is a known size of 0, shown as "Empty", not an unknown one.
        co_return file.exists() ? file.size() : 0;
    }
    case CacheKind::images: co_return DecodedImageCache::totalBytes();
    case CacheKind::temp: {
        const QString root = ScratchDir::path();
        // Without a scratch folder there is nothing to measure, so the size is unknown and shows
        // as a dash.
        if (root.isEmpty())
            co_return std::nullopt;
        const qint64 bytes = co_await dirSizeAsync(root);
        co_return bytes;
    }
    case CacheKind::facePictures: {
        const qint64 bytes = co_await dirSizeAsync(FacePicturesSyncService::getPicturesDirectoryPath());
        co_return bytes;
    }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> CacheMaintenanceService::sizeOf(CacheKind kind)
{
    std::optional<qint64> bytes;
    try {
        // Catching here, inside each task, keeps a failed measurement from ending the loop in
        // sizes() and losing the other results.
        bytes = co_await measure(kind);
    } catch (...) {
        bytes.reset();
    }
    co_return bytes;
}

QCoro::Task<CacheMaintenanceService::Sizes> CacheMaintenanceService::sizes()
{
    // Started together, then awaited in turn: the walks overlap.
    std::vector<QCoro::Task<std::optional<qint64>>> running;
    // A QCoro task starts running when it is created, so each measurement is under way before the
    // first one is awaited.
    for (CacheKind kind : kinds())
        running.push_back(sizeOf(kind));
    Sizes out;
    for (std::size_t i = 0; i < running.size(); ++i) {
        const std::optional<qint64> bytes = co_await std::move(running[i]);
        // Tasks were added in the order of kinds(), so the same index names the kind a result
        // belongs to.
        out[kinds()[qsizetype(i)]] = bytes;
    }
    co_return out;
}

QCoro::Task<> CacheMaintenanceService::empty(CacheKind kind)
{
    switch (kind) {
    case CacheKind::appData:
        // Unlike a plain clearAll, the device commands still waiting for the
        // LAN or the cloud stay: the page promises that unsent work is kept.
        {
            // A list made before the await: GCC 12 cannot keep a braced list's
            // array in a coroutine frame.
            QStringList kept;
            kept << QString::fromLatin1(OfflineQueue::kCacheKey);
            co_await AppDataCache::instance().clearAllExcept(std::move(kept));
            break;
        }
    case CacheKind::chat: co_await ServiceRegistry::current().get<ChatLocalDb>().clearCache(); break;
    case CacheKind::images: DecodedImageCache::clearAll(); break;
    case CacheKind::temp: {
        const QString root = ScratchDir::path();
        // What a job or a recording still holds is kept: this system would
        // delete a file that is still open under its writer.
        if (!root.isEmpty())
            co_await emptyDirAsync(root, ScratchDir::pathsInUse());
        break;
    }
    case CacheKind::facePictures: co_await FacePicturesSyncService::clearAllPictures(); break;
    }
}

QCoro::Task<> CacheMaintenanceService::clear(CacheKind kind)
{
    try {
        // The failure ends here, so the caller is not told; measuring again shows what is left.
        co_await empty(kind);
    } catch (...) {
    }
}

QCoro::Task<> CacheMaintenanceService::clearMany(QList<CacheKind> kinds)
{
    // Kinds are cleared strictly one after another, and a failed one does not keep the next from
    // its turn. The list is taken by value, so it outlives the waits in between.
    for (CacheKind kind : kinds)
        co_await clear(kind);
}

}  // namespace casoru
