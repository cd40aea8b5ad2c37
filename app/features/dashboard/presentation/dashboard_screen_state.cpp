/*
 * Loads the signed-in user's dashboard and keeps it current from live events. A load is a
 * coroutine that restores the stored snapshot, fetches settings, profile and plugs, then fetches
 * the other device families together, writes a new snapshot and connects the hub and MQTT. The
 * state may be destroyed or a newer load begun during a co_await, so fetched results are stored
 * only after checking the guarded pointer self and the generation g. Live events patch the same
 * collections the loads fill, and repaint() announces the change. Socket switches wait in pending_
 * for the device's own report.
 */
#include "app/features/dashboard/presentation/dashboard_screen_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QUuid>
#include <QWindow>

#include <exception>
#include <vector>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/devices/domain/socket_switch.h"
#include "app/observability/message_service.h"
#include "app/platform/platform_info.h"
#include "app/platform/preferences_store.h"
#include "app/services/background_face_detection_service.h"
#include "app/services/camera_frame_service.h"
#include "app/services/cameras/cameras_service.h"
#include "app/services/cameras/host_device_identity.h"
#include "app/services/cameras/local_camera_host_service.h"
#include "app/services/connectivity_controller.h"
#include "app/services/device_control.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/lan/lan_ping.h"
#include "app/services/mqtt_service.h"
#include "app/services/user_location_service.h"
#include "app/shared/navigation/app_navigator.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/services/api_client_devices.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/push_registration.h"
#include "app/shared/services/signalr_service.h"
#include "app/shared/services/user_service.h"
#include "app/shared/utils/completion.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {
namespace {

// The two notices go to MessageService while devices stay on screen; the two error texts go into
// loadError_ when there is nothing to show.
const QString kNoConnectionNotice = QStringLiteral("No connection \u2014 dashboard could not be refreshed.");
const QString kRefreshFailedNotice = QStringLiteral("Could not refresh the dashboard. Please try again.");
const QString kNoConnectionError = QStringLiteral("No connection \u2014 we couldn't load your devices.");
// The pause before the one repetition of a load whose token was refused and
// then renewed.
constexpr qint64 kRefusedRetryMs = 2000;
const QString kLoadFailedError = QStringLiteral("Couldn't load your dashboard. Please try again.");

// A missing text and a blank one come out alike, so callers need a single isEmpty() test.
QString trimmedOrEmpty(const std::optional<QString>& text)
{
    return text.value_or(QString()).trimmed();
}

QString failureText(std::exception_ptr failure)
{
    // Rethrowing is the way to learn the type held by an exception_ptr. The pointer must not be
    // null, which callers ensure by passing one they have just captured.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

// How the load tells its failures apart.
struct FailureKind {
    // expired and refused are never both set; network is judged apart from them.
    bool expired = false;
    bool refused = false;
    bool network = false;
    QString text;
};

FailureKind classify(std::exception_ptr failure)
{
    FailureKind k;
    std::optional<int> status;
    try {
        // The expired session has the first handler so that it is recorded as such and not taken
        // for a plain API failure. An exception of another type leaves status empty.
        std::rethrow_exception(failure);
    } catch (const SessionExpiredException& e) {
        k.expired = true;
        status = e.status();
    } catch (const ApiException& e) {
        status = e.status();
    } catch (...) {
    }
    // An empty status compares unequal to 401, so a failure that is not an API error is never
    // refused.
    k.refused = !k.expired && status == 401;
    k.text = failureText(failure);
    const QString lower = k.text.toLower();
    // The text is searched too because some failures carry no status. The three words are matched
    // without regard to case, so "Connection Timeout" counts as a network failure.
    k.network = status == 0 || k.text.contains(QLatin1String("ApiException(0)")) ||
        lower.contains(QLatin1String("network")) || lower.contains(QLatin1String("socketexception")) ||
        lower.contains(QLatin1String("timeout"));
    return k;
}

QVariant toVariant(const Json& value)
{
    // The value travels inside a one-element array because a JSON document is built around an
    // array or an object; a bare number or string comes back out as element 0.
    return QJsonDocument::fromJson(QByteArray::fromStdString(Json::array({value}).dump())).array().at(0).toVariant();
}

// Step 2: the saved account chosen last becomes the session when they differ.
QCoro::Task<> syncActiveAccount()
{
    const std::optional<QString> active = co_await AccountStore::getActiveUserId();
    const std::optional<QString> session = co_await AuthStorage::getUserId();
    const QString a = trimmedOrEmpty(active);
    const QString s = trimmedOrEmpty(session);
    // With either id blank nothing is switched, so a signed-out session is not brought back here.
    // runLoad awaits this before loadSteps reads the session, so the load uses the account
    // switched to.
    if (!a.isEmpty() && !s.isEmpty() && a != s)
        co_await AccountStore::setActive(a);
}

// The true result lets orFallback express a failure as false; a task without a value could not
// tell the caller which it was.
QCoro::Task<bool> companyLoaded()
{
    co_await CompanyAccess::ensureLoaded();
    co_return true;
}

// Step 8: the settings and, after them, the location flag they carry.
QCoro::Task<std::optional<UserSettings>> settingsApplied(QString userId)
{
    const UserSettings settings = co_await SettingsService::get(userId);
    // A throw here loses the settings as well: the caller then gets none and leaves the company
    // view as it was.
    co_await UserLocationService::instance().syncFromServer(settings.trackUserLocation);
    co_return settings;
}

QCoro::Task<std::optional<UserProfile>> profileOf(QString userId)
{
    const UserProfile profile = co_await UserService::getById(userId);
    co_return profile;
}

QString greetingOf(const UserProfile& p)
{
    const QString first = p.firstName.value_or(QString());
    const QString last = p.lastName.value_or(QString());
    // Trimming removes the blank left by a missing part: no first name and the last name "Lee"
    // gives "Lee". Without both, the user name is used.
    if (!first.isEmpty() || !last.isEmpty())
        return (first + QLatin1Char(' ') + last).trimmed();
    return p.userName.value_or(QString());
}

QCoro::Task<std::optional<QList<Json>>> rowsOrNone(QCoro::Task<QList<Json>> request)
{
    // The optional separates a request that failed (none) from one that found nothing (an empty
    // list): loaders keep the shown devices for the first and clear them for the second.
    const QList<Json> rows = co_await request;
    co_return rows;
}

// One kind's rows into its family's shared new map, as they arrive; a kind
// whose request fails is remembered so that its earlier devices stay.
template <typename Kind, typename State>
struct KindFanOut {
    // The fetches of one family share this object through a shared_ptr, so it lives as long as the
    // last of them.
    DeviceMap<State> next;
    QList<Kind> failed;
};

// The parameters are taken by value because the coroutine goes on after the call that made it has
// returned; references to the caller's temporaries would dangle.
template <typename Kind, typename State, typename Reader>
QCoro::Task<> fetchKind(Kind kind, QString userId, std::shared_ptr<KindFanOut<Kind, State>> out, Reader read)
{
    const std::optional<QList<Json>> rows =
        co_await orFallback(rowsOrNone(fetchByUser(kind, userId)), std::optional<QList<Json>>{});
    if (!rows) {
        out->failed.append(kind);
        co_return;
    }
    for (const Json& row : *rows) {
        // A row the reader turns down is skipped without marking the kind as failed, so an earlier
        // entry for that device is not carried over.
        if (auto entry = read(kind, row))
            out->next.insert(entry->first, std::move(entry->second));
    }
}

// The new map of a family, with the earlier devices of every kind whose
// request failed carried over, so a passing failure hides nothing.
template <typename Kind, typename State>
DeviceMap<State> withFailedKindsKept(KindFanOut<Kind, State>& fan, const DeviceMap<State>& previous)
{
    DeviceMap<State> next = fan.next;
    for (const QString& id : previous.keys()) {
        const State& old = previous.at(id);
        // If kind A answered with one device and kind B failed, the result is A's one device plus
        // B's earlier ones. A's earlier devices that are missing from its answer go, and a newly
        // read entry wins over an old one with the same id.
        if (fan.failed.contains(old.kind) && !next.contains(id))
            next.insert(id, old);
    }
    return next;
}

QCoro::Task<bool> sentThrough(QCoro::Task<> send)
{
    // Reaching the end means the command went out; a throw passes through, and flushOfflineQueue
    // turns it into false.
    co_await send;
    co_return true;
}

}  // namespace

// The hub client is created as a child of this object, while the gate is borrowed from the
// registry and must outlive the state.
DashboardScreenState::DashboardScreenState(QObject* parent)
    : QObject(parent),
      hub_(SignalRService::create(this)),
      localModeGate_(&ServiceRegistry::current().get<LocalModeGate>())
{}

DashboardScreenState::~DashboardScreenState()
{
    // The timers are children and go with the state, the pending ones here;
    // the MQTT handler set was registered with the state as its context and
    // is no longer heard; the hub client, a child too, closes its connection.
    pending_.cancelAll();
}

QString DashboardScreenState::getDeviceId()
{
    return HostDeviceIdentity::deviceId();
}

QString DashboardScreenState::getDeviceName()
{
    return HostDeviceIdentity::deviceName();
}

void DashboardScreenState::setWindow(QWindow* window)
{
    if (window_ == window)
        return;
    window_ = window;
    // An observer belongs to one window, so it goes when the window changes. Before start() the
    // window is just remembered, and start() makes the observer for it.
    lifecycle_.reset();
    if (window_ && started_) {
        lifecycle_ = std::make_unique<AppLifecycleObserver>(window_);
        connect(lifecycle_.get(), &AppLifecycleObserver::stateChanged, this, &DashboardScreenState::onLifecycleChanged);
    }
    emit windowChanged();
}

void DashboardScreenState::start()
{
    // A second start would connect the signals below twice, and each account change would then
    // load twice.
    if (started_)
        return;
    started_ = true;
    if (window_) {
        lifecycle_ = std::make_unique<AppLifecycleObserver>(window_);
        connect(lifecycle_.get(), &AppLifecycleObserver::stateChanged, this, &DashboardScreenState::onLifecycleChanged);
    }
    connect(&ConnectivityController::instance(), &ConnectivityController::modeChanged, this,
            &DashboardScreenState::onConnModeChanged);
    // A window opened offline or on the local network alone shows its banner
    // and pill at once, not only after the next change of mode. The load
    // below is this start's own, so the mode read here schedules none.
    lastConnMode_ = ConnectivityController::instance().mode();
    // onConnModeChanged ignores a mode equal to the one just recorded, so a start in local-only
    // mode has to call the gate itself.
    if (*lastConnMode_ == ConnMode::localOnly)
        localModeGate_->ensure();
    connect(&AccountStore::activeChanged(), &ActiveAccountNotifier::valueChanged, this,
            &DashboardScreenState::onActiveAccountChanged);
    load();
    // One more attempt if the plugs have not arrived by then. It takes a new generation, so a
    // first load that is merely slow no longer stores what it fetches.
    Clock::singleShot(kRetryMs, this, [this] {
        // A refused load has its own single retry.
        if (!extensionsLoaded_ && refusedLoads_ == 0)
            load();
    });
}

void DashboardScreenState::load()
{
    spawnGuarded(runLoad(Self(this)), QStringLiteral("dashboard.load"));
}

QCoro::Task<> DashboardScreenState::loadNow()
{
    // The same run as load(), but the caller can await its end, and a failure of the error
    // handling reaches that caller.
    return runLoad(Self(this));
}

void DashboardScreenState::onLifecycleChanged(AppLifecycleState state)
{
    const std::optional<AppLifecycleState> previous = lifecycleState_;
    lifecycleState_ = state;
    // The first report only sets the state to compare with, so the observer's start does not add a
    // load to the one start() makes.
    if (state != AppLifecycleState::resumed || !previous)
        return;
    // Only a return from the background reloads; focus coming back does not.
    if (*previous == AppLifecycleState::paused || *previous == AppLifecycleState::hidden ||
        *previous == AppLifecycleState::detached)
        load();
}

void DashboardScreenState::onActiveAccountChanged(const QString& userId)
{
    const QString id = userId.trimmed();
    // Signing out gives a blank id and causes no load; nor does a repeated notice for the user
    // already shown.
    if (!id.isEmpty() && id != userId_)
        load();
}

void DashboardScreenState::onConnModeChanged()
{
    const ConnMode mode = ConnectivityController::instance().mode();
    if (lastConnMode_ == mode)
        return;
    const std::optional<ConnMode> previous = lastConnMode_;
    // Recorded before the repaint, so the page's banner and pill read the new mode.
    lastConnMode_ = mode;
    repaint();
    switch (mode) {
    case ConnMode::localOnly: localModeGate_->ensure(); break;
    case ConnMode::online:
        localModeGate_->reset();
        // A return from offline or local-only mode reloads after kReconnectLoadMs, not at once.
        if ((previous && *previous != ConnMode::online) || (!previous && !extensionsLoaded_))
            scheduledLoad();
        break;
    case ConnMode::offline: break;
    }
}

void DashboardScreenState::scheduledLoad()
{
    // One timer is made on first need and reused, so a connection that comes and goes quickly does
    // not queue a load for each return.
    if (!reloadTimer_) {
        reloadTimer_ = new ClockTimer(this);
        reloadTimer_->setSingleShot(true);
        connect(reloadTimer_, &ClockTimer::timeout, this, &DashboardScreenState::load);
    }
    reloadTimer_->start(kReconnectLoadMs);
}

bool DashboardScreenState::anythingKnown() const
{
    // The same three families as DashboardPageState::knownCore(). handleFailure uses it to choose
    // between a passing notice and the page's error.
    return !extensions_.isEmpty() || !irDevices_.isEmpty() || !temps_.isEmpty();
}

QVariantList DashboardScreenState::extensionRows() const
{
    QVariantList out;
    for (const ExtensionModel& x : extensions_)
        out.append(toVariant(DashboardSnapshot::extensionToMap(x)));
    return out;
}

int DashboardScreenState::deviceCount() const
{
    // tempNames_ is left out because it only names sensors already counted in temps_.
    return int(extensions_.size() + temps_.size() + irDevices_.size() + detectors_.size() + sensors_.size() +
               covers_.size() + voiceHubs_.size() + cameras_.size());
}

// This and restoreSnapshot must cover the same fields: one added here alone is stored but never
// shown again after a restart.
DashboardSnapshot DashboardScreenState::snapshot() const
{
    DashboardSnapshot s;
    s.extensions = extensions_;
    s.temps = temps_;
    s.tempNames = tempNames_;
    s.irDevices = irDevices_;
    s.detectors = detectors_;
    s.sensors = sensors_;
    s.covers = covers_;
    s.voiceHubs = voiceHubs_;
    s.cameras = cameras_;
    s.userName = userName_;
    s.pictureUrl = pictureUrl_;
    return s;
}

// --- the load -----------------------------------------------------------------

QCoro::Task<> DashboardScreenState::runLoad(Self self)
{
    if (!self)
        co_return;
    // Each run takes the next number, which makes the earlier runs stale. If run 3 waits for the
    // profile when run 4 starts, run 3 finds itself no longer current when the answer arrives and
    // stores nothing from it.
    const int g = ++self->loadGeneration_;
    self->loading_ = true;
    self->repaint();

    // A failed account switch does not stop the load; it goes on with the session as it is.
    co_await ignoreFailure(syncActiveAccount());
    if (!self)
        co_return;

    std::exception_ptr failure;
    // The exception is kept and dealt with after the block because C++ allows no co_await inside a
    // catch handler.
    try {
        co_await loadSteps(self, g);
    } catch (...) {
        failure = std::current_exception();
    }
    std::exception_ptr handlingFailure;
    if (failure) {
        try {
            co_await handleFailure(self, g, failure);
        } catch (...) {
            handlingFailure = std::current_exception();
        }
    }
    // Only the newest run ends the loading state; an overtaken one would otherwise take the
    // spinner away while its successor still works.
    if (self && self->current(g)) {
        self->loading_ = false;
        self->repaint();
    }
    // Thrown on only now, so that a failure in the handling cannot leave the page loading for
    // ever.
    if (handlingFailure)
        std::rethrow_exception(handlingFailure);
}

QCoro::Task<> DashboardScreenState::loadSteps(Self self, int g)
{
    const std::optional<QString> session = co_await AuthStorage::getUserId();
    if (!self)
        co_return;
    const QString u = trimmedOrEmpty(session);
    // A blank session leaves the earlier userId_ in place.
    if (!u.isEmpty() && u != self->userId_)
        self->userId_ = u;

    if (!u.isEmpty()) {
        // Started on its own, so that a slow push registration does not hold up the devices.
        spawnGuarded(registerPushToken(u), QStringLiteral("dashboard.push"));
        co_await prepareCameraHost(u);
        if (!self)
            co_return;
    }

    // Restored ahead of the requests below, so the devices known from last time show while the
    // network answers.
    co_await restoreSnapshot(self, u);
    if (!self)
        co_return;

    const bool company = co_await orFallback(companyLoaded(), false);
    if (!self)
        co_return;
    // hasCompany() is read here only after the company data has loaded; if that failed,
    // hasCompany_ keeps its value.
    if (company && self->current(g)) {
        self->hasCompany_ = CompanyAccess::hasCompany().value();
        self->repaint();
    }

    const std::optional<UserSettings> settings = co_await orFallback(settingsApplied(u), std::optional<UserSettings>{});
    if (!self)
        co_return;
    if (settings && self->current(g)) {
        // The setting alone is not enough: a user who switched the view on but has no company does
        // not get it.
        self->companyView_ = settings->showCompanyOnDashboard && CompanyAccess::hasCompany().value();
        self->repaint();
    }

    BackgroundFaceDetectionService::instance().requestStart();

    const std::optional<UserProfile> profile = co_await orFallback(profileOf(u), std::optional<UserProfile>{});
    if (!self)
        co_return;
    // Without a profile the name and picture already shown stay and the load goes on. An overtaken
    // run with a profile ends here, before it asks for the plugs.
    if (profile) {
        if (!self->current(g))
            co_return;
        self->userName_ = greetingOf(*profile);
        self->pictureUrl_ = profile->pictureUrl;
        self->repaint();
    }

    // The plugs are not fetched through orFallback like the steps above, because their failure has
    // to be seen: it decides whether the load goes on.
    std::exception_ptr plugFailure;
    QList<Json> rows;
    try {
        rows = co_await ApiClient::getExtensionsByUser(u);
    } catch (...) {
        plugFailure = std::current_exception();
    }
    if (!plugFailure) {
        if (!self || !self->current(g))
            co_return;
        QList<ExtensionModel> plugs;
        for (const Json& row : std::as_const(rows)) {
            ExtensionModel plug = ExtensionModel::fromMap(row);
            // Live events find a plug by its device id, so a row without one could never be
            // updated and is dropped.
            if (!plug.deviceId.isEmpty())
                plugs.append(std::move(plug));
        }
        self->extensionsLoaded_ = true;
        // A success clears the count, so a refusal later on gets its recovery and retry again.
        self->refusedLoads_ = 0;
        self->extensions_ = std::move(plugs);
        self->loadError_.reset();
        self->repaint();
    } else {
        api_deps::reportError(failureText(plugFailure), plugFailure, QStringLiteral("dashboard.getExtensions"),
                              {{QStringLiteral("userId"), u}});
        if (!self)
            co_return;
        // With no plugs on screen the failure leaves this function and runLoad passes it to
        // handleFailure; the other families are not fetched and the live links not connected. With
        // plugs shown, both still happen.
        if (self->extensions_.isEmpty())
            std::rethrow_exception(plugFailure);
        // The plugs already shown stay; the user still learns that they
        // could not be refreshed.
        MessageService::show(classify(plugFailure).network ? kNoConnectionNotice : kRefreshFailedNotice);
    }

    spawnGuarded(ServiceRegistry::current().get<LanCredentials>().refreshFromCloud(),
                 QStringLiteral("dashboard.lanKey"));

    if (!self->current(g))
        co_return;
    // The spinner ends as soon as the plugs are settled; the other families fill in while the page
    // is already in use.
    self->loading_ = false;
    self->repaint();

    co_await loadFamilies(self, g, u);
    if (!self)
        co_return;

    // Written after the families so that the document holds the whole load. The copy is made here,
    // before the write begins, and an overtaken run writes none.
    if (self->current(g))
        spawnGuarded(DashboardSnapshot::write(u, self->snapshot()), QStringLiteral("dashboard.snapshot"));

    // Live links come last because an event for a plug, detector, sensor, cover or voice hub not
    // yet in its collection is dropped.
    co_await connectLive(self);
}

QCoro::Task<> DashboardScreenState::handleFailure(Self self, int g, std::exception_ptr failure)
{
    const FailureKind kind = classify(failure);
    const bool expired = kind.expired;
    const bool refused = kind.refused;
    const bool network = kind.network;
    const QString& text = kind.text;
    // An expired session shows no error text on this page and is neither reported nor retried
    // here.
    if (expired) {
        if (self && self->current(g)) {
            self->loadError_.reset();
            self->repaint();
        }
        co_return;
    }
    if (refused) {
        if (!self)
            co_return;
        // A session that renews and is still refused would reload at once
        // for ever: one retry after a pause, then the screen's error.
        if (++self->refusedLoads_ > 1) {
            // Reached from the second refusal in a row: the first raises the count from 0 to 1 and
            // goes on to the recovery below.
            if (self->current(g)) {
                self->loadError_ = kLoadFailedError;
                self->repaint();
            }
            co_return;
        }
        const RecoveryOutcome outcome = co_await AppNavigator::recoverSessionOrRoute();
        if (!self)
            co_return;
        switch (outcome) {
        case RecoveryOutcome::recovered:
            // The timer has the state as its context and the callback checks self again, so
            // nothing loads once the page is gone.
            Clock::singleShot(kRefusedRetryMs, self, [self] {
                if (self)
                    self->load();
            });
            break;
        case RecoveryOutcome::routed:
            // The user has been sent elsewhere, so no error is left behind on this page.
            if (self->current(g)) {
                self->loadError_.reset();
                self->repaint();
            }
            break;
        case RecoveryOutcome::transient:
            // No retry is timed for this outcome; the error stays until another load succeeds or
            // retry() is called.
            if (self->current(g)) {
                self->loadError_ = kLoadFailedError;
                self->repaint();
            }
            break;
        }
        co_return;
    }
    // Network failures reach the user but not the error report.
    if (!network)
        api_deps::reportError(text, failure, QStringLiteral("dashboard.load"), {});
    if (!self)
        co_return;
    // Known devices stay on screen under a passing notice. With none, the text goes into
    // loadError_, which the page shows in their place.
    if (self->anythingKnown()) {
        MessageService::show(network ? kNoConnectionNotice : kRefreshFailedNotice);
        if (self->current(g)) {
            self->loadError_.reset();
            self->repaint();
        }
    } else if (self->current(g)) {
        self->loadError_ = network ? kNoConnectionError : kLoadFailedError;
        self->repaint();
    }
}

QCoro::Task<> DashboardScreenState::prepareCameraHost(QString userId)
{
    const QString id = getDeviceId();
    const QString name = getDeviceName();
    try {
        LocalCameraHostService& host = LocalCameraHostService::instance();
        // Reloads come through here too, and a host already initialised is left alone. The work is
        // spawned, so the load does not wait for it; the catch below covers what is thrown before
        // that.
        if (!host.initialized()) {
            debugPrint(QStringLiteral("[Dashboard] Initializing LocalCameraHostService..."));
            spawnGuarded(host.initialize(id, name, userId), QStringLiteral("dashboard.cameraHost"));
        }
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[Dashboard] Failed to initialize LocalCameraHostService: ") +
                   QString::fromUtf8(e.what()));
    }
    // This statement makes the function a coroutine: nothing above awaits, and without it there
    // would be no task to return.
    co_return;
}

