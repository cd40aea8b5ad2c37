#pragma once
// The diagnostic log's offline buffer: one JSON record per line in
// "offline_logs.jsonl". Every file operation runs on one worker thread, in
// the order it was asked for, so appends, trims and the flush's reads never
// overlap and the UI thread never waits for the disk.
//
// A flush takes the lines into a companion in-flight file and removes them
// from there only once they were delivered, so quitting or crashing in the
// middle of a flush loses nothing: the next flush starts with what is left in
// the in-flight file.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

namespace casoru {

class DiagnosticBuffer {
public:
    static constexpr qint64 kTrimThresholdBytes = 1024 * 1024;
    static constexpr int kTrimKeepLines = 1000;

    // filePath: the buffer file; its folder must exist.
    explicit DiagnosticBuffer(QString filePath);
    ~DiagnosticBuffer();
    DiagnosticBuffer(const DiagnosticBuffer&) = delete;
    DiagnosticBuffer& operator=(const DiagnosticBuffer&) = delete;

    const QString& path() const { return path_; }
    QString inFlightPath() const { return path_ + QStringLiteral(".inflight"); }

    // Appends one line (the text must not hold a line break), written through
    // to the operating system, then trims. Answers false when the file could
    // not be written.
    QCoro::Task<bool> append(QByteArray line);
    QCoro::Task<bool> appendAll(QList<QByteArray> lines);

    // Moves every buffered line (those left in flight by an earlier flush
    // first) into the in-flight file and answers them; the buffer file is
    // empty afterwards.
    QCoro::Task<QList<QByteArray>> takeForDelivery();
    // Replaces the in-flight lines by those still undelivered.
    QCoro::Task<bool> keepInFlight(QList<QByteArray> remaining);
    // Ends a delivery: the lines that failed go back to the front of the
    // buffer (before those appended meanwhile) and the in-flight file goes.
    QCoro::Task<bool> finishDelivery(QList<QByteArray> failed);

    // Every buffered line, in-flight ones first (for tests and diagnostics).
    QCoro::Task<QList<QByteArray>> readAll();

    // Splits file text into lines, without the empty rest after the last "\n".
    static QList<QByteArray> splitLines(const QByteArray& text);

private:
    QString path_;
    QThreadPool worker_;
};

}  // namespace casoru
