#pragma once
// Web Mercator as raster tile services cut it: the world is a square of
// 256 × 2^zoom pixels, x growing east from longitude −180, y growing south
// from latitude +85.0511 (the square's edge).
//
//   MapTile t = MapProjection::tileAt(51.5, -0.12, 10);          // {10, 511, 340}
//   QPointF p = MapProjection::worldPixel(51.5, -0.12, 10.0);    // pixels in that world
//   QPointF inTile = MapProjection::offsetInTile(51.5, -0.12, 10);

#include <QPointF>

namespace casoru {

struct MapTile {
    int z = 0;
    int x = 0;
    int y = 0;
    bool operator==(const MapTile&) const = default;
};

class MapProjection {
public:
    static constexpr int kTileSize = 256;
    static constexpr double kMaxLatitude = 85.0511287798066;
    static constexpr int kMinZoom = 0;
    static constexpr int kMaxZoom = 19;

    // 256 × 2^zoom.
    static double worldSize(double zoom);
    // Latitude clamped to the square; longitude taken as it is (a world
    // further east or west lies beside this one).
    static QPointF worldPixel(double latitude, double longitude, double zoom);
    // The inverse; the longitude wraps into [−180, 180).
    static double latitudeAt(double worldY, double zoom);
    static double longitudeAt(double worldX, double zoom);
    // The tile holding the point at an integer zoom, x wrapped into the world.
    static MapTile tileAt(double latitude, double longitude, int zoom);
    // Where the point lies within its tile, in pixels from the tile's corner.
    static QPointF offsetInTile(double latitude, double longitude, int zoom);
    // x wrapped into [0, 2^z); y as it is (callers skip rows outside).
    static int wrapX(int x, int zoom);
};

}  // namespace casoru