QCoro::Task<> DashboardScreenState::restoreSnapshot(Self self, QString userId)
{
    const std::optional<DashboardSnapshot> stored = co_await DashboardSnapshot::read(userId);
    // A user without a stored document keeps what is shown.
    if (!self || !stored)
        co_return;
    // What the document lacks never clears what is shown.
    if (!stored->extensions.isEmpty())
        self->extensions_ = stored->extensions;
    if (!stored->temps.isEmpty())
        self->temps_ = stored->temps;
    if (!stored->tempNames.isEmpty())
        self->tempNames_ = stored->tempNames;
    if (!stored->irDevices.isEmpty())
        self->irDevices_ = stored->irDevices;
    if (!stored->detectors.isEmpty())
        self->detectors_ = stored->detectors;
    if (!stored->sensors.isEmpty())
        self->sensors_ = stored->sensors;
    if (!stored->covers.isEmpty())
        self->covers_ = stored->covers;
    if (!stored->voiceHubs.isEmpty())
        self->voiceHubs_ = stored->voiceHubs;
    if (!stored->cameras.isEmpty())
        self->cameras_ = stored->cameras;
    if (stored->userName && !stored->userName->isEmpty())
        self->userName_ = stored->userName;
    if (stored->pictureUrl && !stored->pictureUrl->isEmpty())
        self->pictureUrl_ = stored->pictureUrl;
    // One repaint after the last field, so the page takes in the restored data together.
    self->repaint();
}

