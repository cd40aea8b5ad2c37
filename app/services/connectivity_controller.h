#pragma once
// The app-wide connection mode: the backend answers (online), only the local
// network is up (localOnly), or neither (offline). Listeners of modeChanged
// are told synchronously, and only when the mode really changed.
//
// Three inputs make the mode:
//  - the network types the operating system reports (lanAvailable: Wi-Fi,
//    Ethernet or VPN), read afresh on every change report;
//  - a plain GET of the API base, outside the REST client and without any
//    header of ours, every 12 s, on network changes and after a hub
//    disconnection: any HTTP answer within 2.5 s counts as reachable;
//  - whether the dashboard's device hub is connected (setSignalrConnected),
//    which counts as reachable whatever the probe says.
//
//   ConnectivityController c(std::make_unique<FakeNetworkMonitor>());
//   co_await c.start();               // after the first probe
//   c.mode(); c.setSignalrConnected(true); co_await c.probeNow(); c.dispose();
//
// Before the first probe answers the mode is online.

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/platform/conn_mode.h"
#include "app/platform/network_monitor.h"

namespace casoru {

class ClockTimer;
class PlainHttp;

class ConnectivityController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString modeName READ modeName NOTIFY modeChanged)
public:
    static constexpr qint64 kProbeIntervalMs = 12000;
    static constexpr qint64 kProbeTimeoutMs = 2500;
    // Answers whether the backend can be reached.
    using Probe = std::function<QCoro::Task<bool>()>;

    static ConnectivityController& instance();
    // monitor: where network types come from (nullptr: the platform's, made
    // on first use). probe: how reachability is tested (empty: the plain GET
    // of the API base).
    explicit ConnectivityController(std::unique_ptr<NetworkMonitor> monitor = nullptr, Probe probe = {},
                                    QObject* parent = nullptr);
    ~ConnectivityController() override;

    ConnMode mode() const { return mode_; }
    QString modeName() const { return connModeName(mode_); }
    bool lanAvailable() const { return lanAvailable_; }
    bool cloudReachable() const { return cloudReachable_; }
    bool signalrConnected() const { return signalrConnected_; }
    bool isStarted() const { return started_; }

    // Once per controller: reads the network, watches its changes, probes
    // every 12 s and completes after the first probe. Later calls return at once.
    QCoro::Task<> start();
    // One probe; completes when it has answered.
    QCoro::Task<> probeNow();
    // The dashboard's device hub came up or went down.
    void setSignalrConnected(bool connected);
    // Stops watching and probing and lets go of every listener.
    void dispose();

    // Replaces the inputs (the application root; tests). The network types
    // are read again at once; no probe is started.
    void setSources(std::unique_ptr<NetworkMonitor> monitor, Probe probe);

signals:
    void modeChanged(casoru::ConnMode mode);

private:
    NetworkMonitor* monitor();
    void subscribe();
    void refreshLan();
    void readLan();
    void recompute();
    QCoro::Task<bool> httpProbe();

    ConnMode mode_ = ConnMode::online;
    bool lanAvailable_ = true;
    bool cloudReachable_ = true;
    bool signalrConnected_ = false;
    bool started_ = false;
    std::unique_ptr<NetworkMonitor> monitor_;
    Probe probe_;
    QMetaObject::Connection subscription_;
    std::optional<QList<NetworkType>> lastReport_;
    QPointer<ClockTimer> timer_;
    std::unique_ptr<PlainHttp> http_;
    std::shared_ptr<bool> alive_;
};

}  // namespace casoru
