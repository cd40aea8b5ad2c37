/*
 * Builds zip and tar.bz2 archives in memory with libarchive. Both public functions share one
 * routine that differs only in the format and filter it sets up; libarchive hands the finished
 * bytes to a callback, which appends them to the byte array that is returned.
 */
#include "tests/support/zip_maker.h"

#include <archive.h>
#include <archive_entry.h>

namespace casoru::testing {
namespace {

// Returns the full length because libarchive takes the result as the number of bytes consumed.
la_ssize_t zipMakerWrite(struct archive*, void* sink, const void* buffer, size_t length)
{
    static_cast<QByteArray*>(sink)->append(static_cast<const char*>(buffer), static_cast<qsizetype>(length));
    return static_cast<la_ssize_t>(length);
}

enum class ArchiveMakerKind { zip, tarBz2 };

QByteArray makeArchive(const QList<ZipEntry>& entries, ArchiveMakerKind kind)
{
    QByteArray out;
    struct archive* a = archive_write_new();
    if (kind == ArchiveMakerKind::zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_bzip2(a);
    }
    // With 1 the last block is not padded, so the result ends where the archive's data ends.
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(a, &out, nullptr, zipMakerWrite, nullptr);
    for (const ZipEntry& entry : entries) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, entry.name.toUtf8().constData());
        // A link target wins over the folder flag: an entry with both becomes a symbolic link.
        if (!entry.linkTarget.isEmpty()) {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, entry.linkTarget.toUtf8().constData());
            archive_entry_set_size(e, 0);
        } else if (entry.folder) {
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_size(e, 0);
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, entry.data.size());
        }
        archive_entry_set_perm(e, static_cast<mode_t>(entry.mode));
        archive_write_header(a, e);
        if (!entry.data.isEmpty())
            archive_write_data(a, entry.data.constData(), static_cast<size_t>(entry.data.size()));
        archive_entry_free(e);
    }
    // Closing writes out what libarchive still buffers, for zip the central directory too, so it
    // must come before out is returned.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

}  // namespace

QByteArray makeZip(const QList<ZipEntry>& entries)
{
    return makeArchive(entries, ArchiveMakerKind::zip);
}

QByteArray makeTarBz2(const QList<ZipEntry>& entries)
{
    return makeArchive(entries, ArchiveMakerKind::tarBz2);
}

}  // namespace casoru::testing
