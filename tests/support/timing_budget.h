#pragma once
// Budgets of wall-clock or CPU time in tests. The instrumented test build
// (AddressSanitizer) runs our code a few times slower than a plain optimised
// build; a budget meant for the plain build is scaled by this factor, so that
// the test still measures the same thing instead of the instrumentation.

namespace casoru::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr double kTimingFactor = 3.0;
#else
inline constexpr double kTimingFactor = 1.0;
#endif

// A budget of `ms` milliseconds for the plain optimised build.
constexpr double budgetMs(double ms)
{
    return ms * kTimingFactor;
}

}  // namespace casoru::testing
