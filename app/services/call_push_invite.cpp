/*
 * Turns a call invite into JSON and back, and holds the state shared by the push code. toJson and
 * fromJson use the same keys, so a stored invite can be rebuilt at a later start. The marks and
 * the signal object both come from the current ServiceRegistry, so every caller under one registry
 * sees the same pair. Releasing an invite clears the memory first, then tells listeners, then
 * removes the stored copy.
 */
#include "app/services/call_push_invite.h"

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/preferences_store.h"

namespace casoru {
namespace {

QString callInviteText(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QString::fromLatin1(key));
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

}  // namespace

QJsonObject CallInvite::toJson() const
{
    QJsonObject o{{QStringLiteral("callId"), callId},
                  {QStringLiteral("callerId"), callerId},
                  {QStringLiteral("callerName"), callerName},
                  {QStringLiteral("isVideo"), isVideo},
                  // With its offset, so a stored invite reads the same after a
                  // change of time zone.
                  {QStringLiteral("receivedAt"),
                   receivedAt.toOffsetFromUtc(receivedAt.offsetFromUtc()).toString(Qt::ISODateWithMs)}};
    if (!recipientId.isEmpty())
        o.insert(QStringLiteral("toUserId"), recipientId);
    return o;
}

std::optional<CallInvite> CallInvite::fromJson(const QVariantMap& map)
{
    CallInvite invite;
    invite.callerId = callInviteText(map, "callerId");
    if (invite.callerId.isEmpty())
        return std::nullopt;
    invite.callerName = callInviteText(map, "callerName");
    // The value is compared as text, so a boolean true, "TRUE" and "1" all mean video, while
    // anything else, such as "yes" or a missing key, means voice.
    const QString video = callInviteText(map, "isVideo").toLower();
    invite.isVideo = video == QLatin1String("true") || video == QLatin1String("1");
    const QDateTime at = QDateTime::fromString(callInviteText(map, "receivedAt"), Qt::ISODateWithMs);
    invite.receivedAt = at.isValid() ? at.toLocalTime() : Clock::instance().now().toLocalTime();
    invite.callId = callInviteText(map, "callId");
    // This needs receivedAt, so it must stay below the time parsing: caller "u7" at 1700000000000
    // ms becomes "u7_1700000000000".
    if (invite.callId.isEmpty())
        invite.callId = invite.callerId + QLatin1Char('_') + QString::number(invite.receivedAt.toMSecsSinceEpoch());
    invite.recipientId = callInviteText(map, "toUserId");
    return invite;
}

CallPushInvites& callPushInvites()
{
    return ServiceRegistry::current().state<CallPushInvites>();
}

CallPushSignals& callPushSignals()
{
    return ServiceRegistry::current().state<CallPushSignals>();
}

void releaseCallPushInvite()
{
    CallPushInvites& s = callPushInvites();
    // The old values are kept so that both fields can be cleared before either signal goes out. A
    // slot that reads the state then sees the finished release, and a second call emits nothing.
    const bool hadInvite = s.active.has_value();
    const bool wasMinimised = s.minimised;
    s.active.reset();
    s.minimised = false;
    if (hadInvite)
        emit callPushSignals().activeInviteChanged();
    if (wasMinimised)
        emit callPushSignals().minimizedChanged(false);
    // The removal runs even when no invite was active in memory, since one may still be waiting in
    // the store.
    try {
        PreferencesStore::instance().remove(QString::fromLatin1(kCallPushPendingKey));
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[CallPushBridge] clear failed: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace casoru
