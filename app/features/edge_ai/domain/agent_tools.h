#pragma once
// The toolkit the agent skills page offers an on-device language model:
// thirteen tools, each a definition written for the model (a name, a
// description and a JSON-schema parameter object) paired with the executor
// that carries out one call and answers a short text for the model.
//
//   QList<ToolImpl> tools = buildAgentTools();            // the same thirteen, in order
//   tools[0].name();                                      // "control_device"
//   QString said = co_await tools[0].executor({{"device", "desk lamp"}, {"action", "on"}});
//   // "Turned on Desk lamp."
//
// Every argument is read with coerceArgument, since a model may send a
// number, a list or an object where a text is meant. An executor never
// throws: every problem becomes its answer.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/features/edge_ai/domain/agent_tool_executors.h"

namespace casoru {

struct Tool {
    QString name;
    QString description;
    // {"type": "object", "properties": {<name>: {"type", ["enum"], "description"}}, ["required"]}
    nlohmann::ordered_json parameters;
};

using ToolExecutor = std::function<QCoro::Task<QString>(nlohmann::ordered_json arguments)>;

struct ToolImpl {
    Tool definition;
    ToolExecutor executor;

    const QString& name() const { return definition.name; }
};

// A new table of the thirteen tools, their executors bound to `executors`
// (by default the public services and the application's voice command
// engine, reached when a device tool first runs).
QList<ToolImpl> buildAgentTools(AgentToolExecutors executors = AgentToolExecutors());

}  // namespace casoru
