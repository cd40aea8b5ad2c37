/*
 * Keeps one private tmp folder below the cache directory and a table of counted holds that says
 * which paths in it must survive a cleaning. makeFolder() creates a random subfolder and holds it;
 * Folder::remove(), also run by the destructor and by move assignment, deletes it and gives the
 * hold back. inUse() and clearUnused() read the same table, which lives in the current
 * ServiceRegistry. Paths become table keys only through scratchKey(), so different spellings of
 * one path share an entry.
 */
#include "app/platform/scratch_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

#include "app/core/service_registry.h"
#include "app/platform/app_paths.h"

namespace casoru {
namespace {

struct ScratchInUse {
    std::map<QString, int> counts;  // clean absolute path → holds
};

ScratchInUse& scratchInUse()
{
    return ServiceRegistry::current().state<ScratchInUse>();
}

QString scratchKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Drops everything except ASCII letters, digits and "_": "../tts-1_" becomes "tts1_". An empty
// result is fine, the random part alone then names the folder.
QString scratchSafePrefix(const QString& prefix)
{
    QString out;
    for (const QChar c : prefix)
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_'))
            out += c;
    return out;
}

qint64 scratchBytesUnder(const QString& path)
{
    const QFileInfo info(path);
    // A link counts as 0 because deleting it frees nothing of its target; a plain file answers its
    // own size.
    if (info.isSymLink() || !info.isDir())
        return info.isSymLink() ? 0 : info.size();
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

}  // namespace

QString ScratchDir::path()
{
    const QString dir = QDir(AppPaths::cacheDir()).filePath(QStringLiteral("tmp"));
    return AppPaths::ensurePrivateDir(dir) ? dir : QString();
}

ScratchDir::Folder::Folder(Folder&& other) noexcept : dir_(std::move(other.dir_)), path_(std::move(other.path_))
{
    // A moved-from QString has no promised content, so it is emptied to keep "no dir_, no path_"
    // true.
    other.path_.clear();
}

ScratchDir::Folder& ScratchDir::Folder::operator=(Folder&& other) noexcept
{
    // Without this test a self-assignment would delete the very folder it is meant to keep.
    if (this != &other) {
        remove();
        dir_ = std::move(other.dir_);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

ScratchDir::Folder::~Folder()
{
    remove();
}

bool ScratchDir::Folder::isValid() const
{
    return dir_ && dir_->isValid();
}

QString ScratchDir::Folder::path() const
{
    return path_;
}

QString ScratchDir::Folder::filePath(const QString& name) const
{
    // Only the last part of name is used: "sub/out.wav" gives "out.wav" directly in the folder.
    return path_.isEmpty() ? QString() : QDir(path_).filePath(QFileInfo(name).fileName());
}

void ScratchDir::Folder::remove()
{
    if (!dir_)
        return;
    // A failing removal is left for the next cleaning; nothing else is lost.
    dir_->remove();
    dir_.reset();
    // Released after the deletion, so the path counts as in use until its files are gone.
    ScratchDir::release(path_);
    path_.clear();
}

ScratchDir::Folder ScratchDir::makeFolder(const QString& prefix)
{
    Folder folder;
    const QString root = path();
    if (root.isEmpty())
        return folder;
    // QTemporaryDir makes the folder with a random name and mode 0700, so
    // overlapping jobs never meet and no name is taken over by another.
    auto dir =
        std::make_unique<QTemporaryDir>(QDir(root).filePath(scratchSafePrefix(prefix) + QStringLiteral("XXXXXX")));
    if (!dir->isValid())
        return folder;
    folder.path_ = dir->path();
    folder.dir_ = std::move(dir);
    hold(folder.path_);
    return folder;
}

void ScratchDir::hold(const QString& path)
{
    if (!path.isEmpty())
        ++scratchInUse().counts[scratchKey(path)];
}

void ScratchDir::release(const QString& path)
{
    if (path.isEmpty())
        return;
    auto& counts = scratchInUse().counts;
    const auto it = counts.find(scratchKey(path));
    // Two holds need two releases (2, 1, then erased); a release without a hold changes nothing.
    if (it != counts.end() && --it->second <= 0)
        counts.erase(it);
}

bool ScratchDir::inUse(const QString& path)
{
    const QString key = scratchKey(path);
    for (const auto& [held, count] : scratchInUse().counts) {
        // The slash keeps siblings apart: with ".../tmp/a1" held, ".../tmp/a1/x.wav" is in use but
        // ".../tmp/a12" is not.
        if (key == held || key.startsWith(held + QLatin1Char('/')))
            return true;
    }
    return false;
}

QStringList ScratchDir::pathsInUse()
{
    QStringList out;
    for (const auto& [held, count] : scratchInUse().counts)
        out << held;
    return out;
}

qint64 ScratchDir::size()
{
    const QString root = path();
    return root.isEmpty() ? 0 : scratchBytesUnder(root);
}

qint64 ScratchDir::clearUnused()
{
    const QString root = path();
    if (root.isEmpty())
        return 0;
    qint64 freed = 0;
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString entryPath = entry.absoluteFilePath();
        // A held path deeper down keeps the folders on its way.
        bool holdsInUse = inUse(entryPath);
        if (!holdsInUse && entry.isDir() && !entry.isSymLink()) {
            for (const QString& held : pathsInUse())
                if (held.startsWith(scratchKey(entryPath) + QLatin1Char('/')))
                    holdsInUse = true;
        }
        if (holdsInUse)
            continue;
        // Measured first, since nothing is left to measure after the removal. A removal that fails
        // part way adds nothing to the sum.
        const qint64 bytes = scratchBytesUnder(entryPath);
        // isDir() follows links, so a link to a folder is taken out as a file and its target stays
        // untouched.
        const bool removed =
            entry.isDir() && !entry.isSymLink() ? QDir(entryPath).removeRecursively() : QFile::remove(entryPath);
        if (removed)
            freed += bytes;
    }
    return freed;
}

}  // namespace casoru
