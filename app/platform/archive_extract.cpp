/*
 * Unpacks archives with libarchive, either flattening a zip into one folder or keeping the folder
 * structure of a zip or tar. Both extractors pull entries one at a time from a reader, check type
 * and name, and write accepted files through archiveWriteEntry(); refused entries are listed as
 * skipped, while a damaged archive or a failed write throws. Files written before a throw stay in
 * the folder. The two Aside coroutines run the same extractors on a pool thread.
 */
#include "app/platform/archive_extract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <archive.h>
#include <archive_entry.h>
#include <qcoro/qcorofuture.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace casoru {
namespace {

// Copies libarchive's message into the exception, since the text belongs to the reader, which is
// freed while the exception travels up.
std::runtime_error archiveBroken(struct archive* a)
{
    const char* why = archive_error_string(a);
    return std::runtime_error(std::string("the archive cannot be read: ") + (why ? why : "unknown error"));
}

// Writes the entry's data to a new file at path (an earlier file of that
// name is removed first, so a link planted there is replaced, not followed).
void archiveWriteEntry(struct archive* a, const QString& path, bool executable)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    const mode_t mode = executable ? 0700 : 0600;
    // O_EXCL makes the open fail if something appeared under the name since the unlink, instead of
    // writing into it.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error(("cannot write " + path).toStdString());
    const auto closeFd = [](const int* f) { ::close(*f); };
    // Closes the descriptor on the throwing paths as well. It points at fd, which is declared
    // earlier and so outlives it.
    const std::unique_ptr<const int, decltype(closeFd)> guard(&fd, closeFd);
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        // A warning still delivers usable data, so only harder errors end the extraction.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            throw archiveBroken(a);
        // Each block carries its own offset in the file. Sparse entries leave gaps between blocks,
        // which the seek turns into holes that read as zeros.
        if (::lseek(fd, offset, SEEK_SET) < 0)
            throw std::runtime_error(("cannot write " + path).toStdString());
        const char* at = static_cast<const char*>(block);
        // write() may take fewer bytes than asked, so the rest is offered again until the block is
        // used up.
        while (size > 0) {
            const ssize_t n = ::write(fd, at, size);
            if (n <= 0)
                throw std::runtime_error(("cannot write " + path).toStdString());
            at += n;
            size -= size_t(n);
        }
    }
    if (::fsync(fd) != 0)
        throw std::runtime_error(("cannot flush " + path).toStdString());
    // The mode given to open() is narrowed by the umask; this one is exact.
    ::fchmod(fd, mode);
}

}  // namespace

// Accepts a relative name that stays below the target folder and ends in a file name: "bin/tool"
// passes; "/etc/x", "C:\x", "a/../../x" and "bin/" do not. Backslashes count as separators.
bool isSafeArchiveEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false;
    QString unified = name;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList segments = unified.split(QLatin1Char('/'));
    // Only a whole ".." segment is refused, so "notes..txt" passes.
    for (const QString& segment : segments)
        if (segment == QLatin1String(".."))
            return false;
    const QString last = segments.last();
    return !last.isEmpty() && last != QLatin1String(".");
}

namespace {

using ArchiveReader = std::unique_ptr<struct archive, int (*)(struct archive*)>;

// A reader of the archive at archivePath: zip always, tar too when asked.
ArchiveReader openArchive(const QString& archivePath, bool tarToo)
{
    // Formats and filters have to be registered before the archive is opened, because opening
    // picks among those registered.
    ArchiveReader a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    if (tarToo) {
        archive_read_support_format_tar(a.get());
        archive_read_support_format_gnutar(a.get());
    }
    archive_read_support_filter_all(a.get());
    const QByteArray path = QFile::encodeName(archivePath);
    if (archive_read_open_filename(a.get(), path.constData(), 1 << 16) != ARCHIVE_OK)
        throw archiveBroken(a.get());
    return a;
}

// The next entry, or none at the end; a damaged header throws.
struct archive_entry* nextEntry(struct archive* a)
{
    // The entry belongs to the reader and is reused, so it is valid only until the next call.
    struct archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF)
        return nullptr;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
        throw archiveBroken(a);
    return entry;
}

QString entryName(struct archive_entry* entry)
{
    // The UTF-8 form is null when the stored name cannot be converted; the raw bytes are tried
    // then. With neither, the name is empty, which the name check refuses, so the entry ends up
    // skipped.
    const char* raw = archive_entry_pathname_utf8(entry);
    if (!raw)
        raw = archive_entry_pathname(entry);
    return QString::fromUtf8(raw ? raw : "");
}

}  // namespace

