/*
 * Turns a camera (centre, zoom, view size) into a placed layer of map tiles and serves the tile
 * images to QML. Camera changes go through moveTo, which brings the values into range; relayout
 * then places the layer, works out the tiles in view, updates the grid model and signals the
 * change. Each grid row carries an image source, which the provider decodes and answers through
 * the shared MapTileFetcher on the application's thread.
 */
#include "app/shared/widgets/map_viewport.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QQuickImageResponse>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/map/map_projection.h"
#include "app/services/map/map_tile_fetcher.h"

namespace casoru {

// ---- the grid model -------------------------------------------------------

QVariant MapTileGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= tiles_.size())
        return {};
    const Tile& t = tiles_.at(index.row());
    switch (role) {
    case TileX: return t.x * MapProjection::kTileSize - originX_;
    case TileY: return t.y * MapProjection::kTileSize - originY_;
    case Source: return t.source;
    default: return {};
    }
}

QHash<int, QByteArray> MapTileGridModel::roleNames() const
{
    return {{TileX, "tileX"}, {TileY, "tileY"}, {Source, "tileSource"}};
}

// Rows are matched by key, not position, so a kept tile stays in its row even when wanted comes in
// another order.
void MapTileGridModel::update(const QVector<Tile>& wanted, int originX, int originY)
{
    // x goes in unwrapped, so two copies of the world with the same image stay two rows.
    auto keyOf = [](const Tile& t) { return QStringLiteral("%1/%2/%3|%4").arg(t.z).arg(t.x).arg(t.y).arg(t.source); };
    QSet<QString> want;
    for (const Tile& t : wanted)
        want.insert(keyOf(t));
    const bool originMoved = originX != originX_ || originY != originY_;
    // Rows whose tile left the view go, from the end so indexes hold.
    for (int i = int(tiles_.size()) - 1; i >= 0; --i) {
        if (!want.contains(keyOf(tiles_.at(i)))) {
            beginRemoveRows({}, i, i);
            tiles_.removeAt(i);
            endRemoveRows();
        }
    }
    // Set before the inserts: data() subtracts the origin, so kept rows must reread their position
    // and new ones start with the right one.
    originX_ = originX;
    originY_ = originY;
    if (originMoved && !tiles_.isEmpty())
        emit dataChanged(index(0), index(int(tiles_.size()) - 1), {TileX, TileY});
    QSet<QString> have;
    for (const Tile& t : tiles_)
        have.insert(keyOf(t));
    QVector<Tile> added;
    for (const Tile& t : wanted) {
        if (!have.contains(keyOf(t)))
            added.append(t);
    }
    if (added.isEmpty())
        return;
    // Both ends are inclusive: 6 rows and 2 added give 6 and 7. An empty list would break that,
    // hence the return above.
    beginInsertRows({}, int(tiles_.size()), int(tiles_.size() + added.size()) - 1);
    tiles_ += added;
    endInsertRows();
}

// ---- the camera -------------------------------------------------------------

MapViewport::MapViewport(QObject* parent) : QObject(parent), grid_(this) {}

void MapViewport::componentComplete()
{
    // Until this is set relayout asks for no tiles, so properties assigned while QML builds the
    // object fetch nothing.
    complete_ = true;
    installMapTileProvider(qmlEngine(this));
    connect(&MapTileFetcher::instance(), &MapTileFetcher::settingsChanged, this, [this] {
        emit attributionChanged();
        relayout();
    });
    relayout();
}

QString MapViewport::attribution() const
{
    return MapTileFetcher::instance().attribution();
}

namespace {

// Gives -180 up to but not including 180. For 190 fmod leaves 10, so -170; for -190 it leaves -10,
// raised to 350, so 170.
double wrapLongitude(double lon)
{
    if (!std::isfinite(lon))
        return 0;
    const double w = std::fmod(lon + 180.0, 360.0);
    return (w < 0 ? w + 360.0 : w) - 180.0;
}

double clampLatitude(double lat)
{
    if (!std::isfinite(lat))
        return 0;
    return std::clamp(lat, -MapProjection::kMaxLatitude, MapProjection::kMaxLatitude);
}

}  // namespace

