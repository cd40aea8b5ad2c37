#include "app/services/call_push_bridge.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/navigation/navigator.h"
#include "app/core/navigation/route_logging.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/preferences_store.h"
#include "app/services/call_history_store.h"
#include "app/services/call_manager.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {
namespace {

CallPushInvites& bridge()
{
    return callPushInvites();
}

QString firstText(const QVariantMap& data, std::initializer_list<const char*> keys)
{
    for (const char* k : keys) {
        const QVariant v = data.value(QString::fromLatin1(k));
        if (v.isValid() && !v.isNull() && !v.toString().isEmpty())
            return v.toString();
    }
    return {};
}

QDateTime timeOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (t.isValid())
            return t.toUTC();
    }
    bool ok = false;
    const qint64 ms = v.toLongLong(&ok);
    return ok && ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime();
}

bool isFresh(const CallInvite& invite)
{
    return invite.receivedAt.isValid() &&
        invite.receivedAt.msecsTo(Clock::instance().now()) < CallPushBridge::kFreshInviteMs;
}

}  // namespace

std::optional<CallInvite> callInviteFromPushData(const QVariantMap& data, const QDateTime& receivedAt)
{
    CallInvite invite;
    invite.callerId = firstText(data, {"callerId", "caller_id"});
    invite.callId = firstText(data, {"callId", "call_id"});
    if (invite.callerId.isEmpty() && invite.callId.isEmpty())
        return std::nullopt;
    invite.callerName = firstText(data, {"callerName", "caller_name"});
    invite.callType = firstText(data, {"callType", "call_type"});
    invite.receivedAt = receivedAt;
    invite.data = data;
    return invite;
}

QCoro::Task<std::optional<CallInvite>> CallPushBridge::consumeStoredPayload()
{
    try {
        auto& prefs = PreferencesStore::instance();
        const QString key = QString::fromLatin1(kPendingKey);
        const std::optional<QString> stored = prefs.getString(key);
        if (!stored)
            co_return std::nullopt;
        prefs.remove(key);
        const QByteArray bytes = stored->toUtf8();
        const QJsonDocument doc = jsonDepthWithin(bytes) ? QJsonDocument::fromJson(bytes) : QJsonDocument();
        if (!doc.isObject())
            co_return std::nullopt;
        const QVariantMap map = doc.object().toVariantMap();
        const QVariantMap data = map.value(QStringLiteral("data")).toMap();
        auto invite =
            callInviteFromPushData(data.isEmpty() ? map : data, timeOf(map.value(QStringLiteral("receivedAt"))));
        if (!invite)
            co_return std::nullopt;
        if (!isFresh(*invite)) {
            CallHistoryStore::instance().recordMissed(
                invite->callId, invite->callType.compare(QLatin1String("video"), Qt::CaseInsensitive) == 0,
                invite->callerId, invite->callerName, invite->receivedAt);
            co_return std::nullopt;
        }
        bridge().active = invite;
        co_return invite;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> CallPushBridge::handleBackgroundMessage(QVariantMap data)
{
    if (!callInviteFromPushData(data, Clock::instance().now()))
        co_return;
    QJsonObject stored;
    stored.insert(QStringLiteral("data"), QJsonObject::fromVariantMap(data));
    stored.insert(QStringLiteral("receivedAt"), Clock::instance().now().toString(Qt::ISODateWithMs));
    PreferencesStore::instance().setString(QString::fromLatin1(kPendingKey),
                                           QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

QCoro::Task<> CallPushBridge::clearActivePayload()
{
    releaseCallPushInvite();
    co_return;
}

bool CallPushBridge::hasReasonToShowCallConsole()
{
    const CallManager& calls = CallManager::instance();
    const CallPhase phase = calls.phase();
    if (phase == CallPhase::calling || phase == CallPhase::connecting || phase == CallPhase::inCall)
        return true;
    if (calls.pendingOffer())
        return true;
    return bridge().active && isFresh(*bridge().active);
}

QCoro::Task<> CallPushBridge::ensureCallConsoleVisible()
{
    if (!hasReasonToShowCallConsole())
        co_return;
    if (currentRouteName() == QLatin1String("/dashboard/messages"))
        co_return;
    const SessionRecord session = co_await AuthStorage::read();
    if (!session.token || session.token->isEmpty()) {
        Clock::singleShot(kTokenRetryMs, nullptr,
                          [] { spawnGuarded(ensureCallConsoleVisible(), QStringLiteral("call.console")); });
        co_return;
    }
    if (bridge().pushPending)
        co_return;
    bridge().pushPending = true;
    // After the next frame, so the page that asked has settled.
    Clock::singleShot(0, nullptr, [] {
        bridge().pushPending = false;
        NavigatorState* nav = NavigatorState::root();
        if (!nav) {
            Clock::singleShot(kTokenRetryMs, nullptr,
                              [] { spawnGuarded(ensureCallConsoleVisible(), QStringLiteral("call.console")); });
            return;
        }
        if (currentRouteName() != QLatin1String("/dashboard/messages") && hasReasonToShowCallConsole())
            nav->pushNamed(QStringLiteral("/dashboard/messages"), QVariantMap{{QStringLiteral("callRestore"), true}});
    });
}

void CallPushBridge::expandCall()
{
    bridge().minimised = false;
    spawnGuarded(ensureCallConsoleVisible(), QStringLiteral("call.expand"));
}

void CallPushBridge::markCallPageVisible(bool visible)
{
    bridge().callPageVisible = visible;
    if (visible) {
        bridge().minimised = false;
        return;
    }
    if (!bridge().minimised)
        spawnGuarded(ensureCallConsoleVisible(), QStringLiteral("call.console"));
}

bool CallPushBridge::isCallPageVisible()
{
    return bridge().callPageVisible;
}

std::optional<CallInvite> CallPushBridge::activeInvite()
{
    return bridge().active;
}

bool CallPushBridge::isMinimised()
{
    return bridge().minimised;
}

void CallPushBridge::resetForTest()
{
    bridge() = CallPushInvites();
}

}  // namespace casoru