// --- the family loaders -------------------------------------------------------

QCoro::Task<> DashboardScreenState::loadFamilies(Self self, int g, QString userId)
{
    // All seven at once: each task runs to its first request as it is made.
    std::vector<QCoro::Task<>> loaders;
    loaders.push_back(loadTemperatures(self, g, userId));
    loaders.push_back(loadDetectors(self, g, userId));
    loaders.push_back(loadSensors(self, g, userId));
    loaders.push_back(loadCovers(self, g, userId));
    loaders.push_back(loadVoiceHubs(self, g, userId));
    loaders.push_back(loadIrDevices(self, g, userId));
    loaders.push_back(loadCameras(self, g, userId));
    // Awaiting them in turn costs no extra time, since they are already under way: answers after
    // 1, 3 and 2 seconds end the loop after about 3, not 6. Each loader repaints for itself, so a
    // quick family does not wait for a slow one.
    for (QCoro::Task<>& loader : loaders)
        co_await loader;
}

QCoro::Task<> DashboardScreenState::loadTemperatures(Self self, int g, QString userId)
{
    const std::optional<QList<Json>> rows =
        co_await orFallback(rowsOrNone(ApiClient::getTemperaturesByUser(userId)), std::optional<QList<Json>>{});
    // A failed request leaves the sensors as they are, while an empty answer goes on and clears
    // them.
    if (!rows || !self || !self->current(g))
        co_return;
    DeviceMap<TempReading> next;
    DeviceMap<QString> names;
    for (const Json& row : *rows) {
        std::optional<TempRow> t = readTempRow(row);
        if (!t)
            continue;
        next.insert(t->id, t->reading);
        // Sensors without a name get no entry, so a lookup by id in tempNames_ can come back
        // empty.
        if (!t->name.isEmpty())
            names.insert(t->id, t->name);
    }
    // Both maps are built aside and replaced together with no co_await between, so names and
    // readings come from the same answer.
    self->temps_ = std::move(next);
    self->tempNames_ = std::move(names);
    self->repaint();
}

