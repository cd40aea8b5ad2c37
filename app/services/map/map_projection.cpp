#include "app/services/map/map_projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace casoru {

double MapProjection::worldSize(double zoom)
{
    return kTileSize * std::exp2(zoom);
}

QPointF MapProjection::worldPixel(double latitude, double longitude, double zoom)
{
    const double size = worldSize(zoom);
    const double lat = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    const double x = (longitude + 180.0) / 360.0 * size;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * size;
    return {x, y};
}

double MapProjection::latitudeAt(double worldY, double zoom)
{
    const double n = std::numbers::pi - 2.0 * std::numbers::pi * worldY / worldSize(zoom);
    return std::clamp(180.0 / std::numbers::pi * std::atan(std::sinh(n)), -kMaxLatitude, kMaxLatitude);
}

double MapProjection::longitudeAt(double worldX, double zoom)
{
    const double lon = worldX / worldSize(zoom) * 360.0 - 180.0;
    const double wrapped = std::fmod(lon + 180.0, 360.0);
    return (wrapped < 0 ? wrapped + 360.0 : wrapped) - 180.0;
}

int MapProjection::wrapX(int x, int zoom)
{
    const int n = 1 << std::clamp(zoom, 0, 30);
    const int m = x % n;
    return m < 0 ? m + n : m;
}

MapTile MapProjection::tileAt(double latitude, double longitude, int zoom)
{
    const QPointF p = worldPixel(latitude, longitude, zoom);
    const int n = 1 << zoom;
    const int x = int(std::floor(p.x() / kTileSize));
    const int y = std::clamp(int(std::floor(p.y() / kTileSize)), 0, n - 1);
    return {zoom, wrapX(x, zoom), y};
}

QPointF MapProjection::offsetInTile(double latitude, double longitude, int zoom)
{
    const QPointF p = worldPixel(latitude, longitude, zoom);
    return {p.x() - std::floor(p.x() / kTileSize) * kTileSize, p.y() - std::floor(p.y() / kTileSize) * kTileSize};
}

}  // namespace casoru
