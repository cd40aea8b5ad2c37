#pragma once
// Rounding for readings shown to the user: halves go away from zero, judged
// on the binary value with a small tolerance, so 21.455 (stored as
// 21.45499999…) still shows as 21.46 and 44.5 as 45, where printf-style
// formatting would round to even or fall just short.
//
//   fixedHalfAway(21.26, 1)   // "21.3"
//   fixedHalfAway(2, 1)       // "2.0"
//   roundHalfAway(-2.5, 0)    // -3

#include <QString>

namespace casoru {

double roundHalfAway(double value, int decimals);
// The rounded value with exactly `decimals` digits after the point (none for 0).
QString fixedHalfAway(double value, int decimals);

}  // namespace casoru
