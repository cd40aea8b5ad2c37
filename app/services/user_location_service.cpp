/*
 * Decides when positions are collected and sends them to the backend. The server setting, the
 * local consent and the permission must all agree before updates are subscribed to; each position,
 * pushed or asked for, then goes through handlePosition, which throttles, publishes and uploads
 * it. Switching off, lost consent and a 401 all end in stopTracking, which clears the flags that
 * waiting coroutines test when they resume. After a wait a coroutine also checks through a
 * QPointer that the service still exists before it touches a member.
 */
#include "app/services/user_location_service.h"

#include <QGuiApplication>
#include <QPointer>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/platform/geo_source.h"
#include "app/platform/location_permission.h"
#include "app/platform/platform_info.h"
#include "app/services/location_consent_gate.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/user_service.h"

#include <cmath>
#include <exception>

namespace casoru {

UserLocationService::UserLocationService(LocationConsentGate& consent, LocationPermission& permission,
                                         GeoSourceMaker makeSource, QObject* parent)
    : QObject(parent), consent_(consent), permission_(permission), makeSource_(std::move(makeSource))
{
    // Consent taken back ends collection now, not at the next server answer.
    connect(&consent_, &LocationConsentGate::enabledChanged, this, &UserLocationService::onConsentChanged);
}

UserLocationService::~UserLocationService()
{
    if (geo_ && subscribed_)
        geo_->stopUpdates();
}

UserLocationService& UserLocationService::instance()
{
    return ServiceRegistry::current().get<UserLocationService>();
}

void UserLocationService::initialize()
{
    if (initialized_)
        return;
    initialized_ = true;
    // Without a QGuiApplication the cast gives null and no observer is connected. As initialized_
    // is already set, a later call does not try again, so the application object has to exist
    // first.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &UserLocationService::didChangeAppLifecycleState);
}

GeoSource& UserLocationService::geo()
{
    if (!geo_) {
        // The source is made on first use and then kept, so its signal is connected once. An empty
        // maker, or one that returns null, falls back to the Qt source.
        geo_ = makeSource_ ? makeSource_() : nullptr;
        if (!geo_)
            geo_ = GeoSource::fromQt(nullptr);
        connect(geo_.get(), &GeoSource::positionUpdated, this, [this](const GeoPosition& p) {
            // Drops a position signalled while no subscription runs, for instance after
            // stopTracking.
            if (subscribed_)
                spawnGuarded(handlePosition(p, false), QStringLiteral("location.position"));
        });
    }
    return *geo_;
}

void UserLocationService::setTracking(bool tracking)
{
    if (tracking == tracking_)
        return;
    tracking_ = tracking;
    emit isTrackingChanged();
}

void UserLocationService::setSharingState(LocationSharingState state)
{
    if (state == sharingState_)
        return;
    sharingState_ = std::move(state);
    emit sharingStateChanged();
}

void UserLocationService::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    // This update is forced, so it passes the throttle, but it is still dropped while another
    // upload is in flight.
    if (state == Qt::ApplicationActive && serverEnabled_ && tracking_)
        spawnGuarded(sendImmediateUpdate(), QStringLiteral("location.resume"));
}

void UserLocationService::onConsentChanged()
{
    // A start that is still waiting has not set tracking_ yet, so starting_ counts too.
    // stopTracking clears serverEnabled_, which makes that start give up before it subscribes.
    if (!consent_.isOn() && (tracking_ || starting_)) {
        debugPrint(QStringLiteral("[Location] consent withdrawn: tracking stopped"));
        stopTracking();
    }
}

QCoro::Task<> UserLocationService::syncFromServer(bool enabled)
{
    initialize();
    // Recorded even when consent is off. Consent given later does not start tracking by itself;
    // that takes another call with the setting on.
    serverEnabled_ = enabled;
    if (!enabled) {
        stopTracking();
        co_return;
    }
    if (!consent_.isOn() || tracking_ || starting_)
        co_return;
    starting_ = true;
    QPointer<UserLocationService> self(this);
    // No prompt: applying the setting neither shows messages nor asks for permission, it just does
    // not start.
    const bool allowed = co_await ensurePermission(false);
    if (!self)
        co_return;
    // Has to be cleared before startTracking, which returns at once while it is set and then sets
    // it again for its own wait.
    starting_ = false;
    if (allowed)
        co_await startTracking();
}

// With prompt off this only looks at the current status. With prompt on, a denied status is asked
// about once, and a "while in use" status, even one just granted, is asked about once more:
// denied, then whileInUse, then always makes two requests and shows no message. Access while in
// use is enough for true.
QCoro::Task<bool> UserLocationService::ensurePermission(bool prompt)
{
    QPointer<UserLocationService> self(this);
    if (!permission_.serviceEnabled()) {
        if (prompt)
            MessageService::show(QStringLiteral("Location services are disabled on the device"));
        co_return false;
    }
    LocationPermission::Status status = permission_.status();
    if (status == LocationPermission::Status::denied) {
        if (!prompt)
            co_return false;
        status = co_await permission_.request();
        if (!self)
            co_return false;
    }
    if (prompt && status == LocationPermission::Status::whileInUse) {
        // Once more, for access that keeps working in the background.
        status = co_await permission_.request();
        if (!self)
            co_return false;
    }
    switch (status) {
    case LocationPermission::Status::denied:
        if (prompt)
            MessageService::show(QStringLiteral("Location permission was denied"));
        co_return false;
    case LocationPermission::Status::deniedForever:
        if (prompt)
            MessageService::show(
                QStringLiteral("Location permission is permanently denied. Enable it from system settings."));
        co_return false;
    case LocationPermission::Status::whileInUse:
        if (prompt)
            MessageService::show(QStringLiteral("Allow \"Always\" location access for reliable background tracking."));
        co_return true;
    case LocationPermission::Status::always: co_return true;
    }
    co_return false;
}

