#include "app/services/diagnostics/diagnostic_buffer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <atomic>

#include "app/core/debug_print.h"
#include "app/platform/atomic_file.h"

namespace casoru {

namespace {

QByteArray readFile(const QString& path, bool* ok = nullptr)
{
    QFile file(path);
    if (!file.exists()) {
        if (ok)
            *ok = true;
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    if (ok)
        *ok = true;
    return file.readAll();
}

QByteArray joinLines(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}

constexpr QFileDevice::Permissions kDiagnosticBufferFileMode = QFile::ReadOwner | QFile::WriteOwner;

// Said once a run, on the UI thread (the buffer works on its own thread): a
// full disk would otherwise repeat it at every line.
void tellUnwritableOnce(const QString& path, const QString& why)
{
    static std::atomic_bool told = false;
    if (told.exchange(true))
        return;
    const QString line = QStringLiteral("[Diagnostics] the log buffer %1 could not be written (%2); its previous "
                                        "content is kept")
                             .arg(QFileInfo(path).fileName(), why);
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [line] { debugPrint(line); }, Qt::QueuedConnection);
}

// Replaces the file's content in one step: a crash or a full disk leaves the
// old or the new content, never half of it. The lines may name what the user
// did, so the file is the user's alone.
bool replaceFile(const QString& path, const QByteArray& content)
{
    QString why;
    if (writeFileAtomically(path, content, kDiagnosticBufferFileMode, &why))
        return true;
    tellUnwritableOnce(path, why);
    return false;
}

bool appendToFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A new file is created private; one that an older run created readable
    // by others is made private.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kDiagnosticBufferFileMode))
        return false;
    if ((file.permissions() & ~(kDiagnosticBufferFileMode | QFile::ReadUser | QFile::WriteUser)) != 0)
        file.setPermissions(kDiagnosticBufferFileMode);
    const bool written = file.write(content) == content.size();
    const bool flushed = file.flush();
    if (!written || !flushed)
        tellUnwritableOnce(path, file.errorString());
    return flushed && written;
}

void trimIfNeeded(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() < DiagnosticBuffer::kTrimThresholdBytes)
        return;
    bool ok = false;
    const QList<QByteArray> lines = DiagnosticBuffer::splitLines(readFile(path, &ok));
    if (!ok || lines.size() <= DiagnosticBuffer::kTrimKeepLines)
        return;
    replaceFile(path, joinLines(lines.mid(lines.size() - DiagnosticBuffer::kTrimKeepLines)));
}

}  // namespace

DiagnosticBuffer::DiagnosticBuffer(QString filePath) : path_(std::move(filePath))
{
    worker_.setMaxThreadCount(1);
    worker_.setExpiryTimeout(-1);
}

DiagnosticBuffer::~DiagnosticBuffer()
{
    worker_.waitForDone();
}

QList<QByteArray> DiagnosticBuffer::splitLines(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QCoro::Task<bool> DiagnosticBuffer::append(QByteArray line)
{
    QList<QByteArray> lines;
    lines << std::move(line);
    co_return co_await appendAll(std::move(lines));
}

QCoro::Task<bool> DiagnosticBuffer::appendAll(QList<QByteArray> lines)
{
    const QString path = path_;
    // Each job is a named future: GCC 12 frees a closure temporary that sits
    // inside a co_await expression too early.
    auto future = QtConcurrent::run(&worker_, [path, lines = std::move(lines)] {
        const bool ok = appendToFile(path, joinLines(lines));
        trimIfNeeded(path);
        return ok;
    });
    co_return co_await future;
}

QCoro::Task<QList<QByteArray>> DiagnosticBuffer::takeForDelivery()
{
    const QString path = path_;
    const QString inFlight = inFlightPath();
    auto future = QtConcurrent::run(&worker_, [path, inFlight]() -> QList<QByteArray> {
        if (!QFile::exists(inFlight)) {
            // The usual case: the whole buffer becomes the in-flight file at once.
            if (!QFile::exists(path))
                return {};
            if (!QFile::rename(path, inFlight))
                return {};
            QFile fresh(path);
            fresh.open(QIODevice::WriteOnly, kDiagnosticBufferFileMode);
            bool ok = false;
            return splitLines(readFile(inFlight, &ok));
        }
        // Lines left over by a flush that did not finish come first.
        bool okInFlight = false;
        bool okMain = false;
        const QByteArray pending = readFile(inFlight, &okInFlight);
        const QByteArray fresh = readFile(path, &okMain);
        if (!okInFlight || !okMain)
            return {};
        QByteArray combined = pending;
        if (!combined.isEmpty() && !combined.endsWith('\n'))
            combined += '\n';
        combined += fresh;
        if (!replaceFile(inFlight, combined))
            return {};
        if (!replaceFile(path, QByteArray()))
            return {};
        return splitLines(combined);
    });
    co_return co_await future;
}

QCoro::Task<bool> DiagnosticBuffer::keepInFlight(QList<QByteArray> remaining)
{
    const QString inFlight = inFlightPath();
    auto future = QtConcurrent::run(
        &worker_, [inFlight, remaining = std::move(remaining)] { return replaceFile(inFlight, joinLines(remaining)); });
    co_return co_await future;
}

QCoro::Task<bool> DiagnosticBuffer::finishDelivery(QList<QByteArray> failed)
{
    const QString path = path_;
    const QString inFlight = inFlightPath();
    auto future = QtConcurrent::run(&worker_, [path, inFlight, failed = std::move(failed)] {
        if (!failed.isEmpty()) {
            bool ok = false;
            const QByteArray meanwhile = readFile(path, &ok);
            if (!ok || !replaceFile(path, joinLines(failed) + meanwhile))
                return false;  // the in-flight file keeps them for the next flush
        }
        QFile::remove(inFlight);
        trimIfNeeded(path);
        return true;
    });
    co_return co_await future;
}

QCoro::Task<QList<QByteArray>> DiagnosticBuffer::readAll()
{
    const QString path = path_;
    const QString inFlight = inFlightPath();
    auto future = QtConcurrent::run(&worker_, [path, inFlight] {
        QByteArray pending = readFile(inFlight);
        if (!pending.isEmpty() && !pending.endsWith('\n'))
            pending += '\n';
        return splitLines(pending + readFile(path));
    });
    co_return co_await future;
}

}  // namespace casoru
