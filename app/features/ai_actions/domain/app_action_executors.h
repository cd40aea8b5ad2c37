#pragma once
// The executors the application's action registry is made with: theme,
// design, navigation, going back, scrolling, the server-side settings and
// who answers the AI. The other rows of the table have none here.

#include <QString>

#include <map>

#include "app/features/ai_actions/domain/app_action_registry.h"

namespace casoru {

std::map<QString, AppActionRegistry::Executor> defaultAppActionExecutors();

}  // namespace casoru
