#pragma once
// What the features hold for the signed-in account, released before another
// account takes over and brought back when the switch fails. Start-up hands
// these to AccountTeardown, which runs them in its place in the order.

#include <vector>

#include "app/shared/widgets/account_switch.h"

namespace casoru {

std::vector<AccountTeardown::Step> featureTeardownSteps();
// The AI host starts again when it is enabled.
void restartFeaturesAfterFailedSwitch();

}  // namespace casoru
