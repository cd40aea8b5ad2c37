#pragma once
// Replaces a file's content all at once or not at all. Every write and the
// flush are checked before the new content takes the old one's name, so a
// full disk or a quota leaves the old file exactly as it was (a buffered
// write that fails only at close would otherwise still be renamed over it).
//
//   QString why;
//   if (!writeFileAtomically(path, bytes, QFile::ReadOwner | QFile::WriteOwner, &why))
//       report(why);     // e.g. "No space left on device"; the old file is intact

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace casoru {

// permissions, when not empty, are set on the new file before anything is
// written into it.
bool writeFileAtomically(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions = {},
                         QString* error = nullptr);

}  // namespace casoru
