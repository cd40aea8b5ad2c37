#include "app/features/messages/data/dm_presence.h"

#include "app/core/clock.h"
#include "app/features/messages/data/dm_message_merge.h"

namespace casoru::messages {

namespace {

QString count(qint64 n, const char* unit)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(unit) + (n == 1 ? QString() : QStringLiteral("s"));
}

constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

}  // namespace

std::optional<DmPresence> dmParsePresence(const Json& map)
{
    const QString userId = dmValueText(dmFirstField(map, {"userId", "UserId"})).trimmed();
    if (userId.isEmpty())
        return std::nullopt;
    DmPresence presence;
    presence.userId = userId;
    const Json* online = dmFirstField(map, {"online", "Online"});
    presence.online = online &&
        ((online->is_boolean() && online->get<bool>()) ||
         (online->is_string() && online->get_ref<const std::string&>() == "true"));
    const QString lastSeen = dmValueText(dmFirstField(map, {"lastSeenIso", "LastSeenIso"}));
    if (!lastSeen.isEmpty())
        presence.lastSeen = dmParseIsoDateTime(lastSeen);
    return presence;
}

QString dmPresenceLabel(const std::optional<DmPresence>& presence, const QDateTime& now)
{
    if (!presence)
        return {};
    if (presence->online)
        return QStringLiteral("Online");
    if (!presence->lastSeen)
        return {};
    const qint64 d = presence->lastSeen->msecsTo(now);
    const QString prefix = QStringLiteral("Last seen ");
    const QString ago = QStringLiteral(" ago");
    if (d < kMinute)
        return QStringLiteral("Last seen just now");
    if (d < kHour)
        return prefix + count(d / kMinute, "min") + ago;
    if (d < kDay)
        return prefix + count(d / kHour, "hour") + ago;
    const qint64 days = d / kDay;
    if (days < 7) {
        const qint64 hours = (d % kDay) / kHour;
        return prefix + count(days, "day") + (hours >= 1 ? QStringLiteral(" ") + count(hours, "hour") : QString()) +
            ago;
    }
    if (days < 30)
        return prefix + count(days / 7, "week") + ago;
    if (days < 365)
        return prefix + count(days / 30, "month") + ago;
    const qint64 months = (days % 365) / 30;
    return prefix + count(days / 365, "year") +
        (months >= 1 ? QStringLiteral(" ") + count(months, "month") : QString()) + ago;
}

QString dmPresenceLabel(const std::optional<DmPresence>& presence)
{
    return dmPresenceLabel(presence, Clock::instance().now());
}

}  // namespace casoru::messages
