#include "app/services/map/map_tile_fetcher.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/network_access.h"
#include "app/platform/package_info.h"
#include "app/platform/reply_finished.h"
#include "app/platform/tls_trust.h"

namespace casoru {

MapTileFetcher::MapTileFetcher(MapTileSettings settings, QString cacheDir, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      network_(new NetworkAccessManager(this)),
      memory_(kMemoryCacheKiB)
{
    if (!cacheDir.isEmpty()) {
        QDir().mkpath(cacheDir);
        auto* disk = new QNetworkDiskCache(network_);
        disk->setCacheDirectory(cacheDir);
        disk->setMaximumCacheSize(kDiskCacheBytes);
        network_->setCache(disk);
    }
}

MapTileFetcher::~MapTileFetcher() = default;

MapTileFetcher& MapTileFetcher::instance()
{
    return ServiceRegistry::current().get<MapTileFetcher>();
}

void MapTileFetcher::setSettings(MapTileSettings settings)
{
    if (settings == settings_)
        return;
    settings_ = std::move(settings);
    memory_.clear();
    emit settingsChanged();
}

QString MapTileFetcher::templateFor(bool dark) const
{
    return dark && !settings_.darkUrlTemplate.isEmpty() ? settings_.darkUrlTemplate : settings_.urlTemplate;
}

QByteArray MapTileFetcher::userAgent()
{
    return QByteArrayLiteral("casoru/") + appVersionText().toUtf8();
}

QUrl MapTileFetcher::tileUrl(const MapTile& tile, bool dark, qreal devicePixelRatio) const
{
    if (tile.z < MapProjection::kMinZoom || tile.z > MapProjection::kMaxZoom)
        return {};
    const int n = 1 << tile.z;
    if (tile.x < 0 || tile.x >= n || tile.y < 0 || tile.y >= n)
        return {};
    QString text = templateFor(dark);
    if (text.isEmpty())
        return {};
    text.replace(QLatin1String("{z}"), QString::number(tile.z))
        .replace(QLatin1String("{x}"), QString::number(tile.x))
        .replace(QLatin1String("{y}"), QString::number(tile.y))
        .replace(QLatin1String("{r}"), devicePixelRatio > 1.0 ? settings_.retinaSuffix : QString());
    if (text.contains(QLatin1String("{s}"))) {
        if (settings_.subdomains.isEmpty())
            return {};
        const auto pick = qsizetype((tile.x + tile.y) % settings_.subdomains.size());
        text.replace(QLatin1String("{s}"), settings_.subdomains.at(pick));
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    return url;
}

QCoro::Task<QImage> MapTileFetcher::fetch(MapTile tile, bool dark, qreal devicePixelRatio)
{
    const QUrl url = tileUrl(tile, dark, devicePixelRatio);
    if (url.isEmpty())
        co_return QImage();
    const QString key = url.toString();
    if (const QImage* kept = memory_.object(key))
        co_return *kept;

    QNetworkRequest request(url);
    TlsTrust::apply(request);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    // A tile host that sends its tiles elsewhere keeps them on https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);
    QPointer<MapTileFetcher> self(this);
    QNetworkReply* reply = network_->get(request);
    bool tooLarge = false;
    auto cap = [reply, &tooLarge](qint64 received, qint64 total) {
        if (!tooLarge && (received > kMaxTileBytes || total > kMaxTileBytes)) {
            tooLarge = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::downloadProgress, reply, cap);
    ReplyFinished finished(reply);
    co_await finished;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!self || tooLarge || reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        if (tooLarge)
            debugPrint(QStringLiteral("[MapTiles] a tile above %1 bytes was refused").arg(kMaxTileBytes));
        co_return QImage();
    }
    const QByteArray body = reply->read(kMaxTileBytes + 1);
    if (body.size() > kMaxTileBytes)
        co_return QImage();
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A small file may still unpack into a vast picture: tiles are at most
    // a double-resolution square.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxTileSide || size.height() > kMaxTileSide)
        co_return QImage();
    QImage image = reader.read();
    if (image.isNull())
        co_return QImage();
    const int kib = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
    memory_.insert(key, new QImage(image), kib);
    co_return image;
}

}  // namespace casoru
