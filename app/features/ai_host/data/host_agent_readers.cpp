/*
 * Gets the answer text out of what an agent printed or left in its file. Claude's output is parsed
 * as a single JSON document, while extractCodexAnswer falls through three sources, from the answer
 * file to the event lines to the plain output, and takes the first that holds text. JSON passes
 * through parseJsonBounded and its fields are checked for type before use, so odd shapes lead to a
 * fallback or an error text.
 */
#include "app/features/ai_host/data/host_agent_readers.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <initializer_list>

#include <nlohmann/json.hpp>

#include "app/core/json_depth.h"
#include "app/features/ai_host/data/host_error_codes.h"

namespace casoru {
namespace {

using ReaderJson = nlohmann::ordered_json;

QString agentReaderText(const ReaderJson& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false, ReaderJson::error_handler_t::replace));
}

// The first of the keys present with a value, as text.
std::optional<QString> agentReaderFirstText(const ReaderJson& object, std::initializer_list<const char*> keys)
{
    // The order of the keys is the order of preference, and null counts as absent:
    // {"text":null,"content":"Hi"} gives "Hi". An empty string does count as a value and ends the
    // search.
    for (const char* key : keys) {
        const auto it = object.find(key);
        if (it != object.end() && !it->is_null())
            return agentReaderText(*it);
    }
    return std::nullopt;
}

bool agentReaderIsOneOf(const ReaderJson& object, std::initializer_list<const char*> types)
{
    const auto it = object.find("type");
    if (it == object.end() || !it->is_string())
        return false;
    // get_ref throws on any other type, hence the string test before it.
    const std::string& type = it->get_ref<const std::string&>();
    for (const char* t : types)
        if (type == t)
            return true;
    return false;
}

const QRegularExpression& agentReaderBannerLine()
{
    // Anchored at the start of the line, so "model: x" matches and "The model: x" does not. It is
    // compiled once, on first use.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(OpenAI Codex|workdir:|model:|provider:|approval:|sandbox:|reasoning |session id:|)"
                       R"(Reading additional input|--------|\[\d{4}-\d{2}-\d{2}|--))"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

}  // namespace

ClaudeAnswer readClaudeAnswer(const QString& output)
{
    QString why;
    const ReaderJson doc = parseJsonBounded(output.toUtf8(), &why);
    // why stays empty when the text parsed but was, say, an array; the fixed text then explains
    // the failure.
    if (!doc.is_object())
        return {why.isEmpty() ? QStringLiteral("FormatException: the agent's answer is not a JSON object") : why, {}};
    // Only a boolean true counts; the string "true" is passed over.
    const auto isError = doc.find("is_error");
    if (isError != doc.end() && isError->is_boolean() && isError->get<bool>())
        return {QString::fromLatin1(HostErrorCodes::kLoginRequired), {}};
    // An object without "result" gives an empty answer and no error.
    return {std::nullopt, agentReaderFirstText(doc, {"result"}).value_or(QString())};
}

QString extractCodexAnswer(const QString& output, const QString& answerFile)
{
    QFile file(answerFile);
    if (!answerFile.isEmpty() && file.open(QIODevice::ReadOnly)) {
        // An answer is text; a file far past that is no answer.
        const QString text = QString::fromUtf8(file.read(kMaxAgentAnswerBytes)).trimmed();
        // A blank file falls through to the printed output.
        if (!text.isEmpty())
            return text;
    }
    const std::optional<QString> fromEvents = codexAnswerFromJsonl(output);
    if (fromEvents && !fromEvents->trimmed().isEmpty())
        return fromEvents->trimmed();
    return stripCodexBanner(output);
}

std::optional<QString> codexAnswerFromJsonl(const QString& output)
{
    // Later messages overwrite earlier ones, so the last one wins; an empty text does not erase
    // what was found before.
    std::optional<QString> answer;
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.startsWith(QLatin1Char('{')))
            continue;
        const ReaderJson event = parseJsonBounded(line.toUtf8());
        if (!event.is_object())
            continue;
        // The message may sit under "item", as in {"item":{"type":"agent_message","text":"Hi"}},
        // or be the event itself, as in {"type":"message","content":"Hi"}.
        const auto item = event.find("item");
        if (item != event.end() && item->is_object() &&
            agentReaderIsOneOf(*item, {"agent_message", "assistant_message", "message"})) {
            const std::optional<QString> text = agentReaderFirstText(*item, {"text", "content"});
            if (text && !text->isEmpty())
                answer = text;
        }
        if (agentReaderIsOneOf(event, {"agent_message", "assistant", "message"})) {
            const std::optional<QString> text = agentReaderFirstText(event, {"text", "content", "message"});
            if (text && !text->isEmpty())
                answer = text;
        }
    }
    return answer;
}

QString stripCodexBanner(const QString& output)
{
    QStringList kept;
    bool sawCodex = false;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.toLower() == QLatin1String("tokens used"))
            break;
        // Starts over at this marker, dropping what came before it. "user, Hi, codex, Hello,
        // tokens used, 12", one per line, comes out as "Hello".
        if (t == QLatin1String("codex")) {
            kept.clear();
            sawCodex = true;
            continue;
        }
        if (t == QLatin1String("user") || t == QLatin1String("thinking"))
            continue;
        if (agentReaderBannerLine().match(t).hasMatch())
            continue;
        // The untrimmed line is kept, so indentation inside the answer survives.
        kept.append(line);
    }
    const QString joined = kept.join(QLatin1Char('\n')).trimmed();
    if (!joined.isEmpty())
        return joined;
    // After a marker, nothing kept means an empty answer. Without one the whole output is
    // returned, even if it held nothing but banner lines.
    return sawCodex ? QString() : output.trimmed();
}

}  // namespace casoru
