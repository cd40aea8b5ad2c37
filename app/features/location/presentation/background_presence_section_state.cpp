/*
 * Reads the location and notification permissions and turns each status into the text, pill,
 * button and action that the section shows. The first read comes once QML has completed the
 * object, later ones on a return to the foreground or on request. Every read goes through one
 * coroutine that stores both statuses and then emits a single change signal. The getters compute
 * from those two stored values alone, so they never ask the platform themselves. The small
 * indicator state at the end only passes on the tracking service's flag.
 */
#include "app/features/location/presentation/background_presence_section_state.h"

#include <exception>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/platform/location_permission.h"
#include "app/platform/notification_permission.h"
#include "app/services/user_location_service.h"

namespace casoru {

// Reads nothing yet: both statuses stay unknown until the first refresh.
BackgroundPresenceSectionState::BackgroundPresenceSectionState(QObject* parent) : QObject(parent) {}

BackgroundPresenceSectionState::~BackgroundPresenceSectionState() = default;

// QML calls this after the initial property values are set, so a window bound in QML is normally
// in place before the first read.
void BackgroundPresenceSectionState::componentComplete()
{
    refresh();
}

void BackgroundPresenceSectionState::setWindow(QWindow* window)
{
    if (window_ == window)
        return;
    window_ = window;
    // Destroying the old observer also ends its connection, so the former window can no longer
    // trigger a refresh. Its last state is dropped with it, since it says nothing about the new
    // window.
    lifecycle_.reset();
    lifecycleState_.reset();
    if (window_) {
        lifecycle_ = std::make_unique<AppLifecycleObserver>(window_);
        // Starting from the observer's present state lets the first event be compared: if the
        // window is already resumed, another resumed event causes no read.
        lifecycleState_ = lifecycle_->state();
        connect(lifecycle_.get(), &AppLifecycleObserver::stateChanged, this,
                &BackgroundPresenceSectionState::onLifecycle);
    }
    emit windowChanged();
}

void BackgroundPresenceSectionState::onLifecycle(AppLifecycleState state)
{
    // Kept before it is overwritten, because only the step from another state to resumed counts as
    // a return.
    const std::optional<AppLifecycleState> previous = lifecycleState_;
    lifecycleState_ = state;
    // Back from the system settings (or anywhere): the user may have changed
    // a permission there.
    if (state == AppLifecycleState::resumed && previous && *previous != AppLifecycleState::resumed)
        refresh();
}

BackgroundPresenceSectionState::LocationStatus
BackgroundPresenceSectionState::resolveLocationStatus(LocationPermission& permission)
{
    try {
        // Asked before the permission: with the location service off, even a granted permission
        // yields no position, and the way out is the settings.
        if (!permission.serviceEnabled())
            return LocationStatus::disabled;
        switch (permission.status()) {
        case LocationPermission::Status::always: return LocationStatus::always;
        case LocationPermission::Status::whileInUse: return LocationStatus::whileInUse;
        case LocationPermission::Status::deniedForever: return LocationStatus::deniedForever;
        case LocationPermission::Status::denied: return LocationStatus::denied;
        }
        return LocationStatus::denied;
    } catch (const std::exception&) {
        // A failed read is unknown and not denied, so the row offers no button for a permission
        // whose state nobody knows.
        return LocationStatus::unknown;
    }
}

BackgroundPresenceSectionState::PushStatus
BackgroundPresenceSectionState::resolvePushStatus(NotificationPermission& permission)
{
    try {
        switch (permission.status()) {
        case NotificationPermission::Status::granted: return PushStatus::granted;
        case NotificationPermission::Status::deniedForever: return PushStatus::deniedForever;
        case NotificationPermission::Status::denied:
        // Not asked yet is treated like denied, since the next step is the same: a request.
        case NotificationPermission::Status::notDetermined: return PushStatus::denied;
        }
        return PushStatus::denied;
    } catch (const std::exception&) {
        return PushStatus::unknown;
    }
}

void BackgroundPresenceSectionState::refresh()
{
    spawnGuarded(doRefresh(QPointer(this)), QStringLiteral("presence.refresh"));
}

// The same read as refresh(), but the caller gets the task and can await its end.
QCoro::Task<> BackgroundPresenceSectionState::refreshNow()
{
    return doRefresh(QPointer(this));
}

// Static, with a guarded pointer in place of this, so that the coroutine can tell when the object
// is gone.
QCoro::Task<> BackgroundPresenceSectionState::doRefresh(QPointer<BackgroundPresenceSectionState> self)
{
    if (!self)
        co_return;
    const LocationStatus location = resolveLocationStatus(ServiceRegistry::current().get<LocationPermission>());
    const PushStatus push = resolvePushStatus(ServiceRegistry::current().get<NotificationPermission>());
    // Both at once, so the rows never show one new status beside one old.
    self->location_ = location;
    // The signal follows both writes and is sent even when neither status changed.
    self->push_ = push;
    emit self->changed();
}

void BackgroundPresenceSectionState::openAppSettings()
{
    // A refusal and an exception end alike, with the message that tells the user where to go.
    bool opened = false;
    try {
        opened = ServiceRegistry::current().get<LocationPermission>().openAppSettings();
    } catch (const std::exception&) {
        opened = false;
    }
    if (!opened)
        MessageService::show(QString::fromUtf8(kSettingsFailed));
}

QString BackgroundPresenceSectionState::locationText() const
{
    switch (location_) {
    case LocationStatus::unknown: return QString::fromUtf8("—");
    case LocationStatus::always: return QStringLiteral("Always on");
    case LocationStatus::whileInUse: return QStringLiteral("While in use only");
    case LocationStatus::denied: return QStringLiteral("Not granted");
    case LocationStatus::deniedForever: return QStringLiteral("Permanently denied");
    case LocationStatus::disabled: return QStringLiteral("Location off");
    }
    return QString::fromUtf8("—");
}

// Pill and button complement each other: unknown and always have a pill and no button, the other
// four statuses a button and no pill. A new status needs a place in both, and in the action.
QString BackgroundPresenceSectionState::locationPill() const
{
    if (location_ == LocationStatus::unknown)
        return QStringLiteral("Off");
    if (location_ == LocationStatus::always)
        return QStringLiteral("On");
    return {};
}

QString BackgroundPresenceSectionState::locationButton() const
{
    switch (location_) {
    case LocationStatus::whileInUse: return QStringLiteral("Enable always");
    case LocationStatus::denied: return QStringLiteral("Allow location");
    case LocationStatus::deniedForever:
    case LocationStatus::disabled: return QStringLiteral("Open Settings");
    case LocationStatus::unknown:
    case LocationStatus::always: break;
    }
    return {};
}

// Must agree with the button's label: "Enable always" and "Allow location" lead to "request",
// "Open Settings" to "settings". Where there is no button the action is empty.
QString BackgroundPresenceSectionState::locationAction() const
{
    switch (location_) {
    case LocationStatus::whileInUse:
    case LocationStatus::denied: return QStringLiteral("request");
    case LocationStatus::deniedForever:
    case LocationStatus::disabled: return QStringLiteral("settings");
    case LocationStatus::unknown:
    case LocationStatus::always: break;
    }
    return {};
}

QString BackgroundPresenceSectionState::pushText() const
{
    switch (push_) {
    case PushStatus::unknown: return QString::fromUtf8("—");
    case PushStatus::granted: return QStringLiteral("Allowed");
    case PushStatus::denied: return QStringLiteral("Not granted");
    case PushStatus::deniedForever: return QStringLiteral("Permanently denied");
    }
    return QString::fromUtf8("—");
}

// The same split as for the location: unknown and granted have a pill, denied and deniedForever a
// button.
QString BackgroundPresenceSectionState::pushPill() const
{
    if (push_ == PushStatus::unknown)
        return QStringLiteral("Off");
    if (push_ == PushStatus::granted)
        return QStringLiteral("On");
    return {};
}

QString BackgroundPresenceSectionState::pushButton() const
{
    if (push_ == PushStatus::denied)
        return QStringLiteral("Allow notifications");
    if (push_ == PushStatus::deniedForever)
        return QStringLiteral("Open Settings");
    return {};
}

// A plain denial can still be asked about; a permanent one can only be changed in the settings.
QString BackgroundPresenceSectionState::pushAction() const
{
    if (push_ == PushStatus::denied)
        return QStringLiteral("request");
    if (push_ == PushStatus::deniedForever)
        return QStringLiteral("settings");
    return {};
}

LocationIndicatorState::LocationIndicatorState(QObject* parent)
    : QObject(parent), service_(&UserLocationService::instance())
{
    // The service's signal is passed straight on, and QML then reads the flag afresh through
    // tracking().
    connect(service_, &UserLocationService::isTrackingChanged, this, &LocationIndicatorState::trackingChanged);
}

bool LocationIndicatorState::tracking() const
{
    // The guarded pointer turns null if the service is destroyed first, for instance at shutdown;
    // the indicator then reads as off.
    return service_ && service_->isTracking();
}

}  // namespace casoru
