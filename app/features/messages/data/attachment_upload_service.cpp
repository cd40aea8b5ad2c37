#include "app/features/messages/data/attachment_upload_service.h"

#include "app/features/messages/data/attachment_download_manager.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslConfiguration>

#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/json_depth.h"
#include "app/platform/app_config.h"
#include "app/platform/network_access.h"
#include "app/platform/tls_trust.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/cert_pinning.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

const QString kTooLarge = QStringLiteral("File too large — max 10 MB");
const QString kTryAgain = QStringLiteral("Upload failed — please try again");

// The request body as the network layer pulls it: each chunk it takes adds
// to the running count reported as a fraction of the whole.
class ProgressBody final : public QIODevice {
public:
    ProgressBody(QByteArray data, std::function<void(double)> onProgress)
        : data_(std::move(data)), onProgress_(std::move(onProgress))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return data_.size(); }

protected:
    qint64 readData(char* out, qint64 maxSize) override
    {
        const qint64 at = pos();
        const qint64 n = std::min<qint64>(maxSize, data_.size() - at);
        if (n <= 0)
            return at >= data_.size() ? -1 : 0;
        std::copy_n(data_.constData() + at, n, out);
        sent_ += n;
        if (onProgress_ && !data_.isEmpty())
            onProgress_(std::clamp(static_cast<double>(sent_) / static_cast<double>(data_.size()), 0.0, 1.0));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    std::function<void(double)> onProgress_;
    qint64 sent_ = 0;
};

// Closes the attempt's client as soon as the session it was made for ends;
// given back with the attempt's frame.
class UploadSessionWatch {
public:
    UploadSessionWatch(UploadConnection* connection, quint64 session)
        : id_(AuthStorage::watchEpoch([open = QPointer<UploadConnection>(connection), session] {
              if (open && AuthStorage::epoch() != session)
                  open->close();
          }))
    {}
    ~UploadSessionWatch() { AuthStorage::unwatchEpoch(id_); }
    UploadSessionWatch(const UploadSessionWatch&) = delete;
    UploadSessionWatch& operator=(const UploadSessionWatch&) = delete;

private:
    quint64 id_;
};

struct AttemptOutcome {
    enum class Kind { answered, transportFailed, cancelled } kind = Kind::answered;
    int status = 0;
    QByteArray body;
};

QCoro::Task<AttemptOutcome> sendAttempt(QUrl target, QString accessToken, QByteArray multipart, QByteArray boundary,
                                        std::function<void(double)> onProgress,
                                        std::shared_ptr<AttachmentUploadCancelToken> cancelToken, quint64 session)
{
    // The attempt may end inside the reply's own finished signal, so the
    // client (and the reply with it) goes on the next turn of the event loop.
    const auto later = [](UploadConnection* c) { c->deleteLater(); };
    std::unique_ptr<UploadConnection, decltype(later)> connection(new UploadConnection, later);
    if (cancelToken)
        cancelToken->attach(connection.get());
    if (connection->isClosed() || (cancelToken && cancelToken->isCancelled())) {
        if (cancelToken)
            cancelToken->detach(connection.get());
        co_return AttemptOutcome{AttemptOutcome::Kind::cancelled};
    }

    QNetworkRequest request(target);
    QSslConfiguration tls = TlsTrust::configuration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    // A redirect is an answer like any other: the token never follows it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    if (!accessToken.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());

    // A sign-out (or another account) ends the session the upload belongs
    // to: the rest of the file is not sent under the old token.
    auto progress = [onProgress = std::move(onProgress), open = QPointer<UploadConnection>(connection.get()),
                     session](double done) {
        if (AuthStorage::epoch() != session) {
            if (open)
                open->close();
            return;
        }
        if (onProgress)
            onProgress(done);
    };
    auto* body = new ProgressBody(std::move(multipart), std::move(progress));
    QNetworkReply* reply = connection->network().post(request, body);
    body->setParent(reply);
    connection->setReply(reply);
    // The progress reports stop while the link is stalled, and the network
    // layer may hold much of the body already: the sign-out itself aborts
    // the exchange, so the old token's request ends at once.
    const UploadSessionWatch watch(connection.get(), session);

    // The pins of the API host are checked once the handshake is done,
    // before the token or a byte of the file goes out.
    const QString host = target.host();
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [reply, host] {
        const QSslCertificate cert = reply->sslConfiguration().peerCertificate();
        if (CertPinning::isPinned(host) && !cert.isNull() && !CertPinning::evaluate(cert, host))
            reply->abort();
    });
    // The body and the answer's head must arrive in time; the rest of the
    // answer is read whole afterwards.
    Clock* clock = &Clock::instance();
    QPointer<QNetworkReply> watched(reply);
    const Clock::TimerId deadline = clock->schedule(AttachmentUploadService::kTimeoutMs, [watched] {
        if (watched)
            watched->abort();
    });
    auto headSeen = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [clock, deadline, headSeen] {
        if (!*headSeen && Clock::isAlive(clock))
            clock->cancel(deadline);
        *headSeen = true;
    });

    co_await reply;

    if (!*headSeen && Clock::isAlive(clock))
        clock->cancel(deadline);
    AttemptOutcome outcome;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool brokeMidway =
        reply->error() != QNetworkReply::NoError && reply->error() <= QNetworkReply::UnknownNetworkError;
    if (!status.isValid() || brokeMidway) {
        outcome.kind = AttemptOutcome::Kind::transportFailed;
    } else {
        outcome.status = status.toInt();
        outcome.body = reply->readAll();
    }
    if (cancelToken) {
        cancelToken->detach(connection.get());
        // A cancel that came while the request was out wins over its answer:
        // the user asked for it before the file was known to be there.
        if (cancelToken->isCancelled())
            outcome.kind = AttemptOutcome::Kind::cancelled;
    }
    connection->close();
    co_return outcome;
}

