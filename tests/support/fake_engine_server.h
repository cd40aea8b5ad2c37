#pragma once
// A local language-model engine on loopback, plain HTTP as the real ones
// speak, for every test that needs one and for the devserver's demo engine.
//
// Out of the box it behaves as an engine with the models given to it:
//   GET    /api/tags, /api/ps          installed and loaded models (Ollama)
//   GET    /v1/models                  installed models (the OpenAI form, LM Studio)
//   POST   /api/generate               load / unload (keep_alive) or answer a prompt;
//                                      streamed as newline-delimited JSON unless "stream": false
//   POST   /api/chat                   answer a chat; NDJSON unless "stream": false
//   POST   /v1/chat/completions        answer a chat; whole unless "stream": true, then
//                                      server-sent events ending in "data: [DONE]"
//   POST   /api/pull                   fetch one of `pullable`, with progress lines
//                                      unless "stream": false; the model is listed once done
//   DELETE /api/delete                 remove an installed model
// A chat answers `answer(messages)` word by word when streamed, or a tool
// call where a rule of `toolRules` matches the last user message and the
// request offers that tool. Streams go out in chunked framing, one piece at
// a time, `streamGapMs` apart on the clock (a VirtualClock in tests).
//
// Any route can be scripted instead, table-style: a standing reply, a reply
// worked out from the request, or one-off replies that go first, in order.
//
//   FakeEngineServer engine;                              // http://127.0.0.1:<port>
//   engine.models = {"demo:latest"};
//   engine.pullable = {{"demo2:latest", 2'000'000'000, 10, 500}};
//   engine.toolRules = {{"weather", "get_weather", {{"city", "Paris"}}}};
//   engine.script("GET", "/api/tags", {404, "{}"});
//   engine.script("GET", "/v1/models", FakeEngineReply::silence());
//   engine.scriptNext("POST", "/v1/chat/completions",
//                     FakeEngineReply::sse({chunk1, chunk2}).breakingLines());
//   engine.requestsOn("POST", "/api/chat").last().json["messages"]
//   engine.scriptNext("POST", "/v1/chat/completions", FakeEngineReply::completion("Done."));
//   engine.chatBodies()[1]["messages"]

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace casoru::testing {

struct FakeEngineRequest {
    using Json = nlohmann::ordered_json;
    QByteArray method;
    QByteArray path;                       // without the query
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    Json json;  // the body parsed; null when empty or not JSON

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct FakeEngineReply {
    using Json = nlohmann::ordered_json;
    int status = 200;
    QByteArray body;
    bool silent = false;  // read the request, never answer
    // A streamed body: each piece goes out on its own, gapMs apart, in
    // chunked framing (body is then unused).
    QList<QByteArray> pieces;
    QByteArray contentType = "application/json";
    qint64 delayMs = 0;  // on the clock, before the status line
    qint64 gapMs = 0;    // on the clock, between pieces
    // Neither a length nor chunks: the body ends when the connection closes.
    bool noLength = false;
    // Every piece split in the middle into two pieces (gapMs apart), so a
    // reader gets lines in halves.
    bool breakLines = false;
    // Close the connection after this many pieces, without ending the body.
    int dropAfter = -1;
    // Runs once the whole reply is out (a pull lists its model then).
    std::function<void()> finished;

    static FakeEngineReply silence();
    static FakeEngineReply json(int status, const Json& body);
    // application/x-ndjson: one object a line.
    static FakeEngineReply ndjson(const QList<Json>& lines, qint64 gapMs = 0);
    // text/event-stream: "data: <object>" events, then "data: [DONE]".
    static FakeEngineReply sse(const QList<Json>& events, qint64 gapMs = 0, bool done = true);
    // A whole OpenAI chat completion whose one choice's message holds the
    // content and, when given, the structured tool calls as they are.
    static FakeEngineReply completion(const QString& content, const Json& toolCalls = nullptr);

    FakeEngineReply delayedBy(qint64 ms) const;
    FakeEngineReply withoutLength() const;
    FakeEngineReply breakingLines() const;
    FakeEngineReply droppedAfter(int pieceCount) const;
};

// A tool call the engine makes: when the last message is the user's and
// holds whenAsked (any letter case; empty: any text), and the request offers
// a tool named tool.
struct FakeToolRule {
    using Json = nlohmann::ordered_json;
    QString whenAsked;
    QString tool;
    Json arguments = Json::object();
    // The call written as JSON text in the content instead of a structured
    // call, as some models answer.
    bool inText = false;
};

// A model /api/pull can fetch: totalBytes in `steps` progress lines,
// stepMs apart.
struct FakePullable {
    QString name;
    qint64 totalBytes = 1'000'000'000;
    int steps = 4;
    qint64 stepMs = 0;
};

class FakeEngineServer : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using Handler = std::function<FakeEngineReply(const FakeEngineRequest&)>;

    FakeEngineServer();
    ~FakeEngineServer() override;

    quint16 port() const;
    QString baseUrl() const;

    // Every request to the route gets this reply (a later call replaces it).
    void script(const QByteArray& method, const QByteArray& path, FakeEngineReply reply);
    void script(const QByteArray& method, const QByteArray& path, Handler handler);
    // The next request to the route gets this reply; several queue in order
    // and go before the standing script.
    void scriptNext(const QByteArray& method, const QByteArray& path, FakeEngineReply reply);
    // Back to the engine's own behaviour.
    void unscript(const QByteArray& method, const QByteArray& path);

    QList<FakeEngineRequest> requests() const { return requests_; }
    QList<FakeEngineRequest> requestsOn(const QByteArray& method, const QByteArray& path) const;
    int requestsTo(const QByteArray& path) const;
    // The body of each OpenAI chat request ("/v1/chat/completions"), in order.
    QList<Json> chatBodies() const;
    void clearRequests() { requests_.clear(); }

    // The text of the last user message (a text content, or the text parts
    // of a list content).
    static QString lastUserText(const Json& messages);

    QStringList models;  // installed, in listing order
    QStringList loaded;  // in memory (/api/ps): a chat or a generate loads, keep_alive 0 unloads
    QList<FakePullable> pullable;
    QList<FakeToolRule> toolRules;
    // The assistant's text for a chat; by default it echoes the last user
    // message ("You said: …") or, after a tool result, that result ("Tool
    // answered: …").
    std::function<QString(const Json& messages)> answer;
    qint64 streamGapMs = 0;  // between the words of a streamed answer
    bool recording = true;   // keep each request (a long-running server does not)

signals:
    // Each request as it arrives, recorded or not (the devserver prints some).
    void received(const casoru::testing::FakeEngineRequest& request);

private:
    struct Script {
        QList<FakeEngineReply> next;
        Handler standing;
    };

    void onReadable(QTcpSocket* socket);
    FakeEngineReply replyFor(const FakeEngineRequest& request);
    FakeEngineReply engineReply(const FakeEngineRequest& request);
    FakeEngineReply chatReply(const FakeEngineRequest& request, bool ollamaChat);
    FakeEngineReply generateReply(const FakeEngineRequest& request);
    FakeEngineReply pullReply(const FakeEngineRequest& request);
    FakeEngineReply deleteReply(const FakeEngineRequest& request);
    void send(QPointer<QTcpSocket> socket, FakeEngineReply reply);
    void sendPieces(QPointer<QTcpSocket> socket, std::shared_ptr<FakeEngineReply> reply, int index);
    void keepLoaded(const QString& model, const Json& keepAlive);

    QTcpServer* server_;
    QMap<QByteArray, Script> scripts_;
    QList<FakeEngineRequest> requests_;
    QMap<QTcpSocket*, QByteArray> pending_;
    quint64 chatTurns_ = 0;  // names each chat's completion and tool call
};

}  // namespace casoru::testing
