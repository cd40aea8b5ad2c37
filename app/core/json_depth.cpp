/*
 * Scans raw text for bracket depth and lets the parser see it only when the depth is within the
 * limit. The scanner does not validate: it tracks just strings, escapes and brackets, and leaves
 * malformed text to the parser.
 */
#include "app/core/json_depth.h"

#include <nlohmann/json.hpp>

namespace casoru {

bool jsonDepthWithin(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    // In "a\"[" the backslash makes the next quote an ordinary character, so the string stays open
    // and the bracket is not counted.
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            // With maxDepth 2, [[1],[2]] never exceeds 2 and passes, while [[[ fails at its third
            // bracket.
            if (++depth > maxDepth)
                return false;
            break;
        case ']':
        case '}':
            // An unmatched closer is the parser's to refuse; it cannot hide
            // openers that follow it.
            if (depth > 0)
                --depth;
            break;
        default: break;
        }
    }
    return true;
}

bool jsonDepthWithin(const QByteArray& text, int maxDepth)
{
    return jsonDepthWithin(std::string_view(text.constData(), size_t(text.size())), maxDepth);
}

QString jsonTooDeepError(int maxDepth)
{
    return QStringLiteral("The JSON nests deeper than %1 levels and was refused.").arg(maxDepth);
}

nlohmann::ordered_json parseJsonBounded(std::string_view text, QString* error, bool* tooDeep, int maxDepth)
{
    if (tooDeep)
        *tooDeep = false;
    if (!jsonDepthWithin(text, maxDepth)) {
        if (error)
            *error = jsonTooDeepError(maxDepth);
        if (tooDeep)
            *tooDeep = true;
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    }
    // The last argument turns exceptions off, so bad text gives a discarded value, the same result
    // as a refused depth. On success *error is left untouched.
    nlohmann::ordered_json value = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded() && error)
        *error = QStringLiteral("The text is not valid JSON.");
    return value;
}

nlohmann::ordered_json parseJsonBounded(const QByteArray& text, QString* error, bool* tooDeep, int maxDepth)
{
    return parseJsonBounded(std::string_view(text.constData(), size_t(text.size())), error, tooDeep, maxDepth);
}

}  // namespace casoru