bool isTokenChar(QChar c)
{
    if (c.unicode() <= 32 || c.unicode() >= 127)
        return false;
    return !QStringLiteral("()<>@,;:\\\"/[]?={}").contains(c);
}

bool isToken(const QString& s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), isTokenChar);
}

// type "/" subtype *(";" attribute "=" value), value a token or a quoted text.
std::optional<QString> parseMediaType(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < t.size() && (t[i] == QLatin1Char(' ') || t[i] == QLatin1Char('\t')))
            ++i;
    };
    auto readToken = [&] {
        const qsizetype start = i;
        while (i < t.size() && isTokenChar(t[i]))
            ++i;
        return t.mid(start, i - start);
    };
    const QString type = readToken();
    if (type.isEmpty() || i >= t.size() || t[i] != QLatin1Char('/'))
        return std::nullopt;
    ++i;
    const QString subtype = readToken();
    if (subtype.isEmpty())
        return std::nullopt;
    QString out = type.toLower() + QLatin1Char('/') + subtype.toLower();
    skipSpace();
    while (i < t.size()) {
        if (t[i] != QLatin1Char(';'))
            return std::nullopt;
        ++i;
        skipSpace();
        const QString name = readToken();
        if (name.isEmpty() || i >= t.size() || t[i] != QLatin1Char('='))
            return std::nullopt;
        ++i;
        QString value;
        if (i < t.size() && t[i] == QLatin1Char('"')) {
            ++i;
            bool closed = false;
            while (i < t.size()) {
                const QChar c = t[i++];
                if (c == QLatin1Char('\\') && i < t.size()) {
                    value += t[i++];
                } else if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                } else if (c.unicode() < 32 || c.unicode() == 127) {
                    return std::nullopt;
                } else {
                    value += c;
                }
            }
            if (!closed)
                return std::nullopt;
        } else {
            value = readToken();
            if (value.isEmpty())
                return std::nullopt;
        }
        skipSpace();
        QString written = value;
        if (!isToken(value)) {
            written.replace(QLatin1String("\\"), QLatin1String("\\\\"))
                .replace(QLatin1String("\""), QLatin1String("\\\""));
            written = QLatin1Char('"') + written + QLatin1Char('"');
        }
        out += QStringLiteral("; ") + name.toLower() + QLatin1Char('=') + written;
    }
    return out;
}

std::optional<Json> parseJson(const QByteArray& body)
{
    Json j = parseJsonBounded(body);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

std::optional<QString> firstNonBlank(const Json& obj, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = obj.find(key);
        if (it != obj.end() && it->is_string()) {
            const QString v = QString::fromStdString(it->get<std::string>());
            if (!v.trimmed().isEmpty())
                return v;
        }
    }
    return std::nullopt;
}

bool isDefaultPort(int port, const QString& scheme)
{
    return (scheme == QLatin1String("https") && port == 443) || (scheme == QLatin1String("http") && port == 80);
}

}  // namespace