void MapViewport::setCenterLatitude(double v)
{
    moveTo(v, lon_, zoom_);
}

void MapViewport::setCenterLongitude(double v)
{
    moveTo(lat_, v, zoom_);
}

void MapViewport::setZoom(double v)
{
    moveTo(lat_, lon_, v);
}

void MapViewport::setMinZoom(double v)
{
    if (!std::isfinite(v) || v == minZoom_)
        return;
    // A minimum of 5 under a maximum of 3 becomes 3, so to raise both limits set the maximum
    // first. moveTo then pulls the zoom into range.
    minZoom_ = std::clamp(v, double(MapProjection::kMinZoom), maxZoom_);
    emit limitsChanged();
    moveTo(lat_, lon_, zoom_);
}

void MapViewport::setMaxZoom(double v)
{
    if (!std::isfinite(v) || v == maxZoom_)
        return;
    maxZoom_ = std::clamp(v, minZoom_, double(MapProjection::kMaxZoom));
    emit limitsChanged();
    moveTo(lat_, lon_, zoom_);
}

void MapViewport::setViewWidth(double v)
{
    v = std::isfinite(v) ? std::max(0.0, v) : 0.0;
    if (v == width_)
        return;
    width_ = v;
    emit viewChanged();
    relayout();
}

void MapViewport::setViewHeight(double v)
{
    v = std::isfinite(v) ? std::max(0.0, v) : 0.0;
    if (v == height_)
        return;
    height_ = v;
    emit viewChanged();
    relayout();
}

void MapViewport::setDevicePixelRatio(double v)
{
    v = std::isfinite(v) && v > 0 ? v : 1.0;
    if (v == dpr_)
        return;
    dpr_ = v;
    emit viewChanged();
    relayout();
}

void MapViewport::setDark(bool v)
{
    if (v == dark_)
        return;
    dark_ = v;
    emit viewChanged();
    relayout();
}

void MapViewport::moveTo(double latitude, double longitude, double zoom)
{
    const double z = std::isfinite(zoom) ? std::clamp(zoom, minZoom_, maxZoom_) : zoom_;
    const double lat = clampLatitude(latitude);
    const double lon = wrapLongitude(longitude);
    // level_ is -1 until the first relayout, so a first move to the default place still lays the
    // map out.
    if (lat == lat_ && lon == lon_ && z == zoom_ && level_ >= 0)
        return;
    lat_ = lat;
    lon_ = lon;
    zoom_ = z;
    relayout();
}

void MapViewport::panBy(double dx, double dy)
{
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    const QPointF c = MapProjection::worldPixel(lat_, lon_, zoom_);
    const QPointF to(c.x() - dx, c.y() - dy);
    moveTo(MapProjection::latitudeAt(to.y(), zoom_), MapProjection::longitudeAt(to.x(), zoom_), zoom_);
}

void MapViewport::zoomAround(double levels, double x, double y)
{
    if (!std::isfinite(levels) || !std::isfinite(x) || !std::isfinite(y))
        return;
    const double z = std::clamp(zoom_ + levels, minZoom_, maxZoom_);
    // The place under (x, y) stays under it.
    const QPointF c = MapProjection::worldPixel(lat_, lon_, zoom_);
    // Scaled by k, the world pixel under the pointer is the same place at the new zoom; less the
    // pointer's offset from the middle, it gives the new centre. With the centre at 1000, width
    // 400 and x 300, this is 1100; one level in gives 2200 - 100 = 2100.
    const QPointF at(c.x() + x - width_ / 2, c.y() + y - height_ / 2);
    const double k = std::exp2(z - zoom_);
    const QPointF c2(at.x() * k - (x - width_ / 2), at.y() * k - (y - height_ / 2));
    moveTo(MapProjection::latitudeAt(c2.y(), z), MapProjection::longitudeAt(c2.x(), z), z);
}

