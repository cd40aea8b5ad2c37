#include "app/services/incoming_call_notification_service.h"

#include <QUuid>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/shared/services/dms_signalr_service.h"

namespace casoru {
namespace {

std::optional<QString> textAt(const QVariantMap& map, const char* snake, const char* camel)
{
    for (const char* key : {snake, camel}) {
        const QVariant v = map.value(QString::fromLatin1(key));
        if (v.typeId() == QMetaType::QString)
            return v.toString();
    }
    return std::nullopt;
}

QDateTime timestampOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        bool ok = false;
        const qint64 ms = text.toLongLong(&ok);
        if (ok)
            return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (t.isValid())
            return t.toUTC();
    } else if (v.canConvert<qint64>() && v.isValid() && !v.isNull()) {
        return QDateTime::fromMSecsSinceEpoch(v.toLongLong(), Qt::UTC);
    }
    return Clock::instance().now();
}

}  // namespace

IncomingCallData IncomingCallData::fromMap(const QVariantMap& map)
{
    IncomingCallData d;
    d.callId = textAt(map, "call_id", "callId").value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    d.callerId = textAt(map, "caller_id", "callerId").value_or(QString());
    d.callerName = textAt(map, "caller_name", "callerName").value_or(QStringLiteral("CaSORU Caller"));
    d.callerAvatarUrl = textAt(map, "caller_avatar_url", "callerAvatarUrl");
    d.callType = textAt(map, "call_type", "callType").value_or(QStringLiteral("voice"));
    d.timestamp = timestampOf(map.value(QStringLiteral("timestamp")));
    return d;
}

QVariantMap IncomingCallData::toMap() const
{
    return {{"callId", callId},         {"callerId", callerId},
            {"callerName", callerName}, {"callerAvatarUrl", callerAvatarUrl ? QVariant(*callerAvatarUrl) : QVariant()},
            {"callType", callType},     {"timestamp", timestamp.toMSecsSinceEpoch()}};
}

IncomingCallNotificationService& IncomingCallNotificationService::instance()
{
    return ServiceRegistry::current().get<IncomingCallNotificationService>();
}

QCoro::Task<> IncomingCallNotificationService::showIncomingCall(IncomingCallData data)
{
    if (!lastShownId_.isEmpty() && data.callId == lastShownId_)
        co_return;
    lastShownId_ = data.callId;
    shown_ = data;
    debugPrint(QStringLiteral("[IncomingCall] incoming call ") + data.callId +
               QStringLiteral(" (no call surface on the desktop)"));
}

QCoro::Task<> IncomingCallNotificationService::endCall(QString callId)
{
    if (shown_ && shown_->callId == callId)
        shown_.reset();
    throw NotificationsUnavailableError("local notifications are not available on the desktop");
    co_return;
}

void IncomingCallNotificationService::resetForTest()
{
    shown_.reset();
    lastShownId_.clear();
}

QCoro::Task<> DmsNotificationService::handleRemoteMessage(PushMessage message)
{
    try {
        if (message.data.value(QStringLiteral("type")).toString() != QLatin1String("dm"))
            co_return;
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
