/*
 * Turns the raw data of an incoming-call push into a CallInvite and brings up the call page for
 * that invite or for a running call. A background message is parsed and stored as JSON under one
 * preferences key; consumeStoredPayload later takes it out and either drops it, records it as
 * missed or makes it the active invite. The state shared by these steps is the object behind
 * callPushInvites(), which holds the active invite and the flags for visible, minimised and
 * scheduled. ensureCallConsoleVisible reads those flags, tries again on a timer while the
 * navigator or session token is absent, and otherwise pushes the console route.
 */
#include "app/services/call_push_bridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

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
#include "app/services/incoming_call_notification_service.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {
namespace {

CallPushInvites& pushBridge()
{
    return callPushInvites();
}

// Missing and null values become an empty text, and other simple values their text form: a boolean
// true gives "true", which the video test in callInviteFromPushData relies on.
QString pushBridgeText(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// The first key that gives a text that is not empty: each key as written,
// then all in lower case (a capitalised spelling is not tried).
QString pushBridgePick(const QVariantMap& data, std::initializer_list<const char*> keys)
{
    // The order of the keys is their priority, and both spellings of one key are tried before the
    // next. With keys callerId, caller_id and data {"callerid": "u7", "caller_id": "u8"} the
    // result is "u7".
    for (const char* k : keys) {
        const QString key = QString::fromLatin1(k);
        QString v = pushBridgeText(data.value(key));
        if (!v.isEmpty())
            return v;
        v = pushBridgeText(data.value(key.toLower()));
        if (!v.isEmpty())
            return v;
    }
    return {};
}

QDateTime pushBridgeNow()
{
    return Clock::instance().now().toLocalTime();
}

// An invite aged exactly kFreshInviteMs is still fresh, and so is one dated in the future, whose
// age is negative. msecsTo compares moments, so the local time in receivedAt does not matter.
bool pushBridgeIsMissed(const CallInvite& invite)
{
    return invite.receivedAt.msecsTo(Clock::instance().now()) > CallPushBridge::kFreshInviteMs;
}

void pushBridgeLog(const char* what, const QString& error)
{
    debugPrint(QStringLiteral("[CallPushBridge] ") + QString::fromLatin1(what) + QStringLiteral(": ") + error);
}

// A stale invite: a missed call in the history and its notice.
QCoro::Task<> pushBridgeRecordMissed(CallInvite invite)
{
    // History and notice have separate try blocks: if the history cannot be written the notice is
    // still attempted, and neither failure reaches consumeStoredPayload.
    try {
        CallHistoryStore::instance().recordMissed(invite.callId, invite.isVideo, invite.callerId, invite.displayLabel(),
                                                  invite.receivedAt);
    } catch (...) {
        pushBridgeLog("record terminated missed failed", describeException(std::current_exception()));
    }
    try {
        co_await IncomingCallNotificationService::instance().showMissedCall(invite.callId, invite.callerId,
                                                                            invite.displayLabel(), invite.isVideo);
    } catch (...) {
        pushBridgeLog("terminated missed notification failed", describeException(std::current_exception()));
    }
}

void pushBridgeScheduleRetry(qint64 delayMs)
{
    // Requests made while a timer is pending fold into that one timer.
    if (pushBridge().restoreScheduled)
        return;
    pushBridge().restoreScheduled = true;
    Clock::singleShot(delayMs, nullptr, [] {
        // Cleared before the new attempt, because ensureCallConsoleVisible gives up when the flag
        // is set and could not schedule its next retry either.
        pushBridge().restoreScheduled = false;
        spawnGuarded(CallPushBridge::ensureCallConsoleVisible(), QStringLiteral("call.console"));
    });
}

bool pushBridgeOnConsole()
{
    return currentRouteName() == QLatin1String(CallPushBridge::kConsoleRoute);
}

}  // namespace

bool looksLikeCallInvite(const QVariantMap& data)
{
    if (data.isEmpty())
        return false;
    // Keys are compared in lower case here, which accepts more spellings than pushBridgePick does.
    // Data with only "CallerId" passes this test, yet callInviteFromPushData finds no caller in it
    // and gives nullopt.
    QVariantMap lower;
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        lower.insert(it.key().toLower(), it.value());
    QString t = pushBridgeText(lower.value(QStringLiteral("type")));
    // The event key counts only when there is no type key at all; a type that is present but empty
    // does not fall back to it.
    if (!lower.contains(QStringLiteral("type")))
        t = pushBridgeText(lower.value(QStringLiteral("event")));
    t = t.toLower();
    const QString n = pushBridgeText(lower.value(QStringLiteral("notification_type"))).toLower();
    // These come first because a message about a finished call can carry a call id too, and would
    // otherwise pass the key test below as a new invite.
    for (const char* over : {"missed_call", "call_ended", "call_handled"}) {
        if (t == QLatin1String(over) || n == QLatin1String(over))
            return false;
    }
    if (t == QLatin1String("call") || t == QLatin1String("call.invite"))
        return true;
    for (const char* key : {"callid", "callerid", "call_id", "caller_id"}) {
        if (lower.contains(QString::fromLatin1(key)))
            return true;
    }
    return false;
}

std::optional<CallInvite> callInviteFromPushData(const QVariantMap& data, const std::optional<QDateTime>& fallbackTime)
{
    if (!looksLikeCallInvite(data))
        return std::nullopt;
    CallInvite invite;
    invite.callerId = pushBridgePick(data, {"callerId", "caller_id", "fromUserId", "from_user_id", "userId"});
    // The caller is the one field an invite cannot do without; a missing call id is made up below,
    // and the other fields may stay empty or take a default.
    if (invite.callerId.isEmpty())
        return std::nullopt;
    invite.callId = pushBridgePick(data, {"callId", "call_id", "id"});
    invite.callerName = pushBridgePick(data, {"callerName", "caller_name", "caller", "displayName", "display_name"});
    // The first key with a text decides alone: isVideo "false" beside callType "video" gives an
    // audio call. An unknown word also means audio.
    const QString video = pushBridgePick(data, {"isVideo", "is_video", "video", "call_type", "callType"}).toLower();
    invite.isVideo = video == QLatin1String("true") || video == QLatin1String("1") || video == QLatin1String("yes") ||
        video == QLatin1String("video");
    // Only ISO-8601 times: a number of seconds or milliseconds is not trusted.
    const QDateTime sent =
        QDateTime::fromString(pushBridgePick(data, {"sentAt", "sent_at", "timestamp", "ts"}), Qt::ISODateWithMs);
    // The time sent wins, then the caller's fallback time, then now. Freshness is measured from
    // this value, so a push without a readable time counts as just arrived.
    invite.receivedAt = sent.isValid()
        ? sent.toLocalTime()
        : (fallbackTime && fallbackTime->isValid() ? fallbackTime->toLocalTime() : pushBridgeNow());
    // Caller "u7" at 1700000000000 ms gives "u7_1700000000000". Parsing the same push again gives
    // the same id only if it carries its own time or the same fallback is passed.
    if (invite.callId.isEmpty())
        invite.callId = invite.callerId + QLatin1Char('_') + QString::number(invite.receivedAt.toMSecsSinceEpoch());
    invite.recipientId = pushBridgePick(data, {"toUserId", "to_user_id", "recipientId", "recipient_id"});
    return invite;
}

// Gives an invite only if it is fresh and not meant for another account. An empty store, a dropped
// invite and a failure all look the same to the caller, nullopt, since exceptions are logged and
// end here.
QCoro::Task<std::optional<CallInvite>> CallPushBridge::consumeStoredPayload()
{
    try {
        auto& prefs = PreferencesStore::instance();
        const QString key = QString::fromLatin1(kPendingKey);
        const std::optional<QString> stored = prefs.getString(key);
        if (!stored || stored->isEmpty())
            co_return std::nullopt;
        // Before anything can fail: an invite is handed over at most once.
        prefs.remove(key);
        const QByteArray bytes = stored->toUtf8();
        // The nesting depth is checked before parsing; text that is too deep becomes an empty
        // document and is turned away by the object test below.
        const QJsonDocument doc = jsonDepthWithin(bytes) ? QJsonDocument::fromJson(bytes) : QJsonDocument();
        if (!doc.isObject()) {
            pushBridgeLog("consume failed", QStringLiteral("the stored invite is not a JSON object"));
            co_return std::nullopt;
        }
        const QVariantMap map = doc.object().toVariantMap();
        std::optional<CallInvite> invite;
        const QVariant legacyData = map.value(QStringLiteral("data"));
        if (!map.contains(QStringLiteral("callerId")) && legacyData.typeId() == QMetaType::QVariantMap) {
            // Written by an earlier version: the push data with the time it came.
            const QDateTime at =
                QDateTime::fromString(pushBridgeText(map.value(QStringLiteral("receivedAt"))), Qt::ISODateWithMs);
            invite = callInviteFromPushData(legacyData.toMap(), at.isValid() ? std::optional(at) : std::nullopt);
        } else {
            invite = CallInvite::fromJson(map);
        }
        if (!invite) {
            pushBridgeLog("consume failed", QStringLiteral("the stored invite names no caller"));
            co_return std::nullopt;
        }
        // Comes before the missed check, so another account's stale call does not enter this
        // user's history. An invite without a recipient, or a session without a user id, passes.
        if (!invite->recipientId.isEmpty()) {
            // The key is shared by every account of this computer.
            const SessionRecord session = co_await AuthStorage::read();
            if (session.userId && !session.userId->isEmpty() && *session.userId != invite->recipientId) {
                pushBridgeLog("consume dropped", QStringLiteral("the stored invite is for another account"));
                co_return std::nullopt;
            }
        }
        if (pushBridgeIsMissed(*invite)) {
            co_await pushBridgeRecordMissed(*invite);
            co_return std::nullopt;
        }
        // Stored before the signal, so a listener that calls activeInvite() already gets the new
        // one.
        pushBridge().active = invite;
        emit callPushSignals().activeInviteChanged();
        co_return invite;
    } catch (...) {
        pushBridgeLog("consume failed", describeException(std::current_exception()));
        co_return std::nullopt;
    }
}

// Only stores the invite, and opens no page. There is a single key, so a newer invite replaces one
// not yet consumed. Data that is no call invite leaves the stored one as it is.
QCoro::Task<> CallPushBridge::handleBackgroundMessage(QVariantMap data)
{
    const std::optional<CallInvite> invite = callInviteFromPushData(data);
    if (!invite)
        co_return;
    try {
        PreferencesStore::instance().setString(
            QString::fromLatin1(kPendingKey),
            QString::fromUtf8(QJsonDocument(invite->toJson()).toJson(QJsonDocument::Compact)));
    } catch (...) {
        pushBridgeLog("persist failed", describeException(std::current_exception()));
    }
}

QCoro::Task<> CallPushBridge::clearActivePayload()
{
    releaseCallPushInvite();
    co_return;
}

// Touches only the stored copy; an invite that was already consumed stays active until it is
// released.
void CallPushBridge::clearStoredPayload()
{
    try {
        PreferencesStore::instance().remove(QString::fromLatin1(kPendingKey));
    } catch (...) {
        pushBridgeLog("clear failed", describeException(std::current_exception()));
    }
}

bool CallPushBridge::hasReasonToShowCallConsole()
{
    // Never makes the engine: without one there is no call.
    if (const CallManager* calls = ServiceRegistry::current().find<CallManager>(); calls && calls->isBusy())
        return true;
    // A stale invite is not removed here, it just stops counting. The answer can therefore turn
    // from true to false through time alone.
    return pushBridge().active && !pushBridgeIsMissed(*pushBridge().active);
}

QCoro::Task<> CallPushBridge::ensureCallConsoleVisible()
{
    // A minimised call stays minimised until expandCall or markCallPageVisible(true) clears the
    // flag.
    if (pushBridge().minimised || pushBridge().callPageVisible)
        co_return;
    if (!hasReasonToShowCallConsole())
        co_return;
    if (!NavigatorState::root()) {
        pushBridgeScheduleRetry(kNavigatorRetryMs);
        co_return;
    }
    // The messages screen shows the call itself.
    if (pushBridgeOnConsole())
        co_return;
    const SessionRecord session = co_await AuthStorage::read();
    // Without a token nobody is signed in yet, so the page waits and the check is repeated later.
    if (!session.token || session.token->isEmpty()) {
        pushBridgeScheduleRetry(kTokenRetryMs);
        co_return;
    }
    // Tested after the wait for the session, during which another caller may have scheduled the
    // same push; without it the route could be pushed twice.
    if (pushBridge().restoreScheduled)
        co_return;
    pushBridge().restoreScheduled = true;
    // After the current frame, so the page that asked has settled; every
    // condition is read again then.
    Clock::singleShot(0, nullptr, [] {
        pushBridge().restoreScheduled = false;
        if (pushBridge().callPageVisible)
            return;
        NavigatorState* nav = NavigatorState::root();
        if (nav && !pushBridgeOnConsole() && hasReasonToShowCallConsole())
            nav->pushNamed(QString::fromLatin1(kConsoleRoute), QVariantMap{{QStringLiteral("callRestore"), true}});
    });
}

void CallPushBridge::markCallPageVisible(bool visible)
{
    CallPushInvites& s = pushBridge();
    // Taken before the flag is written, so repeating the same value emits no signal.
    const bool changed = s.callPageVisible != visible;
    s.callPageVisible = visible;
    if (changed)
        emit callPushSignals().callPageVisibleChanged(visible);
    // Showing the page by whatever route ends the minimised state.
    if (visible && s.minimised) {
        s.minimised = false;
        emit callPushSignals().minimizedChanged(false);
    }
    // Leaving the call page during a call brings it back.
    if (!visible && !s.minimised && hasReasonToShowCallConsole())
        spawnGuarded(ensureCallConsoleVisible(), QStringLiteral("call.console"));
}

bool CallPushBridge::isCallPageVisible()
{
    return pushBridge().callPageVisible;
}

// Both flags are written before either signal, so a listener sees the final state. With minimised
// already set, a later markCallPageVisible(false) from the closing page does not bring the page
// straight back.
void CallPushBridge::minimizeCall()
{
    CallPushInvites& s = pushBridge();
    const bool wasMinimised = s.minimised;
    const bool wasVisible = s.callPageVisible;
    s.minimised = true;
    s.callPageVisible = false;
    if (!wasMinimised)
        emit callPushSignals().minimizedChanged(true);
    if (wasVisible)
        emit callPushSignals().callPageVisibleChanged(false);
}

void CallPushBridge::expandCall()
{
    // Must be cleared first, since ensureCallConsoleVisible returns at once while the call is
    // minimised.
    if (pushBridge().minimised) {
        pushBridge().minimised = false;
        emit callPushSignals().minimizedChanged(false);
    }
    spawnGuarded(ensureCallConsoleVisible(), QStringLiteral("call.expand"));
}

bool CallPushBridge::isMinimised()
{
    return pushBridge().minimised;
}

// The result is the state of the request after the call, so it is true even when the request was
// already made; the signal goes out only on a change. clearIncomingCallPageRequest mirrors this
// with false.
bool CallPushBridge::requestIncomingCallPage()
{
    if (!pushBridge().incomingCallPageRequested) {
        pushBridge().incomingCallPageRequested = true;
        emit callPushSignals().incomingCallPageRequestedChanged(true);
    }
    return true;
}

bool CallPushBridge::clearIncomingCallPageRequest()
{
    if (pushBridge().incomingCallPageRequested) {
        pushBridge().incomingCallPageRequested = false;
        emit callPushSignals().incomingCallPageRequestedChanged(false);
    }
    return false;
}

bool CallPushBridge::incomingCallPageRequested()
{
    return pushBridge().incomingCallPageRequested;
}

std::optional<CallInvite> CallPushBridge::activeInvite()
{
    return pushBridge().active;
}

// Puts the whole shared state back to its defaults without emitting signals, so listeners are not
// told.
void CallPushBridge::resetForTest()
{
    pushBridge() = CallPushInvites();
}

}  // namespace casoru
