/*
 * Passes errors, messages and breadcrumbs from the app to the crash reporter. Each entry point
 * first checks that the reporter is enabled, and swallows exceptions, so reporting cannot throw
 * into the caller. Errors and messages share one scope builder and are sent without waiting;
 * breadcrumbs are handed over directly.
 */
#include "app/observability/app_errors.h"

#include "app/core/clock.h"
#include "app/observability/crash_reporter.h"
#include "app/services/diagnostics/redaction.h"

namespace casoru {

namespace {

CrashScope appScope(const QString& where, ReportLevel level)
{
    CrashScope scope;
    scope.level = level;
    // Set on errors and messages alike, which tells them apart from events captured without this
    // scope.
    scope.tags["app_reported"] = "true";
    scope.tags["where"] = where.toStdString();
    return scope;
}

// The sending runs on by itself once its task is dropped; it swallows its
// own failures.
void sendDetached(QCoro::Task<QString> task)
{
    Q_UNUSED(task);
}

}  // namespace

void AppErrors::report(const CapturedError& error, const QString& where, const nlohmann::ordered_json& extra,
                       ReportLevel level, const QString& stack)
{
    try {
        CrashReporter& reporter = CrashReporter::instance();
        if (!reporter.isEnabled())
            return;
        CrashScope scope = appScope(where, level);
        // Extras need keys, so an array, a plain value or null is ignored and the error is still
        // reported.
        if (extra.is_object()) {
            for (auto it = extra.begin(); it != extra.end(); ++it)
                scope.extras[it.key()] = jsonTextForm(it.value()).toStdString();
        }
        sendDetached(reporter.captureException(error, stack, std::move(scope)));
    } catch (...) {
    }
}

void AppErrors::message(const QString& text, const QString& where, ReportLevel level)
{
    try {
        CrashReporter& reporter = CrashReporter::instance();
        // Trimming serves only this test: "  " is dropped, while " a " is sent with its spaces.
        if (!reporter.isEnabled() || text.trimmed().isEmpty())
            return;
        sendDetached(reporter.captureMessage(text, level, appScope(where, level)));
    } catch (...) {
    }
}

void AppErrors::breadcrumb(const QString& text, ReportLevel level)
{
    try {
        CrashReporter& reporter = CrashReporter::instance();
        if (!reporter.isEnabled() || text.trimmed().isEmpty())
            return;
        Breadcrumb crumb;
        crumb.message = text;
        crumb.category = QStringLiteral("ui.message");
        crumb.level = level;
        // Stamped from the app's own clock at the time of the call.
        crumb.timestamp = Clock::instance().now();
        reporter.addBreadcrumb(std::move(crumb));
    } catch (...) {
    }
}

}  // namespace casoru