UploadConnection::UploadConnection() : network_(std::make_unique<NetworkAccessManager>())
{
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

UploadConnection::~UploadConnection() = default;

void UploadConnection::setReply(QNetworkReply* reply)
{
    reply_ = reply;
    if (closed_)
        close();
}

void UploadConnection::close()
{
    closed_ = true;
    // The abort waits for the next turn of the event loop: a cancel may come
    // from a progress report, that is from inside the network layer reading
    // the body, which must not be torn down under its own feet.
    if (reply_ && reply_->isRunning())
        QMetaObject::invokeMethod(reply_.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

void AttachmentUploadCancelToken::cancel()
{
    if (cancelled_)
        return;
    cancelled_ = true;
    const auto connections = std::exchange(connections_, {});
    for (const QPointer<UploadConnection>& c : connections) {
        if (c)
            c->close();
    }
}

void AttachmentUploadCancelToken::attach(UploadConnection* connection)
{
    if (!connection)
        return;
    if (cancelled_) {
        connection->close();
        return;
    }
    connections_.emplace_back(connection);
}

void AttachmentUploadCancelToken::detach(UploadConnection* connection)
{
    std::erase_if(connections_, [connection](const QPointer<UploadConnection>& c) { return !c || c == connection; });
}

std::vector<std::pair<QString, QString>>
AttachmentUploadService::buildUploadFields(const QString& fileName, ChatAttachmentKind kind, const QString& userId)
{
    return {{QStringLiteral("userId"), userId},
            {QStringLiteral("fileName"), fileName},
            {QStringLiteral("kind"), chatAttachmentKindName(kind)}};
}

QString AttachmentUploadService::partMediaType(const QString& mimeType)
{
    const QString octets = QStringLiteral("application/octet-stream");
    if (mimeType.isEmpty())
        return octets;
    if (std::optional<QString> parsed = parseMediaType(mimeType))
        return *parsed;
    const QStringList pieces = mimeType.split(QLatin1Char('/'));
    // The pieces go into a header line of the form; a line break or another
    // control character would end that header, so such a text is no type.
    const bool printable =
        std::none_of(mimeType.begin(), mimeType.end(), [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    if (pieces.size() == 2 && printable)
        return pieces[0] + QLatin1Char('/') + pieces[1];
    return octets;
}

std::optional<QString> AttachmentUploadService::urlFromAnswer(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<Json> json = parseJson(body);
    if (!json) {
        const QString text = QString::fromUtf8(body).trimmed();
        if (text.startsWith(QLatin1String("http")))
            return text;
        return std::nullopt;
    }
    if (json->is_string())
        return QString::fromStdString(json->get<std::string>());
    if (!json->is_object())
        return std::nullopt;
    const Json* data = nullptr;
    const auto lower = json->find("data");
    if (lower != json->end() && !lower->is_null())
        data = &*lower;
    else if (const auto upper = json->find("Data"); upper != json->end())
        data = &*upper;
    const Json& searched = data && data->is_object() ? *data : *json;
    return firstNonBlank(searched, {"url", "Url", "fileUrl", "FileUrl", "pictureUrl", "PictureUrl", "link", "Link"});
}

std::optional<QString> AttachmentUploadService::messageFromAnswer(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<Json> json = parseJson(body);
    if (!json) {
        const QString text = QString::fromUtf8(body).trimmed();
        if (text.startsWith(QLatin1Char('<')))
            return std::nullopt;
        return text;
    }
    if (json->is_string())
        return QString::fromStdString(json->get<std::string>());
    if (!json->is_object())
        return std::nullopt;
    return firstNonBlank(*json, {"message", "Message", "error", "Error", "title", "Title"});
}

QString AttachmentUploadService::normaliseUrl(const QString& url, const QUrl& apiBase)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    QUrl u(trimmed, QUrl::StrictMode);
    if (!u.isValid())
        return trimmed;
    if (!u.scheme().isEmpty()) {
        const QString scheme = apiBase.scheme();
        const int ownPort = u.port();
        u.setScheme(scheme);
        const QString host = u.host().toLower();
        if (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1"))
            u.setHost(apiBase.host());
        if (apiBase.port() != -1)
            u.setPort(apiBase.port());
        else
            u.setPort(isDefaultPort(ownPort, scheme) ? -1 : ownPort);
        return u.toString(QUrl::FullyEncoded);
    }
    QUrl joined;
    joined.setScheme(apiBase.scheme());
    joined.setHost(apiBase.host());
    joined.setPort(apiBase.port());
    QString path = u.path(QUrl::FullyEncoded);
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    joined.setPath(path, QUrl::StrictMode);
    if (!u.query().isEmpty())
        joined.setQuery(u.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!joined.isValid() || joined.host().isEmpty())
        return trimmed;
    return joined.toString(QUrl::FullyEncoded);
}

QCoro::Task<ChatAttachment> AttachmentUploadService::upload(AttachmentUploadRequest request)
{
    // 1-2. The content, no larger than 10 MiB. A file is measured on disk
    // first, so a huge pick is refused without being read.
    QByteArray content;
    if (request.bytes) {
        content = *request.bytes;
    } else {
        const QFileInfo info(request.filePath);
        if (info.exists() && info.isFile() && info.size() > kMaxBytes)
            throw AttachmentUploadException(kTooLarge);
        QFile file(request.filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw AttachmentUploadException(QStringLiteral("Couldn't read the file: ") + file.errorString());
        content = file.read(kMaxBytes + 1);  // a file that grew meanwhile is still caught below
        if (file.error() != QFileDevice::NoError)
            throw AttachmentUploadException(QStringLiteral("Couldn't read the file: ") + file.errorString());
    }
    if (content.size() > kMaxBytes)
        throw AttachmentUploadException(kTooLarge);

    // 3. The form.
    std::vector<MultipartPart> parts;
    for (auto& [name, value] : buildUploadFields(request.fileName, request.kind, request.userId))
        parts.push_back(MultipartPart{name, value.toUtf8(), {}, {}});
    parts.push_back(MultipartPart{QStringLiteral("file"), content,
                                  request.fileName.isEmpty() ? QStringLiteral("attachment") : request.fileName,
                                  partMediaType(request.mimeType)});

    const QUrl apiBase(apiBaseUrl());
    QUrl target = apiBase;
    target.setPath(QStringLiteral("/DirectMessage/attachment"));
    if (target.scheme().toLower() != QLatin1String("https"))
        throw AttachmentUploadException(QStringLiteral("Insecure API URL — HTTPS is required for attachments"));

    AttemptOutcome outcome;
    const quint64 session = AuthStorage::epoch();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString accessToken = co_await ApiClient::freshAccessToken();
        if (AuthStorage::epoch() != session) {
            outcome = AttemptOutcome{AttemptOutcome::Kind::cancelled};
            break;
        }
        const QByteArray boundary = "casoru-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
            QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        const QByteArray multipart = ApiClient::encodeMultipart(parts, boundary);
        auto attemptTask =
            sendAttempt(target, accessToken, multipart, boundary, request.onProgress, request.cancelToken, session);
        outcome = co_await attemptTask;
        if (AuthStorage::epoch() != session) {
            outcome = AttemptOutcome{AttemptOutcome::Kind::cancelled};
            break;
        }
        if (outcome.kind != AttemptOutcome::Kind::answered || outcome.status != 401)
            break;
        if (attempt == 0) {
            const bool renewed = co_await ApiClient::tryRefreshToken();
            (void)renewed;  // a second attempt goes out either way
        }
    }

    switch (outcome.kind) {
    case AttemptOutcome::Kind::cancelled: throw AttachmentUploadCancelled();
    case AttemptOutcome::Kind::transportFailed: throw AttachmentUploadException(kTryAgain);
    case AttemptOutcome::Kind::answered: break;
    }
    if (outcome.status >= 200 && outcome.status <= 299) {
        const std::optional<QString> answered = urlFromAnswer(outcome.body);
        if (!answered || answered->trimmed().isEmpty())
            throw AttachmentUploadException(QStringLiteral("Upload succeeded but the server returned no file URL"));
        ChatAttachment a;
        a.url = normaliseUrl(*answered, apiBase);
        // The API's own answer names where the service keeps files.
        AttachmentDownloadManager::allowServedOrigin(QUrl(a.url));
        a.fileName = request.fileName;
        a.mimeType = request.mimeType;
        a.sizeBytes = content.size();
        a.kind = request.kind;
        a.width = request.width;
        a.height = request.height;
        if (!request.filePath.isEmpty())
            a.localPath = request.filePath;
        if (request.thumbnailUrl && !request.thumbnailUrl->isEmpty())
            a.thumbnailUrl = request.thumbnailUrl;
        co_return a;
    }
    if (outcome.status == 401)
        throw AttachmentUploadException(kTryAgain);
    if (outcome.status == 413)
        throw AttachmentUploadException(kTooLarge);
    const std::optional<QString> message = messageFromAnswer(outcome.body);
    if (message && !message->trimmed().isEmpty())
        throw AttachmentUploadException(message->trimmed());
    throw AttachmentUploadException(QStringLiteral("Upload failed (%1)").arg(outcome.status));
}

}  // namespace casoru
