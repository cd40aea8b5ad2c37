#include "app/services/call_history_store.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "app/core/clock.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/preferences_store.h"
#include "app/services/calls/call_api.h"
#include "app/shared/services/account_store.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {
namespace {

using CallHistoryJson = nlohmann::ordered_json;
using CallHistoryEdit = std::function<void(QList<CallHistoryLog>&)>;

QList<CallHistoryLog> callHistoryFromServer(const std::vector<CallLogDto>& dtos)
{
    QList<CallHistoryLog> out;
    for (const CallLogDto& dto : dtos) {
        // A row without an id cannot be told apart or deleted, and one
        // without a start cannot be placed in time.
        if (dto.id.isEmpty() || !dto.startRead)
            continue;
        out.push_back(CallHistoryLog::fromDto(dto));
    }
    sortCallLogsNewestFirst(out);
    return out;
}

QCoro::Task<std::optional<std::vector<CallLogDto>>> callHistoryFetchOrThrow()
{
    co_return co_await CallApi::fetchCallLogs();
}

QCoro::Task<bool> callHistoryDeleteOrThrow(QString id)
{
    co_return co_await CallApi::deleteCallLog(std::move(id));
}

}  // namespace

void sortCallLogsNewestFirst(QList<CallHistoryLog>& logs)
{
    std::stable_sort(logs.begin(), logs.end(),
                     [](const CallHistoryLog& a, const CallHistoryLog& b) { return a.startedAt > b.startedAt; });
}

CallHistoryStore& CallHistoryStore::instance()
{
    return ServiceRegistry::current().get<CallHistoryStore>();
}

CallHistoryStore::CallHistoryStore(QObject* parent) : QObject(parent) {}

QString CallHistoryStore::prefsKeyFor(const QString& userScope)
{
    return QString::fromLatin1(kPrefsKeyPrefix) + userScope;
}

QList<CallHistoryLog> CallHistoryStore::readFromPrefs(const QString& scope)
{
    QList<CallHistoryLog> out;
    const std::optional<CallHistoryJson> stored = PreferencesStore::instance().value(prefsKeyFor(scope));
    if (!stored)
        return out;
    CallHistoryJson list;
    if (stored->is_string()) {
        const std::string& text = stored->get_ref<const std::string&>();
        if (text.empty())
            return out;
        list = parseJsonBounded(std::string_view(text));
    } else {
        list = *stored;
    }
    if (!list.is_array())
        return out;
    for (const CallHistoryJson& element : list) {
        std::optional<CallHistoryLog> log = CallHistoryLog::fromJson(element);
        if (log && !log->id.isEmpty())
            out.push_back(std::move(*log));
    }
    sortCallLogsNewestFirst(out);
    return out;
}

void CallHistoryStore::writeToPrefs(const QString& scope, const QList<CallHistoryLog>& logs)
{
    CallHistoryJson list = CallHistoryJson::array();
    for (const CallHistoryLog& log : logs)
        list.push_back(log.toJson());
    PreferencesStore::instance().setString(prefsKeyFor(scope), QString::fromStdString(list.dump()));
}

void CallHistoryStore::publish(QList<CallHistoryLog> logs)
{
    logs_ = std::move(logs);
    emit changed();
}

QCoro::Task<> CallHistoryStore::refresh()
{
    QPointer<CallHistoryStore> self(this);
    const quint64 epoch = ++epoch_;
    const QString scope = co_await activeUserScope();
    if (!self || self->epoch_ != epoch)
        co_return;
    self->scope_ = scope;
    QList<CallHistoryLog> stored = readFromPrefs(scope);
    if (!stored.isEmpty())
        self->publish(std::move(stored));

    const std::optional<std::vector<CallLogDto>> answer =
        co_await orFallback(callHistoryFetchOrThrow(), std::optional<std::vector<CallLogDto>>());
    // Gone, reset, or overtaken by a later refresh: that one publishes.
    if (!self || self->epoch_ != epoch || !answer)
        co_return;
    QList<CallHistoryLog> fresh = callHistoryFromServer(*answer);
    QSet<QString> listed;
    for (const CallHistoryLog& log : fresh)
        listed.insert(log.id);
    // A missed call seen only here would vanish with every server list
    // that does not know it.
    for (const CallHistoryLog& log : std::as_const(self->logs_)) {
        if (log.recordedHere && !listed.contains(log.id))
            fresh.push_back(log);
    }
    sortCallLogsNewestFirst(fresh);
    writeToPrefs(scope, fresh);
    self->publish(std::move(fresh));
}