QCoro::Task<> DashboardScreenState::loadDetectors(Self self, int g, QString userId)
{
    // Held by shared_ptr because each fetch writes into it from its own coroutine, at its own
    // time.
    auto fan = std::make_shared<KindFanOut<DetectorKind, DetectorState>>();
    std::vector<QCoro::Task<>> fetches;
    for (DetectorKind kind : kDetectorKinds)
        fetches.push_back(fetchKind(kind, userId, fan, &readDetectorRow));
    for (QCoro::Task<>& f : fetches)
        co_await f;
    if (!self || !self->current(g))
        co_return;
    // The previous map is read now, after the waits, so a failed kind keeps the live readings that
    // came in meanwhile.
    self->detectors_ = withFailedKindsKept(*fan, self->detectors_);
    self->repaint();
}

QCoro::Task<> DashboardScreenState::loadSensors(Self self, int g, QString userId)
{
    auto fan = std::make_shared<KindFanOut<SensorKind, SensorState>>();
    std::vector<QCoro::Task<>> fetches;
    // Sensor kinds are walked by index through sensorKindAt, where detectors and covers have a
    // list of kinds. A new kind is fetched only if kSensorKindCount covers it.
    for (int i = 0; i < kSensorKindCount; ++i)
        fetches.push_back(fetchKind(sensorKindAt(i), userId, fan, &readSensorRow));
    for (QCoro::Task<>& f : fetches)
        co_await f;
    if (!self || !self->current(g))
        co_return;
    self->sensors_ = withFailedKindsKept(*fan, self->sensors_);
    self->repaint();
}

