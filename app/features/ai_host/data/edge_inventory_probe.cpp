/*
 * Matches catalog entries to files on disk by file name alone. candidateDirs gives the folders,
 * installedSizes lists their large files, and installedFilenames reduces that to names, which are
 * compared with what filenameFor derives from an entry's address. Each call reads the folders
 * afresh, so an answer holds for the moment of the listing.
 */
#include "app/features/ai_host/data/edge_inventory_probe.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <exception>

#include "app/core/debug_print.h"
#include "app/local_ai/local_ai_path_provider.h"
#include "app/local_ai/local_ai_prefs.h"
#include "app/local_ai/model_catalog_repo.h"
#include "app/local_ai/model_manager.h"
#include "app/platform/app_paths.h"

namespace casoru {

// Each base is followed by its runtime sub-folder, and this order decides which size wins in
// installedSizes. Paths are cleaned before the duplicate test, so "/data/ai/" and "/data/ai" count
// as one folder.
QStringList EdgeInventoryProbe::candidateDirs()
{
    QStringList dirs;
    const QStringList bases{LocalAiPathProvider::modelFilesDir(), AppPaths::supportDir(),
                            qEnvironmentVariable("LOCALAPPDATA")};
    for (const QString& base : bases) {
        // An unset variable gives an empty base, which QDir would take for the working directory.
        if (base.isEmpty())
            continue;
        for (const QString& folder :
             {QDir::cleanPath(base),
              QDir::cleanPath(QDir(base).filePath(QLatin1String(ModelManager::kRuntimeSubfolder)))}) {
            if (!dirs.contains(folder))
                dirs.append(folder);
        }
    }
    return dirs;
}

QMap<QString, qint64> EdgeInventoryProbe::installedSizes()
{
    QMap<QString, qint64> sizes;
    for (const QString& folder : candidateDirs()) {
        const QDir dir(folder);
        if (!dir.exists() || !QFileInfo(folder).isReadable())
            continue;
        // NoSymLinks keeps links out of the listing; each entry is tested
        // without following it again below.
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries) {
            if (entry.isSymLink() || !entry.isFile())
                continue;
            const qint64 size = entry.size();
            // The bound itself is excluded: 1048576 bytes do not count, 1048577 do.
            if (size > kLargeFileBytes)
                sizes.insert(entry.fileName(), size);
        }
    }
    return sizes;
}

QSet<QString> EdgeInventoryProbe::installedFilenames()
{
    const QMap<QString, qint64> sizes = installedSizes();
    return QSet<QString>(sizes.keyBegin(), sizes.keyEnd());
}

// The path is percent-decoded and carries no query, so "/a/my%20model.bin?x=1" gives "my
// model.bin". An empty path falls back to the id, but a bare "/" gives an empty name, which
// callers must treat as not installed.
QString EdgeInventoryProbe::filenameFor(const ModelEntry& entry)
{
    const QUrl url(entry.url);
    if (!url.isValid())
        return entry.id;
    const QString path = url.path();
    if (path.isEmpty() || path == QLatin1String("/"))
        return path.isEmpty() ? entry.id : QString();
    // An address ending in "/" names no file: nothing on disk matches it.
    if (path.endsWith(QLatin1Char('/')))
        return QString();
    return path.section(QLatin1Char('/'), -1);
}

// Lists all the folders on every call; to test many entries, take installedFilenames once, as
// installedChatModels does.
bool EdgeInventoryProbe::isInstalledOnDisk(const ModelEntry& entry)
{
    const QString name = filenameFor(entry);
    return !name.isEmpty() && installedFilenames().contains(name);
}

QCoro::Task<QList<EdgeInstalledModel>> EdgeInventoryProbe::installedChatModels(CatalogLoader loader)
{
    QList<EdgeInstalledModel> models;
    // Taken before the catalog load, so a file that arrives during the load is not in this answer.
    const QSet<QString> files = installedFilenames();
    if (files.isEmpty())
        co_return models;
    QString failure;
    QList<ModelEntry> catalog;
    try {
        if (loader) {
            catalog = co_await loader();
        } else {
            ModelCatalogRepo repo(LocalAiPrefs().getRemoteCatalogUrl());
            catalog = co_await repo.load();
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isEmpty()) {
        debugPrint(QStringLiteral("[EdgeInventoryProbe] list failed (advertising none): ") + failure);
        co_return models;
    }
    for (const ModelEntry& entry : catalog) {
        if (!entry.supports(ModelTask::chat) || entry.isPlatformEngine())
            continue;
        const QString name = filenameFor(entry);
        if (!name.isEmpty() && files.contains(name))
            models.append(EdgeInstalledModel{entry.id, entry.name});
    }
    co_return models;
}

}  // namespace casoru
