#pragma once
// Strict two-key readers for records whose fields are texts: a key is looked
// up exactly in its camelCase spelling, then in its PascalCase one, and any
// JSON value but null counts in its text form (17 gives "17", true gives
// "true", an object its JSON text). The lenient readers of json_read.h try
// more spellings and shapes; these try exactly the two given.

#include <QString>

#include <optional>

#include <nlohmann/json.hpp>

namespace casoru::jsontext {

// The entry under camel, else pascal; nullptr when map is not an object or
// has neither key.
const nlohmann::ordered_json* entry(const nlohmann::ordered_json& map, const char* camel, const char* pascal);
// A value's text form; nullopt for null.
std::optional<QString> textOf(const nlohmann::ordered_json& value);
// The text form of entry(map, camel, pascal); nullopt when absent or null.
std::optional<QString> field(const nlohmann::ordered_json& map, const char* camel, const char* pascal);

}  // namespace casoru::jsontext