QCoro::Task<> DashboardScreenState::loadCovers(Self self, int g, QString userId)
{
    auto fan = std::make_shared<KindFanOut<CoverKind, CoverDeviceState>>();
    std::vector<QCoro::Task<>> fetches;
    for (CoverKind kind : kCoverKinds)
        fetches.push_back(fetchKind(kind, userId, fan, &readCoverRow));
    for (QCoro::Task<>& f : fetches)
        co_await f;
    if (!self || !self->current(g))
        co_return;
    // The new map is finished before it is assigned, so covers_ can be both the source and the
    // target.
    self->covers_ = withFailedKindsKept(*fan, self->covers_);
    self->repaint();
}

QCoro::Task<> DashboardScreenState::loadVoiceHubs(Self self, int g, QString userId)
{
    const std::optional<QList<Json>> rows =
        co_await orFallback(rowsOrNone(ApiClient::getVoiceHubsByUser(userId)), std::optional<QList<Json>>{});
    if (!rows || !self || !self->current(g))
        co_return;
    // Voice hubs have one request and no kinds, so there is no partial failure to mend: the map is
    // replaced whole or not at all.
    DeviceMap<VoiceHubState> next;
    for (const Json& row : *rows) {
        if (auto entry = readVoiceHubRow(row))
            next.insert(entry->first, std::move(entry->second));
    }
    self->voiceHubs_ = std::move(next);
    self->repaint();
}

namespace {
// These two do for typed lists what rowsOrNone does for JSON rows: a failure becomes none,
// distinct from an empty list.
QCoro::Task<std::optional<QList<IrDevice>>> irDevicesOrNone()
{
    const QList<IrDevice> devices = co_await IRService::getDevices();
    co_return devices;
}
QCoro::Task<std::optional<QList<CameraItem>>> camerasOrNone(QString userId)
{
    const QList<CameraItem> cameras = co_await CamerasService::list(userId);
    co_return cameras;
}
}  // namespace

QCoro::Task<> DashboardScreenState::loadIrDevices(Self self, int g, QString userId)
{
    // The service takes no user id; the parameter is there so that this loader is called like the
    // others.
    Q_UNUSED(userId);
    const std::optional<QList<IrDevice>> devices =
        co_await orFallback(irDevicesOrNone(), std::optional<QList<IrDevice>>{});
    if (!devices || !self || !self->current(g))
        co_return;
    self->irDevices_ = *devices;
    self->repaint();
}

