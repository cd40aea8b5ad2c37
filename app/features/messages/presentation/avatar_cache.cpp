/*
 * Turns a picture address into an image address that names a cache and carries the encoded
 * original, then serves that address as a round picture. The provider moves each response to the
 * application's thread, where it decodes the id, finds the cache and asks it for the bytes. The
 * cache answers from its table or joins the waiters of the one running fetch, and the response
 * cuts the circle and signals the engine. The table is keyed by the address text, and an entry is
 * pending until complete marks it done.
 */
#include "app/features/messages/presentation/avatar_cache.h"

#include <QCoreApplication>
#include <QImage>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QThread>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/platform/tls_trust.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/decoded_image_cache.h"

namespace casoru::messages {
namespace {

// The caches alive in this root, by the id their image addresses carry.
struct AvatarCaches {
    QHash<int, QPointer<AvatarCache>> byId;
    // Ids only count up, so an image address left over from a destroyed cache finds nothing
    // instead of a newer cache.
    int next = 1;
};

AvatarCaches& caches()
{
    return ServiceRegistry::current().state<AvatarCaches>();
}

// Makes a missing port comparable with an explicit one: https without a port and https with 443
// both give 443.
int portOf(const QUrl& url)
{
    return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
}

// Reading the stored session suspends, and the cache may be destroyed meanwhile. The send callback
// holds a plain pointer to it, so self is checked before the call.
QCoro::Task<> startFetch(QPointer<AvatarCache> self, std::function<void(QString token)> send)
{
    const SessionRecord stored = co_await AuthStorage::read();
    if (!self)
        co_return;
    send(stored.token.value_or(QString()));
}

// The picture scaled to cover a square and cut to the circle inside it.
QImage roundCover(const QImage& picture, const QSize& requestedSize)
{
    // The larger requested side wins. Without a usable request the picture's shorter side is
    // taken, within 1 to 512: 1000x600 gives 512.
    const int side = requestedSize.isValid() && !requestedSize.isEmpty()
        ? std::max(requestedSize.width(), requestedSize.height())
        : std::clamp(std::min(picture.width(), picture.height()), 1, 512);
    const QImage cover = picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage round(side, side, QImage::Format_ARGB32_Premultiplied);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(circle);
    // The overhang is split evenly: a 200x100 picture for side 40 scales to 80x40 and is drawn at
    // x = -20, which shows its middle.
    painter.drawImage(QPoint((side - cover.width()) / 2, (side - cover.height()) / 2), cover);
    return round;
}

// One image load, living on the application's thread. It ends through finish, with either a
// picture or an error text set.
class AvatarImageResponse : public QQuickImageResponse {
public:
    void start(const QString& id, const QSize& requestedSize)
    {
        // The id reads "7/<encoded address>". The URL-safe Base64 alphabet has no slash, so the
        // first slash is the separator.
        const qsizetype slash = id.indexOf(QLatin1Char('/'));
        bool ok = false;
        const int cacheId = slash > 0 ? id.left(slash).toInt(&ok) : 0;
        AvatarCache* cache = ok ? AvatarCache::byId(cacheId) : nullptr;
        const QString url = slash > 0
            ? QString::fromUtf8(QByteArray::fromBase64(id.mid(slash + 1).toLatin1(),
                                                       QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            : QString();
        // Even a bad id or a vanished cache must end in finished, or the engine would wait for
        // this response.
        if (!cache || url.isEmpty()) {
            finish({}, requestedSize);
            return;
        }
        cache->request(url, this, [this, requestedSize](const QByteArray& bytes) { finish(bytes, requestedSize); });
    }

    QQuickTextureFactory* textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override { return error_; }

private:
    void finish(const QByteArray& bytes, const QSize& requestedSize)
    {
        if (done_)
            return;
        done_ = true;
        // Bytes that don't decode as an image end like an empty answer, with the error set.
        const QImage image = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
        if (image.isNull())
            error_ = QStringLiteral("no picture");
        else
            image_ = roundCover(image, requestedSize);
        emit finished();
    }

    QImage image_;
    QString error_;
    bool done_ = false;
};

}  // namespace

AvatarCache::AvatarCache(QObject* parent) : QObject(parent)
{
    AvatarCaches& all = caches();
    id_ = all.next++;
    all.byId.insert(id_, this);
    // The cache cleaning counts the pictures kept here and can let them go;
    // a picture shown again is fetched again.
    imageSource_ = DecodedImageCache::add({[this] {
                                               // Counts the downloaded, still encoded bytes, not
                                               // the size of decoded pixels.
                                               qint64 total = 0;
                                               for (const Entry& e : std::as_const(entries_))
                                                   total += e.bytes.size();
                                               return total;
                                           },
                                           [this] {
                                               // Pending entries stay, because they hold the
                                               // waiters of a running fetch.
                                               for (auto it = entries_.begin(); it != entries_.end();)
                                                   it = it->done ? entries_.erase(it) : std::next(it);
                                           }});
}

AvatarCache::~AvatarCache()
{
    // The registry may already be gone at shutdown; then there is nothing to unregister from.
    if (ServiceRegistry* registry = ServiceRegistry::currentOrNull()) {
        registry->state<AvatarCaches>().byId.remove(id_);
        DecodedImageCache::remove(imageSource_);
    }
}

AvatarCache* AvatarCache::byId(int id)
{
    return caches().byId.value(id);
}

QString AvatarCache::imageSource(const QString& url) const
{
    if (url.trimmed().isEmpty())
        return {};
    // The URL-safe form keeps slashes and query marks of the address from splitting the image id.
    const QByteArray key = url.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("image://%1/%2/%3").arg(QLatin1String(kProviderId)).arg(id_).arg(QLatin1String(key));
}

bool AvatarCache::isFetchable(const QUrl& url)
{
    return url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty() &&
        url.userInfo().isEmpty();
}

// Scheme, host and effective port must all match the API's, so another port on the same host gets
// no token.
bool AvatarCache::carriesBearer(const QUrl& url)
{
    if (!isFetchable(url))
        return false;
    const QUrl api(apiBaseUrl());
    return api.scheme().toLower() == QLatin1String("https") && api.host().toLower() == url.host().toLower() &&
        portOf(api) == portOf(url);
}

// Also true for an address that failed, since a failure is kept as a done entry with empty bytes;
// false while the fetch runs.
bool AvatarCache::hasResult(const QString& url) const
{
    const auto it = entries_.constFind(url);
    return it != entries_.constEnd() && it->done;
}

void AvatarCache::request(const QString& url, QObject* context, std::function<void(const QByteArray&)> done)
{
    auto it = entries_.find(url);
    if (it != entries_.end() && it->done) {
        done(it->bytes);
        return;
    }
    // Must be read before the next line creates the entry. Three rows asking for one address give
    // one fetch and three waiters.
    const bool first = it == entries_.end();
    entries_[url].waiters.push_back({context, std::move(done)});
    // The waiter is already stored here, because fetch completes a refused address before it
    // returns.
    if (first)
        fetch(url);
}

void AvatarCache::fetch(const QString& url)
{
    const QUrl address(url);
    if (!isFetchable(address)) {
        complete(url, {});
        return;
    }
    const bool bearer = carriesBearer(address);
    auto send = [this, url, address, bearer](const QString& token) {
        QNetworkRequest request(address);
        QSslConfiguration tls = TlsTrust::configuration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(tls);
        // A redirect therefore ends the request with its 3xx status, which the test for 200 below
        // turns into an empty result.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(kTimeoutMs);
        if (bearer && !token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply* reply = network_.get(request);
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
            // The total is -1 when the server gives no length, so the received count is checked
            // too. The abort leads to finished with an error.
            if (received > kMaxBytes || total > kMaxBytes)
                reply->abort();
        });
        // Every outcome, including timeout and abort, arrives here and reaches complete, so no
        // waiter is left pending.
        connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            QByteArray bytes;
            if (reply->error() == QNetworkReply::NoError && status == 200) {
                bytes = reply->readAll();
                if (bytes.size() > kMaxBytes)
                    bytes.clear();
            }
            complete(url, bytes);
        });
    };
    if (!bearer) {
        // Without a bearer the stored session isn't read and the request starts at once.
        send({});
        return;
    }
    spawnGuarded(startFetch(QPointer(this), std::move(send)), QStringLiteral("messages.avatar"));
}

