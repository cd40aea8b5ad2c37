#pragma once
// Received attachments fetched into the "chat_media" folder of the user's
// documents folder, one observable state per attachment URL. Views that ask
// for a URL while it downloads share the one transfer and its answer; a
// cancel or a failure leaves no partial file behind.
//
//   AttachmentDownloadManager media;                           // the composition root owns one
//   AttachmentDownloadEntry* s = media.stateFor(url);          // phase, progress, localPath, error
//   connect(s, &AttachmentDownloadEntry::changed, bubble, ...);
//   std::optional<QString> path = co_await media.download(url, "photo.jpg");
//   media.cancel(url);  media.deleteLocalCopy(url);
//
// Only addresses a peer may legitimately send are fetched: https on the
// API's host or on a media host named in the configuration. Any other scheme
// (the network layer would also read file:, qrc: and data: addresses) or
// host, a redirect leaving them, or a body over kMaxBytes ends as a failed
// download before anything is written. Saved files carry no execute bit.

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace casoru {

enum class AttachmentDownloadPhase { idle, downloading, done, failed };

struct AttachmentDownloadState {
    AttachmentDownloadPhase phase = AttachmentDownloadPhase::idle;
    double progress = 0;               // 0..1; 0 when the size is unknown
    std::optional<QString> localPath;  // set in done
    std::optional<QString> error;      // set in failed
    bool operator==(const AttachmentDownloadState&) const = default;
};

// The state of one URL, for views to watch. Setting an equal state tells nobody.
class AttachmentDownloadEntry : public QObject {
    Q_OBJECT
    Q_PROPERTY(int phase READ phaseValue NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString localPath READ localPath NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    using QObject::QObject;
    const AttachmentDownloadState& state() const { return state_; }
    AttachmentDownloadPhase phase() const { return state_.phase; }
    int phaseValue() const { return static_cast<int>(state_.phase); }
    double progress() const { return state_.progress; }
    QString localPath() const { return state_.localPath.value_or(QString()); }
    QString error() const { return state_.error.value_or(QString()); }
    void set(const AttachmentDownloadState& state);

signals:
    void changed();

private:
    AttachmentDownloadState state_;
};

class AttachmentDownloadManager : public QObject {
    Q_OBJECT
public:
    // Received media are files a peer sent, so they are bounded; uploads are
    // capped at 10 MB, this leaves room for media hosts serving larger ones.
    static constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;

    struct Deps {
        // A new HTTP client per download (default: a plain one).
        std::function<std::unique_ptr<QNetworkAccessManager>()> makeClient;
        // Where files go (default: defaultMediaFolder()).
        std::function<QString()> mediaFolder;
        // Which addresses may be fetched (default: isAllowedSource).
        std::function<bool(const QUrl&)> allowed;
        qint64 maxBytes = kMaxBytes;
    };

    explicit AttachmentDownloadManager(QObject* parent = nullptr);
    explicit AttachmentDownloadManager(Deps deps, QObject* parent = nullptr);
    ~AttachmentDownloadManager() override;

    // The local path of the file; nothing when the URL is blank or the
    // download failed or was cancelled.
    QCoro::Task<std::optional<QString>> download(QString url, std::optional<QString> fileName = std::nullopt);
    // The path of an earlier downloaded copy (the state becomes done), or nothing.
    std::optional<QString> existingLocalCopy(const QString& url, const std::optional<QString>& fileName = std::nullopt);
    // Made in idle on first request; kept for the life of the manager.
    AttachmentDownloadEntry* stateFor(const QString& url);
    void cancel(const QString& url);
    // Deletes the copy (localPath, else the state's own) and goes back to
    // idle. Only a file inside the media folder is ever deleted: a path
    // from an attachment map may have come from a peer.
    void deleteLocalCopy(const QString& url, const std::optional<QString>& localPath = std::nullopt);
    // Whether the path names a file of the media folder itself (resolved, so
    // "chat_media/../x" or a link pointing elsewhere is not one).
    bool holdsFile(const QString& path) const;

    // The SHA-1 of the URL in hexadecimal, with the extension of the file
    // name (or, when that has no dot, of the URL's path) if it is 1 to 8
    // letters or digits.
    static QString fileNameForUrl(const QString& url, const std::optional<QString>& fileName = std::nullopt);
    // The default media folder ("chat_media" in the private support folder,
    // mode 0700), made when missing.
    static QString defaultMediaFolder();
    // Sign-out: the received files go with the rest of the user's data.
    static void removeMediaFolder();
    // https only, without user info, from the API's own origin (scheme, host
    // and port), a configured media host on the standard port, or an origin
    // the server itself named for a file uploaded here.
    static bool isAllowedSource(const QUrl& url);
    // The server answered an upload with this address: the service stores
    // files there, so its origin is allowed from now on.
    static void allowServedOrigin(const QUrl& url);
    static void forgetServedOrigins();

private:
    struct Running;
    QString targetPath(const QString& url, const std::optional<QString>& fileName) const;
    void finish(const QString& url, const std::shared_ptr<Running>& run, const std::optional<QString>& result);

    Deps deps_;
    QHash<QString, AttachmentDownloadEntry*> states_;
    QHash<QString, std::shared_ptr<Running>> running_;
    quint64 nextId_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace casoru