QCoro::Task<> DashboardScreenState::loadCameras(Self self, int g, QString userId)
{
    const std::optional<QList<CameraItem>> cameras =
        co_await orFallback(camerasOrNone(userId), std::optional<QList<CameraItem>>{});
    if (!cameras || !self || !self->current(g))
        co_return;
    self->cameras_ = *cameras;
    self->repaint();
    // The frame link is opened only for an account that has cameras, and the loader does not wait
    // for it.
    if (!cameras->isEmpty())
        spawnGuarded(CameraFrameService::instance().ensureConnected(), QStringLiteral("dashboard.cameraFrames"));
}

void DashboardScreenState::retry()
{
    // Without this, a retry after two refusals would raise the count from 2 to 3 and meet the
    // error at once, with no attempt to recover the session.
    refusedLoads_ = 0;
    loadError_.reset();
    repaint();
    load();
}

// --- the company view -----------------------------------------------------------

void DashboardScreenState::setCompanyView(bool value)
{
    spawnGuarded(setCompanyViewNow(value), QStringLiteral("dashboard.companyView"));
}

QCoro::Task<> DashboardScreenState::setCompanyViewNow(bool value)
{
    // While one save is under way further presses are ignored, so two saves cannot finish in the
    // wrong order and leave the wrong choice shown.
    if (savingCompanyView_ || value == companyView_)
        co_return;
    // Taken before the co_await, after which the object may be gone; from there on members are
    // reached through self alone.
    Self self(this);
    const bool previous = companyView_;
    // The switch moves at once and is put back to previous if the save fails.
    companyView_ = value;
    savingCompanyView_ = true;
    repaint();
    bool saved = false;
    try {
        co_await SettingsService::setShowCompanyOnDashboard(userId_, value);
        saved = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!saved) {
        self->companyView_ = previous;
        MessageService::show(QStringLiteral("Could not save your dashboard preference"));
    }
    self->savingCompanyView_ = false;
    self->repaint();
}

// --- live updates ---------------------------------------------------------------

DeviceEventCallbacks DashboardScreenState::liveCallbacks(Self self, bool mqtt)
{
    DeviceEventCallbacks c;
    // The hub and MQTT share the device handlers and differ only here, where the mqtt flag picks
    // the handler. Each callback checks self because a link may still deliver an event when the
    // state is gone.
    c.onConnectionState = [self, mqtt](bool connected) {
        if (!self)
            return;
        if (mqtt)
            self->onMqttConnectionState(connected);
        else
            self->onHubConnectionState(connected);
    };
    c.onTemperature = [self](const QString& id, std::optional<double> t, std::optional<double> h) {
        if (self)
            self->onTemperature(id, t, h);
    };
    c.onTemperatureAlive = [self](const QString& id, bool status) {
        if (self)
            self->onTemperatureAlive(id, status);
    };
    c.onDetectorReading = [self](const QString& kind, const QString& id, const Json& reading) {
        if (self)
            self->onDetectorReading(kind, id, reading);
    };
    c.onDetectorAlive = [self](const QString& kind, const QString& id, bool status) {
        if (self)
            self->onDetectorAlive(kind, id, status);
    };
    c.onCoverReading = [self](const QString& kind, const QString& id, const Json& reading) {
        if (self)
            self->onCoverReading(kind, id, reading);
    };
    c.onCoverAlive = [self](const QString& kind, const QString& id, bool status) {
        if (self)
            self->onCoverAlive(kind, id, status);
    };
    c.onVoiceHub = [self](const QString& id, const Json& reading) {
        if (self)
            self->onVoiceHub(id, reading);
    };
    c.onVoiceHubAlive = [self](const QString& id, bool status) {
        if (self)
            self->onVoiceHubAlive(id, status);
    };
    return c;
}

QCoro::Task<> DashboardScreenState::connectLive(Self self)
{
    if (!self)
        co_return;
    const AliveCallback alive = [self](const QString& id, bool status) {
        if (self)
            self->onAlive(id, status);
    };
    const SocketCallback socket = [self](const QString& id, const QString& socketId, bool status) {
        if (self)
            self->onSocket(id, socketId, status);
    };
    // The client keeps a connection that is up and only takes the new
    // handlers, so a reload never hears an event twice.
    auto connected = std::make_shared<Completion>();
    QPointer<SignalRService> hub = self->hub_;
    // The connection attempt runs on its own and the wait for it is limited, so a slow hub delays
    // MQTT by kHubConnectWaitMs at most. If the attempt throws, finish() is not reached and the
    // limit ends the wait.
    spawnGuarded(
        [hub, alive, socket, callbacks = liveCallbacks(self, false), connected]() -> QCoro::Task<> {
            if (hub)
                co_await hub->connect(alive, socket, callbacks);
            // Called even when the hub is already gone, so the wait does not run its full time for
            // nothing.
            connected->finish();
        },
        QStringLiteral("dashboard.hub"));
    co_await waitFor(connected, kHubConnectWaitMs);
    if (!self)
        co_return;
    spawnGuarded(MqttService::instance().connect(alive, socket, QString::fromLatin1(kMqttSubscriber),
                                                 liveCallbacks(self, true), self.data()),
                 QStringLiteral("dashboard.mqtt"));
    // Starts the countdown to a live problem if neither link is up by now.
    self->evaluateLiveProblem();
    // The timer is made by the first load that gets here; later ones only start it again, so
    // reloads do not add further rounds of pings.
    if (!self->pingTimer_) {
        self->pingTimer_ = new ClockTimer(self.data());
        connect(self->pingTimer_, &ClockTimer::timeout, self.data(), [s = self] {
            if (s)
                spawnGuarded(s->pingAllDevicesIfNeeded(), QStringLiteral("dashboard.ping"));
        });
    }
    self->pingTimer_->start(kPingIntervalMs);
}

// The pointer leads into extensions_ and holds only until the list changes. After a co_await it
// must be looked up again, because a load may have replaced the list.
ExtensionModel* DashboardScreenState::plugById(const QString& deviceId)
{
    for (ExtensionModel& x : extensions_) {
        if (x.deviceId == deviceId)
            return &x;
    }
    return nullptr;
}

