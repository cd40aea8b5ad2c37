#include "app/features/feature_teardown.h"

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/domain/qbx_knowledge_service.h"
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/features/ai_settings/domain/ai_chat_routing.h"
#include "app/features/cameras/data/camera_webrtc_manager.h"
#include "app/features/cameras/presentation/cameras_screen.h"
#include "app/features/messages/data/attachment_download_manager.h"
#include "app/services/local_ai_runner_service.h"
#include "app/services/subscription_token_service.h"

namespace casoru {
namespace {

QCoro::Task<> done()
{
    co_return;
}

}  // namespace

std::vector<AccountTeardown::Step> featureTeardownSteps()
{
    return {
        {QStringLiteral("CamerasScreen.clearImageCaches"),
         [] {
             CamerasScreen::clearImageCaches();
             return done();
         }},
        {QStringLiteral("CameraWebRTCManager.disposeSharedHubForAccountSwitch"),
         [] { return CameraWebRTCManager::disposeSharedHubForAccountSwitch(); }},
        {QStringLiteral("AiHostService.stop"), [] { return AiHostService::instance().stop(); }},
        // The next account's turns must never be told the leaving one's devices.
        {QStringLiteral("QbxKnowledgeService.forgetDeviceText"),
         [] {
             if (auto* qbx = ServiceRegistry::current().find<QbxKnowledgeService>())
                 qbx->forgetDeviceText();
             return done();
         }},
        // The leaving account's computers and choice of AI: the next one
        // must never be shown them, nor have its turns routed by them.
        {QStringLiteral("AiProviderApi.forgetAccount"),
         [] {
             AiProviderApi::clearHostsCache();
             AiChatRouting::instance().clearCache();
             return done();
         }},
        // The runner acts with the leaving account's tokens; the next
        // session starts it again with its own.
        {QStringLiteral("LocalAiRunnerService.stop"),
         [] {
             LocalAiRunnerService::instance().stopForAccountChange();
             return SubscriptionTokenService::forget();
         }},
        {QStringLiteral("AttachmentDownloadManager.removeMediaFolder"),
         [] {
             AttachmentDownloadManager::removeMediaFolder();
             return done();
         }},
    };
}

void restartFeaturesAfterFailedSwitch()
{
    spawnGuarded(AiHostService::instance().resumeIfEnabled(), QStringLiteral("switch.restore.aihost"));
    spawnGuarded(LocalAiRunnerService::instance().startIfNeeded(), QStringLiteral("switch.restore.ai_runner"));
}

}  // namespace casoru
