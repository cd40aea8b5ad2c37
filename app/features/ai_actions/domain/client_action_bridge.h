#pragma once
// The one tool through which a model answering on this computer acts on
// the application itself: "perform_app_action", whose description and
// schema are built from the action table. Its calls run through the action
// registry with a model's origin; every other tool goes to the MCP server.
//
//   QList<McpToolDef> tools = ClientActionBridge::withClientActions(serverTools);
//   if (ClientActionBridge::isClientTool(call.name))
//       result = co_await ClientActionBridge(AppActionRegistry::instance()).handle(call.name, call.arguments);

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include "app/features/ai_host/domain/mcp_types.h"

namespace casoru {

class AppActionRegistry;

class ClientActionBridge {
public:
    using Json = nlohmann::ordered_json;
    static inline const QString kToolName = QStringLiteral("perform_app_action");

    explicit ClientActionBridge(AppActionRegistry& registry) : registry_(registry) {}

    static bool isClientTool(const QString& toolName) { return toolName == kToolName; }
    // The given tools in their order, then the dispatcher tool.
    static QList<McpToolDef> withClientActions(const QList<McpToolDef>& tools);
    static McpToolDef dispatcherTool();

    // Never throws: a wrong tool, a malformed call and every outcome of the
    // action end in a result whose error flag says whether it happened.
    QCoro::Task<McpToolResult> handle(QString toolName, Json arguments);

private:
    AppActionRegistry& registry_;
};

}  // namespace casoru
