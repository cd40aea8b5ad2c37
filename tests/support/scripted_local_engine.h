#pragma once
// A local AI engine for tests of the screens that ask it: the loop's own
// time limit, reports and routing run as they are; only the engine's answer
// is scripted, without an engine, a model or an MCP server behind it.
//
//   ScriptedLocalEngine engine;
//   engine.reply = "The lamp is on.";
//   ServiceRegistry::current().borrow<LocalMcpToolLoop>(&engine);

#include <QStringList>

#include <stdexcept>

#include "app/core/clock.h"
#include "app/features/ai_host/domain/local_mcp_tool_loop.h"

namespace casoru::testing {

class ScriptedLocalEngine : public LocalMcpToolLoop {
public:
    std::optional<QString> reply;
    bool fail = false;
    qint64 delayMs = 0;       // on the test's clock, before answering
    QStringList asked;        // every text the engine got
    QList<bool> askedLocal;   // whether the user's local provider was asked
    QList<bool> deviceTools;  // whether the turn could offer device tools

protected:
    QCoro::Task<std::optional<QString>> engineAnswer(QString text, bool localProvider, bool,
                                                     bool deviceControl) override
    {
        asked << text;
        askedLocal << localProvider;
        deviceTools << deviceControl;
        if (delayMs > 0)
            co_await Clock::sleep(delayMs);
        if (fail)
            throw std::runtime_error("engine crashed");
        // A copy, so that the scripted reply stays for the next turn.
        const std::optional<QString> answer = reply;
        co_return answer;
    }
};

}  // namespace casoru::testing
