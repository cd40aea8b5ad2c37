#pragma once
// Answers from an AI engine on this computer: the user's local provider
// (askLocal) or whichever engine here can take the turn (tryAsk). Both
// answer none when nothing here can answer, for an empty text, on a failure
// and after 150 s, and never fail; a failure or a timeout is reported at
// level warning under "local_mcp.askLocal" / "local_mcp.tryAsk".
//
// A turn of the user's local provider that may control devices first
// prepares this computer's MCP server (LocalMcpService). The turn itself
// picks a model of the first local engine that lists one (Ollama, then LM
// Studio), offers it the MCP server's tools most relevant to the text (how
// many depends on the model's size), runs the tools it calls, at most three
// rounds, and answers its last text. Tests script the engine's answer by
// overriding `engineAnswer`.

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/ai_host/domain/mcp_types.h"

namespace casoru {

class OnDeviceMcpClient;

// One turn racing its time limit; `settled` fires once, when the first of
// the two ends.
class LocalTurnRace : public QObject {
    Q_OBJECT
public:
    bool settled = false;
    bool timedOut = false;
    std::optional<QString> answer;
    std::exception_ptr failure;

    void settle() { emit settledNow(); }

signals:
    void settledNow();
};

class LocalMcpToolLoop : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTimeoutMs = 150000;

    using QObject::QObject;
    ~LocalMcpToolLoop() override = default;

    static LocalMcpToolLoop& instance();

    QCoro::Task<std::optional<QString>> askLocal(QString text, bool forceTools = false);
    QCoro::Task<std::optional<QString>> tryAsk(QString text);

    // What a turn offers the model: the MCP server's tools, then the
    // application's own action tool, which every choice of tools keeps.
    static QList<McpToolDef> turnTools(const QList<McpToolDef>& serverTools);
    // One tool call of the model: the action tool runs here, through the
    // action registry as a model's request; any other goes to the MCP
    // server (an error result without one). The server's failures reach
    // the caller.
    static QCoro::Task<McpToolResult> runToolCall(QString name, nlohmann::ordered_json arguments,
                                                  OnDeviceMcpClient* mcp);

    // The model that answers a turn: its engine's chat address and id.
    struct LlmChoice {
        QUrl chatUrl;
        QString model;
    };
    // One call the model asked for; `id` is empty for a call found in text.
    struct ToolCall {
        QString name;
        nlohmann::ordered_json arguments = nlohmann::ordered_json::object();
        QString id;
    };

    static constexpr qint64 kProbeLimitMs = 2000;
    static constexpr qint64 kChatLimitMs = 120000;
    static constexpr int kMaxRounds = 3;
    static constexpr int kMaxToolOutput = 4000;
    static constexpr int kMaxDescription = 300;
    static constexpr qint64 kMaxChatBody = 8 * 1024 * 1024;

    // The first local engine that lists a model, and which of its models.
    static QCoro::Task<std::optional<LlmChoice>> findLlm();
    // The first id naming a tool-capable family.
    static std::optional<QString> firstToolCapable(const QStringList& ids);
    // How many full tool schemas the model gets, by its size.
    static int capFor(const QString& model);
    // Tools the turn offers: the action tool and those used so far, the
    // core device tools, then the best-scored others up to the cap.
    static QList<McpToolDef> relevantTools(const QList<McpToolDef>& all, const QString& text, const QSet<QString>& used,
                                           int cap);
    static QString capabilitiesMenu(const QList<McpToolDef>& all);
    static nlohmann::ordered_json toOpenAiTool(const McpToolDef& tool);
    static QList<ToolCall> structuredCalls(const nlohmann::ordered_json& value);
    static QList<ToolCall> extractTextToolCalls(const QString& content, const QSet<QString>& known);
    static nlohmann::ordered_json parseArgs(const nlohmann::ordered_json& value);

    static QString noToolsPrompt();
    static QString toolsPrompt(const QList<McpToolDef>& all);

protected:
    // The engine's answer for one turn; none when no engine here takes it.
    // `localProvider`: the user's local provider is asked (askLocal).
    // `deviceControl`: the user lets the AI read and control their devices,
    // so the turn may offer device tools (only ever for askLocal).
    // May throw; the loop reports it and answers none.
    virtual QCoro::Task<std::optional<QString>> engineAnswer(QString text, bool localProvider, bool forceTools,
                                                             bool deviceControl);

private:
    static QCoro::Task<std::optional<QString>> run(std::optional<QString> url, QString text);
    static QCoro::Task<nlohmann::ordered_json> chat(LlmChoice llm, nlohmann::ordered_json messages,
                                                    nlohmann::ordered_json tools);
    QCoro::Task<std::optional<QString>> ask(QString text, bool localProvider, bool forceTools, QString tag);
};

}  // namespace casoru
