/*
 * Downloads or decodes a user's face pictures into marked label folders on disk, and measures,
 * checks and clears those folders. A full sync first deletes marked folders whose label is no
 * longer wanted, then runs the single-label sync for each label in turn. That sync works in two
 * passes: the first stores image files and collects metadata entries per folder, the second
 * removes outdated files and replaces metadata.json. No state is held in memory between calls, so
 * the marker files and metadata.json on disk carry what a later call needs to know.
 */
#include "app/services/faces/face_pictures_sync_service.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/spawn.h"
#include "app/platform/app_paths.h"
#include "app/services/faces/picture_item.h"
#include "app/services/faces/pictures_service.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/pinned_http_client.h"

namespace casoru {
namespace {

// One limit for two things: the body of a downloaded picture and, in faceSyncOldItems, the size up
// to which an existing metadata.json is read back.
constexpr qint64 kFaceSyncMaxPictureBytes = 20 * 1024 * 1024;
constexpr std::chrono::seconds kFaceSyncDownloadTimeout{30};
// Counted in UTF-8 bytes of the encoded name, not in characters; it stays below the 255 bytes that
// common file systems allow for one name.
constexpr qsizetype kFaceSyncMaxFolderBytes = 200;

void faceSyncLog(const QString& text)
{
    debugPrint(QStringLiteral("[FacePicturesSync] ") + text);
}

// Deletes path and what it holds; a link is removed itself, never followed.
bool faceSyncRemoveTree(const QString& path)
{
    // isDir() follows links and is true for a link to a folder, so the link question has to come
    // first. Without it the recursion would empty the folder the link points to.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    bool ok = true;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries) {
        // The deletion stands left of && so that it still runs after an earlier failure. With ok
        // first, one file that cannot be deleted would keep the remaining entries from being
        // tried.
        if (e.isSymLink() || !e.isDir())
            ok = QFile::remove(e.filePath()) && ok;
        else
            ok = faceSyncRemoveTree(e.filePath()) && ok;
    }
    // rmdir only takes an empty folder, so it also fails when an entry could not be deleted above.
    return QDir().rmdir(path) && ok;
}

// The test that precedes each tree deletion and each reuse of an existing label folder: a real
// folder, not a link, that directly holds the label marker as a file.
bool faceSyncIsOwnFolder(const QFileInfo& entry)
{
    return !entry.isSymLink() && entry.isDir() &&
        QFileInfo(QDir(entry.filePath()).filePath(QString::fromLatin1(FacePicturesSyncService::kLabelMarker))).isFile();
}

// QSaveFile writes to a temporary file and puts it in place at commit, so a failure on the way
// leaves the older file whole. Empty bytes are fine and give an empty file, which is how the
// markers are made.
bool faceSyncWrite(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

// Only builds the path and creates nothing, so checking, measuring and clearing do not bring an
// empty mirror into being; getPicturesDirectoryPath is the one that creates it.
QString faceSyncRootPath()
{
    return QDir(AppPaths::cacheDir()).filePath(QStringLiteral("face_pictures"));
}

// The list can also hold links to folders and folders without a marker, so callers pass each entry
// through faceSyncIsOwnFolder before deleting it.
QFileInfoList faceSyncRootEntries(const QString& root)
{
    return QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// The label folder, made (with its marker) when missing; nothing when the
// place is taken by something the mirror did not make.
std::optional<QString> faceSyncLabelFolder(const QString& root, const QString& name)
{
    const QString path = QDir(root).filePath(name);
    const QFileInfo info(path);
    // The parent of the result must be the root itself once links are resolved; a name that leads
    // to another place is refused before anything is created.
    if (QFileInfo(info.absolutePath()).canonicalFilePath() != QFileInfo(root).canonicalFilePath())
        return std::nullopt;
    // exists() looks at a link's target and is false for a dangling link, so links are asked for
    // separately. Otherwise such a link would pass for a free place.
    if (info.exists() || info.isSymLink()) {
        if (!faceSyncIsOwnFolder(info))
            return std::nullopt;
        return path;
    }
    if (!AppPaths::ensurePrivateDir(path))
        return std::nullopt;
    // The marker is what makes the folder the mirror's own: without it later syncs would refuse
    // the folder, and pruning and clearing would pass it by.
    if (!faceSyncWrite(QDir(path).filePath(QString::fromLatin1(FacePicturesSyncService::kLabelMarker)), {}))
        return std::nullopt;
    return path;
}

// The parameters are taken by value because the coroutine outlives the call expression while it
// waits. An empty result stands for any status but 200 as well as for an empty body; a failed send
// throws through to the caller.
QCoro::Task<QByteArray> faceSyncDownload(QString address, QString label)
{
    HttpRequest request;
    request.url = QUrl(address);
    HttpSendOptions options;
    options.timeout = kFaceSyncDownloadTimeout;
    options.maxBodyBytes = kFaceSyncMaxPictureBytes;
    const HttpResponse response = co_await ApiClient::pinnedHttp().send(request, options);
    if (response.status != 200) {
        faceSyncLog(QStringLiteral("Failed to download image for %1: %2").arg(label).arg(response.status));
        co_return QByteArray();
    }
    co_return response.body;
}

// What metadata.json held before, by picture file.
QHash<QString, Json> faceSyncOldItems(const QString& folder)
{
    QHash<QString, Json> out;
    QFile file(QDir(folder).filePath(QStringLiteral("metadata.json")));
    // A missing file has size 0 and fails at open, so it ends in the same empty result. The size
    // is checked first so that an oversized file is not loaded.
    if (file.size() > kFaceSyncMaxPictureBytes || !file.open(QIODevice::ReadOnly))
        return out;
    const Json doc = parseJsonBounded(file.readAll());
    if (!doc.is_object() || !doc.contains("items") || !doc["items"].is_array())
        return out;
    // The key is the full path, because that is what the sync stores under "file"; a lookup by
    // bare file name finds nothing. If a path occurs twice, the later entry wins.
    for (const Json& item : doc["items"]) {
        if (item.is_object() && item.contains("file") && item["file"].is_string())
            out.insert(QString::fromStdString(item["file"].get<std::string>()), item);
    }
    return out;
}

// The work on one folder during a sync, filled by the first pass and used up by the second. There
// is one per exact spelling, so "Alice" and "alice" in the same picture list have separate runs.
struct FaceSyncFolderRun {
    QString folderLabel;
    QString path;
    Json items = Json::array();
    QSet<QString> written;  // file names written by this sync
    QSet<QString> kept;     // older files of pictures that could not be had this time
};

}  // namespace

// The mapping can be undone because "%" is encoded too: the label "a:b" becomes "a%3Ab", while a
// label that already reads "a%3Ab" becomes "a%253Ab".
std::optional<QString> FacePicturesSyncService::folderNameForLabel(const QString& label)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString out;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // A leading "_" is encoded so that no label can map to a folder starting with "_", a
        // prefix syncAllFacePictures leaves alone. A leading "." is encoded too, which also rules
        // out the names "." and "..".
        const bool unsafe = c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("<>:\"/\\|?*%").contains(c) ||
            (i == 0 && (c == u'.' || c == u'_'));
        // Two upper-case hex digits, padded with zero: a tab inside the label (0x09) becomes "%09"
        // and "?" becomes "%3F".
        if (unsafe)
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    // Encoding can triple the length: 70 question marks are 70 characters but 210 bytes here, so
    // that label is refused although it looks short.
    if (out.toUtf8().size() > kFaceSyncMaxFolderBytes)
        return std::nullopt;
    return out;
}

// An id "a/b" becomes "a_b"; a blank id with label "Alice" and index 2 becomes "Alice_2". Unlike
// the folder name this cannot be undone, so the real id goes into the metadata as "pictureId".
QString FacePicturesSyncService::pictureFileName(const QString& id, const QString& label, int index)
{
    QString name = id.trimmed();
    if (name.isEmpty())
        name = label + QLatin1Char('_') + QString::number(index);
    for (QChar& c : name) {
        if (QStringLiteral("<>:\"/\\|?*").contains(c) || c.unicode() < 0x20)
            c = u'_';
    }
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("image");
    return name;
}

// The path is returned even when the folder could not be created; a caller notices that only when
// its own writes below it fail.
QString FacePicturesSyncService::getPicturesDirectoryPath()
{
    const QString root = faceSyncRootPath();
    if (AppPaths::ensurePrivateDir(root)) {
        const QString marker = QDir(root).filePath(QString::fromLatin1(kRootMarker));
        if (!QFileInfo::exists(marker))
            faceSyncWrite(marker, {});
    }
    return root;
}

QCoro::Task<> FacePicturesSyncService::syncAllFacePictures(QString userId, QStringList labels)
{
    faceSyncLog(QStringLiteral("Starting sync for %1 labels").arg(labels.size()));
    // Names are kept in lower case because the single-label sync names the folder after the
    // picture's own spelling, which may differ in case from the label asked for. A request for
    // "alice" must not delete the folder "Alice".
    QSet<QString> keep;
    for (const QString& label : labels) {
        if (const std::optional<QString> name = folderNameForLabel(label))
            keep.insert(name->toLower());
    }
    const QString root = faceSyncRootPath();
    if (QFileInfo(root).isDir()) {
        for (const QFileInfo& entry : faceSyncRootEntries(root)) {
            const QString name = entry.fileName();
            if (name.startsWith(QLatin1Char('_')) || keep.contains(name.toLower()) || !faceSyncIsOwnFolder(entry))
                continue;
            if (faceSyncRemoveTree(entry.filePath()))
                faceSyncLog(QStringLiteral("Removed stale label folder: ") + name);
            else
                faceSyncLog(QStringLiteral("Warning: Failed to remove stale label folder %1: not all of it could be "
                                           "deleted")
                                .arg(name));
        }
    }
    // Each label has its own try, so a picture list that cannot be fetched costs only that label
    // and the loop goes on.
    for (const QString& label : labels) {
        try {
            co_await syncFacePicturesForLabel(userId, label);
        } catch (...) {
            faceSyncLog(QStringLiteral("Error syncing pictures for %1: %2")
                            .arg(label, describeException(std::current_exception())));
        }
    }
    faceSyncLog(QStringLiteral("Sync complete"));
}

QCoro::Task<> FacePicturesSyncService::syncFacePicturesForLabel(QString userId, QString label)
{
    faceSyncLog(QStringLiteral("Syncing pictures for label: ") + label);
    const QList<PictureItem> pictures =
        co_await PicturesService::getByLabelAndType(userId, label, QStringLiteral("face"));
    // An empty list changes nothing on disk: older pictures and metadata of this label stay, and
    // the root is not created either.
    if (pictures.isEmpty()) {
        faceSyncLog(QStringLiteral("No pictures found for ") + label);
        co_return;
    }
    const QString root = getPicturesDirectoryPath();
    std::vector<FaceSyncFolderRun> runs;
    QSet<QString> refused;
    for (int i = 0; i < pictures.size(); ++i) {
        const PictureItem& picture = pictures.at(i);
        if (picture.type.toLower() != u"face") {
            faceSyncLog(QStringLiteral("Skipping non-face picture %1 type=%2").arg(picture.id, picture.type));
            continue;
        }
        // The picture's own label decides the folder; the label asked for only steps in when the
        // picture has none.
        const QString folderLabel = (picture.label.isEmpty() ? label : picture.label).trimmed();
        if (folderLabel.isEmpty()) {
            faceSyncLog(QStringLiteral("Skipping picture %1 with empty label").arg(picture.id));
            continue;
        }
        if (folderLabel.compare(label.trimmed(), Qt::CaseInsensitive) != 0) {
            faceSyncLog(QStringLiteral("Skipping label mismatch requested=%1 actual=%2 id=%3")
                            .arg(label, folderLabel, picture.id));
            continue;
        }
        // Remembers labels without a usable folder, so the reason is logged once and not again for
        // each further picture of that label.
        if (refused.contains(folderLabel))
            continue;
        // Points into the vector, which may move its elements on push_back, so it is looked up
        // anew for each picture. It stays valid across the download below because runs does not
        // grow until the next picture.
        FaceSyncFolderRun* run = nullptr;
        for (FaceSyncFolderRun& r : runs) {
            if (r.folderLabel == folderLabel)
                run = &r;
        }
        if (!run) {
            const std::optional<QString> name = folderNameForLabel(folderLabel);
            const std::optional<QString> path = name ? faceSyncLabelFolder(root, *name) : std::nullopt;
            if (!path) {
                faceSyncLog(
                    QStringLiteral("Skipping label %1: it maps to no folder the mirror may use").arg(folderLabel));
                refused.insert(folderLabel);
                continue;
            }
            runs.push_back(FaceSyncFolderRun{folderLabel, *path});
            run = &runs.back();
        } else if (!QFileInfo(run->path).isDir()) {
            // Removed meanwhile (a cache clean): made again with its marker.
            const std::optional<QString> path = faceSyncLabelFolder(root, QFileInfo(run->path).fileName());
            if (!path)
                continue;
        }

        // i is the place in the whole list, skipped pictures included, so the name of a picture
        // without an id changes when the list shifts. ".jpg" is added whatever format the bytes
        // have.
        const QString fileName = pictureFileName(picture.id, folderLabel, i) + QStringLiteral(".jpg");
        const QString filePath = QDir(run->path).filePath(fileName);
        try {
            QByteArray bytes;
            const QString address = picture.imageUrl.trimmed();
            if (!address.isEmpty()) {
                bytes = co_await faceSyncDownload(address, label);
                // A failed download enters kept, so the second pass spares the older file and
                // takes over its old entry.
                if (bytes.isEmpty()) {
                    run->kept.insert(fileName);
                    continue;
                }
            } else {
                QString data = picture.imageBase64.trimmed();
                // Without an address and without inline data the picture does not enter kept, so
                // an older file of it goes in the second pass if another picture of the folder was
                // stored.
                if (data.isEmpty()) {
                    faceSyncLog(QStringLiteral("No image data for %1 (id=%2)").arg(label, picture.id));
                    continue;
                }
                // Cuts the head of a data URL: "data:image/jpeg;base64,AAAA" becomes "AAAA".
                // Base64 itself has no comma, so bare data passes unchanged.
                if (const qsizetype comma = data.indexOf(QLatin1Char(',')); comma >= 0)
                    data = data.mid(comma + 1);
                const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1());
                if (!decoded)
                    throw std::runtime_error("the inline image is not base64");
                bytes = *decoded;
            }
            if (!faceSyncWrite(filePath, bytes))
                throw std::runtime_error(("cannot write " + filePath).toStdString());
            // Noted as soon as the file is in place: if a later step throws, the catch below then
            // does not list the new file as an older one.
            run->written.insert(fileName);
            faceSyncLog(
                QStringLiteral("Saved image %1 for %2 (id=%3) -> %4").arg(i).arg(folderLabel, picture.id, filePath));

            double width = 0;
            double height = 0;
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            // The size found in the image data goes before the one the backend lists, since the
            // points must fit the stored file; the listed size is only the fallback.
            const QSize size = reader.size();
            if (size.isValid() && size.width() > 0 && size.height() > 0) {
                width = size.width();
                height = size.height();
            } else {
                width = picture.imageWidth.value_or(0);
                height = picture.imageHeight.value_or(0);
            }
            Json points = Json::array();
            if (!picture.points.isEmpty()) {
                for (const Point& p : picture.points)
                    points.push_back(Json{{"x", p.x}, {"y", p.y}});
            } else if (width > 0 && height > 0) {
                points = Json::array({Json{{"x", 0}, {"y", 0}}, Json{{"x", width}, {"y", 0}},
                                      Json{{"x", width}, {"y", height}}, Json{{"x", 0}, {"y", height}}});
            }
            if (points.empty()) {
                faceSyncLog(QStringLiteral("Warning: No usable points for %1; metadata not written").arg(picture.id));
                continue;
            }
            Json item{{"file", filePath.toStdString()},
                      {"points", points},
                      {"label", folderLabel.toStdString()},
                      {"sourceLabel", label.toStdString()},
                      {"pictureId", picture.id.toStdString()}};
            // An unknown size is left out rather than stored as 0.
            if (width > 0)
                item["imageWidth"] = width;
            if (height > 0)
                item["imageHeight"] = height;
            run->items.push_back(item);
        } catch (...) {
            faceSyncLog(QStringLiteral("Error processing image %1 for %2: %3")
                            .arg(i)
                            .arg(label, describeException(std::current_exception())));
            if (!run->written.contains(fileName))
                run->kept.insert(fileName);
        }
    }

