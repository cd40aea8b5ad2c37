#pragma once
// The readers of what reaches the AI host's chat jobs from outside: the
// RunRequest another device sends through the hub, and the server-sent
// event lines a loopback engine streams back. Both are pure, so the fuzzer
// reaches them without a network.
//
//   std::optional<RunRequest> r = readRunRequest(hubArguments);   // none: drop it unanswered
//   SseLineSplitter lines;
//   lines.feed(reply->readAll());
//   while (auto line = lines.next())
//       if (SseEvent e = readSseLine(*line); e.kind == SseEvent::Kind::piece) ...

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <deque>
#include <optional>
#include <string>

namespace casoru {

struct RunRequest {
    using Json = nlohmann::ordered_json;
    QString correlationId;
    QString backend = QStringLiteral("ollama");
    QString kind = QStringLiteral("llm");  // any kind but "stt" and "tts" is a chat turn
    Json request;                          // as sent: not necessarily an object
    bool keepLoaded = false;
    bool stream = false;
};

// The request the hub's argument list carries, or none when it has no
// argument, the first is not a JSON object (as text or as the value), nests
// too deeply, or holds no correlation id: such a request cannot be answered.
std::optional<RunRequest> readRunRequest(const nlohmann::ordered_json& arguments);

// Cuts a byte stream into lines ("\n", "\r\n"). A line longer than
// kMaxLineBytes is dropped whole, without ever being held: an engine that
// never ends a line cannot fill the memory.
class SseLineSplitter {
public:
    static constexpr qsizetype kMaxLineBytes = 1024 * 1024;

    void feed(const QByteArray& bytes);
    // The rest counts as a last line (a body that ends without a newline).
    void finish();
    std::optional<QByteArray> next();
    bool hasLine() const { return !ready_.empty(); }
    int droppedLines() const { return dropped_; }

private:
    QByteArray partial_;
    std::deque<QByteArray> ready_;
    bool discarding_ = false;
    int dropped_ = 0;
};

struct SseEvent {
    enum class Kind { skip, piece, done };
    Kind kind = Kind::skip;
    QString piece;  // never empty for a piece
};

// One line of an OpenAI-style stream: the text piece of its first choice's
// delta, the end ("[DONE]"), or nothing to relay (blank, a comment or other
// field, JSON that does not decode, a delta without text).
SseEvent readSseLine(const QByteArray& line);

// The answer this host composes itself, keys in the order peers expect:
// {"choices":[{"index":0,"message":{"role":"assistant","content":…},"finish_reason":"stop"}]}
std::string completionAnswer(const QString& content);

}  // namespace casoru
