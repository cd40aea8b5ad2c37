#include "app/platform/atomic_file.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace casoru {

bool writeFileAtomically(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions,
                         QString* error)
{
    QSaveFile file(path);
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("unknown error") : why;
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (permissions && !file.setPermissions(permissions))
        return fail(file.errorString());
    if (file.write(content) != content.size())
        return fail(file.errorString());
    // The write above may only have filled Qt's buffer; the flush is where a
    // full disk shows, and commit() would not refuse to rename after it.
    if (!file.flush())
        return fail(file.errorString());
    // Whatever the kernel still holds must reach the disk before the rename
    // makes it the only copy.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return fail(QString::fromLocal8Bit(strerror(errno)));
    if (!file.commit()) {
        if (error)
            *error = file.errorString().isEmpty() ? QStringLiteral("unknown error") : file.errorString();
        return false;
    }
    return true;
}

}  // namespace casoru