void AvatarCache::complete(const QString& url, const QByteArray& bytes)
{
    Entry& entry = entries_[url];
    entry.done = true;
    entry.bytes = bytes;
    // The waiters are moved out first: a callback may call request again, which can change the
    // table and invalidate the entry reference.
    std::vector<Waiter> waiters = std::move(entry.waiters);
    entry.waiters.clear();
    for (Waiter& w : waiters) {
        if (w.context)
            w.done(bytes);
    }
}

void AvatarCache::installProvider(QQmlEngine* engine)
{
    // The engine takes ownership of the provider, so each engine gets its own.
    if (engine && !engine->imageProvider(QString::fromLatin1(kProviderId)))
        engine->addImageProvider(QString::fromLatin1(kProviderId), new AvatarImageProvider);
}

QQuickImageResponse* AvatarImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    // Asked on the image loader's thread; the caches and their network
    // belong to the application's thread, so the response lives there.
    auto* response = new AvatarImageResponse;
    QThread* main = QCoreApplication::instance()->thread();
    // An object can only be pushed away from the thread it lives on, so this happens here, before
    // anything else uses the response.
    if (response->thread() != main)
        response->moveToThread(main);
    // Queued even when already on the application's thread, so start, which may finish
    // immediately, never runs inside this call.
    QMetaObject::invokeMethod(
        response, [response, id, requestedSize] { response->start(id, requestedSize); }, Qt::QueuedConnection);
    return response;
}

}  // namespace casoru::messages
