// Halves away from zero, on the binary value with a small tolerance.
#include <gtest/gtest.h>

#include "app/shared/utils/number_format.h"

using namespace casoru;

TEST(NumberFormat, HalvesGoAwayFromZero)
{
    struct Case {
        double value;
        int decimals;
        const char* shown;
    };
    // 1.005 is stored slightly below the half, so a plain comparison would show 1.00; the
    // tolerance lifts it to 1.01. -0.04 rounds to zero and must lose its sign. 1e15 + 0.5 is still
    // exact in a double, so it goes up to the next integer.
    const Case cases[] = {
        {21.26, 1, "21.3"},
        {44.5, 0, "45"},
        {45.5, 0, "46"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {150.7, 0, "151"},
        {150.5, 0, "151"},
        {21.455, 2, "21.46"},
        {1.005, 2, "1.01"},
        {2, 1, "2.0"},
        {21.456, 1, "21.5"},
        {0.04, 1, "0.0"},
        {-0.04, 1, "0.0"},
        {0.449, 1, "0.4"},
        {12, 0, "12"},
        {-21.25, 1, "-21.3"},
        {1e15 + 0.5, 0, "1000000000000001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixedHalfAway(c.value, c.decimals), c.shown) << c.value << " / " << c.decimals;
    EXPECT_EQ(roundHalfAway(-2.5, 0), -3);
}
