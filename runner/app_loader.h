#pragma once

#include <QString>

#include "engine/app_entry.h"

namespace runner {

// Resolves the application library's entry point. On failure the answer
// holds no function and `error` says why, in words for the user.
struct LoadedApp {
    CasoruAppStartFn start = nullptr;
    QString error;
};

LoadedApp loadApplicationLibrary(const QString& folder);

}  // namespace runner