QPointF MapViewport::pointFor(double latitude, double longitude) const
{
    const QPointF c = MapProjection::worldPixel(lat_, lon_, zoom_);
    QPointF p = MapProjection::worldPixel(latitude, longitude, zoom_);
    // The copy of the world nearest the centre.
    const double size = MapProjection::worldSize(zoom_);
    // In a world 1000 wide with the centre at 950, a place at 50 is 900 away, over half, so it
    // moves to 1050 and lands 100 right of the middle.
    while (p.x() - c.x() > size / 2)
        p.rx() -= size;
    while (c.x() - p.x() > size / 2)
        p.rx() += size;
    return {p.x() - c.x() + width_ / 2, p.y() - c.y() + height_ / 2};
}

QVariantMap MapViewport::coordinateAt(double x, double y) const
{
    const QPointF c = MapProjection::worldPixel(lat_, lon_, zoom_);
    const double wx = c.x() + x - width_ / 2;
    const double wy = c.y() + y - height_ / 2;
    return {{QStringLiteral("latitude"), MapProjection::latitudeAt(wy, zoom_)},
            {QStringLiteral("longitude"), MapProjection::longitudeAt(wx, zoom_)}};
}

// Measured at the whole level and without the view size, so a point holds through a drag until the
// level or origin changes. Unlike pointFor, it picks no nearest copy of the world.
QPointF MapViewport::layerPointFor(double latitude, double longitude) const
{
    const QPointF p = MapProjection::worldPixel(latitude, longitude, std::max(level_, 0));
    return {p.x() - originX_, p.y() - originY_};
}

// The five parts after the provider name must keep the order requestImageResponse reads. wrapX
// lets copies of the world share an image.
QString MapViewport::sourceFor(int z, int x, int y) const
{
    // Everything that picks the address is in the source, so a change of
    // brightness or screen asks for new tiles.
    return QStringLiteral("image://%1/%2/%3/%4/%5/%6")
        .arg(QLatin1String(kImageProvider))
        .arg(dark_ ? 1 : 0)
        .arg(qRound(dpr_ * 100))
        .arg(z)
        .arg(MapProjection::wrapX(x, z))
        .arg(y);
}

void MapViewport::relayout()
{
    // Tiles come in whole levels, and scaling makes up the rest of the zoom: 2.4 gives level 2 at
    // about 1.32, 2.5 gives level 3 at about 0.71.
    const int level = std::clamp(int(std::lround(zoom_)), MapProjection::kMinZoom, MapProjection::kMaxZoom);
    const double scale = std::exp2(zoom_ - level);
    const QPointF c = MapProjection::worldPixel(lat_, lon_, level);
    // The origin follows the level, and the centre when it has gone far
    // enough for the layer's single-precision coordinates to blur.
    if (level != level_ || std::abs(c.x() - originX_) > 65536 || std::abs(c.y() - originY_) > 65536) {
        originX_ = int(std::floor(c.x()));
        originY_ = int(std::floor(c.y()));
    }
    level_ = level;
    layerScale_ = scale;
    // Puts the centre mid-view: width 400, centre 10.5 past the origin and scale 1 give 189.5.
    layerX_ = width_ / 2 - (c.x() - originX_) * scale;
    layerY_ = height_ / 2 - (c.y() - originY_) * scale;

    QVector<MapTileGridModel::Tile> wanted;
    if (complete_ && width_ > 0 && height_ > 0) {
        const int n = 1 << level;
        const double halfW = width_ / 2 / scale;
        const double halfH = height_ / 2 / scale;
        const int x0 = int(std::floor((c.x() - halfW) / MapProjection::kTileSize));
        const int x1 = int(std::floor((c.x() + halfW) / MapProjection::kTileSize));
        // Rows stop at the top and bottom of the world; columns run on because it repeats
        // sideways.
        const int y0 = std::max(0, int(std::floor((c.y() - halfH) / MapProjection::kTileSize)));
        const int y1 = std::min(n - 1, int(std::floor((c.y() + halfH) / MapProjection::kTileSize)));
        // A very wide view at zoom 0 would repeat the world many times.
        const int span = std::min(x1 - x0, 64);
        // Nearest the centre first, so they are asked for first.
        const int cx = int(std::floor(c.x() / MapProjection::kTileSize));
        const int cy = int(std::floor(c.y() / MapProjection::kTileSize));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x0 + span; ++x)
                wanted.append({level, x, y, sourceFor(level, x, y)});
        // Distance is counted in tile steps, across plus down. The order matters only for added
        // rows, as kept ones stay put.
        std::stable_sort(wanted.begin(), wanted.end(), [cx, cy](const auto& a, const auto& b) {
            return std::abs(a.x - cx) + std::abs(a.y - cy) < std::abs(b.x - cx) + std::abs(b.y - cy);
        });
    }
    // An empty list clears the grid. cameraChanged comes last, so its handlers see the new layer,
    // tiles and revision together.
    grid_.update(wanted, originX_, originY_);
    ++revision_;
    emit cameraChanged();
}

