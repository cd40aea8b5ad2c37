/*
 * Finds a value under one of two exact key spellings and gives any non-null value as text, field()
 * being the lookup followed by the conversion.
 */
#include "app/shared/utils/json_text.h"

namespace casoru::jsontext {

using Json = nlohmann::ordered_json;

const Json* entry(const Json& map, const char* camel, const char* pascal)
{
    if (!map.is_object())
        return nullptr;
    for (const char* key : {camel, pascal}) {
        const auto it = map.find(key);
        // A present key ends the search even when it holds null, so a null under camel hides a
        // value under pascal.
        if (it != map.end())
            return &*it;
    }
    return nullptr;
}

std::optional<QString> textOf(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

std::optional<QString> field(const Json& map, const char* camel, const char* pascal)
{
    const Json* v = entry(map, camel, pascal);
    return v ? textOf(*v) : std::nullopt;
}

}  // namespace casoru::jsontext
