/*
 * Looks up entries in loose JSON maps and turns their values into optional text or a forgiving
 * boolean.
 */
#include "app/shared/models/model_json.h"

namespace casoru::model_json {

std::optional<QString> textOf(const nlohmann::ordered_json& value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Numbers, booleans and containers take their JSON spelling: true becomes "true" and [1,2]
    // becomes "[1,2]".
    return QString::fromStdString(value.dump());
}

const nlohmann::ordered_json* entry(const nlohmann::ordered_json& map, const char* key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    // The pointer refers into map, so it must not outlive it or a change to it. A key holding null
    // still gives a non-null pointer.
    return it == map.end() ? nullptr : &*it;
}

std::optional<QString> firstText(const nlohmann::ordered_json& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        // Null moves on to the next key, but an empty string ends the search.
        if (const auto* value = entry(map, key); value && !value->is_null())
            return textOf(*value);
    }
    return std::nullopt;
}

bool lenientBool(const nlohmann::ordered_json* value)
{
    if (!value || value->is_null())
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    // Exactly 1 is required, so 2 is false.
    if (value->is_number())
        return value->get<double>() == 1.0;
    if (value->is_string()) {
        const QString text = QString::fromStdString(value->get<std::string>()).trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes") ||
            text == QLatin1String("on");
    }
    return false;
}

}  // namespace casoru::model_json
