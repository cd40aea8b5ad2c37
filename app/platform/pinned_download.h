#pragma once
// The one way the application downloads files it installs: https only,
// streamed piece by piece to "<target>.part" (never held whole in memory),
// the bytes counted against the announced Content-Length, the SHA-256
// computed on a worker thread and compared with the pin, and only then
// renamed over the target. A download that fails in any way leaves no
// partial file, and the target is only ever replaced by a verified one.
//
// Pins: a program, or an archive holding one, is never downloaded without a
// pin. A data file (a speech model, a voice) without a pin is downloaded only
// once the user has allowed its address; its SHA-256 is then recorded, and a
// later download of that address that differs from the record is refused.
//
//   PinnedDownloadRequest request{url, folder + "/model.bin", PinnedDownloadKind::data, pin};
//   request.onProgress = [](qint64 done, qint64 total) { ... };   // total 0 when unknown
//   const QString sha = co_await PinnedDownload::fetch(request);   // throws PinnedDownloadError
//
//   PinnedDownload::allowAddress(url);   // after the user said yes to an unpinned data file

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace casoru {

enum class PinnedDownloadKind {
    program,  // a program, a script, or an archive that holds one
    data,     // a model or voice file that is read, never run
};

struct PinnedDownloadRequest {
    QUrl url;
    QString target;  // the file's final path; its folder must exist
    PinnedDownloadKind kind = PinnedDownloadKind::program;
    QString sha256;  // lower-case hexadecimal; empty: none
    std::function<void(qint64 received, qint64 total)> onProgress;
    // A transfer that receives nothing for this long is given up.
    qint64 idleTimeoutMs = 60000;
};

class PinnedDownloadError : public std::runtime_error {
public:
    enum class Kind { notHttps, unpinned, notAllowed, http, stalled, transport, length, digest, file };
    PinnedDownloadError(Kind kind, const QString& text, int status = 0)
        : std::runtime_error(text.toStdString()), kind_(kind), status_(status), text_(text)
    {}
    Kind kind() const { return kind_; }
    int status() const { return status_; }  // the answer's status for Kind::http
    const QString& text() const { return text_; }

private:
    Kind kind_;
    int status_;
    QString text_;
};

class PinnedDownload {
public:
    // The preference holding the allowed unpinned addresses and their
    // recorded digests ({"<address>": "<sha256>" or ""}).
    static constexpr const char* kAllowedKey = "pinnedDownload.allowedAddresses";

    // Downloads request.url to request.target; answers the file's SHA-256.
    static QCoro::Task<QString> fetch(PinnedDownloadRequest request);

    // The user allowed downloading this unpinned address.
    static void allowAddress(const QUrl& url);
    static bool isAllowed(const QUrl& url);
    // The digest recorded by the first download of an allowed address.
    static std::optional<QString> recordedDigest(const QUrl& url);
    static void forgetAddress(const QUrl& url);

    // The SHA-256 of a file as lower-case hex, empty when it cannot be read;
    // on a worker thread for the asynchronous one.
    static QString sha256OfFile(const QString& path);
    static QCoro::Task<QString> sha256Aside(QString path);
    // A well-formed pin: 64 hex digits (any case).
    static bool isSha256(const QString& text);
};

}  // namespace casoru