void DashboardScreenState::onAlive(const QString& deviceId, bool status)
{
    // A report for a device that is not a plug shown here changes nothing and causes no repaint.
    if (ExtensionModel* plug = plugById(deviceId)) {
        plug->isAlive = status;
        repaint();
    }
}

void DashboardScreenState::onSocket(const QString& deviceId, const QString& socketId, bool status)
{
    ExtensionModel* plug = plugById(deviceId);
    if (!plug)
        return;
    for (SocketModel& s : plug->sockets) {
        if (s.id == socketId) {
            s.status = status;
            break;
        }
    }
    // The device's own report ends the wait for it, even for a socket the
    // list does not know.
    pending_.finish(PendingConfirmations::keyOf(deviceId, socketId));
    // Needed even if no socket matched, so that the end of the wait shows.
    repaint();
}

void DashboardScreenState::onTemperature(const QString& deviceId, std::optional<double> temperatureC,
                                         std::optional<double> humidityPercent)
{
    const TempReading* old = temps_.find(deviceId);
    // A copy, so nothing points into the map while insert changes it. A reading for an unknown id
    // adds a sensor, unlike the other families, and any reading marks the sensor alive.
    const TempReading base = old ? *old : TempReading{};
    temps_.insert(deviceId, base.copyWith(true, temperatureC, humidityPercent, Clock::instance().now()));
    repaint();
}

void DashboardScreenState::onTemperatureAlive(const QString& deviceId, bool status)
{
    // The device channel hands every device's alive report to every family's
    // handler, so a report alone does not make a device a temperature sensor:
    // only a reading or the sensor list does.
    const TempReading* old = temps_.find(deviceId);
    if (!old)
        return;
    temps_.insert(deviceId, old->copyWith(status));
    repaint();
}

namespace {
Json merged(const Json& old, const Json& update)
{
    // Keys in the update replace or add, the others stay: {"a":1,"b":2} with {"b":3} gives
    // {"a":1,"b":3}. An update that is not an object changes nothing, and an old value that is not
    // one starts as {}.
    Json out = old.is_object() ? old : Json::object();
    if (update.is_object()) {
        for (auto it = update.begin(); it != update.end(); ++it)
            out[it.key()] = *it;
    }
    return out;
}
}  // namespace

// One channel carries detectors and sensors alike, so the id decides which map is meant and the
// kind goes unused. Detectors are searched first; an id found in neither is ignored.
void DashboardScreenState::onDetectorReading(const QString&, const QString& deviceId, const Json& reading)
{
    const QDateTime now = Clock::instance().now();
    if (const DetectorState* d = detectors_.find(deviceId)) {
        // A detector's reading is its whole state; a sensor's adds to it.
        detectors_.insert(deviceId, d->copyWith(true, reading.is_object() ? reading : Json::object(), now));
    } else if (const SensorState* s = sensors_.find(deviceId)) {
        sensors_.insert(deviceId, s->copyWith(true, merged(s->reading, reading), now));
    } else {
        return;
    }
    repaint();
}

void DashboardScreenState::onDetectorAlive(const QString&, const QString& deviceId, bool status)
{
    // Tells the families apart as onDetectorReading does: by the map that holds the id.
    if (const DetectorState* d = detectors_.find(deviceId))
        detectors_.insert(deviceId, d->copyWith(status));
    else if (const SensorState* s = sensors_.find(deviceId))
        sensors_.insert(deviceId, s->copyWith(status));
    else
        return;
    repaint();
}

void DashboardScreenState::onCoverReading(const QString&, const QString& deviceId, const Json& reading)
{
    const CoverDeviceState* c = covers_.find(deviceId);
    if (!c)
        return;
    // A cover may report a part of its state, so the reading is merged: the fields it leaves out
    // keep their last values. Any reading also marks the cover alive.
    covers_.insert(deviceId, c->copyWith(true, merged(c->reading, reading), Clock::instance().now()));
    repaint();
}

void DashboardScreenState::onCoverAlive(const QString&, const QString& deviceId, bool status)
{
    const CoverDeviceState* c = covers_.find(deviceId);
    if (!c)
        return;
    covers_.insert(deviceId, c->copyWith(status));
    repaint();
}

void DashboardScreenState::onVoiceHub(const QString& deviceId, const Json& reading)
{
    const VoiceHubState* v = voiceHubs_.find(deviceId);
    // An unknown hub is ignored; entries come from the snapshot or from loadVoiceHubs.
    if (!v)
        return;
    voiceHubs_.insert(deviceId, v->copyWith(true, merged(v->reading, reading), Clock::instance().now()));
    repaint();
}

void DashboardScreenState::onVoiceHubAlive(const QString& deviceId, bool status)
{
    const VoiceHubState* v = voiceHubs_.find(deviceId);
    if (!v)
        return;
    voiceHubs_.insert(deviceId, v->copyWith(status));
    repaint();
}

void DashboardScreenState::onHubConnectionState(bool connected)
{
    // The flag passed in does not set hubConnected_; evaluateLiveProblem asks both links itself.
    // It runs before the repaint so that the page shows the verdict.
    evaluateLiveProblem();
    repaint();
    ConnectivityController::instance().setSignalrConnected(connected);
    if (connected) {
        spawnGuarded(ServiceRegistry::current().get<LanCredentials>().refreshFromCloud(),
                     QStringLiteral("dashboard.lanKey"));
        // Changes queued while offline are sent once a link is up. Either link can start this, so
        // the MQTT handler does the same.
        spawnGuarded(flushOfflineQueue(), QStringLiteral("dashboard.replay"));
    }
}

void DashboardScreenState::onMqttConnectionState(bool connected)
{
    evaluateLiveProblem();
    repaint();
    if (connected)
        spawnGuarded(flushOfflineQueue(), QStringLiteral("dashboard.replay"));
}

