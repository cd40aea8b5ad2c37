/*
 * Runs the provisioning of one device: begin() copies the route's arguments into values_ and
 * queues doRun(), which repeats tries until a config send succeeds, and finishSucceeded() then
 * opens the next page. A try is spent only while maySendSecrets() accepts the host; until then the
 * loop waits. The run and the cancel are static coroutines that hold this object by QPointer,
 * because it can be destroyed while they are suspended, so they test it and closed() again before
 * acting for the page. running_ keeps a second run from starting beside the first.
 */
#include "app/features/devices/presentation/add_device_provision_screen_state.h"

#include "app/core/clock.h"
#include "app/core/navigation/navigator.h"
#include "app/core/navigation/route_entry.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/devices/domain/device_settings_family.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/wifi_info.h"
#include "app/shared/services/api_client.h"

namespace casoru {
namespace {

// Override kept in the current ServiceRegistry; 0, the initial value, means none is set.
struct MaxAttemptsSlot {
    int value = 0;
};

// Zero and negative values fall back to kMaxAttempts: 3 gives 3 tries, 0 and -1 both give 1000.
int defaultMaxAttempts()
{
    const int v = ServiceRegistry::current().state<MaxAttemptsSlot>().value;
    return v > 0 ? v : AddDeviceProvisionScreenState::kMaxAttempts;
}

// A missing key and a null value give the fallback, but an empty string that is present is kept: a
// deviceType of "" stays "" and does not become "Extension".
QString textOf(const QVariantMap& map, const char* key, const QString& fallback = {})
{
    const auto it = map.find(QString::fromLatin1(key));
    if (it == map.end() || it->isNull())
        return fallback;
    return it->toString();
}

}  // namespace

// maxAttempts_ is fixed here, so a later setDefaultMaxAttempts() does not reach a page already
// made. http_ is a child object and dies with this one.
AddDeviceProvisionScreenState::AddDeviceProvisionScreenState(QObject* parent)
    : QObject(parent),
      localIP_(appConfig().deviceAccessPoint),
      maxAttempts_(defaultMaxAttempts()),
      http_(new AccessPointClient(this))
{
    values_.deviceType = QStringLiteral("Extension");
}

AddDeviceProvisionScreenState::~AddDeviceProvisionScreenState() = default;

void AddDeviceProvisionScreenState::setDefaultMaxAttempts(int tries)
{
    ServiceRegistry::current().state<MaxAttemptsSlot>().value = tries;
}

QString AddDeviceProvisionScreenState::failureText()
{
    return QStringList{QStringLiteral("Could not find the device."),
                       QString(),
                       QStringLiteral("Please:"),
                       QStringLiteral("\u2022 Connect to the device Wi\u2011Fi (casoru\u2011\u2026)"),
                       QStringLiteral("\u2022 Disable Mobile Data / VPN temporarily"),
                       QStringLiteral("\u2022 Keep this app in foreground, then click Retry.")}
        .join(QLatin1Char('\n'));
}

QString AddDeviceProvisionScreenState::joinHint()
{
    return QStringLiteral("This computer is not on the device Wi\u2011Fi. Join the network named casoru\u2011\u2026 "
                          "in your system\u2019s network settings; the setup goes on by itself once it is joined.");
}

void AddDeviceProvisionScreenState::setOffAccessPoint(bool off)
{
    // doRun() calls this on each round of its wait and before each try, so an unchanged value must
    // not notify the page.
    if (offAccessPoint_ == off)
        return;
    offAccessPoint_ = off;
    emit changed();
}

QObject* AddDeviceProvisionScreenState::route() const
{
    return route_.data();
}

void AddDeviceProvisionScreenState::setRoute(QObject* route)
{
    route_ = qobject_cast<Route*>(route);
    // route_ turns null by itself when the route is destroyed; this flag lets closed() tell that
    // from a state that never had a route.
    hadRoute_ = route_ != nullptr;
    emit changed();
}

void AddDeviceProvisionScreenState::readArguments(const QVariant& arguments)
{
    const QVariant plain = plainRouteArgument(arguments);
    // Anything but a map reads as an empty map, so each field takes its fallback.
    const QVariantMap map = plain.typeId() == QMetaType::QVariantMap ? plain.toMap() : QVariantMap();
    values_.deviceId = textOf(map, "deviceId");
    values_.deviceToken = textOf(map, "deviceToken");
    values_.deviceName = textOf(map, "deviceName");
    values_.deviceType = textOf(map, "deviceType", QStringLiteral("Extension"));
    values_.wifiSsid = textOf(map, "wifiSSID");
    values_.wifiPass = textOf(map, "wifiPass");
    localIP_ = textOf(map, "localIP", appConfig().deviceAccessPoint);
    emit changed();
}

void AddDeviceProvisionScreenState::begin(const QVariant& arguments)
{
    if (started_)
        return;
    // Set before the run is queued, so a second call in the same frame cannot queue another.
    started_ = true;
    readArguments(arguments);
    // After the first frame: the page shows before the first try.
    QMetaObject::invokeMethod(
        this, [this] { spawnGuarded(doRun(QPointer(this)), QStringLiteral("provision.run")); }, Qt::QueuedConnection);
}

void AddDeviceProvisionScreenState::retry()
{
    if (running_)
        return;
    spawnGuarded(doRun(QPointer(this)), QStringLiteral("provision.run"));
}

QCoro::Task<> AddDeviceProvisionScreenState::runNow()
{
    return doRun(QPointer(this));
}

// A state that never had a route counts as open, so runNow() works without a page. Otherwise the
// page is closed once its route is destroyed, leaving or no longer among the root navigator's
// routes.
bool AddDeviceProvisionScreenState::closed() const
{
    if (!hadRoute_)
        return false;
    NavigatorState* nav = NavigatorState::root();
    return !route_ || route_->leaving() || !nav || !nav->routes().contains(route_.data());
}

// A plug is sent the config only after it has answered with its socket count; any other kind is
// sent it even when the ping failed. self is taken by value so that the coroutine frame owns the
// pointer across suspensions.
QCoro::Task<> AddDeviceProvisionScreenState::doRun(QPointer<AddDeviceProvisionScreenState> self)
{
    if (!self || self->running_)
        co_return;
    self->running_ = true;
    self->error_.clear();
    self->attempts_ = 0;
    emit self->changed();

    // Copied out of self so that one run keeps the same host, body and number of tries, whatever
    // changes on the object during the waits.
    const QString host = self->localIP_;
    const QByteArray body = AccessPointClient::configBody(self->values_);
    const bool plug = self->values_.deviceType.toLower() == QLatin1String("extension");
    const int tries = self->maxAttempts_;
    QPointer<AccessPointClient> http(self->http_);
    bool succeeded = false;

    for (int attempt = 1; attempt <= tries; ++attempt) {
        if (!self || !http || self->closed())
            co_return;
        // On another network the device cannot answer and must not be sent
        // the password: wait for the join instead of spending the tries.
        while (!AccessPointClient::maySendSecrets(host, ServiceRegistry::current().get<WifiInfo>())) {
            self->setOffAccessPoint(true);
            // Waiting does not advance attempt: if try 5 is held back for four checks, about 6
            // seconds pass and the next try is still number 5.
            co_await Clock::sleep(kJoinCheckMs);
            if (!self || !http || self->closed())
                co_return;
        }
        self->setOffAccessPoint(false);
        self->attempts_ = attempt;
        emit self->changed();
        if (plug) {
            const std::optional<int> count = co_await http->socketCount(host);
            // A page left meanwhile sends nothing more, least of all the
            // Wi-Fi password.
            if (!self || !http || self->closed())
                co_return;
            // Tests for an answer, not for a number above zero: a count of 0 still leads to the
            // send.
            if (count) {
                if (self->expected_ != count) {
                    self->expected_ = count;
                    emit self->changed();
                }
                // Stays false when the second network check refuses, which uses up this try like a
                // failed send; the next try then waits in the loop above.
                bool sent = false;
                // Asked again: the computer may have left the network meanwhile.
                if (AccessPointClient::maySendSecrets(host, ServiceRegistry::current().get<WifiInfo>()))
                    sent = co_await http->sendConfig(host, body, AccessPointClient::kConfigTimeoutMs);
                if (sent) {
                    succeeded = true;
                    break;
                }
                co_await Clock::sleep(800);
            } else {
                // For a plug that never answers, these pauses alone add up to 700 seconds over
                // 1000 tries.
                co_await Clock::sleep(700);
            }
        } else {
            // No reply only selects the other timeout and the shorter pause; the config is sent
            // either way.
            const bool alive = co_await http->ping(host);
            if (!self || !http || self->closed())
                co_return;
            bool sent = false;
            if (AccessPointClient::maySendSecrets(host, ServiceRegistry::current().get<WifiInfo>()))
                sent = co_await http->sendConfig(host, body,
                                                 alive ? AccessPointClient::kConfigTimeoutMs
                                                       : AccessPointClient::kUnansweredConfigTimeoutMs);
            if (sent) {
                succeeded = true;
                break;
            }
            co_await Clock::sleep(alive ? 800 : 600);
        }
    }
    // The last suspension was a send or a pause, so the page may have gone since; it then gets
    // neither message nor navigation.
    if (!self || self->closed())
        co_return;
    // Cleared before finishSucceeded(), whose first signal publishes it.
    self->running_ = false;
    if (succeeded) {
        self->finishSucceeded();
        co_return;
    }
    self->error_ = failureText();
    emit self->changed();
}

// The message comes before the navigator test, so it is shown even when there is nowhere to go.
void AddDeviceProvisionScreenState::finishSucceeded()
{
    emit changed();
    MessageService::show(QStringLiteral("Device configured successfully."));
    NavigatorState* nav = NavigatorState::root();
    if (!nav)
        return;
    const QString dashboard = QStringLiteral("/dashboard");
    if (values_.deviceType.toLower() != QLatin1String("extension")) {
        nav->pushNamedAndRemoveAll(dashboard);
        return;
    }
    QVariantMap args{{QStringLiteral("extensionId"), values_.deviceId},
                     {QStringLiteral("deviceName"), values_.deviceName}};
    // An unknown count or 0 leaves the key out, so the socket page is never handed an expected
    // count of 0.
    if (expected_ && *expected_ > 0)
        args.insert(QStringLiteral("expectedSocketCount"), *expected_);
    // The dashboard stays under the socket page, whatever led here.
    const QStringList names = nav->routeNames();
    // A dashboard already in the stack is kept and the pages above it are closed; only without one
    // is the whole stack replaced.
    if (names.contains(dashboard))
        nav->popUntil(dashboard);
    else
        nav->pushNamedAndRemoveAll(dashboard);
    nav->pushNamed(QStringLiteral("/dashboard/socket/add"), args);
}

void AddDeviceProvisionScreenState::cancel()
{
    spawnGuarded(doCancel(QPointer(this)), QStringLiteral("provision.cancel"));
}

QCoro::Task<> AddDeviceProvisionScreenState::cancelNow()
{
    return doCancel(QPointer(this));
}

// A failed delete does not hold the user here: the exception is swallowed, removed stays false,
// the message appears and the page still closes. An empty id skips both the request and the
// message.
QCoro::Task<> AddDeviceProvisionScreenState::doCancel(QPointer<AddDeviceProvisionScreenState> self)
{
    if (!self)
        co_return;
    const QString id = self->values_.deviceId;
    const QString type = self->values_.deviceType;
    if (!id.isEmpty()) {
        // Each kind's own delete path and key; a kind without one keeps its
        // registration, and the user is told so.
        const DeviceSettingsFamily family = DeviceSettingsFamily::fromRouteWord(type);
        const bool plug = type.trimmed().toLower() == QLatin1String("extension");
        bool removed = false;
        // A type word that lands in the extension family without being "extension" itself must not
        // delete through the extension's path.
        if (!family.deletePath.isEmpty() && (plug || !family.isExtension)) {
            ApiRequestOptions o;
            o.method = QStringLiteral("DELETE");
            o.query = {{family.idKey, id}};
            try {
                co_await ApiClient::request(family.deletePath, o);
                removed = true;
            } catch (...) {
            }
        }
        if (!removed)
            MessageService::show(QStringLiteral("The registration of this device could not be removed."));
    }
    if (!self || self->closed())
        co_return;
    if (NavigatorState* nav = NavigatorState::root()) {
        // With another page on top, pop() would close that one instead, so a known route is popped
        // only when it is the top. A state that never had a route pops whatever is there.
        if (self->route_ && nav->top() == self->route_.data())
            nav->pop();
        else if (!self->hadRoute_)
            nav->pop();
    }
}

}  // namespace casoru
