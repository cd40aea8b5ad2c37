/*
 * Both public functions share one rule for rounding and for the step to the kilo unit, and differ
 * only in their unit texts.
 */
#include "app/features/energy/domain/energy_format.h"

#include <cmath>

#include "app/shared/utils/number_format.h"

namespace casoru {
namespace {

QString format(double value, const QString& unit, const QString& kiloUnit)
{
    if (!std::isfinite(value) || value < 0)
        value = 0;
    if (value < 1000)
        return fixedHalfAway(value, 0) + QLatin1Char(' ') + unit;
    const double kilo = value / 1000;
    // The decimals are chosen before rounding: 9960 still takes one, 10000 takes none.
    return fixedHalfAway(kilo, kilo < 10 ? 1 : 0) + QLatin1Char(' ') + kiloUnit;
}

}  // namespace

QString formatEnergy(double wattHours)
{
    return format(wattHours, QStringLiteral("Wh"), QStringLiteral("kWh"));
}

QString formatWatts(double watts)
{
    return format(watts, QStringLiteral("W"), QStringLiteral("kW"));
}

}  // namespace casoru
