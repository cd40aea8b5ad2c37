#pragma once
// Answers from an AI engine on this computer: the user's local provider
// (askLocal) or whichever engine here can take the turn (tryAsk). Both
// answer none when nothing here can answer, for an empty text, on a failure
// and after 150 s, and never fail; a failure or a timeout is reported at
// level warning under "local_mcp.askLocal" / "local_mcp.tryAsk".
//
// A turn of the user's local provider that may control devices first
// prepares this computer's MCP server (LocalMcpService). This build runs no
// local engine, so every turn still goes to the cloud; an engine plugs in by
// overriding `engineAnswer`.

#include <QList>
#include <QObject>
#include <QString>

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

protected:
    // The engine's answer for one turn; none when no engine here takes it.
    // `localProvider`: the user's local provider is asked (askLocal).
    // `deviceControl`: the user lets the AI read and control their devices,
    // so the turn may offer device tools (only ever for askLocal).
    // May throw; the loop reports it and answers none.
    virtual QCoro::Task<std::optional<QString>> engineAnswer(QString text, bool localProvider, bool forceTools,
                                                             bool deviceControl);

private:
    QCoro::Task<std::optional<QString>> ask(QString text, bool localProvider, bool forceTools, QString tag);
};

}  // namespace casoru
