#pragma once
// A JSON number as a rule's summary writes it: an integer as its digits
// (50), a real number in its shortest form that reads back to the same
// value, always with a decimal point (5.0, 22.5), in fixed notation from
// 1e-6 up to but not including 1e21 and with an exponent outside (1e+21,
// 1e-7).

#include <QString>

#include <nlohmann/json.hpp>

namespace casoru {

// Empty for a value that is no number.
QString jsonNumberText(const nlohmann::ordered_json& value);

}  // namespace casoru
