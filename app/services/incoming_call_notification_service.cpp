/*
 * Turns call invites, missed calls and direct messages into desktop notices, and acknowledges
 * direct messages that arrive by push. An invite map becomes an IncomingCallData, is completed by
 * the caller lookup and ends as a DesktopNotice sent through notify. Notice ids are hashes of a
 * key, so endCall can work out the id again and remove a notice without having stored it. shown_
 * holds the current call, while lastShownId_ suppresses repeated invites and outlives endCall
 * until a missed call or another invite changes it.
 */
#include "app/services/incoming_call_notification_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/services/calls/caller_identity.h"
#include "app/shared/services/dms_signalr_service.h"

namespace casoru {
namespace incoming_notices {

// Both the default for a missing name and the mark by which withResolvedCaller recognises that the
// sender gave none.
const QString kPlaceholderName = QStringLiteral("CaSORU Caller");

// A value that is not text counts as absent, so a number under the snake-case key still lets the
// camel-case key answer. An empty text does count as present.
std::optional<QString> textAt(const QVariantMap& map, const char* snake, const char* camel)
{
    for (const char* key : {snake, camel}) {
        const QVariant v = map.value(QString::fromLatin1(key));
        if (v.typeId() == QMetaType::QString)
            return v.toString();
    }
    return std::nullopt;
}

QString jsonText(const QVariantMap& map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

}  // namespace incoming_notices

using incoming_notices::kPlaceholderName;

// The result is in local time. Reading through text lets "1700000000" and the integer 1700000000
// give the same answer.
QDateTime parseIncomingCallTimestamp(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs(), Qt::LocalTime);
    bool ok = false;
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    if (!ok || n <= 0)
        return QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs(), Qt::LocalTime);
    // 1700000000 is below the limit and becomes 1700000000000 ms; 1700000000000 is taken as it is.
    // The multiplied value stays under 10^14, so it cannot overflow.
    const qint64 ms = n >= 100'000'000'000LL ? n : n * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

int incomingNoticeId(const QString& key)
{
    quint32 hash = 2166136261u;
    // The cast to quint8 matters for non-ASCII keys: a signed char would be sign-extended and
    // alter the upper bits of the hash.
    for (const char byte : key.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    // Clearing the top bit keeps the id from being negative when it becomes an int.
    return int(hash & 0x7fffffffu);
}

IncomingCallData IncomingCallData::fromMap(const QVariantMap& map)
{
    using incoming_notices::textAt;
    IncomingCallData d;
    // An invite without an id gets a fresh random one, so two such invites never count as the same
    // call. An id that is present but empty stays empty.
    d.callId = textAt(map, "call_id", "callId").value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    d.callerId = textAt(map, "caller_id", "callerId").value_or(QString());
    d.callerName = textAt(map, "caller_name", "callerName").value_or(kPlaceholderName);
    d.callerAvatarUrl = textAt(map, "caller_avatar_url", "callerAvatarUrl");
    d.callType = textAt(map, "call_type", "callType").value_or(QStringLiteral("voice"));
    d.timestamp = parseIncomingCallTimestamp(map.value(QStringLiteral("timestamp")));
    return d;
}

// Writes camel-case keys and milliseconds, both of which fromMap reads back. A missing picture
// becomes an invalid QVariant, which textAt reads as absent.
QVariantMap IncomingCallData::toMap() const
{
    return {{"callId", callId},         {"callerId", callerId},
            {"callerName", callerName}, {"callerAvatarUrl", callerAvatarUrl ? QVariant(*callerAvatarUrl) : QVariant()},
            {"callType", callType},     {"timestamp", timestamp.toMSecsSinceEpoch()}};
}

// No avatarUrl means "keep the present one"; a picture cannot be removed this way.
IncomingCallData IncomingCallData::copyWith(const std::optional<QString>& avatarUrl, const QString& name) const
{
    IncomingCallData d = *this;
    d.callerName = name;
    if (avatarUrl)
        d.callerAvatarUrl = avatarUrl;
    return d;
}

IncomingCallNotificationService& IncomingCallNotificationService::instance()
{
    return ServiceRegistry::current().get<IncomingCallNotificationService>();
}

// Only the missing notification service is absorbed here; any other exception reaches the caller.
bool IncomingCallNotificationService::notify(const DesktopNotice& notice)
{
    try {
        ServiceRegistry::current().get<DesktopNotifier>().show(notice);
        return true;
    } catch (const NotificationsUnavailableError&) {
        // Known and lasting on this desktop: said once, at info, not as an error.
        if (!unavailableLogged_) {
            unavailableLogged_ = true;
            debugPrint(QStringLiteral("[IncomingCall] info: no desktop notification service, notices are not shown"));
        }
        return false;
    }
}

// Asks the resolver by caller id and merges its answer over the invite. A failed lookup returns
// the invite unchanged, so the notice can still be shown.
QCoro::Task<IncomingCallData> IncomingCallNotificationService::withResolvedCaller(IncomingCallData data)
{
    try {
        const ResolvedCaller found = co_await CallerIdentityResolver::instance().resolve(data.callerId);
        const QString sent = data.callerName.trimmed();
        const bool placeholder = sent.isEmpty() || sent == kPlaceholderName;
        // A resolved name wins, then the sent name trimmed, so " Mia " becomes "Mia". A blank or
        // placeholder name is passed on as it was sent.
        const QString name = found.hasName() ? found.name->trimmed() : (placeholder ? data.callerName : sent);
        const std::optional<QString> picture = found.hasAvatar() ? found.pictureUrl : data.callerAvatarUrl;
        co_return data.copyWith(picture, name);
    } catch (const std::exception&) {
        co_return data;
    }
}

// Marks the call as shown, resolves the caller, then posts the notice.
QCoro::Task<> IncomingCallNotificationService::showIncomingCall(IncomingCallData data)
{
    // An empty id is never treated as a repeat.
    if (!data.callId.isEmpty() && data.callId == lastShownId_)
        co_return;
    // Set before the first await, so a second invite with this id that arrives during the lookup
    // returns at once.
    lastShownId_ = data.callId;
    shown_ = data;
    try {
        // The record as the notice carries it, completed with what the
        // connections know of the caller.
        IncomingCallData shown = co_await withResolvedCaller(IncomingCallData::fromMap(data.toMap()));
        // During the lookup the call may have ended or another may have taken its place; the
        // completed record is stored only if this call is still the current one.
        if (shown_ && shown_->callId == shown.callId)
            shown_ = shown;
        DesktopNotice notice;
        notice.id = incomingNoticeId(shown.callId);
        notice.title = QStringLiteral("CaSORU - Incoming ") + shown.callType + QStringLiteral(" call");
        notice.body = shown.callerName + QStringLiteral(" is calling you");
        notice.payload = incoming_notices::jsonText(shown.toMap());
        notice.urgent = true;
        notice.category = QStringLiteral("call.incoming");
        notify(notice);
    } catch (const std::exception&) {
        // An incoming call is never failed by its notice.
    }
}

// Replaces the incoming notice with a missed-call one. Since endCall finishes by throwing, the
// catch below is the normal path, not a rare one.
QCoro::Task<> IncomingCallNotificationService::showMissedCall(QString callId, QString callerId, QString callerName,
                                                              bool isVideo)
{
    try {
        co_await endCall(callId);
    } catch (const std::exception&) {
        // Nothing to end it on here.
    }
    // endCall leaves this id in place, so without clearing it a new invite with the same id would
    // be ignored.
    lastShownId_.clear();
    QString name = callerName.trimmed();
    if (name.isEmpty())
        name = kPlaceholderName;
    const QString kind = isVideo ? QStringLiteral("video") : QStringLiteral("voice");
    DesktopNotice notice;
    // The prefix gives the missed call its own key, separate from the incoming notice that endCall
    // cancels under the bare call id.
    notice.id = incomingNoticeId(QStringLiteral("missed_") + callId);
    notice.title = QStringLiteral("Missed ") + kind + QStringLiteral(" call");
    notice.body = QStringLiteral("From ") + name + QStringLiteral(" · tap to call back");
    notice.payload = incoming_notices::jsonText({{"notification_type", "missed_call"},
                                                 {"callId", callId},
                                                 {"callerId", callerId},
                                                 {"callerName", name},
                                                 {"callType", kind}});
    notice.category = QStringLiteral("call");
    notify(notice);
}

QCoro::Task<> IncomingCallNotificationService::showDirectMessage(QString text, QString senderId, QString senderName)
{
    QString title = senderName.trimmed();
    if (title.isEmpty())
        title = QStringLiteral("New message");
    DesktopNotice notice;
    // Keyed by sender, not by message, so further messages from one person carry the same notice
    // id.
    notice.id = incomingNoticeId(QStringLiteral("dm_") + senderId);
    notice.title = title;
    notice.body = text.trimmed();
    notice.payload =
        incoming_notices::jsonText({{"notification_type", "dm"}, {"senderId", senderId}, {"senderName", title}});
    notice.category = QStringLiteral("im.received");
    notify(notice);
    co_return;
}

// Does its cleanup first and then throws in every case, so callers must expect the exception even
// when the notice was removed.
QCoro::Task<> IncomingCallNotificationService::endCall(QString callId)
{
    // Ending some other call leaves the current record alone.
    if (shown_ && shown_->callId == callId)
        shown_.reset();
    // The notice goes first: a call that ended must not stay announced
    // because the call surface is missing.
    try {
        ServiceRegistry::current().get<DesktopNotifier>().cancel(incomingNoticeId(callId));
    } catch (const std::exception&) {
        // No notice was shown.
    }
    throw NotificationsUnavailableError("this desktop has no incoming-call surface");
    // Never reached, but it makes this function a coroutine: without it the exception would leave
    // the call itself instead of arriving when the task is awaited.
    co_return;
}

// unavailableLogged_ is kept, so the log line does not appear again after a reset.
void IncomingCallNotificationService::resetForTest()
{
    shown_.reset();
    lastShownId_.clear();
}

// Pushes of another type, or without an id, end here without an acknowledgement. Exceptions
// derived from std::exception are logged rather than passed on.
QCoro::Task<> DmsNotificationService::handleRemoteMessage(PushMessage message)
{
    try {
        if (message.data.value(QStringLiteral("type")).toString() != QLatin1String("dm"))
            co_return;
        // The id comes from the data map, not from the messageId field of PushMessage.
        const QString id = message.data.value(QStringLiteral("messageId")).toString();
        if (id.isEmpty()) {
            debugPrint(QStringLiteral("[DmsNotificationService] No messageId in push notification"));
            co_return;
        }
        debugPrint(QStringLiteral("[DmsNotificationService] Acknowledging delivery for message ") + id);
        // Without a connected hub nothing is sent and nothing is kept.
        if (DMSSignalRService::instance().isConnected()) {
            co_await DMSSignalRService::instance().ackReceived(id);
            debugPrint(QStringLiteral("[DmsNotificationService] Successfully acknowledged delivery"));
        }
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[DmsNotificationService] Error handling push notification: ") +
                   QString::fromUtf8(e.what()));
    }
}

}  // namespace casoru
