/*
 * Masks secrets in two ways that share one list of names. Free text is searched with three
 * patterns, while JSON is walked recursively so that a sensitive key hides its whole value
 * whatever its type. Strings found during the walk go through the text patterns too. The JSON walk
 * gives either readable text or a JSON value of the same shape. The name list, its lookup set and
 * the patterns are function-local statics, built on first use and then shared by all calls.
 */
#include "app/services/diagnostics/redaction.h"

#include <QRegularExpression>
#include <QStringList>

namespace casoru {

namespace {

// In the order the text rules try them; longer names first inside the one
// pattern so that "access_token" is matched as a whole.
const QStringList& sensitiveNames()
{
    // Spellings with and without "_" are both needed because the text pattern uses them literally;
    // in the lookup set they collapse into one entry. A name added here takes effect in both the
    // text rules and the key test.
    static const QStringList names = {
        QStringLiteral("token"),         QStringLiteral("accesstoken"),   QStringLiteral("access_token"),
        QStringLiteral("refreshtoken"),  QStringLiteral("refresh_token"), QStringLiteral("authorization"),
        QStringLiteral("password"),      QStringLiteral("pwd"),           QStringLiteral("pass"),
        QStringLiteral("wifipassword"),  QStringLiteral("secret"),        QStringLiteral("apikey"),
        QStringLiteral("api_key"),       QStringLiteral("code"),          QStringLiteral("codeverifier"),
        QStringLiteral("code_verifier"),
    };
    return names;
}

// Group 1 holds the word "Bearer" as written, so the replacement can keep it and mask only what
// follows.
const QRegularExpression& bearerPattern()
{
    static const QRegularExpression re(QStringLiteral(R"((Bearer)\s+[A-Za-z0-9\-._~+/]+=*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Three Base64url parts, the first starting like an encoded JSON header.
const QRegularExpression& jwtPattern()
{
    // The last part may be empty, so a token that ends right after its second dot is matched too.
    static const QRegularExpression re(QStringLiteral(R"(eyJ[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]*)"));
    return re;
}

const QRegularExpression& namePattern()
{
    // Names are matched without a word boundary, so one also matches as the end of a longer word:
    // the text "statusCode: 404" becomes "statusCode: «redacted»". The key test in
    // isSensitiveFieldName compares the whole name instead.
    static const QRegularExpression re = [] {
        QStringList names = sensitiveNames();
        std::stable_sort(names.begin(), names.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        // Kept: optional quote, the name, optional quote, blanks, ":" or "=",
        // blanks. Masked: a quoted value up to its closing (unescaped) quote,
        // or a bare value up to a quote, comma, brace, "&" or blank.
        const QString pattern = QStringLiteral(R"re(("?(?:%1)"?\s*[:=]\s*)(?:"(?:[^"\\]|\\.)+"?|[^",}&\s]+"?))re")
                                    .arg(names.join(QLatin1Char('|')));
        return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
    }();
    return re;
}

const QSet<QString>& normalizedSensitiveNames()
{
    // Entries are normalised in the same way as the names looked up later; a raw "access_token" in
    // the set could never be found.
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const QString& n : sensitiveNames())
            s.insert(normalizeFieldName(n));
        return s;
    }();
    return set;
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

}  // namespace

QString redactedMark()
{
    return QStringLiteral("«redacted»");
}

QString normalizeFieldName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('_') || c == QLatin1Char('-') || c.isSpace())
            continue;
        out.append(c.toLower());
    }
    return out;
}

bool isSensitiveFieldName(const QString& name)
{
    return normalizedSensitiveNames().contains(normalizeFieldName(name));
}

QString redactSensitiveText(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString out = text;
    // The Bearer rule must run before the name rule. "Authorization: Bearer abc" first becomes
    // "Authorization: Bearer «redacted»", and the name rule then masks the word "Bearer" as well.
    // In the reverse order the name rule would take "Bearer" as the whole value, and "abc" would
    // remain without the word that marks it.
    out.replace(bearerPattern(), QStringLiteral("\\1 ") + redactedMark());
    out.replace(jwtPattern(), redactedMark());
    // A value already masked by an earlier rule is simply replaced by the mark again. The quotes
    // of a quoted value go with it, so the result need not be valid JSON; redactJson serves
    // callers that need the structure.
    out.replace(namePattern(), QStringLiteral("\\1") + redactedMark());
    return out;
}

QString jsonTextForm(const nlohmann::ordered_json& value)
{
    if (value.is_string())
        return fromStd(value.get<std::string>());
    if (value.is_object()) {
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it)
            parts << fromStd(it.key()) + QStringLiteral(": ") + jsonTextForm(it.value());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    if (value.is_array()) {
        QStringList parts;
        for (const auto& v : value)
            parts << jsonTextForm(v);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // Only numbers, booleans and null normally get here; strings were returned above because dump
    // would add quotes and escapes.
    return fromStd(value.dump());
}

QString redactSensitive(const nlohmann::ordered_json& value)
{
    if (value.is_object()) {
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const QString key = fromStd(it.key());
            QString shown;
            // The key decides before the value is looked at, so a number, a list or a whole map
            // under "token" is hidden without being walked.
            if (isSensitiveFieldName(key))
                shown = redactedMark();
            else if (it.value().is_object() || it.value().is_array() || it.value().is_string())
                shown = redactSensitive(it.value());
            else
                shown = jsonTextForm(it.value());
            // The joined text is not run through the text rules again, so {"statusCode": 404}
            // stays "{statusCode: 404}", although the same words as plain text would be masked.
            parts << key + QStringLiteral(": ") + shown;
        }
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    if (value.is_array()) {
        QStringList parts;
        for (const auto& v : value)
            parts << redactSensitive(v);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return redactSensitiveText(jsonTextForm(value));
}

QString redactSensitive(const QString& text)
{
    return redactSensitiveText(text);
}

nlohmann::ordered_json redactJson(const nlohmann::ordered_json& value, bool (*sensitiveName)(const QString&))
{
    // Resolved once here; the recursion passes the chosen function down, so nested maps follow the
    // same rule as the outer one.
    if (!sensitiveName)
        sensitiveName = &isSensitiveFieldName;
    if (value.is_object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            // The mark is a string whatever the value was: {"code": 1234, "note": "token=ab"}
            // becomes {"code": "«redacted»", "note": "token=«redacted»"}.
            if (sensitiveName(fromStd(it.key())))
                out[it.key()] = redactedMark().toStdString();
            else
                out[it.key()] = redactJson(it.value(), sensitiveName);
        }
        return out;
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& v : value)
            out.push_back(redactJson(v, sensitiveName));
        return out;
    }
    // Strings always follow the built-in text rules; a custom sensitiveName affects only keys.
    if (value.is_string())
        return redactSensitiveText(fromStd(value.get<std::string>())).toStdString();
    return value;
}

}  // namespace casoru
