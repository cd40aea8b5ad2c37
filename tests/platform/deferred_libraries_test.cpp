// The libraries of features used on demand load on their first call, so a
// function that an installed library no longer has shows only then: here it
// fails the suite instead.

#include <gtest/gtest.h>

#include <string>

#include "app/platform/deferred_libraries.h"

namespace casoru {
namespace deferred_libraries_test {

TEST(DeferredLibraries, EveryListedFunctionIsFoundInTheInstalledLibraries)
{
    std::string error;
    EXPECT_TRUE(loadDeferredLibraries(&error)) << error;
}

}  // namespace deferred_libraries_test
}  // namespace casoru
