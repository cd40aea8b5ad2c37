#pragma once
// Decimals written the way script runtimes print them, for texts a model or
// a reader of the text parses back: the calculator's answers and the map
// marker's coordinates.
//
//   ecmaNumberText(4)        // "4.0"
//   ecmaNumberText(0.1 + 0.2) // "0.30000000000000004"
//   ecmaNumberText(1e21)     // "1e+21"

#include <QString>

namespace casoru {

// A double as ECMAScript's Number-to-String writes it (shortest digits that
// read back the same; exponent form below 1e-6 and from 1e21 in magnitude;
// "Infinity", "-Infinity", "NaN"), except that a whole value in plain
// notation keeps ".0" ("4.0", "-0.0").
QString ecmaNumberText(double value);

}  // namespace casoru
