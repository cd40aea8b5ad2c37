/*
 * Supplies the device log screen with the parts that depend on the detector kind: which readings a
 * row shows, how an alarm entry is told from a normal one, and the names used for requests.
 * readKind sets kind_ from the route arguments, and the titles, request names and device fetch
 * follow it, so it comes before them. For each entry, rowOf builds the pill from the alarm flag
 * and the title from the kind's metric table. passesOnly asks the same alarm flag, so a row kept
 * by the filter shows the ALARM pill.
 */
#include "app/features/devices/presentation/detector_logs_screen_state.h"

#include <QQmlEngine>
#include <QStringList>

#include "app/shared/services/api_client_devices.h"
#include "app/widgets/logs/log_dates.h"
#include "app/widgets/logs/log_time_range.h"

namespace casoru {
namespace {

// Gives each reading two spellings of its key, so "irLevel" is also looked for as "IrLevel". Label
// and unit are read as UTF-8 because units such as " °C" go beyond Latin-1.
DetectorMetric metric(const char* key, const char* label, const char* unit, int decimals, bool yesNo)
{
    const QString k = QString::fromLatin1(key);
    return DetectorMetric{{k, upperFirst(k)}, QString::fromUtf8(label), QString::fromUtf8(unit), decimals, yesNo};
}

}  // namespace

DetectorLogsScreenState::DetectorLogsScreenState(QObject* parent)
    : DeviceLogsScreenState(LogRangeSettings::detectorLogs(), parent)
{}

QString DetectorLogsScreenState::titleWord(DetectorKind kind)
{
    switch (kind) {
    case DetectorKind::gas: return QStringLiteral("Gas Detector");
    case DetectorKind::smoke: return QStringLiteral("Smoke Detector");
    case DetectorKind::flame: break;
    }
    return QStringLiteral("Flame Detector");
}

const QList<DetectorMetric>& DetectorLogsScreenState::metrics(DetectorKind kind)
{
    // The three tables are built on the first call and live until the program ends, which is why a
    // reference to them can be returned. Their order is the order of the readings in a row.
    static const QList<DetectorMetric> flame{
        metric("irLevel", "IR level", "", 0, false),
        metric("tempC", "Temp", " °C", 1, false),
        metric("riseCPerMin", "Rise", " °C/min", 1, false),
        metric("flameDetected", "Flame", "", 0, true),
        metric("buzzer", "Buzzer", "", 0, true),
        metric("relay", "Relay", "", 0, true),
    };
    static const QList<DetectorMetric> gas{
        metric("lpgPpm", "LPG", " ppm", 0, false), metric("coPpm", "CO", " ppm", 0, false),
        metric("gasDetected", "Gas", "", 0, true), metric("coAlarm", "CO alarm", "", 0, true),
        metric("valve", "Valve", "", 0, true),     metric("buzzer", "Buzzer", "", 0, true),
    };
    static const QList<DetectorMetric> smoke{
        metric("smokePctObsc", "Obscuration", " %/ft", 1, false),
        metric("smokeDetected", "Smoke", "", 0, true),
        metric("sounder", "Sounder", "", 0, true),
        metric("interconnectAlarm", "Interconnect", "", 0, true),
        metric("hush", "Hush", "", 0, true),
    };
    switch (kind) {
    case DetectorKind::gas: return gas;
    case DetectorKind::smoke: return smoke;
    case DetectorKind::flame: break;
    }
    return flame;
}

QString DetectorLogsScreenState::readings(DetectorKind kind, const Json& entry)
{
    QStringList parts;
    for (const DetectorMetric& m : metrics(kind)) {
        // A reading that yields no text is left out whole, label included, so an entry with two of
        // six readings gives two parts and one separator.
        if (const std::optional<QString> v = m.format(entry))
            parts << m.label + QStringLiteral(": ") + *v;
    }
    return parts.isEmpty() ? QStringLiteral("\u2014") : parts.join(QStringLiteral("  \u00B7  "));
}

QString DetectorLogsScreenState::title() const
{
    return titleWord(kind_) + QStringLiteral(" Logs");
}

void DetectorLogsScreenState::readKind(const QVariantMap& arguments)
{
    QVariant word = arguments.value(QStringLiteral("detector"));
    // The second key is asked only when "detector" is missing or null. A word that names no kind
    // ends as flame.
    if (!word.isValid() || word.isNull())
        word = arguments.value(QStringLiteral("deviceType"));
    kind_ = detectorKindFromArg(word.toString()).value_or(DetectorKind::flame);
}

QString DetectorLogsScreenState::restName() const
{
    // The qualifier is needed: the member of the same name hides the free function, and an
    // unqualified call with an argument would not compile.
    return casoru::restName(kind_);
}

QString DetectorLogsScreenState::idParam() const
{
    return lowerFirst(casoru::restName(kind_)) + QStringLiteral("Id");
}

QString DetectorLogsScreenState::nameKey() const
{
    return casoru::nameKey(kind_);
}

QCoro::Task<QList<DeviceLogsScreenState::Json>> DetectorLogsScreenState::fetchDevices(QString userId) const
{
    return fetchByUser(kind_, std::move(userId));
}

bool DetectorLogsScreenState::passesOnly(const Json& entry) const
{
    // Shares readAlarm with rowOf; changing the test in one place alone would let the filter and
    // the pill disagree.
    return readAlarm(entry);
}

QVariantMap DetectorLogsScreenState::rowOf(const Json& entry) const
{
    const bool alarm = readAlarm(entry);
    return {{QStringLiteral("pill"), alarm ? QStringLiteral("ALARM") : QStringLiteral("Normal")},
            {QStringLiteral("tone"), alarm ? QStringLiteral("danger") : QStringLiteral("online")},
            {QStringLiteral("title"), readings(kind_, entry)},
            {QStringLiteral("subtitle"), LogDates::formatLocal(LogDates::created(entry))}};
}

}  // namespace casoru
