#pragma once
// Switching a socket whatever the connection: through the cloud, with a
// signed request straight to the plug (or its hub) on the local network, or
// into the offline queue that is replayed when the cloud is back.
//
//   DeviceControl control(connectivity, lanClient, queue);
//   ToggleOutcome o = co_await control.toggleSocket({
//       .cloudConnected = mqtt.isConnected() || hub.isConnected(),
//       .cloudSend = [&]() -> QCoro::Task<> { co_await mqtt.sendSocket(...); },
//       .desired = true, .deviceAlive = plug.isAlive, .deviceId = plug.id,
//       .hubLocalIp = plug.hubLocalIp, .localIp = plug.localIP, .socketId = "2"});
//   // (cloud, false): a realtime event confirms it later
//   // (lan, true):    the plug acknowledged it
//   // (queued, false): kept for later ("lan_outbox" of the signed-in account)
//   int sent = co_await control.syncQueue(send);   // when the cloud is back
//
// The queue keeps at most one command per socket, the latest. Its
// operations take turns, so an enqueue during a replay, or two replays, lose
// no command and send none twice.

#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <functional>
#include <optional>

namespace casoru {

class AppDataCache;
class ConnectivityController;
class LanDeviceClient;

enum class ToggleRoute { cloud, lan, queued };

// "ToggleRoute.lan"
QString toggleRouteName(ToggleRoute route);

struct ToggleOutcome {
    ToggleRoute route = ToggleRoute::queued;
    bool applied = false;  // only the LAN route: the plug itself acknowledged
    bool operator==(const ToggleOutcome&) const = default;
};

struct QueuedToggle {
    QString deviceId;
    QString socketId;
    bool status = false;
    qint64 ts = 0;  // whole seconds since the epoch (UTC) when it was queued
    bool operator==(const QueuedToggle&) const = default;
};

// Operations that must not overlap wait here for their turn, first come
// first served.
class AsyncTurns {
public:
    struct Turn {
        AsyncTurns* owner;
        ~Turn() { owner->release(); }
    };
    struct Awaiter {
        AsyncTurns* owner;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> h) { owner->waiting_.push_back(h); }
        void await_resume() const noexcept {}
    };
    // co_await turns.next(); then hold a Turn until the work is done.
    Awaiter next() { return Awaiter{this}; }
    bool busy() const { return busy_; }

private:
    void release();
    bool busy_ = false;
    std::deque<std::coroutine_handle<>> waiting_;
};

class OfflineQueue {
public:
    static constexpr const char* kCacheKey = "lan_outbox";
    using Send = std::function<QCoro::Task<bool>(QueuedToggle)>;

    explicit OfflineQueue(AppDataCache& cache) : cache_(cache) {}

    // Replaces any command queued for the same socket. A stored "items" that
    // is not a list fails with JsonTypeError.
    QCoro::Task<> enqueueToggle(QString deviceId, QString socketId, bool status, qint64 ts);
    QCoro::Task<int> length();
    // Sends each command in stored order, one at a time; keeps those not
    // delivered (false, an error) and answers how many were.
    QCoro::Task<int> flush(Send send);
    QCoro::Task<QList<QueuedToggle>> items();

    static QList<QueuedToggle> parse(const std::optional<nlohmann::ordered_json>& stored);
    static nlohmann::ordered_json serialise(const QList<QueuedToggle>& items);

private:
    QCoro::Task<QList<QueuedToggle>> read();
    QCoro::Task<> write(QList<QueuedToggle> items);

    AppDataCache& cache_;
    AsyncTurns store_;    // every read-modify-write of the stored list
    AsyncTurns flushes_;  // one replay at a time
};

class LocalModeGate {
public:
    explicit LocalModeGate(ConnectivityController& connectivity) : connectivity_(connectivity) {}
    // Never refuses: true in every mode.
    bool ensure();
    void reset() { unlocked_ = false; }
    bool unlocked() const { return unlocked_; }

private:
    ConnectivityController& connectivity_;
    bool unlocked_ = false;
};

class DeviceControl {
public:
    using CloudSend = std::function<QCoro::Task<>()>;

    struct ToggleRequest {
        bool cloudConnected = false;  // MQTT or the device hub is up
        CloudSend cloudSend;          // fails when the cloud did not take it
        bool desired = false;
        bool deviceAlive = false;
        QString deviceId;
        std::optional<QString> hubLocalIp;
        std::optional<QString> localIp;
        QString socketId;
    };

    DeviceControl(ConnectivityController& connectivity, LanDeviceClient& lan, OfflineQueue& queue)
        : connectivity_(connectivity), lan_(lan), queue_(queue)
    {}

    // An error of cloudSend while the plug is alive and the cloud up reaches
    // the caller; every other failure moves on to the next route.
    QCoro::Task<ToggleOutcome> toggleSocket(ToggleRequest request);
    QCoro::Task<int> syncQueue(OfflineQueue::Send send);

private:
    ConnectivityController& connectivity_;
    LanDeviceClient& lan_;
    OfflineQueue& queue_;
};

}  // namespace casoru
