#pragma once
// The logic of UserLocationMapScreen.qml: the stored fixes of a time range
// (the last 24 hours at first), kept live with the fixes the backend records
// and those this computer makes while the screen is open, the camera rules
// and what the map draws over its tiles.
//
// The page around the map (header with the user menu, notes, range fields
// and their pickers, summary of the latest fix) reads its texts, entries and
// breakpoints from here, so tests read them without pixels.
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

    // The header: the user menu shows once the profile has loaded.
    Q_PROPERTY(QString headerTitle READ headerTitle CONSTANT)
    Q_PROPERTY(QString focusText READ focusText CONSTANT)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(bool userMenuShown READ userMenuShown NOTIFY changed)
    Q_PROPERTY(QString selectedUser READ selectedUser NOTIFY changed)
    // {value, label, bold, enabled} per entry.
    Q_PROPERTY(QVariantList userMenuItems READ userMenuItems NOTIFY changed)
    Q_PROPERTY(QString privacyText READ privacyText CONSTANT)
    Q_PROPERTY(bool tracking READ tracking NOTIFY changed)
    Q_PROPERTY(QString trackingText READ trackingText NOTIFY changed)
    // The range fields, "yyyy-MM-dd HH:mm" in local time.
    Q_PROPERTY(QString fromText READ fromText NOTIFY changed)
    Q_PROPERTY(QString toText READ toText NOTIFY changed)
    // The pick under way: its first day, the earliest and latest days offered
    // ("yyyy-MM-dd") and the time it starts the time picker on.
    Q_PROPERTY(QString pickInitialDay READ pickInitialDay NOTIFY pickChanged)
    Q_PROPERTY(QString firstPickDay READ firstPickDay NOTIFY pickChanged)
    Q_PROPERTY(QString lastPickDay READ lastPickDay NOTIFY pickChanged)
    Q_PROPERTY(int pickHour READ pickHour NOTIFY pickChanged)
    Q_PROPERTY(int pickMinute READ pickMinute NOTIFY pickChanged)
    // The latest fix: {icon, label, value} per tile; {label, value} per entry
    // the tiles do not show already.
    Q_PROPERTY(QVariantList latestTiles READ latestTiles NOTIFY changed)
    Q_PROPERTY(QVariantList latestDetails READ latestDetails NOTIFY changed)
    Q_PROPERTY(QString noRecordsText READ noRecordsText CONSTANT)
    // Empty until the first answer counted the range.
    Q_PROPERTY(QString summaryLine READ summaryLine NOTIFY changed)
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

    static QString headerTitle() { return QStringLiteral("Live User Location"); }
    static QString focusText() { return QStringLiteral("Focus on live map"); }
    QString displayName() const { return displayName_; }
    bool userMenuShown() const { return !displayName_.isEmpty(); }
    QString selectedUser() const { return selectedUser_; }
    QVariantList userMenuItems() const;
    static QString privacyText();
    bool tracking() const;
    QString trackingText() const;
    QString fromText() const;
    QString toText() const;
    QString pickInitialDay() const;
    QString firstPickDay() const;
    QString lastPickDay() const;
    int pickHour() const { return pickInitial_.time().hour(); }
    int pickMinute() const { return pickInitial_.time().minute(); }
    QVariantList latestTiles() const;
    QVariantList latestDetails() const;
    static QString noRecordsText() { return QStringLiteral("No location records found for the selected time range."); }
    QString summaryLine() const;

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

    // Opening: range of the last 24 h, then the local listener, the profile,
    // the history and the live updates, none waiting for another.
    Q_INVOKABLE void open();
    Q_INVOKABLE void reload();
    // "Apply" and "Last 24 hours": nothing while a load runs.
    Q_INVOKABLE void apply();
    Q_INVOKABLE void resetRange();
    Q_INVOKABLE void clearError();
    // The signed-in user's name for the user menu; any failure hides it.
    QCoro::Task<> loadUserProfile();
    // "focus" brings the live map into view and keeps the name shown; any
    // other value is kept as the selection.
    Q_INVOKABLE void chooseUser(const QString& value);
    // The header's focus actions: the camera to the newest fix, the map
    // section into view.
    Q_INVOKABLE void focusOnLiveLocation();

    // Picking a bound: a day, then a time; only the time's OK sets the
    // bound, and picking never loads.
    Q_INVOKABLE void beginPick(bool isStart);
    Q_INVOKABLE void pickDay(const QString& day);
    Q_INVOKABLE void pickTime(int hour, int minute);
    Q_INVOKABLE void cancelPick();

    // The page's layout rules (LocationPageLayout), for the view.
    Q_INVOKABLE static double contentWidth(double available, double screenWidth);
    Q_INVOKABLE static double sideMargin(double contentWidth);
    Q_INVOKABLE static bool headerStacked(double width);
    Q_INVOKABLE static double userMenuWidth(double width);
    Q_INVOKABLE static bool filtersStacked(double width);
    Q_INVOKABLE static double filterFieldWidth(double width);
    Q_INVOKABLE static double mapSectionHeight(double screenHeight);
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
    void pickChanged();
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
    QString displayName_;
    QString selectedUser_ = QStringLiteral("user");
    // The pick under way; none between picks.
    std::optional<bool> pickingStart_;
    QDateTime pickInitial_;
    QDate pickedDay_;
    QDateTime pickNow_;
    std::optional<MapPlace> start_;
    std::optional<MapPlace> end_;
    int layersRevision_ = 0;
    // Worked out on first use after the fixes change.
    mutable std::optional<TrackLayout> track_;
    mutable std::optional<QList<HeatVisit>> heat_;
};

}  // namespace casoru
