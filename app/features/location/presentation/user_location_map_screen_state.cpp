/*
 * Holds what the location map page shows: a history loaded for a time range, joined by live fixes
 * from the screen's own stream and from the application's tracking service. Both live sources go
 * through applyFix(), while loadHistory() replaces the history whole. When the history changes,
 * historyChanged() drops the track and heat layers, which are built again when next read. open()
 * sets the range and starts the profile, the history and the live updates. Camera moves need a
 * view announced through mapViewReady() and are gathered into one queued move.
 */
#include "app/features/location/presentation/user_location_map_screen_state.h"

#include <QMetaObject>

#include <cmath>
#include <exception>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/location/data/user_location_repository.h"
#include "app/features/location/domain/location_page.h"
#include "app/services/map/map_projection.h"
#include "app/services/user_location_service.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/user_service.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/widgets/map_viewport.h"

namespace casoru {

namespace {

// The signed-in user's name, or none when nobody is signed in; a failed
// profile load throws.
QCoro::Task<std::optional<QString>> locationMapSignedInName()
{
    const SessionRecord session = co_await AuthStorage::read();
    // A missing id and one made of spaces both count as signed out.
    const QString userId = session.userId.value_or(QString()).trimmed();
    if (userId.isEmpty())
        co_return std::nullopt;
    const UserProfile profile = co_await UserService::getById(userId);
    co_return resolveDisplayName(profile, userId);
}

QVariantMap locationMapMenuEntry(const QString& value, const QString& label, bool bold, bool enabled)
{
    return {{QStringLiteral("value"), value},
            {QStringLiteral("label"), label},
            {QStringLiteral("bold"), bold},
            {QStringLiteral("enabled"), enabled}};
}

}  // namespace

UserLocationMapScreenState::UserLocationMapScreenState(QObject* parent)
    : QObject(parent), stream_(std::make_unique<UserLocationStreamService>())
{
    // Only connects; the stream starts in startLiveUpdates(), once the screen is opened.
    connect(stream_.get(), &UserLocationStreamService::fixReceived, this,
            [this](const UserLocation& fix) { applyFix(fix); });
}

UserLocationMapScreenState::~UserLocationMapScreenState()
{
    // The stream ends with the screen: no fix is handed out after this.
    stream_->disconnect(this);
}

void UserLocationMapScreenState::componentComplete()
{
    // Read here and not in the constructor, because QML sets autoOpen_ after construction.
    if (autoOpen_)
        open();
}

void UserLocationMapScreenState::setShowTrack(bool on)
{
    if (on == showTrack_)
        return;
    showTrack_ = on;
    // The revision goes up before the signals, so a handler that reads it sees the new number. The
    // track itself is kept while hidden.
    ++layersRevision_;
    emit layersChanged();
    emit changed();
}

void UserLocationMapScreenState::setShowHeatmap(bool on)
{
    if (on == showHeatmap_)
        return;
    showHeatmap_ = on;
    ++layersRevision_;
    emit layersChanged();
    emit changed();
}

// Stores the bounds without loading or checking them; the caller reloads, and loadHistory()
// refuses a start after the end.
void UserLocationMapScreenState::setRange(std::optional<QDateTime> start, std::optional<QDateTime> end)
{
    rangeStart_ = std::move(start);
    rangeEnd_ = std::move(end);
    emit changed();
}

// A drawable live fix wins over the history whatever the times of the two. Otherwise the history
// is walked from its back, passing over entries that cannot be drawn.
std::optional<UserLocation> UserLocationMapScreenState::latestLocation() const
{
    if (liveLatest_ && drawableFix(*liveLatest_))
        return liveLatest_;
    for (auto it = history_.crbegin(); it != history_.crend(); ++it)
        if (drawableFix(*it))
            return *it;
    return std::nullopt;
}

// Without a location the map opens at latitude 20, longitude 0; the two getters must use the same
// source so that the pair belongs together.
double UserLocationMapScreenState::initialLatitude() const
{
    const std::optional<UserLocation> l = latestLocation();
    return l ? l->latitude : 20;
}

double UserLocationMapScreenState::initialLongitude() const
{
    const std::optional<UserLocation> l = latestLocation();
    return l ? l->longitude : 0;
}

// Built on first read and then kept until historyChanged() resets it, so the reference must not be
// held across a change of the history. A hidden track costs nothing: the shared empty layout is
// returned and nothing is built.
const TrackLayout& UserLocationMapScreenState::track() const
{
    static const TrackLayout kNone;
    if (!showTrack_)
        return kNone;
    if (!track_)
        track_ = buildTrack(history_);
    return *track_;
}

const QList<HeatVisit>& UserLocationMapScreenState::heat() const
{
    static const QList<HeatVisit> kNone;
    if (!showHeatmap_)
        return kNone;
    // The live fix is an input too, so this layer can change when the history does not.
    if (!heat_)
        heat_ = heatVisits(history_, liveLatest_);
    return *heat_;
}

// False while loading, so the empty notice does not flash up before the answer. Hidden layers
// count as empty, but start_ does not depend on the switches and is enough to make this false.
// Reading the layers here may build them.
bool UserLocationMapScreenState::nothingToShow() const
{
    return !loading_ && !start_ && !hasLive() && track().segments.isEmpty() && track().connectors.isEmpty() &&
        heat().isEmpty();
}

QVariantList UserLocationMapScreenState::heatCells() const
{
    const QList<HeatVisit>& cells = heat();
    int most = 0;
    for (const HeatVisit& c : cells)
        most = std::max(most, c.count);
    QVariantList out;
    // Also keeps the division below from dividing by zero.
    if (most == 0)
        return out;
    out.reserve(cells.size());
    for (const HeatVisit& c : cells) {
        // Scaled to the busiest cell on show, not to a fixed number: counts of 2, 5 and 10 give
        // 0.2, 0.5 and 1. One very busy place therefore pales all the others.
        const double t = double(c.count) / most;
        out.append(QVariantMap{{QStringLiteral("latitude"), c.point.latitude},
                               {QStringLiteral("longitude"), c.point.longitude},
                               {QStringLiteral("diameter"), heatDiameter(t)},
                               {QStringLiteral("color"), heatColor(t)},
                               {QStringLiteral("t"), t},
                               {QStringLiteral("count"), c.count}});
    }
    return out;
}

// Must follow every change to history_, or the layers and the two end points go on describing the
// old one. The end points are worked out at once because they are needed even with both layers
// off.
void UserLocationMapScreenState::historyChanged()
{
    track_.reset();
    heat_.reset();
    start_ = trackStart(history_);
    end_ = trackEnd(history_);
    ++layersRevision_;
    emit layersChanged();
    emit changed();
}

void UserLocationMapScreenState::open()
{
    // A second call would connect the service's signals again, and each fix would then be applied
    // twice.
    if (opened_)
        return;
    opened_ = true;
    const QDateTime now = Clock::instance().now().toLocalTime();
    // The range must stand before loadHistory() starts, since that reads it for its check and its
    // request.
    rangeEnd_ = now;
    rangeStart_ = now.addSecs(-24 * 3600);
    emit changed();
    attachLocalListener();
    spawnGuarded(loadUserProfile(), QStringLiteral("location.map.profile"));
    spawnGuarded(loadHistory(), QStringLiteral("location.map.history"));
    spawnGuarded(startLiveUpdates(), QStringLiteral("location.map.live"));
}

void UserLocationMapScreenState::reload()
{
    spawnGuarded(loadHistory(), QStringLiteral("location.map.history"));
}

void UserLocationMapScreenState::attachLocalListener()
{
    UserLocationService* service = &UserLocationService::instance();
    local_ = service;
    // The signal reports only later fixes, so one the service already holds is picked up here. It
    // becomes the live dot and is not merged into the history.
    if (const std::optional<UserLocation>& now = service->latest()) {
        liveLatest_ = *now;
        heat_.reset();
        emit changed();
    }
    connect(service, &UserLocationService::latestChanged, this, [this] {
        if (local_ && local_->latest())
            applyFix(*local_->latest());
    });
    // trackingText() and tracking() read the service directly, so its change is passed on as this
    // screen's own.
    connect(service, &UserLocationService::isTrackingChanged, this, &UserLocationMapScreenState::changed);
}

QCoro::Task<> UserLocationMapScreenState::startLiveUpdates()
{
    QPointer<UserLocationMapScreenState> self(this);
    auto starting = stream_->start();
    co_await starting;
    (void)self;
}

QCoro::Task<> UserLocationMapScreenState::loadHistory()
{
    // Equal bounds pass, and a missing bound is not checked. The test comes before the generation
    // is raised, so a refused range does not cut off a load already under way.
    if (rangeStart_ && rangeEnd_ && *rangeStart_ > *rangeEnd_) {
        error_ = QStringLiteral("Start time must be before end time.");
        emit changed();
        co_return;
    }
    QPointer<UserLocationMapScreenState> self(this);
    // Tells overlapping loads apart: if load 1 answers after load 2 has started, it holds 1 while
    // the member is 2, and it leaves without touching anything. loading_ then stays true until
    // load 2 ends.
    const quint64 generation = ++loadGeneration_;
    loading_ = true;
    error_.clear();
    emit changed();
    std::optional<UserLocationHistoryResult> result;
    QString failure;
    try {
        auto loading = UserLocationRepository::history(rangeStart_, rangeEnd_);
        result = co_await loading;
    } catch (const ApiException& e) {
        failure = e.toString();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A later load owns the screen's state now.
    if (!self || generation != loadGeneration_)
        co_return;
    if (result) {
        // liveLatest_ is left as it is, so the live dot survives a reload.
        history_ = std::move(result->locations);
        totalCount_ = result->count;
        historyChanged();
        updateCameraToLatest();
    } else {
        // The history from the last good load stays on the map beside the error.
        error_ = failure;
    }
    loading_ = false;
    emit changed();
}

void UserLocationMapScreenState::applyFix(const UserLocation& fix)
{
    const MergeOutcome m = mergeFix(history_, fix, rangeStart_, rangeEnd_);
    // Set before historyChanged(), whose signals let QML read the latest location and rebuild the
    // heat layer.
    liveLatest_ = fix;
    // The total may exceed what is held here and is never lowered: with 201 fixes held after the
    // merge, a total of 200 becomes 201 and one of 500 stays 500. With no total yet, the number
    // held is taken.
    if (m.added || !totalCount_)
        totalCount_ = std::max(totalCount_.value_or(0), int(history_.size()));
    if (m.changed) {
        historyChanged();
    } else {
        // Only the live dot (and its heat visit) moved.
        if (showHeatmap_) {
            heat_.reset();
            ++layersRevision_;
            emit layersChanged();
        }
        emit changed();
    }
    updateCameraToLatest();
}

// Writes each segment as one SVG path piece in pixels relative to the origin. With origin 1000,
// 2000, the points 1010, 2020 and 1015.5, 2030 give "M10.0 20.0 L15.5 30.0 ". A segment of one
// point gives only a move, which draws no line.
QString UserLocationMapScreenState::segmentsPath(int level, int originX, int originY) const
{
    QString d;
    for (const QList<MapPlace>& segment : track().segments) {
        bool first = true;
        for (const MapPlace& p : segment) {
            const QPointF w = MapProjection::worldPixel(p.latitude, p.longitude, level);
            d += first ? QLatin1String("M") : QLatin1String(" L");
            d += QString::number(w.x() - originX, 'f', 1) + QLatin1Char(' ') + QString::number(w.y() - originY, 'f', 1);
            first = false;
        }
        d += QLatin1Char(' ');
    }
    return d;
}

QString UserLocationMapScreenState::connectorsPath(int level, int originX, int originY) const
{
    QString d;
    for (const auto& [a, b] : track().connectors) {
        const QPointF wa = MapProjection::worldPixel(a.latitude, a.longitude, level);
        const QPointF wb = MapProjection::worldPixel(b.latitude, b.longitude, level);
        // Each connector begins with its own move, so no line joins one to the next.
        d += QStringLiteral("M%1 %2 L%3 %4 ")
                 .arg(wa.x() - originX, 0, 'f', 1)
                 .arg(wa.y() - originY, 0, 'f', 1)
                 .arg(wb.x() - originX, 0, 'f', 1)
                 .arg(wb.y() - originY, 0, 'f', 1);
    }
    return d;
}

void UserLocationMapScreenState::mapViewReady(QObject* camera)
{
    // A null object or one of another type leaves no camera and the map not ready. Clearing the
    // pending flag lets the new view get a move of its own.
    camera_ = qobject_cast<MapViewport*>(camera);
    mapReady_ = camera_ != nullptr;
    cameraMovePending_ = false;
    updateCameraToLatest();
}

void UserLocationMapScreenState::updateCameraToLatest()
{
    // Nothing is remembered when the map is not ready; mapViewReady() asks again.
    if (!mapReady_ || cameraMovePending_ || !latestLocation())
        return;
    cameraMovePending_ = true;
    // Any number of requests before the next turn of the event loop make one move.
    QMetaObject::invokeMethod(this, &UserLocationMapScreenState::moveCameraNow, Qt::QueuedConnection);
}

void UserLocationMapScreenState::moveCameraNow()
{
    // Cleared before any return, or updateCameraToLatest() would never queue another move.
    cameraMovePending_ = false;
    // Everything is read and tested again, because the view may have gone, or a newer fix come,
    // since the move was queued.
    const std::optional<UserLocation> latest = latestLocation();
    if (!mapReady_ || !camera_ || !latest)
        return;
    const double zoom = camera_->zoom();
    // Zooms in to the focus level but never out: a closer zoom chosen by the user is kept. A zoom
    // that is not finite falls back to the focus level.
    const double target = std::isfinite(zoom) && zoom > kFocusZoom ? zoom : kFocusZoom;
    if (camera_->centerLatitude() == latest->latitude && camera_->centerLongitude() == latest->longitude &&
        std::abs(zoom - target) < 0.0001)
        return;
    camera_->moveTo(latest->latitude, latest->longitude, target);
}

// Unlike focusOnLiveLocation(), does nothing at all without a location, and asks the page to show
// the map section only outside fullscreen.
void UserLocationMapScreenState::centerOnLatest()
{
    if (!latestLocation())
        return;
    updateCameraToLatest();
    if (!fullscreen_)
        emit focusMapSection();
}

void UserLocationMapScreenState::toggleFullscreen(bool open)
{
    if (open == fullscreen_)
        return;
    fullscreen_ = open;
    // The old view is let go in both directions; camera requests are ignored until mapViewReady()
    // brings the next one.
    mapReady_ = false;
    cameraMovePending_ = false;
    camera_.clear();
    emit changed();
}

// True means the back press was used up here; false leaves it to the caller.
bool UserLocationMapScreenState::backClosesFullscreen()
{
    if (!fullscreen_)
        return false;
    toggleFullscreen(false);
    return true;
}

// --- the page around the map --------------------------------------------------

QVariantList UserLocationMapScreenState::userMenuItems() const
{
    // Empty until the profile has loaded, and it stays so when nobody is signed in or the load
    // failed.
    if (displayName_.isEmpty())
        return {};
    return {locationMapMenuEntry(QStringLiteral("user"), displayName_, true, false),
            locationMapMenuEntry(QStringLiteral("focus"), focusText(), false, true)};
}

QString UserLocationMapScreenState::privacyText()
{
    // Fixes are uploaded and read back from the account, so a note saying
    // they stay on this computer would mislead.
    return QStringLiteral(
        "Your location is uploaded to your CaSORU account and shown only to you and the people you choose.");
}

bool UserLocationMapScreenState::tracking() const
{
    // False before open(), which is what sets local_.
    return local_ && local_->isTracking();
}

QString UserLocationMapScreenState::trackingText() const
{
    if (!tracking())
        return QStringLiteral("Tracking is disabled. Enable \"Track User Location\" in settings to resume.");
    // The interval is the tracking service's upload throttle, not a fixed period.
    return QStringLiteral("Live tracking is active. Location updates are sent at most every %1 seconds.")
        .arg(UserLocationService::kThrottleSeconds);
}

QString UserLocationMapScreenState::fromText() const
{
    return locationRangeText(rangeStart_);
}

QString UserLocationMapScreenState::toText() const
{
    return locationRangeText(rangeEnd_);
}

QString UserLocationMapScreenState::pickInitialDay() const
{
    return pickInitial_.date().toString(Qt::ISODate);
}

QString UserLocationMapScreenState::firstPickDay() const
{
    // Measured from the moment beginPick() took, so the limits do not move if midnight passes
    // while the picker is open.
    return pickNow_.addDays(-365).date().toString(Qt::ISODate);
}

QString UserLocationMapScreenState::lastPickDay() const
{
    return pickNow_.addDays(1).date().toString(Qt::ISODate);
}

QVariantList UserLocationMapScreenState::latestTiles() const
{
    const std::optional<UserLocation> latest = latestLocation();
    QVariantList out;
    if (!latest)
        return out;
    for (const LocationMetricTile& t : latestMetricTiles(*latest))
        out.append(QVariantMap{
            {QStringLiteral("icon"), t.icon}, {QStringLiteral("label"), t.label}, {QStringLiteral("value"), t.value}});
    return out;
}

QVariantList UserLocationMapScreenState::latestDetails() const
{
    const std::optional<UserLocation> latest = latestLocation();
    QVariantList out;
    if (!latest)
        return out;
    // What a tile shows already is not repeated below the tiles.
    static const QStringList kInTiles{QStringLiteral("Latitude"), QStringLiteral("Longitude"), QStringLiteral("Speed"),
                                      QStringLiteral("Battery")};
    // The match is on the label text, so a label renamed in only one of the two places would show
    // its value twice.
    for (const LocationDetailEntry& e : latestDetailEntries(*latest, QLocale()))
        if (!kInTiles.contains(e.label))
            out.append(QVariantMap{{QStringLiteral("label"), e.label}, {QStringLiteral("value"), e.value}});
    return out;
}

QString UserLocationMapScreenState::summaryLine() const
{
    return locationSummaryLine(historyCount(), totalCount_);
}

void UserLocationMapScreenState::apply()
{
    // The button waits for the load under way; reload() itself has no such guard.
    if (loading_)
        return;
    reload();
}

void UserLocationMapScreenState::resetRange()
{
    if (loading_)
        return;
    // Moves the window up to the present, as open() did, rather than back to the range first
    // shown.
    const QDateTime now = Clock::instance().now().toLocalTime();
    setRange(now.addSecs(-24 * 3600), now);
    reload();
}

void UserLocationMapScreenState::clearError()
{
    if (error_.isEmpty())
        return;
    error_.clear();
    emit changed();
}

QCoro::Task<> UserLocationMapScreenState::loadUserProfile()
{
    QPointer<UserLocationMapScreenState> self(this);
    // A failed profile load becomes no name, so it costs only the menu and no error is shown.
    const std::optional<QString> name = co_await orFallback(locationMapSignedInName(), std::optional<QString>{});
    if (!self)
        co_return;
    displayName_ = name.value_or(QString());
    emit changed();
}

void UserLocationMapScreenState::chooseUser(const QString& value)
{
    if (value == QLatin1String("focus")) {
        focusOnLiveLocation();
        // "focus" is an action and not a choice, so the selection goes back to the user entry.
        selectedUser_ = QStringLiteral("user");
    } else {
        selectedUser_ = value;
    }
    emit changed();
}

void UserLocationMapScreenState::focusOnLiveLocation()
{
    updateCameraToLatest();
    emit focusMapSection();
}

// First of three steps: beginPick(), pickDay(), pickTime(). pickingStart_ also tells whether a
// pick is open: empty means none, true the start, false the end.
void UserLocationMapScreenState::beginPick(bool isStart)
{
    pickNow_ = Clock::instance().now().toLocalTime();
    const std::optional<QDateTime>& bound = isStart ? rangeStart_ : rangeEnd_;
    // Without a valid bound the start picker opens 24 hours back and the end picker at the
    // present.
    pickInitial_ = bound && bound->isValid() ? bound->toLocalTime() : isStart ? pickNow_.addSecs(-24 * 3600) : pickNow_;
    pickingStart_ = isStart;
    // A day left from an earlier pick would let pickTime() through before a new day is chosen.
    pickedDay_ = QDate();
    emit pickChanged();
}

void UserLocationMapScreenState::pickDay(const QString& day)
{
    if (!pickingStart_)
        return;
    pickedDay_ = QDate::fromString(day, Qt::ISODate);
    // Text that is not an ISO date, an empty one included, ends the pick and leaves the range
    // alone.
    if (!pickedDay_.isValid())
        cancelPick();
}

void UserLocationMapScreenState::pickTime(int hour, int minute)
{
    // Out of order, or with an impossible time such as 24:00, nothing changes; in the latter case
    // the pick stays open.
    if (!pickingStart_ || !pickedDay_.isValid() || !QTime::isValid(hour, minute, 0))
        return;
    // Read as local time with zero seconds. Nothing is loaded until apply().
    const QDateTime picked(pickedDay_, QTime(hour, minute));
    if (*pickingStart_)
        rangeStart_ = picked;
    else
        rangeEnd_ = picked;
    pickingStart_.reset();
    pickedDay_ = QDate();
    emit changed();
}

// The bounds were not touched during the pick, so there is nothing to undo and nothing to signal.
void UserLocationMapScreenState::cancelPick()
{
    pickingStart_.reset();
    pickedDay_ = QDate();
}

// This and the functions below only forward to LocationPageLayout, which keeps the page's size
// rules in one place for QML to ask.
double UserLocationMapScreenState::contentWidth(double available, double screenWidth)
{
    return LocationPageLayout::contentWidth(available, screenWidth);
}

double UserLocationMapScreenState::sideMargin(double contentWidth)
{
    return LocationPageLayout::sideMargin(contentWidth);
}

bool UserLocationMapScreenState::headerStacked(double width)
{
    return LocationPageLayout::headerStacked(width);
}

double UserLocationMapScreenState::userMenuWidth(double width)
{
    return LocationPageLayout::userMenuWidth(width);
}

bool UserLocationMapScreenState::filtersStacked(double width)
{
    return LocationPageLayout::filtersStacked(width);
}

double UserLocationMapScreenState::filterFieldWidth(double width)
{
    return LocationPageLayout::filterFieldWidth(width);
}

double UserLocationMapScreenState::mapSectionHeight(double screenHeight)
{
    return LocationPageLayout::mapSectionHeight(screenHeight);
}

}  // namespace casoru