QCoro::Task<> UserLocationService::startTracking()
{
    if (tracking_ || subscribed_ || starting_)
        co_return;
    starting_ = true;
    QPointer<UserLocationService> self(this);
    GeoSource& source = geo();
    // The last known position is uploaded first, before any new measurement. starting_ stays set
    // during that wait, which keeps a second start out.
    if (const std::optional<GeoPosition> last = source.lastKnown())
        co_await handlePosition(*last, true);
    if (!self)
        co_return;
    starting_ = false;
    // Consent or the server setting may have gone while the fix uploaded.
    if (!serverEnabled_ || !consent_.isOn())
        co_return;
    subscribed_ = source.startUpdates();
    // With both flags false after a refused subscription, a later syncFromServer(true) can try
    // again.
    if (!subscribed_) {
        setTracking(false);
        co_return;
    }
    setTracking(true);
    debugPrint(QStringLiteral("[Location] tracking started"));
    // Not awaited: a current position may take up to 15 s, and the caller would be held up that
    // long.
    spawnGuarded(sendImmediateUpdate(), QStringLiteral("location.start"));
}

void UserLocationService::stopTracking()
{
    // Cleared on every stop, also after lost consent or a 401, so nothing is uploaded until the
    // setting is applied as on again. A repeated call changes nothing and emits nothing.
    serverEnabled_ = false;
    starting_ = false;
    setTracking(false);
    if (subscribed_ && geo_)
        geo_->stopUpdates();
    subscribed_ = false;
}

QCoro::Task<> UserLocationService::sendImmediateUpdate()
{
    QPointer<UserLocationService> self(this);
    const std::optional<GeoPosition> now = co_await geo().current(std::chrono::milliseconds(kCurrentPositionTimeoutMs));
    if (!self || !now)
        co_return;
    co_await handlePosition(*now, true);
}

// The position is taken by value because the coroutine outlives the signal that delivered it; a
// reference would dangle after the first wait.
QCoro::Task<> UserLocationService::handlePosition(GeoPosition position, bool force)
{
    if (!serverEnabled_)
        co_return;
    const QDateTime now = Clock::instance().now();
    // After an upload begun at 12:00:00, an unforced position at 12:00:19 is dropped and one at
    // 12:00:20 goes through.
    if (!force && lastSentAt_ && lastSentAt_->secsTo(now) < kThrottleSeconds)
        co_return;
    if (uploading_)
        co_return;  // dropped, not queued
    uploading_ = true;
    // Set before the upload and for forced ones too, so a failed attempt also counts and the next
    // unforced position does not retry at once.
    lastSentAt_ = now;

    UserLocation fix;
    fix.latitude = position.latitude;
    fix.longitude = position.longitude;
    auto known = [](double v) { return std::isfinite(v) ? std::optional<double>(v) : std::nullopt; };
    fix.accuracyMeters = known(position.accuracy);
    fix.altitudeMeters = known(position.altitude);
    fix.speedMetersPerSecond = known(position.speed);
    fix.reportedAtUtc = position.timestamp.isValid() ? position.timestamp.toUTC() : now;
    fix.createdAtUtc = now;
    fix.platform = platformName();
    // Published before the upload, so listeners see the fix even when the backend cannot be
    // reached.
    latest_ = fix;
    emit latestChanged();

    QPointer<UserLocationService> self(this);
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = fix.trackBody();
    std::optional<int> refused;
    try {
        co_await ApiClient::request(QStringLiteral("/UserLocation/track"), std::move(o));
    } catch (const ApiException& e) {
        // Only a 401 has a consequence. After any other failure tracking goes on, and this fix is
        // not sent again from here.
        refused = e.status();
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    // Both handlers above let control come here; if the flag stayed set, every later position
    // would be dropped.
    uploading_ = false;
    if (refused == 401) {
        debugPrint(QStringLiteral("[Location] upload refused (401): tracking stopped"));
        stopTracking();
    }
}

QCoro::Task<bool> UserLocationService::setTrackingEnabledByUser(bool enabled)
{
    initialize();
    QPointer<UserLocationService> self(this);
    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return false;
    const QString userId = session.userId.value_or(QString());
    if (userId.isEmpty()) {
        MessageService::show(QStringLiteral("Please login again to update location settings"));
        co_return false;
    }
    // Permission comes before saving, so a refusal leaves the server's setting as it was. Turning
    // off needs no permission.
    if (enabled) {
        const bool allowed = co_await ensurePermission(true);
        if (!self || !allowed)
            co_return false;
    }
    bool saved = false;
    try {
        saved = co_await SettingsService::setTrackUserLocation(userId, enabled);
    } catch (const std::exception&) {
        saved = false;
    }
    if (!self)
        co_return false;
    if (!saved) {
        MessageService::show(QStringLiteral("Failed to update location preference"));
        co_return false;
    }
    // Applied only once saved. The true that follows does not promise running tracking: with the
    // local consent off, syncFromServer returns without starting.
    co_await syncFromServer(enabled);
    co_return true;
}

QCoro::Task<> UserLocationService::refreshSharingState()
{
    QPointer<UserLocationService> self(this);
    std::optional<LocationSharingState> loaded;
    try {
        loaded = co_await LocationShareApi::getState();
    } catch (const std::exception&) {
    }
    if (self && loaded)
        setSharingState(std::move(*loaded));
}

}  // namespace casoru
