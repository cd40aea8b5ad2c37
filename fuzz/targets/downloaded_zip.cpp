// A downloaded release archive as the setup unpacks it: either it is refused
// as a whole, or every file it wrote lies directly inside the folder and
// nothing appears beside the folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

#include "app/platform/archive_extract.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(downloaded_zip)
{
    QTemporaryDir root;
    const QDir top(root.path());
    top.mkpath(QStringLiteral("in/extracted"));
    const QString zip = top.filePath(QStringLiteral("in/archive.zip"));
    QFile out(zip);
    if (!out.open(QIODevice::WriteOnly))
        return 0;
    out.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    out.close();
    const QString folder = top.filePath(QStringLiteral("in/extracted"));
    try {
        const casoru::FlatExtract r = casoru::extractZipFlat(zip, folder);
        for (const QString& path : r.written) {
            const QFileInfo info(path);
            CASORU_FUZZ_CHECK(info.absolutePath() == QDir(folder).absolutePath());
            CASORU_FUZZ_CHECK(info.isFile() && !info.isSymLink());
        }
    } catch (const std::runtime_error&) {
    }
    CASORU_FUZZ_CHECK(top.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) ==
                      QStringList{QStringLiteral("in")});
    QStringList inside = QDir(top.filePath(QStringLiteral("in")))
                             .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    inside.sort();
    CASORU_FUZZ_CHECK(inside == (QStringList{QStringLiteral("archive.zip"), QStringLiteral("extracted")}));
    return 0;
}
