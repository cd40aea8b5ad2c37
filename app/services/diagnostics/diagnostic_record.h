#pragma once
// Building one diagnostic record: a JSON object with the keys source, level,
// tag, message, error, stackTrace, clientTimestamp, sessionId, userId,
// platform, appVersion, env, capturedOffline and extra, in this order; a key
// without value is left out. Texts are masked before they are cut.

#include <QDateTime>
#include <QString>

#include <optional>

#include <nlohmann/json.hpp>

#include "app/observability/crash_event.h"
#include "app/observability/error_kind.h"

namespace casoru {

struct DiagnosticRecordContext {
    QDateTime now;
    QString sessionId;
    std::optional<QString> userId;
    std::optional<QString> appVersion;
    QString env;  // "staging" or "production"
    bool capturedOffline = false;
};

constexpr int kDiagnosticMessageCap = 4000;
constexpr int kDiagnosticStackCap = 8000;

// The error's text form: its text, led by its type when the text does not
// already name it ("TransportError: Connection refused").
QString errorTextForm(const CapturedError& error);

// The first `cap` UTF-16 code units, never splitting a surrogate pair.
QString cutText(const QString& text, int cap);

// message: a JSON map is masked entry by entry; any other value through its
// text form. stackTrace: empty for none. extra: an object, or null for none.
nlohmann::ordered_json buildDiagnosticRecord(const QString& level, const nlohmann::ordered_json& message,
                                             const QString& stackTrace, const QString& tag,
                                             const std::optional<CapturedError>& error,
                                             const nlohmann::ordered_json& extra,
                                             const DiagnosticRecordContext& context);

// The record without its local keys (those starting with "_").
nlohmann::ordered_json withoutLocalKeys(const nlohmann::ordered_json& record);

// The crash reporter's level for a record level: "fatal", "warn"/"warning",
// "info", anything else error.
ReportLevel diagnosticSentryLevel(const QString& level);

}  // namespace casoru
