#include "app/features/cameras/data/camera_webrtc_manager.h"

namespace casoru {

namespace {
bool& sharedHub()
{
    static bool setUp = false;
    return setUp;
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
