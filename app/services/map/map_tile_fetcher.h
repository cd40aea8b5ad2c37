#pragma once
// Raster map tiles for the application's maps: the tile address from the
// settings (AppConfig::mapTiles), a bounded in-memory cache of decoded tiles
// and a disk cache that keeps what the tile service lets be kept (its
// Cache-Control, Expires and validators), so a tile seen once is not asked
// for again while it is fresh, as public tile services ask of their users.
//
//   MapTileFetcher& tiles = MapTileFetcher::instance();
//   QUrl u = tiles.tileUrl({12, 2046, 1362}, dark, devicePixelRatio);
//   QImage image = co_await tiles.fetch({12, 2046, 1362}, dark, devicePixelRatio);
//   // null: no usable address, not https, refused, too large or not an image
//
// Requests go out over https only, name the application in their
// User-Agent ("casoru/<version>") and are capped in size.

#include <QCache>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "app/platform/app_config.h"
#include "app/services/map/map_projection.h"

namespace casoru {

class NetworkAccessManager;

class MapTileFetcher : public QObject {
    Q_OBJECT
public:
    // A 512-pixel tile of a busy city is well below this; more is no tile.
    static constexpr qint64 kMaxTileBytes = 1024 * 1024;
    static constexpr int kMaxTileSide = 1024;
    static constexpr qint64 kDiskCacheBytes = 100LL * 1024 * 1024;
    static constexpr int kMemoryCacheKiB = 96 * 1024;
    static constexpr int kTimeoutMs = 20000;

    // cacheDir: where the disk cache lives (created when missing).
    MapTileFetcher(MapTileSettings settings, QString cacheDir, QObject* parent = nullptr);
    ~MapTileFetcher() override;

    static MapTileFetcher& instance();

    const MapTileSettings& settings() const { return settings_; }
    void setSettings(MapTileSettings settings);

    // The template in force: the dark one under the dark brightness when
    // it is set, else the light one.
    QString templateFor(bool dark) const;
    // The tile's address, or an empty URL when the template does not give
    // an https one. {s} follows the tile's position, so a tile always comes
    // from the same host and its cached copy is found again.
    QUrl tileUrl(const MapTile& tile, bool dark, qreal devicePixelRatio) const;
    QString attribution() const { return settings_.attribution; }
    // "casoru/<version>".
    static QByteArray userAgent();

    QCoro::Task<QImage> fetch(MapTile tile, bool dark, qreal devicePixelRatio);

    // Forgets the decoded tiles (the disk cache stays).
    void clearMemory() { memory_.clear(); }

signals:
    void settingsChanged();

private:
    MapTileSettings settings_;
    NetworkAccessManager* network_;
    QCache<QString, QImage> memory_;
};

}  // namespace casoru
