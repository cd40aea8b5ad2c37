// Flat unpacking of a downloaded zip: every file lands directly in the
// folder, and no entry reaches outside it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include "app/platform/archive_extract.h"
#include "tests/support/async_test.h"
#include "tests/support/zip_maker.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

TEST(ArchiveExtract, FilesLandFlatAndHostileEntriesAreSkipped)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir top(root.path());
    // The target lies below a work folder, so "../evil" would land at work/evil, still inside the
    // temporary root, where its absence can be checked.
    ASSERT_TRUE(top.mkpath("work/extracted"));
    const QString folder = top.filePath("work/extracted");
    const QString zip = top.filePath("work/release.zip");
    QFile out(zip);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Names are cut to their last part, and a backslash separates like a slash:
    // "win\\style\\notes.txt" lands as notes.txt. The folder entry "bin/" yields nothing and is
    // not listed as skipped. Two entries share the name readme.txt to show which one stays.
    out.write(makeZip({ZipEntry::dir("bin/"),
                       {"bin/Whisper-CLI", "#!/bin/sh\n", 0755},
                       {"docs/readme.txt", "read me"},
                       {"win\\style\\notes.txt", "notes"},
                       {"../evil", "escaped"},
                       {"/etc/x", "absolute"},
                       {"bin/../../climb", "climbed"},
                       ZipEntry::link("lnk", "/etc/passwd"),
                       {"docs/readme.txt", "second copy"}}));
    // Closing flushes the buffered bytes; the extractor opens the file by name and would otherwise
    // see an incomplete archive.
    out.close();
    // A link planted where an entry goes is replaced, not written through.
    ASSERT_TRUE(QFile::link(top.filePath("work/victim"), QDir(folder).filePath("notes.txt")));

    const FlatExtract r = runSync(extractZipFlatAside(zip, folder));

    // Hidden and System are included so that dot files and dangling links show up too; without
    // them an unwanted entry could go unnoticed.
    QStringList present = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    present.sort();
    EXPECT_EQ(present, (QStringList{"Whisper-CLI", "notes.txt", "readme.txt"}));
    // Four regular entries are unpacked, but the two readme.txt share one path, which is listed
    // once.
    EXPECT_EQ(r.written.size(), 3);
    EXPECT_EQ(r.skipped, (QStringList{"../evil", "/etc/x", "bin/../../climb", "lnk"}));
    EXPECT_FALSE(QFileInfo::exists(top.filePath("evil")));
    EXPECT_FALSE(QFileInfo::exists(top.filePath("work/evil")));
    EXPECT_FALSE(QFileInfo::exists(top.filePath("climb")));
    // The planted link pointed at a file that did not exist. Writing through it would have created
    // that file.
    EXPECT_FALSE(QFileInfo::exists(top.filePath("work/victim")));
    EXPECT_FALSE(QFileInfo(QDir(folder).filePath("notes.txt")).isSymLink());

    QFile readme(QDir(folder).filePath("readme.txt"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    // When entries collapse to the same name, the later one wins.
    EXPECT_EQ(readme.readAll(), "second copy");
    // The execute right comes from the mode stored in the archive, 0755 for this entry. The
    // readme, given no mode, is not executable, and group and others cannot read it.
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath("Whisper-CLI")).isExecutable());
    EXPECT_FALSE(QFileInfo(QDir(folder).filePath("readme.txt")).isExecutable());
    EXPECT_EQ(QFile::permissions(QDir(folder).filePath("readme.txt")) &
                  (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST(ArchiveExtract, ATarballKeepsItsFoldersAndNothingClimbsOut)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir top(root.path());
    ASSERT_TRUE(top.mkpath("work/bin"));
    const QString tgz = top.filePath("work/piper.tgz");
    {
        // Written entry by entry with libarchive, since the test needs a symbolic link, chosen
        // modes and names that point outside the folder.
        struct archive* a = archive_write_new();
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
        ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(tgz).constData()), ARCHIVE_OK);
        // Adds a regular file, or a symbolic link when a target is given.
        const auto add = [a](const char* name, const QByteArray& data, int mode, const char* link = nullptr) {
            struct archive_entry* e = archive_entry_new();
            archive_entry_set_pathname(e, name);
            archive_entry_set_filetype(e, link ? AE_IFLNK : AE_IFREG);
            if (link)
                archive_entry_set_symlink(e, link);
            archive_entry_set_perm(e, mode_t(mode));
            // The header announces how many data bytes follow. A link has none, so its size must
            // be 0.
            archive_entry_set_size(e, link ? 0 : data.size());
            archive_write_header(a, e);
            if (!link)
                archive_write_data(a, data.constData(), size_t(data.size()));
            archive_entry_free(e);
        };
        // The leading "./" is harmless and dropped: this entry is written to piper/piper below the
        // target.
        add("./piper/piper", "#!/bin/sh\n", 0755);
        add("piper/espeak-ng-data/phontab", "data", 0644);
        add("piper/../../escape", "x", 0644);
        add("/tmp/absolute", "y", 0644);
        add("piper/lnk", {}, 0777, "/etc/passwd");
        // Closing writes the end of the archive and flushes the gzip stream, so it must happen
        // before the extraction reads the file.
        archive_write_close(a);
        archive_write_free(a);
    }
    const FlatExtract r = runSync(extractArchiveIntoAside(tgz, top.filePath("work/bin")));
    EXPECT_TRUE(QFileInfo(top.filePath("work/bin/piper/piper")).isExecutable());
    EXPECT_TRUE(QFileInfo(top.filePath("work/bin/piper/espeak-ng-data/phontab")).isFile());
    EXPECT_EQ(r.written.size(), 2);
    // Skipped entries are reported under the names they had in the archive, in archive order. The
    // link is refused as such, although its own name stays inside the folder.
    EXPECT_EQ(r.skipped, (QStringList{"piper/../../escape", "/tmp/absolute", "piper/lnk"}));
    EXPECT_FALSE(QFileInfo::exists(top.filePath("escape")));
    EXPECT_FALSE(QFileInfo::exists(top.filePath("work/bin/piper/lnk")));
}

