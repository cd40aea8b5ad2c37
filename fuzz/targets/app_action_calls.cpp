// A model's call of the application's action tool, over any bytes: the
// tool name on the first line, the call's arguments as JSON after it. The
// bridge never throws; its answer is the registry's result as compact JSON
// whose "ok" is the opposite of the error flag, or one of its own two
// refusals. Executors here only record, so what is fuzzed is the reading
// and validation of the call, not the theme or the network.
#include <QJsonDocument>

#include "app/core/json_depth.h"
#include "app/features/ai_actions/domain/app_action_registry.h"
#include "app/features/ai_actions/domain/client_action_bridge.h"
#include "app/features/ai_actions/domain/ko_ui_actions.h"
#include "fuzz/fuzz_target.h"

namespace {

using CallJson = nlohmann::ordered_json;

QCoro::Task<CallJson> recordingExecutor(CallJson args, casoru::ActionOrigin)
{
    co_return CallJson{{"ran", args}};
}

}  // namespace

CASORU_FUZZ_TARGET(app_action_calls)
{
    casoru::fuzz::Input in(data, size);
    const QString tool = in.lineText();
    bool tooDeep = false;
    const CallJson arguments = casoru::parseJsonBounded(in.rest(), nullptr, &tooDeep);
    std::map<QString, casoru::AppActionRegistry::Executor> executors;
    for (const casoru::KoAction& a : casoru::koUiActionsByName())
        executors.emplace(a.name, &recordingExecutor);
    casoru::AppActionRegistry registry(std::move(executors));
    casoru::ClientActionBridge bridge(registry);
    const casoru::McpToolResult result = casoru::fuzz::finish(bridge.handle(tool, arguments));
    if (!casoru::ClientActionBridge::isClientTool(tool)) {
        CASORU_FUZZ_CHECK(result.isError && result.content.startsWith(QLatin1String("not a client action: ")));
        return 0;
    }
    if (result.content == QLatin1String("perform_app_action: \"action\" must be a string")) {
        CASORU_FUZZ_CHECK(result.isError);
        CASORU_FUZZ_CHECK(!arguments.is_object() || !arguments.contains("action") || !arguments["action"].is_string());
        return 0;
    }
    const QJsonDocument answer = QJsonDocument::fromJson(result.content.toUtf8());
    CASORU_FUZZ_CHECK(answer.isObject());
    CASORU_FUZZ_CHECK(answer[QLatin1String("ok")].isBool());
    CASORU_FUZZ_CHECK(answer[QLatin1String("ok")].toBool() == !result.isError);
    CASORU_FUZZ_CHECK(result.isError == answer[QLatin1String("error")].isString());
    casoru::fuzz::drainEvents();
    return 0;
}
