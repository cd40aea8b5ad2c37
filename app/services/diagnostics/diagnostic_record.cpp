/*
 * Turns one event into a JSON object and offers helpers that strip such an object of its local
 * keys and map its level for the crash reporter. Message, error and stack trace each pass through
 * masking, then a length cut, then conversion to UTF-8. Nothing is kept between calls: time,
 * session, user and version all arrive through the context.
 */
#include "app/services/diagnostics/diagnostic_record.h"

#include "app/platform/platform_info.h"
#include "app/services/diagnostics/redaction.h"

namespace casoru {

using json = nlohmann::ordered_json;

QString errorTextForm(const CapturedError& error)
{
    if (error.type.isEmpty() || error.type == QLatin1String("Error") || error.text.startsWith(error.type))
        return error.text;
    return error.type + QStringLiteral(": ") + error.text;
}

QString cutText(const QString& text, int cap)
{
    if (text.size() <= cap)
        return text;
    int end = cap;
    // With cap 4 and a high surrogate as fourth unit, only 3 units are kept, since half a pair has
    // no valid UTF-8 form. The test for end > 0 keeps a cap of 0 from reading index -1.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

json buildDiagnosticRecord(const QString& level, const json& message, const QString& stackTrace, const QString& tag,
                           const std::optional<CapturedError>& error, const json& extra,
                           const DiagnosticRecordContext& context)
{
    json record = json::object();
    // ordered_json keeps insertion order, so moving an assignment below changes the key order of
    // the output.
    record["source"] = "app";
    record["level"] = level.toStdString();
    record["tag"] = tag.toStdString();
    // Masking has to precede the cut: a JWT cut before its second dot would no longer match its
    // pattern and would stay readable.
    record["message"] = cutText(redactSensitive(message), kDiagnosticMessageCap).toStdString();
    if (error)
        record["error"] = cutText(redactSensitiveText(errorTextForm(*error)), kDiagnosticMessageCap).toStdString();
    // Stack traces can quote arguments and headers; they are masked as well.
    if (!stackTrace.isEmpty())
        record["stackTrace"] = cutText(redactSensitiveText(stackTrace), kDiagnosticStackCap).toStdString();
    record["clientTimestamp"] = context.now.toUTC().toString(Qt::ISODateWithMs).toStdString();
    record["sessionId"] = context.sessionId.toStdString();
    if (context.userId && !context.userId->isEmpty())
        record["userId"] = context.userId->toStdString();
    record["platform"] = platformName().toStdString();
    if (context.appVersion)
        record["appVersion"] = context.appVersion->toStdString();
    record["env"] = context.env.toStdString();
    record["capturedOffline"] = context.capturedOffline;
    // Masked in place so that it stays a map; no length cap applies here.
    if (extra.is_object())
        record["extra"] = redactJson(extra);
    return record;
}

json withoutLocalKeys(const json& record)
{
    // Only top-level keys are tested, so a nested key starting with "_" stays. A record that is
    // not an object gives an empty object.
    json out = json::object();
    if (!record.is_object())
        return out;
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (!it.key().empty() && it.key()[0] == '_')
            continue;
        out[it.key()] = it.value();
    }
    return out;
}

ReportLevel diagnosticSentryLevel(const QString& level)
{
    // Case does not matter: "WARN" gives warning, while an unlisted level such as "debug" ends as
    // error.
    const QString l = level.toLower();
    if (l == QLatin1String("fatal"))
        return ReportLevel::fatal;
    if (l == QLatin1String("warn") || l == QLatin1String("warning"))
        return ReportLevel::warning;
    if (l == QLatin1String("info"))
        return ReportLevel::info;
    return ReportLevel::error;
}

}  // namespace casoru