// ---- the image provider ----------------------------------------------------

namespace {

// Asked for on the image reader's thread; the fetcher and its network live
// on the application's thread, so the response is moved there and is
// answered (and deleted by the reader, later) there.
class MapTileResponse : public QQuickImageResponse {
public:
    QQuickTextureFactory* textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override { return image_.isNull() ? QStringLiteral("No tile") : QString(); }
    // The reader lets go of the response only once it has finished.
    void cancel() override { finish(QImage()); }

    // The first call wins: a fetch that returns after a cancel is dropped, and finished is sent
    // once. The image is stored first, ready for whoever reacts to the signal.
    void finish(QImage image)
    {
        if (done_)
            return;
        done_ = true;
        image_ = std::move(image);
        emit finished();
    }

private:
    QImage image_;
    bool done_ = false;
};

// The arguments are copies because they must outlive the suspension. response is tested after the
// wait, as it may be deleted meanwhile; without a fetcher the answer is a null image.
QCoro::Task<> answerTile(QPointer<MapTileFetcher> fetcher, QPointer<MapTileResponse> response, MapTile tile, bool dark,
                         qreal ratio)
{
    QImage image;
    if (fetcher) {
        auto fetching = fetcher->fetch(tile, dark, ratio);
        image = co_await fetching;
    }
    if (response)
        response->finish(std::move(image));
}

class MapTileProvider : public QQuickAsyncImageProvider {
public:
    explicit MapTileProvider(MapTileFetcher* fetcher) : target_(std::make_shared<Target>(fetcher)) {}

    // id: "<dark 0|1>/<ratio × 100>/<z>/<x>/<y>".
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize&) override
    {
        auto* response = new MapTileResponse;
        QThread* main = QCoreApplication::instance()->thread();
        if (response->thread() != main)
            response->moveToThread(main);
        // 1/150/3/4/2 means dark, ratio 1.5, tile 3/4/2. A part that is no integer clears ok and
        // ends the loop.
        const QStringList parts = id.split(u'/');
        bool ok = parts.size() == 5;
        int v[5] = {};
        for (int i = 0; ok && i < 5; ++i)
            v[i] = parts.at(i).toInt(&ok);
        const MapTile tile{v[2], v[3], v[4]};
        const bool dark = v[0] != 0;
        const qreal ratio = v[1] / 100.0;
        // Queued even on the same thread, so no answer, not even for a bad id, is given inside
        // this call. With response as context, the call is dropped if response is deleted first.
        QMetaObject::invokeMethod(
            response,
            [target = target_, response, ok, tile, dark, ratio] {
                if (!ok) {
                    response->finish(QImage());
                    return;
                }
                spawnGuarded(answerTile(target->fetcher, response, tile, dark, ratio), QStringLiteral("map.tile"));
            },
            Qt::QueuedConnection);
        return response;
    }

private:
    // Made and read on the application's thread only; the reader thread
    // just copies the shared pointer.
    struct Target {
        explicit Target(MapTileFetcher* f) : fetcher(f) {}
        QPointer<MapTileFetcher> fetcher;
    };
    std::shared_ptr<Target> target_;
};

}  // namespace

void installMapTileProvider(QQmlEngine* engine)
{
    // Viewports on the same engine share one provider, which the engine owns once it is added. A
    // null engine is skipped.
    if (!engine || engine->imageProvider(QLatin1String(MapViewport::kImageProvider)))
        return;
    engine->addImageProvider(QLatin1String(MapViewport::kImageProvider),
                             new MapTileProvider(&MapTileFetcher::instance()));
}

}  // namespace casoru
