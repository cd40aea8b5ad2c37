#include "app/platform/private_audio_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include "app/platform/app_paths.h"
#include "app/platform/scratch_dir.h"

namespace casoru {

QString PrivateAudioFiles::folder()
{
    // Inside the application's scratch folder, so the cache cleaning
    // measures and empties it with the other short-lived files.
    const QString root = ScratchDir::path();
    if (root.isEmpty())
        return {};
    const QString dir = QDir(root).filePath(QStringLiteral("audio"));
    return AppPaths::ensurePrivateDir(dir) ? dir : QString();
}

namespace {

// The prefix and extension are our own constants; anything else in them is
// dropped so they can never leave the folder.
QString safePart(const QString& part)
{
    QString out;
    for (const QChar c : part)
        if (c.isLetterOrNumber() || c == QLatin1Char('_'))
            out += c;
    return out;
}

std::optional<QString> open(const QString& prefix, const QString& extension, const QByteArray* bytes)
{
    const QString dir = PrivateAudioFiles::folder();
    if (dir.isEmpty())
        return std::nullopt;
    QTemporaryFile file(QDir(dir).filePath(safePart(prefix) + QStringLiteral("XXXXXX.") + safePart(extension)));
    file.setAutoRemove(false);
    // QTemporaryFile opens with O_EXCL and mode 0600.
    if (!file.open())
        return std::nullopt;
    const QString path = file.fileName();
    if (bytes && (file.write(*bytes) != bytes->size() || !file.flush())) {
        file.close();
        QFile::remove(path);
        return std::nullopt;
    }
    file.close();
    return path;
}

}  // namespace

std::optional<QString> PrivateAudioFiles::create(const QString& prefix, const QString& extension)
{
    return open(prefix, extension, nullptr);
}

std::optional<QString> PrivateAudioFiles::write(const QString& prefix, const QString& extension,
                                                const QByteArray& bytes)
{
    return open(prefix, extension, &bytes);
}

bool PrivateAudioFiles::owns(const QString& path)
{
    const QString dir = folder();
    return !dir.isEmpty() && !path.isEmpty() &&
        QFileInfo(path).absoluteDir().canonicalPath() == QDir(dir).canonicalPath();
}

}  // namespace casoru
