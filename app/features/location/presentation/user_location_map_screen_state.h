#pragma once
// The logic of UserLocationMapScreen.qml: the stored fixes of a time range
// (the last 24 hours at first), kept live with the fixes the backend records
// and those this computer makes while the screen is open, the camera rules
// and what the map draws over its tiles.
//
// What the map draws is worked out from the fixes by the functions of
// location_map_layers.h and kept until the fixes change, so a frame of the
// live dot's pulse rebuilds nothing. Every asynchronous answer applies only
// while the screen still exists.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "app/features/location/data/user_location_stream_service.h"
#include "app/features/location/domain/location_map_layers.h"

namespace casoru {

class MapViewport;
class UserLocationService;

class UserLocationMapScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY changed)
    Q_PROPERTY(bool showTrack READ showTrack WRITE setShowTrack NOTIFY changed)
    Q_PROPERTY(bool showHeatmap READ showHeatmap WRITE setShowHeatmap NOTIFY changed)
    Q_PROPERTY(int historyCount READ historyCount NOTIFY changed)
    // −1 until the first answer.
    Q_PROPERTY(int totalCount READ totalCount NOTIFY changed)
    Q_PROPERTY(bool hasLatest READ hasLatest NOTIFY changed)
    Q_PROPERTY(bool hasLive READ hasLive NOTIFY changed)
    Q_PROPERTY(double liveLatitude READ liveLatitude NOTIFY changed)
    Q_PROPERTY(double liveLongitude READ liveLongitude NOTIFY changed)
    Q_PROPERTY(bool hasEndpoints READ hasEndpoints NOTIFY changed)
    Q_PROPERTY(double startLatitude READ startLatitude NOTIFY changed)
    Q_PROPERTY(double startLongitude READ startLongitude NOTIFY changed)
    Q_PROPERTY(double endLatitude READ endLatitude NOTIFY changed)
    Q_PROPERTY(double endLongitude READ endLongitude NOTIFY changed)
    // The sentence over an empty map shows.
    Q_PROPERTY(bool nothingToShow READ nothingToShow NOTIFY changed)
    Q_PROPERTY(double initialLatitude READ initialLatitude NOTIFY changed)
    Q_PROPERTY(double initialLongitude READ initialLongitude NOTIFY changed)
    Q_PROPERTY(double initialZoom READ initialZoom NOTIFY changed)
    // Grows whenever the track or heat cells change.
    Q_PROPERTY(int layersRevision READ layersRevision NOTIFY layersChanged)
    // {latitude, longitude, diameter, color, count} per cell.
    Q_PROPERTY(QVariantList heatCells READ heatCells NOTIFY layersChanged)
    Q_PROPERTY(int segmentCount READ segmentCount NOTIFY layersChanged)
    Q_PROPERTY(int connectorCount READ connectorCount NOTIFY layersChanged)
    // Opens at creation from QML; tests call open() themselves.
    Q_PROPERTY(bool autoOpen MEMBER autoOpen_)
public:
    static constexpr double kFocusZoom = 13;
    static constexpr int kPulseMs = 1800;

    explicit UserLocationMapScreenState(QObject* parent = nullptr);
    ~UserLocationMapScreenState() override;

    bool loading() const { return loading_; }
    QString error() const { return error_; }
    bool fullscreen() const { return fullscreen_; }
    bool showTrack() const { return showTrack_; }
    bool showHeatmap() const { return showHeatmap_; }
    void setShowTrack(bool on);
    void setShowHeatmap(bool on);
    int historyCount() const { return int(history_.size()); }
    int totalCount() const { return totalCount_.value_or(-1); }
    bool hasLatest() const { return latestLocation().has_value(); }
    bool hasLive() const { return liveLatest_ && drawableFix(*liveLatest_); }
    double liveLatitude() const { return hasLive() ? liveLatest_->latitude : 0; }
    double liveLongitude() const { return hasLive() ? liveLatest_->longitude : 0; }
    bool hasEndpoints() const { return start_.has_value(); }
    double startLatitude() const { return start_ ? start_->latitude : 0; }
    double startLongitude() const { return start_ ? start_->longitude : 0; }
    double endLatitude() const { return end_ ? end_->latitude : 0; }
    double endLongitude() const { return end_ ? end_->longitude : 0; }
    bool nothingToShow() const;
    double initialLatitude() const;
    double initialLongitude() const;
    double initialZoom() const { return hasLatest() ? kFocusZoom : 2; }
    int layersRevision() const { return layersRevision_; }
    QVariantList heatCells() const;
    int segmentCount() const { return int(track().segments.size()); }
    int connectorCount() const { return int(track().connectors.size()); }

    const QList<UserLocation>& history() const { return history_; }
    const std::optional<UserLocation>& liveLatest() const { return liveLatest_; }
    // The live fix, else the newest of the range.
    std::optional<UserLocation> latestLocation() const;
    std::optional<QDateTime> rangeStart() const { return rangeStart_; }
    std::optional<QDateTime> rangeEnd() const { return rangeEnd_; }
    void setRange(std::optional<QDateTime> start, std::optional<QDateTime> end);
    // The track as drawn ("Show track" off: none).
    const TrackLayout& track() const;
    const QList<HeatVisit>& heat() const;

    // Opening: range of the last 24 h, then the local listener, the history
    // and the live updates, none waiting for another.
    Q_INVOKABLE void open();
    Q_INVOKABLE void reload();
    QCoro::Task<> loadHistory();
    // One fix from the hub or from this computer, merged and applied.
    void applyFix(const UserLocation& fix);

    // SVG path data of the segments (halo and core share it) and of the gap
    // connectors, in the tile layer's coordinates of a map view.
    Q_INVOKABLE QString segmentsPath(int level, int originX, int originY) const;
    Q_INVOKABLE QString connectorsPath(int level, int originX, int originY) const;

    // A map view is ready (sized and laid out): it takes the camera.
    Q_INVOKABLE void mapViewReady(QObject* camera);
    Q_INVOKABLE void updateCameraToLatest();
    Q_INVOKABLE void centerOnLatest();
    Q_INVOKABLE void toggleFullscreen(bool open);
    // The page's back action: closes the full-screen map when it is open
    // (true), else does nothing (false).
    Q_INVOKABLE bool backClosesFullscreen();
    bool mapReady() const { return mapReady_; }
    bool cameraMovePending() const { return cameraMovePending_; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void layersChanged();
    // The page should bring the map section into view.
    void focusMapSection();

private:
    void attachLocalListener();
    QCoro::Task<> startLiveUpdates();
    void historyChanged();
    void moveCameraNow();

    std::unique_ptr<UserLocationStreamService> stream_;
    QPointer<UserLocationService> local_;
    QPointer<MapViewport> camera_;
    std::optional<QDateTime> rangeStart_;
    std::optional<QDateTime> rangeEnd_;
    bool loading_ = false;
    QString error_;
    QList<UserLocation> history_;
    std::optional<UserLocation> liveLatest_;
    std::optional<int> totalCount_;
    bool mapReady_ = false;
    bool cameraMovePending_ = false;
    bool fullscreen_ = false;
    bool showHeatmap_ = false;
    bool showTrack_ = true;
    bool autoOpen_ = false;
    bool opened_ = false;
    quint64 loadGeneration_ = 0;
    std::optional<MapPlace> start_;
    std::optional<MapPlace> end_;
    int layersRevision_ = 0;
    // Worked out on first use after the fixes change.
    mutable std::optional<TrackLayout> track_;
    mutable std::optional<QList<HeatVisit>> heat_;
};

}  // namespace casoru
