#pragma once
// JSON text nested to a given depth, for the readers' depth checks.

#include <string>

namespace casoru::testing {

// depth arrays around inner: nestedArrays(3, "1") is "[[[1]]]".
inline std::string nestedArrays(int depth, const std::string& inner = "1")
{
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

// The depths every reader is checked at: the deepest accepted document, the
// first refused one and a hostile one.
struct DepthCase {
    int depth;
    bool accepted;
};
inline constexpr DepthCase kDepthCases[] = {{2, true}, {63, true}, {64, true}, {65, false}, {10000, false}};

}  // namespace casoru::testing
