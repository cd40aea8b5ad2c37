#pragma once
// Unpacking downloaded archives with libarchive, off the UI thread. Nothing
// an archive says can place a file outside the folder it is unpacked into:
// links, devices and folders are not created, and entries whose name is
// absolute or holds a ".." segment are skipped.
//
//   const FlatExtract r = co_await extractZipFlatAside(zip, folder);   // throws std::runtime_error
//   for (const QString& path : r.written) ...

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace casoru {

struct FlatExtract {
    QStringList written;  // full paths, in archive order (a repeated name once, last entry wins)
    QStringList skipped;  // entry names that were passed over
};

// Every regular file of the zip archive written directly inside folder (which
// must exist) under the last segment of its name, replacing a file of that
// name and flushed to disk. A file that was executable in the archive stays
// executable for the user; every file is readable by the user alone.
// Throws std::runtime_error when the archive cannot be read or a file
// cannot be written.
FlatExtract extractZipFlat(const QString& archivePath, const QString& folder);
QCoro::Task<FlatExtract> extractZipFlatAside(QString archivePath, QString folder);

// Every regular file of a zip or (compressed) tar archive written below
// folder under its own relative path, folders made as needed; unsafe names
// and links are skipped as above. Answers the files written.
// stripFirstComponent: an entry of more than one segment loses its first
// ("voice-x/model.onnx" lands as "model.onnx"), as archives that wrap their
// files in one top folder need; an entry of one segment keeps its name.
FlatExtract extractArchiveInto(const QString& archivePath, const QString& folder, bool stripFirstComponent = false);
QCoro::Task<FlatExtract> extractArchiveIntoAside(QString archivePath, QString folder, bool stripFirstComponent = false);

// Whether an archive entry's name may be unpacked at all: not absolute
// ("/x", "\x", "C:x"), no "." or ".." segment that climbs, not empty.
bool isSafeArchiveEntryName(const QString& name);

}  // namespace casoru
