/*
 * Turns what arrives from outside into small values: a hub argument list into a RunRequest, and an
 * engine's bytes into text pieces in two steps. SseLineSplitter joins chunks into whole lines,
 * then readSseLine classifies one line at a time. The splitter holds the only state, so feed it as
 * bytes arrive, drain it with next, call finish once at the end of the body and drain it again.
 * Input of an unexpected shape gives an empty optional or a skip event. completionAnswer builds
 * the opposite direction, the whole answer a host sends.
 */
#include "app/features/ai_host/data/host_chat_readers.h"

#include "app/core/json_depth.h"

namespace casoru {
namespace {

using ReaderJson = nlohmann::ordered_json;

// A field read as the text it holds; numbers keep their JSON spelling.
QString chatReaderText(const ReaderJson& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number())
        return QString::fromStdString(it->dump());
    return {};
}

// Only the JSON value true switches a flag on: "true" or 1 from a sloppy
// sender must not keep a model in memory for ever.
bool chatReaderFlag(const ReaderJson& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

QByteArray chatReaderTrimmed(const QByteArray& line)
{
    return line.trimmed();
}

}  // namespace

std::optional<RunRequest> readRunRequest(const ReaderJson& arguments)
{
    if (!arguments.is_array() || arguments.empty())
        return std::nullopt;
    const ReaderJson& first = arguments[0];
    // The argument may be JSON text or an already decoded value. A decoded one is written back to
    // text so that both forms pass the same bounded parser.
    const std::string text = first.is_string() ? first.get<std::string>() : first.dump();
    const ReaderJson doc = parseJsonBounded(std::string_view(text));
    if (!doc.is_object())
        return std::nullopt;
    RunRequest r;
    r.correlationId = chatReaderText(doc, "correlationId");
    if (r.correlationId.isEmpty())
        return std::nullopt;
    // Absent or null keeps the struct's default; a number is taken as its text.
    if (doc.contains("backend") && !doc["backend"].is_null())
        r.backend = chatReaderText(doc, "backend");
    if (doc.contains("kind") && !doc["kind"].is_null())
        r.kind = chatReaderText(doc, "kind");
    const auto request = doc.find("request");
    if (request != doc.end())
        r.request = *request;
    r.keepLoaded = chatReaderFlag(doc, "keepLoaded");
    r.stream = chatReaderFlag(doc, "stream");
    return r;
}

void SseLineSplitter::feed(const QByteArray& bytes)
{
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', from);
        const qsizetype end = newline < 0 ? bytes.size() : newline;
        if (!discarding_) {
            // partial_ never grows past kMaxLineBytes: with 1,048,570 bytes held the room is 6, so
            // 6 more fit and 7 switch to discarding.
            const qsizetype room = kMaxLineBytes - partial_.size();
            if (end - from > room) {
                discarding_ = true;
                partial_.clear();
            } else {
                partial_.append(bytes.constData() + from, end - from);
            }
        }
        // Without a newline the line is still open; partial_ or discarding_ carries it into the
        // next feed, so "ab" then "c\n" gives one line "abc".
        if (newline < 0)
            return;
        // Counted at the newline, so an overlong line spread over many chunks counts once.
        if (discarding_) {
            discarding_ = false;
            ++dropped_;
        } else {
            ready_.push_back(std::move(partial_));
            partial_ = QByteArray();
        }
        from = newline + 1;
    }
}

void SseLineSplitter::finish()
{
    // An overlong line cut off by the end still counts as dropped. A second call adds nothing,
    // since both states are cleared.
    if (discarding_) {
        discarding_ = false;
        ++dropped_;
    } else if (!partial_.isEmpty()) {
        ready_.push_back(std::move(partial_));
    }
    partial_ = QByteArray();
}

std::optional<QByteArray> SseLineSplitter::next()
{
    if (ready_.empty())
        return std::nullopt;
    QByteArray line = std::move(ready_.front());
    ready_.pop_front();
    return line;
}

SseEvent readSseLine(const QByteArray& line)
{
    // Trimming also removes the "\r" that the splitter leaves on "\r\n" lines.
    const QByteArray trimmed = chatReaderTrimmed(line);
    if (trimmed.isEmpty() || !trimmed.startsWith("data:"))
        return {};
    const QByteArray payload = chatReaderTrimmed(trimmed.mid(5));
    if (payload == "[DONE]")
        return {SseEvent::Kind::done, {}};
    const ReaderJson doc = parseJsonBounded(payload);
    if (!doc.is_object())
        return {};
    const auto choices = doc.find("choices");
    if (choices == doc.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
        return {};
    const ReaderJson& choice = (*choices)[0];
    const auto delta = choice.find("delta");
    if (delta == choice.end() || !delta->is_object())
        return {};
    const auto content = delta->find("content");
    if (content == delta->end() || !content->is_string())
        return {};
    QString piece = QString::fromStdString(content->get<std::string>());
    if (piece.isEmpty())
        return {};
    return {SseEvent::Kind::piece, std::move(piece)};
}

std::string completionAnswer(const QString& content)
{
    ReaderJson message = ReaderJson::object();
    message["role"] = "assistant";
    // The keys keep the order of these assignments because the type is ordered_json.
    message["content"] = content.toStdString();
    ReaderJson choice = ReaderJson::object();
    choice["index"] = 0;
    choice["message"] = std::move(message);
    choice["finish_reason"] = "stop";
    ReaderJson answer = ReaderJson::object();
    answer["choices"] = ReaderJson::array({std::move(choice)});
    return answer.dump();
}

}  // namespace casoru
