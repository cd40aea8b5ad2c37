/*
 * Folds the system's network types, a reachability probe and the hub state into one mode. Each
 * input updates its own field and then calls recompute, the one place that sets the mode and tells
 * listeners. Probes start from the timer, from network reports and from a lost hub connection, so
 * several may be under way at once; each writes its result when it answers.
 */
#include "app/services/connectivity_controller.h"

#include <QUrl>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/services/lan/plain_http.h"

namespace casoru {

ConnectivityController& ConnectivityController::instance()
{
    return ServiceRegistry::current().get<ConnectivityController>();
}

ConnectivityController::ConnectivityController(std::unique_ptr<NetworkMonitor> monitor, Probe probe, QObject* parent)
    : QObject(parent),
      monitor_(std::move(monitor)),
      probe_(std::move(probe)),
      http_(std::make_unique<PlainHttp>()),
      alive_(std::make_shared<bool>(true))
{}

ConnectivityController::~ConnectivityController()
{
    *alive_ = false;
    // The alive flag is already false here, so a probe that resumes from now on leaves probeNow
    // before it touches a member.
    dispose();
    http_->abortAll();
}

NetworkMonitor* ConnectivityController::monitor()
{
    if (!monitor_)
        monitor_ = NetworkMonitor::makeDefault();
    return monitor_.get();
}

QCoro::Task<> ConnectivityController::start()
{
    if (started_)
        co_return;
    // Set before the first wait, so a second call made during the first probe returns at once and
    // creates no second timer. dispose leaves it set.
    started_ = true;
    refreshLan();
    subscribe();
    timer_ = new ClockTimer(this);
    timer_->setInterval(kProbeIntervalMs);
    connect(timer_, &ClockTimer::timeout, this,
            [this] { spawnGuarded(probeNow(), QStringLiteral("connectivity.probe")); });
    timer_->start();
    co_await probeNow();
}

void ConnectivityController::subscribe()
{
    QObject::disconnect(subscription_);
    // Forgotten with the old subscription, so the first report of a new monitor counts even when
    // it equals the last one of the old.
    lastReport_.reset();
    subscription_ = connect(monitor(), &NetworkMonitor::changed, this, [this](const QList<NetworkType>& types) {
        // Repeated reports of the same state are dropped; the state itself
        // is read afresh, not taken from the report.
        if (lastReport_ && *lastReport_ == types)
            return;
        lastReport_ = types;
        refreshLan();
    });
}

void ConnectivityController::readLan()
{
    bool lan = false;
    for (const NetworkType type : monitor()->current()) {
        if (type == NetworkType::Wifi || type == NetworkType::Ethernet || type == NetworkType::Vpn)
            lan = true;
    }
    lanAvailable_ = lan;
}

void ConnectivityController::refreshLan()
{
    readLan();
    recompute();
    spawnGuarded(probeNow(), QStringLiteral("connectivity.probe"));
}

QCoro::Task<> ConnectivityController::probeNow()
{
    // This copy lives in the coroutine's own frame, so the flag can still be read after the
    // controller is gone.
    const std::shared_ptr<bool> alive = alive_;
    bool reachable = false;
    if (probe_) {
        // Copied because setSources may replace probe_ during the wait, which would destroy the
        // callable while its task still runs.
        const Probe probe = probe_;
        reachable = co_await probe();
    } else {
        reachable = co_await httpProbe();
    }
    if (!*alive)
        co_return;
    // The hub state is read after the wait: a hub that connected meanwhile outweighs a probe that
    // failed.
    cloudReachable_ = reachable || signalrConnected_;
    recompute();
}

QCoro::Task<bool> ConnectivityController::httpProbe()
{
    const QUrl url(apiBaseUrl());
    if (!url.isValid() || url.host().isEmpty())
        co_return false;
    PlainHttp* http = http_.get();
    const std::optional<PlainHttp::Answer> answer =
        co_await http->send(QByteArrayLiteral("GET"), url, {}, std::nullopt, kProbeTimeoutMs);
    co_return answer.has_value();
}

void ConnectivityController::setSignalrConnected(bool connected)
{
    if (connected == signalrConnected_)
        return;
    signalrConnected_ = connected;
    if (connected)
        cloudReachable_ = true;
    recompute();
    // Until this probe answers the last result stands.
    if (!connected)
        spawnGuarded(probeNow(), QStringLiteral("connectivity.probe"));
}

void ConnectivityController::recompute()
{
    const ConnMode next = cloudReachable_ ? ConnMode::online : lanAvailable_ ? ConnMode::localOnly : ConnMode::offline;
    if (next == mode_)
        return;
    // Stored before the signal, so a listener that calls mode() already sees the new value.
    mode_ = next;
    emit modeChanged(next);
}

void ConnectivityController::dispose()
{
    QObject::disconnect(subscription_);
    if (timer_) {
        timer_->stop();
        // The QPointer turns null with the delete, so a second dispose, such as the destructor's,
        // skips this block.
        delete timer_;
    }
    QObject::disconnect(this, &ConnectivityController::modeChanged, nullptr, nullptr);
}

void ConnectivityController::setSources(std::unique_ptr<NetworkMonitor> monitor, Probe probe)
{
    // Must be read before the disconnect, after which the handle tests false.
    const bool watching = static_cast<bool>(subscription_);
    QObject::disconnect(subscription_);
    monitor_ = std::move(monitor);
    probe_ = std::move(probe);
    if (watching)
        subscribe();
    // With no monitor given and nobody watching, readLan would create the platform's monitor;
    // skipping it leaves that to the first use and keeps the last LAN state.
    if (monitor_)
        readLan();
    recompute();
}

}  // namespace casoru
