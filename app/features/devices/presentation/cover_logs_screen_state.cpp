#include "app/features/devices/presentation/cover_logs_screen_state.h"

#include <QQmlEngine>
#include <QStringList>

#include "app/shared/services/api_client_devices.h"
#include "app/widgets/logs/log_dates.h"
#include "app/widgets/logs/log_time_range.h"

namespace casoru {

CoverLogsScreenState::CoverLogsScreenState(QObject* parent)
    : DeviceLogsScreenState(LogRangeSettings::coverLogs(), parent)
{}

QString CoverLogsScreenState::titleWord(CoverKind kind)
{
    switch (kind) {
    case CoverKind::garageDoor: return QStringLiteral("Garage Door");
    case CoverKind::window: return QStringLiteral("Window");
    case CoverKind::doorRail: return QStringLiteral("Door Rail");
    case CoverKind::blind: return QStringLiteral("Blind");
    case CoverKind::curtain: break;
    }
    return QStringLiteral("Curtain");
}

QString CoverLogsScreenState::title() const
{
    return titleWord(kind_) + QStringLiteral(" Logs");
}

void CoverLogsScreenState::readKind(const QVariantMap& arguments)
{
    QVariant word = arguments.value(QStringLiteral("cover"));
    if (!word.isValid() || word.isNull())
        word = arguments.value(QStringLiteral("deviceType"));
    kind_ = coverKindFromArg(word.toString()).value_or(CoverKind::curtain);
}

QString CoverLogsScreenState::restName() const
{
    return casoru::restName(kind_);
}

QString CoverLogsScreenState::idParam() const
{
    return casoru::idParam(kind_);
}

QString CoverLogsScreenState::nameKey() const
{
    return casoru::nameKey(kind_);
}

QCoro::Task<QList<DeviceLogsScreenState::Json>> CoverLogsScreenState::fetchDevices(QString userId) const
{
    return fetchByUser(kind_, std::move(userId));
}

bool CoverLogsScreenState::passesOnly(const Json& entry) const
{
    return readMoving(entry);
}

QString CoverLogsScreenState::details(CoverKind kind, const Json& entry)
{
    QStringList parts;
    if (const std::optional<int> p = readPosition(entry))
        parts << QStringLiteral("Position: %1%").arg(*p);
    if (const std::optional<int> t = readTarget(entry))
        parts << QStringLiteral("Target: %1%").arg(*t);
    if (kind == CoverKind::garageDoor && readObstruction(entry))
        parts << QStringLiteral("Obstruction");
    return parts.isEmpty() ? QStringLiteral("\u2014") : parts.join(QStringLiteral("  \u00B7  "));
}

QString CoverLogsScreenState::pillText(const Json& entry)
{
    return coverStateLabel(readState(entry)).toUpper();
}

QString CoverLogsScreenState::pillTone(const Json& entry)
{
    if (readMoving(entry))
        return QStringLiteral("info");
    const QString state = readState(entry);
    if (state == QLatin1String("open"))
        return QStringLiteral("online");
    if (state == QLatin1String("closed"))
        return QStringLiteral("offline");
    return QStringLiteral("warning");
}

QVariantMap CoverLogsScreenState::rowOf(const Json& entry) const
{
    return {{QStringLiteral("pill"), pillText(entry)},
            {QStringLiteral("tone"), pillTone(entry)},
            {QStringLiteral("title"), details(kind_, entry)},
            {QStringLiteral("subtitle"), LogDates::formatLocal(LogDates::created(entry))}};
}

}  // namespace casoru
