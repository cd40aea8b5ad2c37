#pragma once
// The application's error guard: what every detached coroutine throws and
// nobody catches ends here. It is printed as "[Uncaught] <error>" to the
// debug sink, sent to the crash reporter unless it is known noise, and
// written to the diagnostic log with level "fatal" and tag "uncaught".
// Start-up installs it once; nothing is shown to the user.

#include <QString>

#include "app/observability/error_kind.h"

namespace casoru {

// Installs handleUncaughtError as the hook of spawnGuarded/reportUncaught.
void installErrorGuard();

// The guard's three actions, for errors caught elsewhere (the platform's own
// error hook). stackTrace may be empty.
void handleUncaughtError(const CapturedError& error, const QString& stackTrace);

}  // namespace casoru
