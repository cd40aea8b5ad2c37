/*
 * Picks a route for each switch command and keeps the undelivered ones in a cached list.
 * toggleSocket tries the cloud, the local network and the queue in an order set by the connection
 * mode and the plug's state, and stops at the first that takes the command. The list is read,
 * changed and written back as a whole, with waits in between, so AsyncTurns keeps these cycles
 * apart. flush holds one turn for the whole replay and a second one only while it touches the
 * list.
 */
#include "app/services/device_control.h"

#include "app/core/clock.h"
#include "app/services/connectivity_controller.h"
#include "app/services/lan/lan_device_client.h"
#include "app/shared/models/device_models.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

QString textForm(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    return jsonread::asString(*it).value_or(QString());
}

// The separator keeps pairs apart: device "a1" with socket "2" and device "a" with socket "12"
// would otherwise both give "a12".
QString socketKey(const QString& deviceId, const QString& socketId)
{
    return deviceId + QLatin1Char('|') + socketId;
}

QCoro::Task<bool> deliver(OfflineQueue::Send send, QueuedToggle item)
{
    return orFallback(send(std::move(item)), false);
}

// Gives a send without a result the value true on completion, so that orFallback can put false in
// place of an error.
QCoro::Task<bool> sendThroughCloud(DeviceControl::CloudSend send)
{
    co_await send();
    co_return true;
}

}  // namespace

QString toggleRouteName(ToggleRoute route)
{
    switch (route) {
    case ToggleRoute::cloud: return QStringLiteral("ToggleRoute.cloud");
    case ToggleRoute::lan: return QStringLiteral("ToggleRoute.lan");
    case ToggleRoute::queued: return QStringLiteral("ToggleRoute.queued");
    }
    return QStringLiteral("ToggleRoute.queued");
}

// Not a mere test: a free turn is taken right here and the caller goes on without suspending. On
// false, await_suspend puts the caller at the end of the line.
bool AsyncTurns::Awaiter::await_ready()
{
    if (owner->busy_)
        return false;
    owner->busy_ = true;
    return true;
}

void AsyncTurns::release()
{
    if (waiting_.empty()) {
        busy_ = false;
        return;
    }
    // The turn passes straight to the next in line.
    const std::coroutine_handle<> next = waiting_.front();
    // Taken off the line before resuming, because the resumed coroutine runs inside this call and
    // may itself release. busy_ stays true throughout, so a newcomer cannot slip in ahead of those
    // waiting.
    waiting_.pop_front();
    next.resume();
}

// ---- OfflineQueue ----

QList<QueuedToggle> OfflineQueue::parse(const std::optional<Json>& stored)
{
    QList<QueuedToggle> out;
    if (!stored || !stored->is_object())
        return out;
    const auto items = stored->find("items");
    if (items == stored->end())
        return out;
    // Throwing here stops enqueueToggle and flush before their write, so the stored value is not
    // overwritten. Single entries are treated more leniently: one that is not an object is
    // skipped, and a missing or mistyped field gets its default, so a ts of 12.5 becomes 0.
    if (!items->is_array())
        throw JsonTypeError("lan_outbox: \"items\" is not a list");
    for (const Json& entry : *items) {
        if (!entry.is_object())
            continue;
        QueuedToggle t;
        t.deviceId = textForm(entry, "deviceId");
        t.socketId = textForm(entry, "socketId");
        const auto status = entry.find("status");
        t.status = status != entry.end() && status->is_boolean() && status->get<bool>();
        const auto ts = entry.find("ts");
        t.ts = ts != entry.end() && ts->is_number_integer() ? ts->get<qint64>() : 0;
        out.append(t);
    }
    return out;
}

Json OfflineQueue::serialise(const QList<QueuedToggle>& items)
{
    Json list = Json::array();
    for (const QueuedToggle& t : items) {
        list.push_back(Json{{"deviceId", t.deviceId.toStdString()},
                            {"socketId", t.socketId.toStdString()},
                            {"status", t.status},
                            {"ts", t.ts}});
    }
    return Json{{"items", list}};
}

// Neither read nor write takes a turn: the caller must hold store_ from the read to the end of the
// write, or a change made in between would be lost. items() takes that turn itself, so calling it
// while holding store_ would wait forever.
QCoro::Task<QList<QueuedToggle>> OfflineQueue::read()
{
    const std::optional<Json> stored = co_await cache_.readJson(QString::fromLatin1(kCacheKey));
    co_return parse(stored);
}

QCoro::Task<> OfflineQueue::write(QList<QueuedToggle> items)
{
    co_await cache_.writeJson(QString::fromLatin1(kCacheKey), serialise(items));
}

