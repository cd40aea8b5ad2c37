#include "app/observability/error_guard.h"

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/observability/crash_report_noise.h"
#include "app/observability/crash_reporter.h"
#include "app/services/diagnostics/diagnostic_log_service.h"

namespace casoru {

void handleUncaughtError(const CapturedError& error, const QString& stackTrace)
{
    debugPrint(QStringLiteral("[Uncaught] ") + error.text);
    if (!stackTrace.isEmpty())
        debugPrint(stackTrace);
    // Both sends run detached and swallow their own failures, so the guard
    // cannot call itself again.
    if (shouldCaptureDirectSentryError(error, stackTrace)) {
        auto send = CrashReporter::instance().captureException(error, stackTrace, {}, false);
        Q_UNUSED(send);
    }
    auto log = DiagnosticLogService::instance().captureError(error, stackTrace);
    Q_UNUSED(log);
}

void installErrorGuard()
{
    setErrorGuardHook([](const UncaughtError& uncaught) {
        CapturedError error(uncaught.exception);
        if (error.isEmpty())
            error = CapturedError(uncaught.message);
        // C++ exceptions carry no stack trace; the place the coroutine was
        // started from stands in for it.
        const QString trace = uncaught.where.isEmpty() ? QString() : QStringLiteral("at ") + uncaught.where;
        handleUncaughtError(error, trace);
    });
}

}  // namespace casoru
