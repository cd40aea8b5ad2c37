#pragma once
// Which in-app model files lie on this computer, read from folder listings
// and file sizes only (no model is opened): the model files' folder, the
// support folder and LOCALAPPDATA, each also with the runtime's own
// sub-folder. Files above 1 MiB count; links and folders never do, so a
// model elsewhere on the disk cannot be advertised through a link. Nothing
// is remembered between calls, and nothing here fails its caller.
//
//   QList<EdgeInstalledModel> chat = co_await EdgeInventoryProbe::installedChatModels();
//   QSet<QString> names = EdgeInventoryProbe::installedFilenames();

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

#include "app/local_ai/model_entry.h"

namespace casoru {

struct EdgeInstalledModel {
    QString id;
    QString name;
    bool operator==(const EdgeInstalledModel&) const = default;
};

class EdgeInventoryProbe {
public:
    static constexpr qint64 kLargeFileBytes = 1048576;

    // The catalog to match against; the default loads the local catalog with
    // the stored remote address.
    using CatalogLoader = std::function<QCoro::Task<QList<ModelEntry>>()>;

    static QStringList candidateDirs();
    // Names (not paths) of the large regular files; a folder that cannot be
    // listed, or a file whose size cannot be read, is skipped.
    static QSet<QString> installedFilenames();
    // Name → size; a name found in two folders takes the later folder's size.
    static QMap<QString, qint64> installedSizes();
    static bool isInstalledOnDisk(const ModelEntry& entry);
    // The last path segment of the download address; the id when there is
    // none or the address cannot be read.
    static QString filenameFor(const ModelEntry& entry);

    // Chat models of the catalog (platform engines left out) whose file is
    // installed, in catalog order. The catalog is loaded only when a large
    // file exists.
    static QCoro::Task<QList<EdgeInstalledModel>> installedChatModels(CatalogLoader loader = {});
};

}  // namespace casoru