FlatExtract extractZipFlat(const QString& archivePath, const QString& folder)
{
    const ArchiveReader reader = openArchive(archivePath, false);
    struct archive* a = reader.get();
    FlatExtract result;
    const QDir dir(folder);
    while (struct archive_entry* entry = nextEntry(a)) {
        const QString name = entryName(entry);
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) ||
            archive_entry_symlink(entry) || !isSafeArchiveEntryName(name)) {
            // Folders are passed over silently, as flattening has no use for them; links, special
            // files and unsafe names are reported.
            if (archive_entry_filetype(entry) != AE_IFDIR)
                result.skipped << name;
            continue;
        }
        QString unified = name;
        unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Keeps only the last segment: "lib/linux/a.so" is written as "a.so" directly in the
        // folder.
        const QString flat = unified.section(QLatin1Char('/'), -1);
        const QString target = dir.filePath(flat);
        const bool executable = (archive_entry_perm(entry) & 0111) != 0;
        archiveWriteEntry(a, target, executable);
        // Two entries can flatten to one name, such as "x/a.so" and "y/a.so". The later one
        // replaces the file, and the path is listed once.
        result.written.removeAll(target);
        result.written << target;
    }
    return result;
}

FlatExtract extractArchiveInto(const QString& archivePath, const QString& folder, bool stripFirstComponent)
{
    const ArchiveReader reader = openArchive(archivePath, true);
    struct archive* a = reader.get();
    FlatExtract result;
    const QDir dir(folder);
    while (struct archive_entry* entry = nextEntry(a)) {
        QString name = entryName(entry);
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Tar files often prefix names with "./". It has to go before stripping, or "./pkg/bin/x"
        // would lose the dot instead of "pkg".
        while (name.startsWith(QLatin1String("./")))
            name = name.mid(2);
        // Folders are created from the paths of the files in them, so an empty folder in the
        // archive is not recreated.
        if (archive_entry_filetype(entry) == AE_IFDIR)
            continue;
        // The name is checked whole first, so a climb in the stripped segment counts too.
        const bool safeWhole = isSafeArchiveEntryName(name);
        // "pkg-1.0/bin/tool" becomes "bin/tool"; a name without a slash stays as it is. The result
        // is checked again below, since "pkg//etc/x" would turn into the absolute "/etc/x".
        if (stripFirstComponent && safeWhole && name.contains(QLatin1Char('/')))
            name = name.section(QLatin1Char('/'), 1);
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) ||
            archive_entry_symlink(entry) || !safeWhole || !isSafeArchiveEntryName(name)) {
            result.skipped << name;
            continue;
        }
        const QString target = dir.filePath(name);
        const QString parent = QFileInfo(target).path();
        // A link planted on the way is not followed: every folder must be a real one.
        if (!dir.mkpath(QFileInfo(name).path()) || QFileInfo(parent).isSymLink())
            throw std::runtime_error(("cannot create " + parent).toStdString());
        archiveWriteEntry(a, target, (archive_entry_perm(entry) & 0111) != 0);
        result.written.removeAll(target);
        result.written << target;
    }
    return result;
}

QCoro::Task<FlatExtract> extractArchiveIntoAside(QString archivePath, QString folder, bool stripFirstComponent)
{
    // The worker captures its own copies of the arguments and returns a failure as text beside an
    // empty result, so no exception has to cross threads.
    const auto work = [archivePath, folder, stripFirstComponent]() -> std::pair<FlatExtract, QString> {
        try {
            return {extractArchiveInto(archivePath, folder, stripFirstComponent), QString()};
        } catch (const std::exception& e) {
            return {FlatExtract{}, QString::fromUtf8(e.what())};
        }
    };
    QFuture<std::pair<FlatExtract, QString>> future = QtConcurrent::run(work);
    const std::pair<FlatExtract, QString> done = co_await future;
    // An empty text means success; otherwise the failure is thrown again here, where the awaiting
    // caller can catch it.
    if (!done.second.isEmpty())
        throw std::runtime_error(done.second.toStdString());
    co_return done.first;
}

QCoro::Task<FlatExtract> extractZipFlatAside(QString archivePath, QString folder)
{
    // A failure comes back as text: an exception stays on its own thread.
    const auto work = [archivePath, folder]() -> std::pair<FlatExtract, QString> {
        try {
            return {extractZipFlat(archivePath, folder), QString()};
        } catch (const std::exception& e) {
            return {FlatExtract{}, QString::fromUtf8(e.what())};
        }
    };
    QFuture<std::pair<FlatExtract, QString>> future = QtConcurrent::run(work);
    // The coroutine is suspended here while the pool thread unpacks, so the calling thread is not
    // blocked.
    const std::pair<FlatExtract, QString> done = co_await future;
    if (!done.second.isEmpty())
        throw std::runtime_error(done.second.toStdString());
    co_return done.first;
}

}  // namespace casoru