void DashboardScreenState::evaluateLiveProblem()
{
    // The links as they are, not as their last notice said: a screen that
    // joins a broker link already up hears no notice of it.
    hubConnected_ = hub_ && hub_->isConnected();
    mqttConnected_ = MqttService::instance().isConnected();
    // One working link is enough. If both drop and one returns before kLiveProblemMs has passed,
    // the countdown stops and no problem is ever shown.
    if (hubConnected_ || mqttConnected_) {
        if (liveProblemTimer_)
            liveProblemTimer_->stop();
        if (liveProblem_) {
            liveProblem_ = false;
            repaint();
        }
        return;
    }
    if (!liveProblemTimer_) {
        liveProblemTimer_ = new ClockTimer(this);
        liveProblemTimer_->setSingleShot(true);
        connect(liveProblemTimer_, &ClockTimer::timeout, this, [this] {
            // Asked again when the time is up, as a link may have come up without a notice to this
            // screen.
            hubConnected_ = hub_ && hub_->isConnected();
            mqttConnected_ = MqttService::instance().isConnected();
            if (!hubConnected_ && !mqttConnected_ && !liveProblem_) {
                liveProblem_ = true;
                repaint();
            }
        });
    }
    // A timer already counting keeps counting from the first moment both
    // channels were down.
    if (!liveProblemTimer_->isActive())
        liveProblemTimer_->start(kLiveProblemMs);
}

QCoro::Task<> DashboardScreenState::pingAllDevicesIfNeeded()
{
    Self self(this);
    // The targets are copied out first because the loop below waits between pings, and a load may
    // replace extensions_ meanwhile.
    QList<std::pair<QString, QString>> targets;
    for (const ExtensionModel& x : std::as_const(extensions_)) {
        const QString host = x.localIP.value_or(QString()).trimmed();
        // Only plugs thought to be down and with a known local address are pinged; a plug that is
        // alive costs no request.
        if (!x.isAlive && !host.isEmpty())
            targets.append({x.deviceId, host});
    }
    LanPing& ping = ServiceRegistry::current().get<LanPing>();
    QPointer<LanPing> pinger(&ping);
    bool changed = false;
    for (const auto& [deviceId, host] : std::as_const(targets)) {
        if (!pinger)
            co_return;
        const bool alive = co_await pinger->ping(host);
        if (!self)
            co_return;
        // Looked up again after the wait: the plug may be gone, or its state may have changed
        // through an event.
        ExtensionModel* plug = self->plugById(deviceId);
        if (plug && plug->isAlive != alive) {
            plug->isAlive = alive;
            changed = true;
        }
    }
    // One repaint for the whole round, and none if nothing changed.
    if (changed)
        self->repaint();
}

bool DashboardScreenState::cloudConnected() const
{
    return hub_->isConnected() || MqttService::instance().isConnected();
}

QCoro::Task<> DashboardScreenState::cloudSocketCommand(QPointer<SignalRService> hub, QString deviceId, QString socketId,
                                                       bool status)
{
    // MQTT is tried first and the hub is the second way, used when MQTT does not take the command.
    // This function works without the screen, so a command can finish after the page has closed.
    if (MqttService::instance().changeSocketStatus(deviceId, socketId, status))
        co_return;
    // Thrown, not ignored, so that the caller learns the command did not go out.
    if (!hub || !hub->isConnected())
        throw std::runtime_error("No cloud transport connected");
    co_await hub->changeSocketStatus(deviceId, socketId, status);
}

QCoro::Task<> DashboardScreenState::flushOfflineQueue()
{
    Self self(this);
    // Without a link the queue is left untouched for the next connection.
    if (!cloudConnected())
        co_return;
    QPointer<SignalRService> hub = hub_;
    const OfflineQueue::Send send = [hub](QueuedToggle t) -> QCoro::Task<bool> {
        // A failed send becomes false here, so syncQueue gets an answer for this entry and no
        // exception.
        const bool sent =
            co_await orFallback(sentThrough(cloudSocketCommand(hub, t.deviceId, t.socketId, t.status)), false);
        co_return sent;
    };
    const int n = co_await ServiceRegistry::current().get<DeviceControl>().syncQueue(send);
    // Gives "Synced 1 offline change" or "Synced 3 offline changes"; with nothing sent there is no
    // message.
    if (n > 0 && self)
        MessageService::show(QStringLiteral("Synced %1 offline change%2").arg(n).arg(n == 1 ? "" : "s"));
}

// --- the socket switch ------------------------------------------------------------

bool DashboardScreenState::isPending(const QString& deviceId, const QString& socketId) const
{
    // The key joins both ids, so sockets of one plug wait independently. onSocket ends the wait
    // with the same key.
    return pending_.contains(PendingConfirmations::keyOf(deviceId, socketId));
}

void DashboardScreenState::toggleSocket(const QString& deviceId, const QString& socketId)
{
    spawnGuarded(toggleNow(deviceId, socketId), QStringLiteral("dashboard.toggleSocket"));
}

QCoro::Task<> DashboardScreenState::toggleNow(QString deviceId, QString socketId)
{
    const ExtensionModel* plug = plugById(deviceId);
    if (plug) {
        for (const SocketModel& socket : plug->sockets) {
            if (socket.id == socketId)
                return doToggle(Self(this), *plug, socket);
        }
    }
    // An id that is not found gives a task that does nothing, so callers can await the result in
    // either case. The lambda captures nothing, so its early end leaves nothing dangling.
    return []() -> QCoro::Task<> { co_return; }();
}

QCoro::Task<> DashboardScreenState::doToggle(Self self, ExtensionModel plug, SocketModel socket)
{
    if (!self)
        return []() -> QCoro::Task<> { co_return; }();
    DashboardScreenState* screen = self.data();
    SocketSwitch how;
    how.screen = screen;
    how.pending = &screen->pending_;
    how.show = [screen] { screen->repaint(); };
    // Finds the plug as it is shown at that moment; the copy handed to switchSocket may be out of
    // date by then.
    how.shownPlug = [screen](const QString& deviceId) { return screen->plugById(deviceId); };
    how.ensureLocalMode = [screen] { screen->localModeGate_->ensure(); };
    // The state of the links when the switch is pressed, not a live value.
    how.cloudConnected = screen->cloudConnected();
    how.cloudCommand = [hub = QPointer<SignalRService>(screen->hub_)](QString deviceId, QString socketId, bool on) {
        // Building the command sends nothing; the transport is chosen in cloudSocketCommand when
        // the returned function is run. It holds the hub by a guarded pointer, not the screen.
        return DeviceControl::CloudSend([hub, deviceId, socketId, on]() -> QCoro::Task<> {
            co_await cloudSocketCommand(hub, deviceId, socketId, on);
        });
    };
    return switchSocket(std::move(how), std::move(plug), std::move(socket));
}

}  // namespace casoru