TEST(ArchiveExtract, StrippingDropsTheTopFolderAndKeepsRootFilesAsTheyAre)
{
    QTemporaryDir root;
    const QString archive = QDir(root.path()).filePath("voice.tar.bz2");
    QFile out(archive);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(casoru::testing::makeTarBz2({{"top/model.onnx", "m"},
                                           {"top/data/phontab", "p"},
                                           {"loose.txt", "l"},
                                           {"../evil", "x"},
                                           {"top/../../evil", "x"}}));
    out.close();
    const QString into = QDir(root.path()).filePath("voice");
    ASSERT_TRUE(QDir().mkpath(into));
    // The third argument strips the first folder: "top/data/phontab" becomes "data/phontab", while
    // "loose.txt" has no folder to lose and keeps its name.
    const FlatExtract r = runSync(extractArchiveIntoAside(archive, into, true));
    EXPECT_EQ(r.written, (QStringList{into + "/model.onnx", into + "/data/phontab", into + "/loose.txt"}));
    // Stripping does not hide a climb: without "top/", the last entry would still read
    // "../../evil".
    EXPECT_EQ(r.skipped.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(QDir(root.path()).filePath("evil")));
    EXPECT_FALSE(QFileInfo::exists(into + "/top"));
}

TEST(ArchiveExtract, ABrokenArchiveFailsWithItsReason)
{
    QTemporaryDir root;
    const QString zip = QDir(root.path()).filePath("broken.zip");
    QFile out(zip);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Starts with the signature of a zip entry, so the first four bytes look right and what
    // follows does not.
    out.write("PK\x03\x04 this is not really a zip");
    out.close();
    // The failure is thrown inside the task, and runSync passes it on to the caller.
    EXPECT_THROW(runSync(extractZipFlatAside(zip, root.path())), std::runtime_error);
}

TEST(ArchiveExtract, EntryNamesThatClimbOrAreAbsoluteAreUnsafe)
{
    // The backslash counts as a separator here too, so "a\\..\\b" climbs and "\\x" is absolute.
    // "a/" and "a/." are refused because they end without a file name.
    for (const char* name : {"", ".", "..", "/etc/x", "\\x", "C:x", "a/../b", "a\\..\\b", "a/", "a/."})
        EXPECT_FALSE(isSafeArchiveEntryName(QString::fromLatin1(name))) << name;
    // Dots matter only when they make up a whole part of the path, so "a..b" and ".hidden" pass.
    for (const char* name : {"a", "bin/whisper-cli", "a..b", ".hidden", "a\\b.txt"})
        EXPECT_TRUE(isSafeArchiveEntryName(QString::fromLatin1(name))) << name;
}

}  // namespace
