#pragma once
// Recorded and received sound is private: it lives in a folder of the
// application's cache that only the user can open (0700), each file is
// created exclusively at 0600 under a random name that carries no message,
// room or user id, and whoever made it deletes it after sending or playing.
//
//   std::optional<QString> path = PrivateAudioFiles::create(QStringLiteral("voice_"), QStringLiteral("m4a"));
//   ... write or record into *path ...
//   QFile::remove(*path);

#include <QByteArray>
#include <QString>

#include <optional>

namespace casoru {

class PrivateAudioFiles {
public:
    // The private folder (created on first use); "" when it cannot be made.
    static QString folder();
    // A new empty file "<folder>/<prefix>XXXXXX.<extension>", or none when
    // the folder or the file cannot be created.
    static std::optional<QString> create(const QString& prefix, const QString& extension);
    // A new file holding bytes (flushed and closed), or none.
    static std::optional<QString> write(const QString& prefix, const QString& extension, const QByteArray& bytes);
    // Whether path names a file directly inside the private folder.
    static bool owns(const QString& path);
};

}  // namespace casoru
