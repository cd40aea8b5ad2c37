#pragma once
// The one tracking service: it decides when this computer follows the
// user's position, uploads fixes to the backend at most once every 20 s
// (plus forced uploads at start and on each return to the foreground), and
// publishes whether it tracks, the latest fix and the sharing state.
//
// Tracking starts only when the server's "track my location" setting is
// applied as on (syncFromServer), this computer's location consent is on and
// the permission layer grants access. It stops when the setting is applied
// as off, an upload is refused with 401, or the consent is taken back: the
// service listens to the consent, so turning it off stops collection at
// once, whatever the server answers.

#include <QDateTime>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/services/location_share.h"
#include "app/services/user_location.h"

namespace casoru {

class GeoSource;
struct GeoPosition;
class LocationConsentGate;
class LocationPermission;

class UserLocationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isTracking READ isTracking NOTIFY isTrackingChanged)
public:
    using GeoSourceMaker = std::function<std::unique_ptr<GeoSource>()>;

    static constexpr qint64 kThrottleSeconds = 20;
    static constexpr int kCurrentPositionTimeoutMs = 15000;

    UserLocationService(LocationConsentGate& consent, LocationPermission& permission, GeoSourceMaker makeSource,
                        QObject* parent = nullptr);
    ~UserLocationService() override;

    static UserLocationService& instance();

    // Registers the lifecycle observer once; a second call does nothing.
    void initialize();
    bool isInitialized() const { return initialized_; }

    // Applies the server's tracking setting.
    QCoro::Task<> syncFromServer(bool enabled);
    // The user's own switch: saves the setting (asking for permission when
    // turning it on) and applies it; true when saved and applied.
    QCoro::Task<bool> setTrackingEnabledByUser(bool enabled);
    // Reloads the sharing state; a failure keeps the old one silently.
    QCoro::Task<> refreshSharingState();

    bool isTracking() const { return tracking_; }
    const std::optional<UserLocation>& latest() const { return latest_; }
    const LocationSharingState& sharingState() const { return sharingState_; }
    void setSharingState(LocationSharingState state);
    bool serverEnabled() const { return serverEnabled_; }
    // An upload is in flight (positions that arrive meanwhile are dropped).
    bool isUploading() const { return uploading_; }

    // The application came back to the foreground (or went): back, and
    // tracking, it uploads the current position at once.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

signals:
    void isTrackingChanged();
    void latestChanged();
    void sharingStateChanged();

private:
    void onConsentChanged();
    GeoSource& geo();
    QCoro::Task<bool> ensurePermission(bool prompt);
    QCoro::Task<> startTracking();
    void stopTracking();
    QCoro::Task<> sendImmediateUpdate();
    QCoro::Task<> handlePosition(GeoPosition position, bool force);
    void setTracking(bool tracking);

    LocationConsentGate& consent_;
    LocationPermission& permission_;
    GeoSourceMaker makeSource_;
    std::unique_ptr<GeoSource> geo_;
    bool initialized_ = false;
    bool serverEnabled_ = false;
    bool tracking_ = false;
    bool subscribed_ = false;
    // A start is waiting for its permission check or its last known
    // position: a second start must not subscribe again.
    bool starting_ = false;
    bool uploading_ = false;
    std::optional<QDateTime> lastSentAt_;
    std::optional<UserLocation> latest_;
    LocationSharingState sharingState_ = LocationSharingState::defaultState();
};

}  // namespace casoru
