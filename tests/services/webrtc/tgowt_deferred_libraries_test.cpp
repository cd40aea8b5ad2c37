// The call stack's libraries load on its first use, so a function the stack
// calls that an installed library no longer has shows only then: here it
// fails the suite instead.

#include <gtest/gtest.h>

#include <string>

#include "app/services/webrtc/tgowt_deferred_libraries.h"

namespace casoru::peer::tgowt {
namespace tgowt_deferred_libraries_test {

TEST(DeferredLibraries, EveryListedFunctionIsFoundInTheInstalledLibraries)
{
    std::string error;
    EXPECT_TRUE(loadDeferredLibraries(&error)) << error;
}

}  // namespace tgowt_deferred_libraries_test
}  // namespace casoru::peer::tgowt
