#pragma once
// How energy and power read on the energy charts.
//
//   formatEnergy(999.4)    // "999 Wh"
//   formatEnergy(999.6)    // "1000 Wh" (below 1000 before rounding)
//   formatEnergy(1500)     // "1.5 kWh"
//   formatEnergy(12345)    // "12 kWh"
//   formatWatts(2500)      // "2.5 kW"
//
// Not a number, infinite or negative reads as 0.

#include <QString>

namespace casoru {

QString formatEnergy(double wattHours);
QString formatWatts(double watts);

}  // namespace casoru
