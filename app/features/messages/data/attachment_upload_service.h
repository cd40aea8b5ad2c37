#pragma once
// Sends one file a user attaches to a direct message as a multipart form to
// "/DirectMessage/attachment" and turns the answer into a ChatAttachment
// whose URL the recipient can fetch. The request is its own (not the REST
// client's: it reports progress per chunk of the body and can be cancelled),
// through the application's TLS trust; the bearer token comes from the REST
// client, which is asked once to renew the session after a 401.
//
//   auto cancel = std::make_shared<AttachmentUploadCancelToken>();   // a cancel button keeps it
//   AttachmentUploadRequest r;
//   r.filePath = picked; r.fileName = "photo.jpg"; r.mimeType = "image/jpeg";
//   r.kind = ChatAttachmentKind::image; r.userId = peerId;
//   r.onProgress = [](double f) { ... };  r.cancelToken = cancel;
//   ChatAttachment a = co_await AttachmentUploadService::upload(std::move(r));
//
// Failures are AttachmentUploadException (a sentence for the user) or
// AttachmentUploadCancelled. A file is checked for its size on disk before a
// byte of it is read.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/shared/models/chat_attachment.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace casoru {

class AttachmentUploadCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Upload cancelled"; }
};

class AttachmentUploadException : public std::runtime_error {
public:
    explicit AttachmentUploadException(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The HTTP client of one upload attempt; closing it aborts its exchange.
class UploadConnection : public QObject {
    Q_OBJECT
public:
    UploadConnection();
    ~UploadConnection() override;
    QNetworkAccessManager& network() { return *network_; }
    void setReply(QNetworkReply* reply);
    void close();
    bool isClosed() const { return closed_; }

private:
    std::unique_ptr<QNetworkAccessManager> network_;
    QPointer<QNetworkReply> reply_;
    bool closed_ = false;
};

// The cancel handle of one upload (retry included). Once cancelled it stays
// cancelled; an upload given a cancelled token sends nothing.
class AttachmentUploadCancelToken {
public:
    void cancel();
    bool isCancelled() const { return cancelled_; }

    // For the upload: a client attached to a cancelled token is closed at once.
    void attach(UploadConnection* connection);
    void detach(UploadConnection* connection);

private:
    bool cancelled_ = false;
    std::vector<QPointer<UploadConnection>> connections_;
};

struct AttachmentUploadRequest {
    QString filePath;                 // becomes the attachment's localPath; read when bytes is absent
    std::optional<QByteArray> bytes;  // content to send instead of the file (a prepared picture)
    QString fileName;
    QString mimeType;  // may be empty
    ChatAttachmentKind kind = ChatAttachmentKind::file;
    QString userId;  // the recipient
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> thumbnailUrl;
    std::function<void(double fraction)> onProgress;
    std::shared_ptr<AttachmentUploadCancelToken> cancelToken;
};

class AttachmentUploadService {
public:
    static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;
    static constexpr int kTimeoutMs = 120 * 1000;  // body sent and answer head received

    static QCoro::Task<ChatAttachment> upload(AttachmentUploadRequest request);

    // "userId" (the recipient), "fileName", "kind", in this order.
    static std::vector<std::pair<QString, QString>> buildUploadFields(const QString& fileName, ChatAttachmentKind kind,
                                                                      const QString& userId);

    // --- building blocks, public for their tests ----------------------------------
    // The media type of the file part.
    static QString partMediaType(const QString& mimeType);
    // The file URL in an answer body; nothing when it holds none.
    static std::optional<QString> urlFromAnswer(const QByteArray& body);
    // The server's message in a failure body; nothing for none or an HTML page.
    static std::optional<QString> messageFromAnswer(const QByteArray& body);
    // An answered URL placed on the API's scheme (and host, for a loopback or
    // relative one).
    static QString normaliseUrl(const QString& url, const QUrl& apiBase);
};

}  // namespace casoru
