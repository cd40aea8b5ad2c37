#pragma once
// Error reports, messages and breadcrumbs for the crash reporter, marked as
// reported by the application and tagged with a dotted place name:
//
//   AppErrors::report(e, "device.toggleSocket", {{"deviceId", id}, {"socketId", 2}});
//   AppErrors::message("local AI unavailable, used cloud", "ai_chat.local_fallback", ReportLevel::info);
//   AppErrors::breadcrumb("opened camera", ReportLevel::info);
//
// Every call returns at once and never throws; sending is not awaited. With
// no crash-report address nothing is reported. Extras are masked like every
// other report (secret-named keys, bearer values, tokens).

#include <QString>

#include <nlohmann/json.hpp>

#include "app/observability/crash_event.h"
#include "app/observability/error_kind.h"

namespace casoru {

class AppErrors {
public:
    // Sends the error as an exception with the given stack trace (may be
    // empty), at `level`, with the tags "app_reported" = "true" and "where",
    // and each entry of `extra` (a JSON object) as an extra holding the
    // entry's text form.
    static void report(const CapturedError& error, const QString& where,
                       const nlohmann::ordered_json& extra = nlohmann::ordered_json::object(),
                       ReportLevel level = ReportLevel::error, const QString& stack = {});
    // Sends a trimmed, non-empty text as a message at `level` with the same tags.
    static void message(const QString& text, const QString& where, ReportLevel level = ReportLevel::error);
    // Adds a breadcrumb (category "ui.message") when the trimmed text is not empty.
    static void breadcrumb(const QString& text, ReportLevel level = ReportLevel::info);
};

}  // namespace casoru
