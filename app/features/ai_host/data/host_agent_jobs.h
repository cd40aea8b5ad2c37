#pragma once
// Chat turns answered by the command-line coding agents the user signed in
// on this computer (Claude Code "claude-cli", Codex CLI "codex-cli"): the
// chat request becomes one non-interactive run of the agent, whose answer
// is read from its output and sent as the host's completion answer.
//
//   HostAgentJobs agents(chatJobs);                 // sends and cancels through the chat jobs
//   co_await agents.runCliAgent("c1", "codex-cli", request);      // ChatComplete / ChatError
//   ChatJsonResult r = co_await agents.executeChatJson("claude-cli", request);
//
// The prompt is another device's text, so it never reaches the agent where
// it could be read as an option: Claude Code reads it from standard input,
// and Codex gets it after "--". Codex's answer file lies in a private folder
// of its own, made for the run and gone after it, whatever the outcome.

#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

#include "app/features/ai_host/data/host_chat_jobs.h"

namespace casoru {

// What a chat request says to an agent: its last turn, and what came before.
struct AgentPrompt {
    QString systemText;
    QString prompt;
    QString history;  // empty with fewer than two turns
    // The system text and the conversation so far, each when not blank.
    QStringList contextParts;

    QString context() const { return contextParts.join(QStringLiteral("\n\n")); }
    // Codex takes everything in one prompt: the context, then the turn.
    QString codexPrompt() const;
};

class HostAgentJobs : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    static constexpr qint64 kRunLimitMs = 150'000;

    explicit HostAgentJobs(HostChatJobs& chat, QObject* parent = nullptr);

    // Shortened in tests; each run is stopped when it is up.
    void setRunLimitMs(qint64 ms) { runLimitMs_ = ms; }

    static AgentPrompt composePrompt(const Json& request);
    // Claude's arguments; the prompt goes to its standard input.
    static QStringList claudeArguments(const AgentPrompt& prompt);
    static QStringList codexArguments(const AgentPrompt& prompt, const QString& answerFile);

    // The hub job: ChatComplete or ChatError, or nothing once cancelled.
    QCoro::Task<> runCliAgent(QString correlationId, QString backend, Json request);
    // The same run answered instead of sent, for the direct data channel.
    QCoro::Task<ChatJsonResult> executeChatJson(QString backend, Json request);

private:
    struct Run;
    QCoro::Task<Run> runAgent(QString backend, Json request, std::optional<QString> correlationId);

    HostChatJobs& chat_;
    qint64 runLimitMs_ = kRunLimitMs;
};

}  // namespace casoru
