#include "app/shared/utils/number_format.h"

#include <algorithm>
#include <cmath>

namespace casoru {
namespace {

// On the scaled value: far above the error of one decimal-to-binary
// conversion and the scaling for any reading (21.455 × 100 lands 5e-13
// short of its tie), far below the distance of a value that is no tie.
constexpr double kTieTolerance = 1e-9;

}  // namespace

double roundHalfAway(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    decimals = std::clamp(decimals, 0, 12);
    const double scale = std::pow(10.0, decimals);
    const double scaled = std::fabs(value) * scale;
    const double rounded = std::floor(scaled + 0.5 + kTieTolerance) / scale;
    return std::copysign(rounded, value);
}

QString fixedHalfAway(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 12);
    double r = roundHalfAway(value, decimals);
    if (r == 0)
        r = 0;  // no "-0.0"
    return QString::number(r, 'f', decimals);
}

}  // namespace casoru
