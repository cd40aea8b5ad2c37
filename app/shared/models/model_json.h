#pragma once
// Small readers shared by the user, settings and organisation records.

#include <QString>

#include <initializer_list>
#include <optional>

#include <nlohmann/json.hpp>

namespace casoru::model_json {

// The text form of a JSON value: a string as it stands, a number or boolean
// as written in JSON, a container as its JSON text. Null has none.
std::optional<QString> textOf(const nlohmann::ordered_json& value);

// The first of keys present in map with a non-null value, in its text form.
std::optional<QString> firstText(const nlohmann::ordered_json& map, std::initializer_list<const char*> keys);

// none false; a boolean itself; a number true when it equals 1; a text,
// trimmed and lower-cased, true for "true", "1", "yes" or "on".
bool lenientBool(const nlohmann::ordered_json* value);

// The entry under key, or nullptr when map is not an object or lacks it.
const nlohmann::ordered_json* entry(const nlohmann::ordered_json& map, const char* key);

}  // namespace casoru::model_json