    for (FaceSyncFolderRun& run : runs) {
        if (run.written.isEmpty())
            continue;  // nothing new: the folder stays as it was
        // Pictures that could not be had this time keep their older file and entry.
        const QHash<QString, Json> old = faceSyncOldItems(run.path);
        // A kept picture returns to the list only if both its file and its old entry exist. The
        // old entries had to be read before metadata.json is replaced further down.
        for (const QString& name : std::as_const(run.kept)) {
            const QString path = QDir(run.path).filePath(name);
            if (QFileInfo(path).isFile() && old.contains(path))
                run.items.push_back(old.value(path));
        }
        // Files of pictures the server no longer lists go.
        const QFileInfoList files = QDir(run.path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& f : files) {
            const QString name = f.fileName();
            if (name == u"metadata.json" || name == QLatin1String(kLabelMarker) || run.written.contains(name) ||
                run.kept.contains(name))
                continue;
            QFile::remove(f.filePath());
        }
        // Pictures were stored but none has an entry, so an existing metadata.json is left as it
        // is instead of being replaced by an empty list.
        if (run.items.empty())
            continue;
        const QString metadataPath = QDir(run.path).filePath(QStringLiteral("metadata.json"));
        const Json doc{{"items", run.items}};
        if (!faceSyncWrite(metadataPath, QByteArray::fromStdString(doc.dump())))
            faceSyncLog(QStringLiteral("Warning: Failed to write metadata for %1").arg(run.folderLabel));
        else
            faceSyncLog(QStringLiteral("Saved metadata for %1 with %2 items at %3")
                            .arg(run.folderLabel)
                            .arg(run.items.size())
                            .arg(metadataPath));
    }
}

