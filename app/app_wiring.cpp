#include "app/app_wiring.h"

#include <memory>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/features/feature_teardown.h"
#include "app/features/messages/data/chat_view_service.h"
#include "app/features/messages/data/lan_messaging.h"
#include "app/features/shortcuts/domain/shortcut_links.h"
#include "app/local_ai/model_manager.h"
#include "app/route_table.h"
#include "app/services/call_manager.h"
#include "app/services/connectivity_controller.h"
#include "app/services/diagnostics/diagnostic_log_service.h"
#include "app/shared/navigation/app_navigator.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/app_link_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/hub_token_renewal.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/widgets/account_switch.h"
#include "app/shared/widgets/link_confirm_prompt.h"
#include "app/widgets/calls/global_call_overlay_state.h"

namespace casoru {
namespace {

// The ingest goes through the REST layer's certificate-checking client, one
// limit over the whole exchange, no bearer token.
QCoro::Task<int> postWithPinnedClient(std::shared_ptr<PinnedHttpClient> client, QUrl url, QByteArray body,
                                      qint64 timeoutMs)
{
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.body = std::move(body);
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(timeoutMs);
    try {
        const HttpResponse response = co_await client->send(std::move(request), options);
        co_return response.status;
    } catch (...) {
        co_return 0;
    }
}

DiagnosticLogService::Deps diagnosticLogDeps()
{
    DiagnosticLogService::Deps deps;
    deps.initialMode = []() -> std::optional<ConnMode> { return ConnectivityController::instance().mode(); };
    deps.readUserId = []() -> QCoro::Task<std::optional<QString>> {
        const SessionRecord session = co_await AuthStorage::read();
        co_return session.userId;
    };
    // One client per service, made on first use and kept with it.
    auto client = std::make_shared<std::shared_ptr<PinnedHttpClient>>();
    deps.post = [client](QUrl url, QByteArray body, qint64 timeoutMs) {
        if (!*client)
            *client = std::make_shared<PinnedHttpClient>();
        return postWithPinnedClient(*client, std::move(url), std::move(body), timeoutMs);
    };
    return deps;
}

}  // namespace

void wireLayers()
{
    NavigatorState::setDefaultResolver(&RouteTable::resolve);
    ApiClient::setSessionExpiredRoute([] {
        // The account that is gone lets its call hub go too, or the next
        // sign-in would find it still connected and keep the old account's
        // connection.
        spawnGuarded(CallManager::instance().reconnectForAccountSwitch(), QStringLiteral("session.end.calls"));
        AppNavigator::toLoginClearingHistory();
    });
    // Before answering a call the session is made usable, or the user signs in.
    CallManager::setSessionRecovery([]() -> QCoro::Task<bool> {
        const RecoveryOutcome outcome = co_await AppNavigator::recoverSessionOrRoute();
        co_return outcome != RecoveryOutcome::routed;
    });
    // LAN chat rides the call engine's LAN transport while LAN mode is on.
    CallManager::setLanChatHook(CallManager::LanChatHook{
        .bind =
            [](const QString& selfId, std::shared_ptr<LanChatTransport> transport) {
                ServiceRegistry::current().get<LanMessaging>().bind(selfId, transport);
            },
        .unbind = [] { ServiceRegistry::current().get<LanMessaging>().unbind(); },
        .deliver =
            [](const QString& from, const nlohmann::ordered_json& payload) {
                spawnGuarded(ServiceRegistry::current().get<LanMessaging>().handleInbound(from, payload),
                             QStringLiteral("lan.message"));
            },
    });
    AccountTeardown::setFeatureSteps(featureTeardownSteps(), &restartFeaturesAfterFailedSwitch);
    DiagnosticLogService::setApplicationDeps(&diagnosticLogDeps);
    AppLinkService::setHookExtension(&addShortcutLinkHooks);
    // A hub that refuses a token revoked before its expiry gets one renewed for it.
    setHubTokenRenewal([] { return hubs::renewedSessionToken(); });
    // The call overlay keeps quiet about messages of the conversation on screen.
    // A gated model without the user's own hub token asks the backend's.
    ModelManager::setDefaultTokenSource([] { return AiProviderApi::getDefaultHfToken(); });
    GlobalCallOverlayState::setThreadViewProbe([](const QString& userId) {
        auto* view = ServiceRegistry::current().tryGet<messages::ChatViewService>();
        return view && view->isViewingThread(userId);
    });
}

}  // namespace casoru
