#pragma once
// Names for the cases of a value-parameterised test that stay the same from
// run to run: the case's position and its own text, reduced to the letters,
// digits and underscores a test name may hold. Without them the runner names
// a case by its bytes, pointers included, so the name changes every run and
// no run can be compared with another.

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace casoru::testing {

inline std::string caseName(std::size_t index, std::string_view text, std::size_t maxText = 40)
{
    std::string name = std::to_string(index);
    if (index < 10)
        name.insert(0, "0");
    if (!text.empty())
        name += '_';
    for (char ch : text.substr(0, maxText))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

}  // namespace casoru::testing
