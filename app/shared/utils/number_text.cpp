/*
 * Prints a double by taking its shortest round-trip digits and exponent from std::to_chars, then
 * laying those digits out in plain or exponent form according to where the decimal point falls.
 */
#include "app/shared/utils/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace casoru {

QString ecmaNumberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    // The two zeros compare equal, so only the sign bit tells -0.0 apart.
    if (value == 0.0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // The shortest round-trip digits, read back out of scientific form:
    // "d.ddde±x" gives the digit string and the decimal exponent.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    // to_chars writes no terminating zero; res.ptr marks the end of the text.
    const std::string sci(buf, res.ptr);
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i) {
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    }
    const int exponent = std::stoi(sci.substr(ePos + 1));
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // where the point goes, counted from the first digit

    std::string out = value < 0 ? "-" : "";
    // A whole value: 1500 has digits "15" and exponent 3, so k is 2, n is 4 and two zeros give
    // "1500.0".
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12.5 has "125" and n 2.
        out += digits.substr(0, static_cast<std::size_t>(n));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.05 has "5" and n -1, so one zero goes before the digit.
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += n - 1 < 0 ? '-' : '+';
        out += std::to_string(std::abs(n - 1));
    }
    return QString::fromStdString(out);
}

}  // namespace casoru
