#pragma once
// Lenient readers for server JSON (nlohmann::ordered_json everywhere). The
// backend is not consistent, so every reader accepts:
//   - a key in camelCase or PascalCase ("userId" / "UserId"), and the older
//     aliases the caller lists: str(o, {"userId", "id"}) tries userId, UserId, id, Id;
//   - lists bare or under "value", "items", "data" or a named key: list(v, {"devices"});
//   - booleans as true, 1, "true", "yes", "on" (and their false forms);
//   - numbers as JSON numbers or as text ("30");
//   - times as ISO-8601 text (no zone = UTC) or epoch seconds / milliseconds.
// Outgoing times are written with toIsoUtc: "2023-11-14T22:13:20.000Z".
//
//   using namespace casoru::jsonread;
//   QString name = strOr(o, {"displayName", "name"});
//   std::optional<bool> online = boolean(o, {"isOnline", "online"});
//   for (const Json& d : list(body, {"devices"})) ...

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string_view>

namespace casoru {

using Json = nlohmann::ordered_json;

inline QString qstr(const std::string& s)
{
    return QString::fromStdString(s);
}
inline std::string sstr(const QString& s)
{
    return s.toStdString();
}

// ISO-8601 UTC with milliseconds and "Z"; an invalid time gives "".
QString toIsoUtc(const QDateTime& time);
// ISO-8601 text: "Z", "+hh:mm" or no zone (taken as UTC); any number of
// fraction digits. nullopt when it does not parse.
std::optional<QDateTime> parseIsoTime(const QString& text);

namespace jsonread {

using Names = std::initializer_list<std::string_view>;

// The first present, non-null entry of obj under any of names (each also in
// its other case form); nullptr when obj is not an object or none is there.
const Json* find(const Json& obj, Names names);
// The first present, non-null entry of obj under names spelt exactly as
// given (no other case form); nullptr when obj is not an object or none is.
const Json* firstPresent(const Json& obj, Names names);

// Value converters: nullopt when the value cannot be read as the type.
std::optional<QString> asString(const Json& v);  // text; numbers and bools as their text
std::optional<qint64> asInt(const Json& v);      // integers, integral reals, numeric text
std::optional<double> asDouble(const Json& v);   // numbers, numeric text
std::optional<bool> asBool(const Json& v);       // true/false, 1/0, yes/no, on/off, "true"/"false"
std::optional<QDateTime> asTime(const Json& v);  // ISO-8601 text, epoch s or ms (number or text)

std::optional<QString> str(const Json& obj, Names names);
QString strOr(const Json& obj, Names names, const QString& fallback = {});
std::optional<qint64> integer(const Json& obj, Names names);
std::optional<double> number(const Json& obj, Names names);
std::optional<bool> boolean(const Json& obj, Names names);
bool boolOr(const Json& obj, Names names, bool fallback);
std::optional<QDateTime> time(const Json& obj, Names names);
// The object under names, or nullptr.
const Json* object(const Json& obj, Names names);

// The list in v: v itself when it is an array, else the first array under
// "value", "items", "data" or one of names (in either case form). A missing
// list is an empty array.
Json list(const Json& v, Names names = {});

}  // namespace jsonread
}  // namespace casoru
