#include "app/features/feature_teardown.h"

#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/cameras/data/camera_webrtc_manager.h"
#include "app/features/cameras/presentation/cameras_screen.h"
#include "app/features/messages/data/attachment_download_manager.h"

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
}

}  // namespace casoru
