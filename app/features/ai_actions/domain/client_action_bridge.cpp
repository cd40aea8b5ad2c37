/*
 * Puts the action table behind a single tool and turns a model's call of that tool into a registry
 * request. The rows offered on the app become both the text and the enum of the tool, so a new row
 * shows up without a change here. A call comes back through handle, which checks its outer shape
 * and leaves the check of the action's own arguments to the registry.
 */
#include "app/features/ai_actions/domain/client_action_bridge.h"

#include <QStringList>

#include "app/features/ai_actions/domain/app_action_registry.h"
#include "app/features/ai_actions/domain/ko_ui_actions.h"

namespace casoru {

namespace {

// A star marks a required parameter, and the allowed values replace the type when there is a list:
// mode*:light|dark|system, value*:boolean, amount:small|page|large.
QString bridgeParamHint(const KoActionParam& p)
{
    QString hint = p.name;
    if (p.required)
        hint += QLatin1Char('*');
    hint += QLatin1Char(':');
    hint += p.enumValues ? p.enumValues->join(QLatin1Char('|')) : p.type;
    return hint;
}

}  // namespace

QList<McpToolDef> ClientActionBridge::withClientActions(const QList<McpToolDef>& tools)
{
    QList<McpToolDef> out = tools;
    out.append(dispatcherTool());
    return out;
}

McpToolDef ClientActionBridge::dispatcherTool()
{
    QStringList lines;
    Json names = Json::array();
    for (const KoAction& a : koUiActionsByName()) {
        if (!a.offeredOn(u"app"))
            continue;
        QStringList hints;
        for (const KoActionParam& p : a.params)
            hints << bridgeParamHint(p);
        lines << QStringLiteral("- ") + a.name + QLatin1Char('(') + hints.join(QStringLiteral(", ")) +
                QStringLiteral(") [") + koActionRiskName(a.risk) + QStringLiteral("]: ") + a.description;
        names.push_back(a.name.toStdString());
    }
    McpToolDef tool;
    tool.name = kToolName;
    tool.description =
        QStringLiteral("Perform ONE client-side UI action inside the running CaSORU app (change theme/design, "
                       "navigate, scroll, toggle a setting). Pick `action` and pass `args` matching that action. Acts "
                       "ON the app itself, not devices/account. Available actions:\n") +
        lines.join(QLatin1Char('\n'));
    Json schema = Json::object();
    schema["type"] = "object";
    schema["additionalProperties"] = false;
    schema["required"] = Json::array({"action", "args"});
    Json properties = Json::object();
    properties["action"] =
        Json{{"type", "string"}, {"enum", names}, {"description", "Which client action to perform."}};
    properties["args"] =
        Json{{"type", "object"}, {"description", "Arguments for the chosen action; validated against its schema."}};
    schema["properties"] = std::move(properties);
    tool.parameters = std::move(schema);
    return tool;
}

QCoro::Task<McpToolResult> ClientActionBridge::handle(QString toolName, Json arguments)
{
    if (!isClientTool(toolName))
        co_return McpToolResult{true, QStringLiteral("not a client action: ") + toolName};
    const auto action = arguments.is_object() ? arguments.find("action") : arguments.end();
    // is_object is tested first because the iterator is only usable for an object; the later tests
    // then guard the read below.
    if (!arguments.is_object() || action == arguments.end() || !action->is_string())
        co_return McpToolResult{true, QStringLiteral("perform_app_action: \"action\" must be a string")};
    const QString name = QString::fromStdString(action->get<std::string>());
    // Object keys are always text in JSON, so the map carries over as it is.
    Json args = Json::object();
    // Missing or non-object args become an empty object: go_back still passes validation, while
    // set_theme_mode comes back with a missing required arg error.
    if (const auto given = arguments.find("args"); given != arguments.end() && given->is_object())
        args = *given;
    // The origin is fixed here, so set_ai_provider through this tool ends in a failure saying that
    // it requires user confirmation.
    const ClientActionResult result = co_await registry_.perform(name, std::move(args), ActionOrigin::model);
    co_return McpToolResult{!result.ok, result.toCompactJson()};
}

}  // namespace casoru
