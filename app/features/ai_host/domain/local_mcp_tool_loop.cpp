#include "app/features/ai_host/domain/local_mcp_tool_loop.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <memory>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_actions/domain/app_action_registry.h"
#include "app/features/ai_actions/domain/client_action_bridge.h"
#include "app/features/ai_host/data/local_mcp_service.h"
#include "app/features/ai_host/domain/on_device_mcp_client.h"
#include "app/features/ai_settings/domain/ai_chat_routing.h"
#include "app/observability/app_errors.h"

namespace casoru {

LocalMcpToolLoop& LocalMcpToolLoop::instance()
{
    return ServiceRegistry::current().get<LocalMcpToolLoop>();
}

QCoro::Task<std::optional<QString>> LocalMcpToolLoop::askLocal(QString text, bool forceTools)
{
    return ask(std::move(text), true, forceTools, QStringLiteral("local_mcp.askLocal"));
}

QCoro::Task<std::optional<QString>> LocalMcpToolLoop::tryAsk(QString text)
{
    return ask(std::move(text), false, false, QStringLiteral("local_mcp.tryAsk"));
}

QList<McpToolDef> LocalMcpToolLoop::turnTools(const QList<McpToolDef>& serverTools)
{
    QList<McpToolDef> own;
    // A server tool of the same name would shadow the application's own.
    for (const McpToolDef& tool : serverTools) {
        if (!ClientActionBridge::isClientTool(tool.name))
            own.append(tool);
    }
    return ClientActionBridge::withClientActions(own);
}

QCoro::Task<McpToolResult> LocalMcpToolLoop::runToolCall(QString name, nlohmann::ordered_json arguments,
                                                         OnDeviceMcpClient* mcp)
{
    if (ClientActionBridge::isClientTool(name)) {
        ClientActionBridge bridge(AppActionRegistry::instance());
        const McpToolResult result = co_await bridge.handle(std::move(name), std::move(arguments));
        co_return result;
    }
    if (!mcp)
        co_return McpToolResult{true, QStringLiteral("unknown tool: ") + name};
    const McpToolResult result = co_await mcp->callTool(std::move(name), std::move(arguments));
    co_return result;
}

QCoro::Task<std::optional<QString>> LocalMcpToolLoop::engineAnswer(QString, bool, bool, bool)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> LocalMcpToolLoop::ask(QString text, bool localProvider, bool forceTools,
                                                          QString tag)
{
    if (text.trimmed().isEmpty())
        co_return std::nullopt;
    auto race = std::make_shared<LocalTurnRace>();
    QPointer<LocalMcpToolLoop> self(this);
    spawnGuarded(
        [race, self, text, localProvider, forceTools]() -> QCoro::Task<> {
            std::optional<QString> answer;
            std::exception_ptr failure;
            // No configuration, or none that can be read, offers no device tools.
            bool deviceControl = false;
            if (self && localProvider) {
                const std::optional<AiProviderConfig> config = co_await AiChatRouting::instance().config();
                deviceControl = config && config->useDeviceControl;
            }
            // Device control needs this computer's MCP server: the first
            // such turn prepares it (asking before anything is installed).
            if (self && localProvider && (forceTools || deviceControl)) {
                bool active = false;
                try {
                    active = LocalMcpService::isActive();
                } catch (const std::exception&) {
                }
                if (!active) {
                    try {
                        co_await LocalMcpService::instance().ensureReady();
                    } catch (const std::exception&) {
                    }
                }
            }
            if (self) {
                try {
                    answer = co_await self->engineAnswer(text, localProvider, forceTools, deviceControl);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            if (race->settled)
                co_return;
            race->settled = true;
            race->answer = std::move(answer);
            race->failure = failure;
            race->settle();
        },
        tag);
    if (!race->settled) {
        Clock::singleShot(kTimeoutMs, race.get(), [weak = std::weak_ptr<LocalTurnRace>(race)] {
            const auto race = weak.lock();
            if (!race || race->settled)
                return;
            race->settled = true;
            race->timedOut = true;
            race->settle();
        });
        co_await qCoro(race.get(), &LocalTurnRace::settledNow);
    }
    if (race->failure) {
        AppErrors::report(CapturedError(race->failure), tag, nlohmann::ordered_json::object(), ReportLevel::warning);
        co_return std::nullopt;
    }
    if (race->timedOut) {
        AppErrors::message(QStringLiteral("local engine timed out after 150 s"), tag, ReportLevel::warning);
        co_return std::nullopt;
    }
    if (race->answer && race->answer->trimmed().isEmpty())
        co_return std::nullopt;
    co_return race->answer;
}

}  // namespace casoru