QCoro::Task<> OfflineQueue::enqueueToggle(QString deviceId, QString socketId, bool status, qint64 ts)
{
    co_await store_.next();
    // Made straight after the wait, since the turn is already taken and only this object's
    // destructor gives it back, also when the read or write throws.
    AsyncTurns::Turn turn{&store_};
    QList<QueuedToggle> items = co_await read();
    const QString key = socketKey(deviceId, socketId);
    // Removing and appending moves the socket to the end: with A and B queued, a new command for A
    // leaves B, A, and the replay follows that order.
    items.removeIf([&](const QueuedToggle& t) { return socketKey(t.deviceId, t.socketId) == key; });
    items.append(QueuedToggle{deviceId, socketId, status, ts});
    co_await write(std::move(items));
}

QCoro::Task<QList<QueuedToggle>> OfflineQueue::items()
{
    co_await store_.next();
    AsyncTurns::Turn turn{&store_};
    const QList<QueuedToggle> items = co_await read();
    co_return items;
}

QCoro::Task<int> OfflineQueue::length()
{
    const QList<QueuedToggle> list = co_await items();
    co_return static_cast<int>(list.size());
}

QCoro::Task<int> OfflineQueue::flush(Send send)
{
    co_await flushes_.next();
    AsyncTurns::Turn flushing{&flushes_};
    // A replay that had to wait reads the list only now, so it does not see what the one before it
    // delivered and removed.
    const QList<QueuedToggle> pending = co_await items();
    if (pending.isEmpty())
        co_return 0;
    // Sending happens outside the store's turn, so switches made meanwhile
    // are queued at once rather than waiting for the replay.
    QList<QueuedToggle> delivered;
    for (const QueuedToggle& item : pending) {
        const bool ok = co_await deliver(send, item);
        if (ok)
            delivered.append(item);
    }
    co_await store_.next();
    AsyncTurns::Turn storing{&store_};
    // What is stored now: the undelivered entries and whatever was queued
    // during the replay. A delivered entry that was replaced meanwhile by a
    // newer command for its socket stays replaced.
    QList<QueuedToggle> now = co_await read();
    // Compares all four fields, not just the socket. If "on" queued at 100 was delivered while
    // "off" queued at 105 took its place, the two differ and "off" stays for the next replay.
    now.removeIf([&](const QueuedToggle& t) { return delivered.contains(t); });
    co_await write(std::move(now));
    co_return static_cast<int>(delivered.size());
}

// ---- LocalModeGate ----

bool LocalModeGate::ensure()
{
    // Only a call outside online mode sets unlocked_; it then stays set, even back online, until
    // reset().
    if (connectivity_.mode() == ConnMode::online || unlocked_)
        return true;
    unlocked_ = true;
    return true;
}

// ---- DeviceControl ----

QCoro::Task<ToggleOutcome> DeviceControl::toggleSocket(ToggleRequest r)
{
    const ConnMode mode = connectivity_.mode();
    const QString localIp = r.localIp.value_or(QString()).trimmed();
    const QString hubIp = r.hubLocalIp.value_or(QString()).trimmed();
    const bool deviceLan = !localIp.isEmpty() && LanDeviceClient::isPrivateHost(localIp);
    // The hub stands in only for a plug without a usable address of its own,
    // never as a second try after the plug refused.
    const bool hubLan = !deviceLan && !hubIp.isEmpty() && LanDeviceClient::isPrivateHost(hubIp);
    // Settled once from the mode read at the start; a mode change during the local attempt does
    // not alter the routes of this call.
    const bool cloudOk = r.cloudConnected && mode == ConnMode::online;

    if (cloudOk && r.deviceAlive) {
        co_await r.cloudSend();
        co_return ToggleOutcome{ToggleRoute::cloud, false};
    }
    if (deviceLan || hubLan) {
        const bool acknowledged =
            co_await lan_.toggleSocket(r.deviceId, deviceLan ? localIp : hubIp, r.socketId, r.desired);
        if (acknowledged)
            co_return ToggleOutcome{ToggleRoute::lan, true};
    }
    // Reached with cloudOk only when the plug was not reported alive, as the other case returned
    // above. The cloud is then the second choice, after a local attempt that was impossible or not
    // acknowledged.
    if (cloudOk) {
        const bool sent = co_await orFallback(sendThroughCloud(r.cloudSend), false);
        if (sent)
            co_return ToggleOutcome{ToggleRoute::cloud, false};
    }
    // Integer division drops the milliseconds: 1999 ms is stored as 1.
    co_await queue_.enqueueToggle(r.deviceId, r.socketId, r.desired, Clock::instance().nowMs() / 1000);
    co_return ToggleOutcome{ToggleRoute::queued, false};
}

QCoro::Task<int> DeviceControl::syncQueue(OfflineQueue::Send send)
{
    return queue_.flush(std::move(send));
}

}  // namespace casoru
