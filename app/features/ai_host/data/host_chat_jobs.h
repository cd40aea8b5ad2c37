#pragma once
// The chat jobs the user's other devices send this computer: each hub
// RunRequest is read, grounded, dispatched by kind and backend and answered
// over the hub with the whole answer (ChatComplete), streamed pieces
// (ResultChunk) or a failure (ChatError). Jobs run side by side, each from
// its message to its last answer; an answer is sent only while the hub
// connection exists, so a job that outlives hosting ends silently.
//
//   HostChatJobs& jobs = AiHostService::instance().chatJobs();
//   jobs.install();                                   // takes RunRequest, CancelChat
//   co_await jobs.onRunRequest(Json::array({R"({"correlationId":"c1",...})"}));
//   ChatJsonResult r = co_await jobs.executeChatJson("ollama", request);   // no hub, no report
//
// Engine turns are not cancellable; a CancelChat stops only what registered
// a stop action in the cancel table (the command-line agents do).

#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>

#include "app/features/ai_host/data/host_discovery.h"

namespace casoru {

class AiHostSession;
struct RunRequest;

// One chat turn's outcome without the hub: exactly one of the two is set.
struct ChatJsonResult {
    std::optional<QString> error;
    std::optional<QString> json;
};

class HostChatJobs : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using Grounding = std::function<QCoro::Task<Json>(Json request)>;
    using KeptModel = std::function<std::optional<QString>(const QString& backend)>;

    static constexpr qint64 kAnswerLimitMs = 120'000;
    static constexpr qint64 kStreamHeadLimitMs = 150'000;
    // A stream that sends nothing for this long is given up: an engine that
    // hangs mid-answer must not hold its job for ever.
    static constexpr qint64 kStreamIdleLimitMs = 60'000;
    // A whole chat answer is a few kilobytes; far past that is no answer.
    static constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;
    static QString stallText();

    HostChatJobs(AiHostSession& session, HostDiscovery& discovery, QObject* parent = nullptr);
    ~HostChatJobs() override;

    // Registers the RunRequest and CancelChat handlers on the session.
    void install();

    // What a chat turn's request becomes before it is sent (the home's
    // knowledge first); by default the request as it is.
    void setGrounding(Grounding grounding) { grounding_ = std::move(grounding); }
    // The model the keep-warm table holds for a backend, if any.
    void setKeptModel(KeptModel keptModel) { keptModel_ = std::move(keptModel); }

    // The hub handlers. A request that cannot be answered (no argument, not
    // a JSON object, no correlation id) is dropped without any message.
    QCoro::Task<> onRunRequest(Json arguments);
    void onCancel(const Json& arguments);

    // The stop actions of running jobs by correlation id; a job adds its
    // own (replacing an earlier job's of the same id) and removes it when it
    // ends, which leaves a later job's entry alone.
    quint64 addCancel(const QString& correlationId, std::function<void()> stop);
    void removeCancel(const QString& correlationId, quint64 serial);
    bool hasCancel(const QString& correlationId) const { return cancels_.count(correlationId) != 0; }

    // The engine's body for a chat turn, or none when no model can be
    // chosen. The request itself is never changed.
    QCoro::Task<std::optional<Json>> prepareEngineRequest(QString backend, Json request, bool keepLoaded);
    // One streamed engine turn: each text piece as a ResultChunk, in order,
    // then the composed answer, or one ChatError.
    QCoro::Task<> runEngineStream(QString correlationId, LocalEngine engine, Json body);
    // One chat turn for any chat backend, answered instead of sent.
    QCoro::Task<ChatJsonResult> executeChatJson(QString backend, Json request);

    // Who answers the agent backends' turns (the agent jobs); without one
    // they answer as when the agent's program is not found.
    struct AgentRunner {
        std::function<QCoro::Task<>(QString correlationId, QString backend, Json request)> run;
        std::function<QCoro::Task<ChatJsonResult>(QString backend, Json request)> runJson;
    };
    void setAgentRunner(AgentRunner runner) { agents_ = std::move(runner); }

    // Who answers the speech jobs (the speech jobs); without one they answer
    // as when their tools are not installed.
    struct SpeechRunner {
        std::function<QCoro::Task<>(QString correlationId, Json request)> stt;
        std::function<QCoro::Task<>(QString correlationId, QString backend, Json request)> tts;
    };
    void setSpeechRunner(SpeechRunner runner) { speech_ = std::move(runner); }

    // The speech and voice jobs of a RunRequest.
    QCoro::Task<> onSttRequest(QString correlationId, Json request);
    QCoro::Task<> onTtsRequest(QString correlationId, QString backend, Json request);
    // A chat turn for a command-line agent backend.
    QCoro::Task<> runCliAgent(QString correlationId, QString backend, Json request);
    QCoro::Task<ChatJsonResult> runCliAgentJson(QString backend, Json request);

    // The agent backends ("claude-cli", "codex-cli").
    static bool isCliAgent(const QString& backend);

    // Sends a job's message while the connection exists; a refused send
    // throws. Answers whether it went out.
    QCoro::Task<bool> send(QString method, QString correlationId, QString text);
    // A job's last word, ChatError; a send that fails is only logged.
    QCoro::Task<> sendError(QString correlationId, QString text);

private:
    QCoro::Task<> runChatTurn(RunRequest request);
    QCoro::Task<> runEngineTurn(QString correlationId, QString backend, LocalEngine engine, Json body);

    QPointer<AiHostSession> session_;
    HostDiscovery& discovery_;
    Grounding grounding_;
    KeptModel keptModel_;
    AgentRunner agents_;
    SpeechRunner speech_;
    struct Cancel {
        quint64 serial = 0;
        std::function<void()> stop;
    };
    std::map<QString, Cancel> cancels_;
    quint64 cancelSerial_ = 0;
};

}  // namespace casoru
