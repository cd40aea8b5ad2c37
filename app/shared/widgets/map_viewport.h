#pragma once
// The camera and the tile grid behind MapTileView.qml: where the map looks
// (centre and zoom), which tiles cover the view and where each one sits, and
// the conversions between places and points on screen for what is drawn
// over the map.
//
// Tiles sit in a layer of their own whose position and scale follow the
// camera, so a drag moves one item and the set of tiles changes only when a
// tile edge is crossed. The layer's coordinates are world pixels at the
// integer zoom `level`, less an origin that moves only with the level.
//
//   MapViewport { id: camera; viewWidth: width; viewHeight: height; dark: Ko.dark }
//   camera.moveTo(51.5, -0.12, 13)
//   camera.panBy(dx, dy)            // a drag
//   camera.zoomAround(1, x, y)      // a wheel notch under the pointer
//   camera.pointFor(lat, lon)       // where a place is on screen

#include <QAbstractListModel>
#include <QPointF>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVector>

namespace casoru {

// One row per tile in view.
class MapTileGridModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { TileX = Qt::UserRole + 1, TileY, Source };
    struct Tile {
        int z = 0;
        int x = 0;  // unwrapped: the world repeats east and west
        int y = 0;
        QString source;
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(tiles_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Keeps the rows still wanted (their items stay), drops the others and
    // appends the new ones.
    void update(const QVector<Tile>& wanted, int originX, int originY);
    const QVector<Tile>& tiles() const { return tiles_; }

private:
    QVector<Tile> tiles_;
    int originX_ = 0;
    int originY_ = 0;
};

class MapViewport : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(double centerLatitude READ centerLatitude WRITE setCenterLatitude NOTIFY cameraChanged)
    Q_PROPERTY(double centerLongitude READ centerLongitude WRITE setCenterLongitude NOTIFY cameraChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY cameraChanged)
    Q_PROPERTY(double minZoom READ minZoom WRITE setMinZoom NOTIFY limitsChanged)
    Q_PROPERTY(double maxZoom READ maxZoom WRITE setMaxZoom NOTIFY limitsChanged)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewChanged)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY viewChanged)
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY viewChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY viewChanged)
    // Changes whenever anything drawn over the map must move.
    Q_PROPERTY(int revision READ revision NOTIFY cameraChanged)
    Q_PROPERTY(int level READ level NOTIFY cameraChanged)
    Q_PROPERTY(double layerX READ layerX NOTIFY cameraChanged)
    Q_PROPERTY(double layerY READ layerY NOTIFY cameraChanged)
    Q_PROPERTY(double layerScale READ layerScale NOTIFY cameraChanged)
    Q_PROPERTY(int originX READ originX NOTIFY cameraChanged)
    Q_PROPERTY(int originY READ originY NOTIFY cameraChanged)
    Q_PROPERTY(QAbstractListModel* tiles READ tiles CONSTANT)
    Q_PROPERTY(QString attribution READ attribution NOTIFY attributionChanged)
public:
    static constexpr const char* kImageProvider = "casoru-map-tiles";

    explicit MapViewport(QObject* parent = nullptr);

    double centerLatitude() const { return lat_; }
    double centerLongitude() const { return lon_; }
    double zoom() const { return zoom_; }
    double minZoom() const { return minZoom_; }
    double maxZoom() const { return maxZoom_; }
    double viewWidth() const { return width_; }
    double viewHeight() const { return height_; }
    double devicePixelRatio() const { return dpr_; }
    bool dark() const { return dark_; }
    int revision() const { return revision_; }
    int level() const { return level_; }
    double layerX() const { return layerX_; }
    double layerY() const { return layerY_; }
    double layerScale() const { return layerScale_; }
    int originX() const { return originX_; }
    int originY() const { return originY_; }
    QAbstractListModel* tiles() { return &grid_; }
    const MapTileGridModel& grid() const { return grid_; }
    QString attribution() const;

    void setCenterLatitude(double v);
    void setCenterLongitude(double v);
    void setZoom(double v);
    void setMinZoom(double v);
    void setMaxZoom(double v);
    void setViewWidth(double v);
    void setViewHeight(double v);
    void setDevicePixelRatio(double v);
    void setDark(bool v);

    // The camera at once: centre and zoom (a zoom that is not finite keeps
    // the current one).
    Q_INVOKABLE void moveTo(double latitude, double longitude, double zoom);
    // Moves what is shown by (dx, dy) screen pixels, as a drag does.
    Q_INVOKABLE void panBy(double dx, double dy);
    // Zooms by `levels` keeping the place under the screen point in place.
    Q_INVOKABLE void zoomAround(double levels, double x, double y);
    // Screen point of a place, and the place at a screen point ({latitude, longitude}).
    Q_INVOKABLE QPointF pointFor(double latitude, double longitude) const;
    Q_INVOKABLE QVariantMap coordinateAt(double x, double y) const;
    // A place in the tile layer's coordinates (see above).
    Q_INVOKABLE QPointF layerPointFor(double latitude, double longitude) const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void cameraChanged();
    void limitsChanged();
    void viewChanged();
    void attributionChanged();

private:
    void relayout();
    QString sourceFor(int z, int x, int y) const;

    double lat_ = 20;
    double lon_ = 0;
    double zoom_ = 2;
    double minZoom_ = 0;
    double maxZoom_ = 19;
    double width_ = 0;
    double height_ = 0;
    double dpr_ = 1;
    bool dark_ = false;
    bool complete_ = false;
    int revision_ = 0;
    int level_ = -1;
    double layerX_ = 0;
    double layerY_ = 0;
    double layerScale_ = 1;
    int originX_ = 0;
    int originY_ = 0;
    MapTileGridModel grid_;
};

// Registers the tile image provider on engine (once).
void installMapTileProvider(QQmlEngine* engine);

}  // namespace casoru
