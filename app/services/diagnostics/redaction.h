#pragma once
// Masks tokens, passwords, keys, codes and similar material before text
// leaves the process (diagnostic records, sign-in telemetry, crash reports).

#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

namespace casoru {

// The mark that replaces every masked value.
QString redactedMark();

// Lower-cased, with every "_", "-" and white-space character removed, so that
// "Refresh-Token" and "refresh_token" both read "refreshtoken".
QString normalizeFieldName(const QString& name);

// True when the normalised field name is one of the diagnostic log's
// sensitive names (token, password, code, apikey...).
bool isSensitiveFieldName(const QString& name);

// Text rules: the value after "Bearer", JWT-shaped strings anywhere, and the
// value after a sensitive name followed by ":" or "=" (a quoted value up to
// its closing quote) become the mark.
QString redactSensitiveText(const QString& text);

// The text form of a JSON value with secrets masked: a map keeps its keys
// ("{key: value, ...}"), values under sensitive keys become the mark, nested
// maps and lists and every text pass through the same rules.
QString redactSensitive(const nlohmann::ordered_json& value);
QString redactSensitive(const QString& text);

// The same masking, keeping the JSON structure (for extras and event data
// that must stay maps). sensitiveName decides which keys are masked whole;
// by default isSensitiveFieldName.
nlohmann::ordered_json redactJson(const nlohmann::ordered_json& value, bool (*sensitiveName)(const QString&) = nullptr);

// The plain text form of a JSON value: texts without quotes, numbers and
// booleans as written, null as "null", maps and lists as above (unmasked).
QString jsonTextForm(const nlohmann::ordered_json& value);

}  // namespace casoru
