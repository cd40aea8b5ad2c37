/*
 * Turns a path into the bytes behind it, or into nullopt with a reason. The path is opened once
 * and both the type and the size are checked on that descriptor, so what was checked is also what
 * gets read. The size limit is then applied again while reading.
 */
#include "app/core/bounded_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace casoru {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

std::optional<QByteArray> readBoundedRegularFile(const QString& path, qint64 maxBytes, QString* error, bool* missing)
{
    if (missing)
        *missing = false;
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that opening a pipe with no writer returns at once;
    // what it is gets checked on the opened descriptor itself.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Saved at once, because errno may be overwritten by later calls.
        const int code = errno;
        if (code == ENOENT && missing)
            *missing = true;
        setError(error, systemError(code));
        return std::nullopt;
    }
    // Declared right after the open succeeded, so that each return below closes the descriptor.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        setError(error, systemError(errno));
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, QStringLiteral("not a regular file"));
        return std::nullopt;
    }
    // Refuses early, before reading anything; a file of exactly maxBytes passes.
    if (st.st_size > maxBytes) {
        setError(error, QStringLiteral("larger than %1 bytes").arg(maxBytes));
        return std::nullopt;
    }
    QByteArray content;
    char chunk[16384];
    // With maxBytes 20000, a first chunk of 16384 is kept; 5000 more would make 21384 and is
    // refused before being appended.
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setError(error, systemError(errno));
            return std::nullopt;
        }
        if (n == 0)
            break;
        // The file may grow while it is read.
        if (content.size() + n > maxBytes) {
            setError(error, QStringLiteral("larger than %1 bytes").arg(maxBytes));
            return std::nullopt;
        }
        content.append(chunk, n);
    }
    return content;
}

}  // namespace casoru
