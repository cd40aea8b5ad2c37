#include "app/features/cameras/data/camera_webrtc_manager.h"
#include "app/core/service_registry.h"

namespace casoru {

namespace {
struct SharedHub {
    bool setUp = false;
};

bool& sharedHub()
{
    return ServiceRegistry::current().state<SharedHub>().setUp;
}
}  // namespace

void CameraWebRTCManager::markSharedHubSetUp()
{
    sharedHub() = true;
}

bool CameraWebRTCManager::sharedHubSetUp()
{
    return sharedHub();
}

QCoro::Task<> CameraWebRTCManager::disposeSharedHubForAccountSwitch()
{
    sharedHub() = false;
    co_return;
}

}  // namespace casoru
