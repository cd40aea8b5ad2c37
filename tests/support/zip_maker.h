#pragma once
// Zip and tar.bz2 archives made in memory for tests and the local backend, with the
// entries a downloaded archive may hold: files (with their mode), folders
// and symbolic links.
//
//   QByteArray zip = makeZip({{"bin/whisper-cli", script, 0755}, {"README", "hi"},
//                             ZipEntry::link("evil", "/etc/passwd")});

#include <QByteArray>
#include <QList>
#include <QString>

namespace casoru::testing {

struct ZipEntry {
    QString name;
    QByteArray data;
    int mode = 0644;
    QString linkTarget;  // a symbolic link when not empty
    bool folder = false;

    static ZipEntry link(const QString& name, const QString& target) { return {name, {}, 0777, target, false}; }
    static ZipEntry dir(const QString& name) { return {name, {}, 0755, {}, true}; }
};

QByteArray makeZip(const QList<ZipEntry>& entries);
// The same entries as a bzip2-compressed tar archive (names kept as given,
// "../x" and absolute ones included).
QByteArray makeTarBz2(const QList<ZipEntry>& entries);

}  // namespace casoru::testing