// A local change goes to the list on screen and to the stored copy. Before
// the first refresh the stored copy is not on screen yet, so the change is
// applied to it as stored instead of overwriting it with the screen's list.
static void callHistoryAmendStored(QPointer<CallHistoryStore> store, const QString& knownScope, CallHistoryEdit edit,
                                   const std::function<QList<CallHistoryLog>(const QString&)>& read,
                                   const std::function<void(const QString&, const QList<CallHistoryLog>&)>& write)
{
    if (!knownScope.isEmpty()) {
        QList<CallHistoryLog> stored = read(knownScope);
        edit(stored);
        write(knownScope, stored);
        return;
    }
    spawnGuarded(
        [store, edit = std::move(edit), read, write]() -> QCoro::Task<> {
            const QString scope = co_await activeUserScope();
            if (!store)
                co_return;
            QList<CallHistoryLog> stored = read(scope);
            edit(stored);
            write(scope, stored);
        },
        QStringLiteral("callHistory.store"));
}

CallHistoryLog CallHistoryStore::recordMissed(const QString& callId, bool isVideo, const QString& peerId,
                                              const QString& peerLabel, std::optional<QDateTime> at)
{
    const QDateTime when = (at && at->isValid() ? *at : Clock::instance().now()).toUTC();
    const QString id = callId.isEmpty()
        ? QStringLiteral("missed_") + peerId + QLatin1Char('_') + QString::number(when.toMSecsSinceEpoch())
        : callId;
    for (const CallHistoryLog& log : std::as_const(logs_)) {
        if (log.id == id)
            return log;
    }
    CallHistoryLog entry;
    entry.id = id;
    entry.peerId = peerId;
    entry.peerLabel = peerLabel;
    entry.outgoing = false;
    entry.isVideo = isVideo;
    entry.outcome = QStringLiteral("missed");
    entry.startedAt = when;
    entry.endedAt = when;
    entry.recordedHere = true;
    const CallHistoryEdit add = [entry](QList<CallHistoryLog>& list) {
        for (const CallHistoryLog& log : std::as_const(list)) {
            if (log.id == entry.id)
                return;
        }
        list.push_back(entry);
        sortCallLogsNewestFirst(list);
    };
    QList<CallHistoryLog> next = logs_;
    add(next);
    publish(std::move(next));
    callHistoryAmendStored(
        this, scope_, add, &CallHistoryStore::readFromPrefs,
        static_cast<void (*)(const QString&, const QList<CallHistoryLog>&)>(&CallHistoryStore::writeToPrefs));
    return entry;
}

void CallHistoryStore::removeCallLogsFromCache(const QSet<QString>& ids)
{
    if (ids.isEmpty())
        return;
    const CallHistoryEdit drop = [ids](QList<CallHistoryLog>& list) {
        list.removeIf([&](const CallHistoryLog& log) { return ids.contains(log.id); });
    };
    QList<CallHistoryLog> next = logs_;
    drop(next);
    publish(std::move(next));
    callHistoryAmendStored(
        this, scope_, drop, &CallHistoryStore::readFromPrefs,
        static_cast<void (*)(const QString&, const QList<CallHistoryLog>&)>(&CallHistoryStore::writeToPrefs));
}

QCoro::Task<bool> CallHistoryStore::deleteCallLog(QString id)
{
    QPointer<CallHistoryStore> self(this);
    const auto local = std::find_if(logs_.cbegin(), logs_.cend(),
                                    [&](const CallHistoryLog& log) { return log.id == id && log.recordedHere; });
    if (!id.isEmpty() && local != logs_.cend()) {
        removeCallLogsFromCache({id});
        co_return true;
    }
    const bool deleted = co_await orFallback(callHistoryDeleteOrThrow(id), false);
    if (!deleted || !self)
        co_return false;
    self->removeCallLogsFromCache({id});
    co_return true;
}

void CallHistoryStore::reset()
{
    ++epoch_;
    scope_.clear();
    publish({});
}

}  // namespace casoru