// Looks only for the file, not at its content. A label that maps to no folder name makes the
// answer false, since no sync can ever store it.
QCoro::Task<bool> FacePicturesSyncService::hasMetadataForLabels(QStringList labels)
{
    const QString root = faceSyncRootPath();
    for (const QString& label : labels) {
        if (label.trimmed().isEmpty())
            continue;
        const std::optional<QString> name = folderNameForLabel(label);
        if (!name || !QFileInfo(QDir(QDir(root).filePath(*name)).filePath(QStringLiteral("metadata.json"))).isFile())
            co_return false;
    }
    co_return true;
}

QCoro::Task<> FacePicturesSyncService::clearAllPictures()
{
    const QString root = faceSyncRootPath();
    const QFileInfo info(root);
    // A root that is a link is left alone altogether, so nothing is deleted in the place it points
    // to.
    if (info.isSymLink() || !info.isDir())
        co_return;
    for (const QFileInfo& entry : faceSyncRootEntries(root)) {
        if (faceSyncIsOwnFolder(entry))
            faceSyncRemoveTree(entry.filePath());
    }
    // The marker has to go first, since rmdir fails on a folder that still holds a file.
    QFile::remove(QDir(root).filePath(QString::fromLatin1(kRootMarker)));
    // Only an empty root goes: whatever else was put there stays.
    QDir().rmdir(root);
    faceSyncLog(QStringLiteral("Cleared all local pictures"));
}

qint64 FacePicturesSyncService::sizeOfPictures()
{
    // A std::function held by reference lets the lambda call itself; that is sound because it is
    // not used after this method returns.
    const std::function<qint64(const QString&)> sizeOf = [&sizeOf](const QString& path) -> qint64 {
        qint64 total = 0;
        const QFileInfoList entries =
            QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& e : entries) {
            // A link's target lies elsewhere or further up the tree; counting it would add foreign
            // bytes or recurse without end.
            if (e.isSymLink())
                continue;
            total += e.isDir() ? sizeOf(e.filePath()) : e.size();
        }
        return total;
    };
    const QString root = faceSyncRootPath();
    return QFileInfo(root).isDir() && !QFileInfo(root).isSymLink() ? sizeOf(root) : 0;
}

}  // namespace casoru
