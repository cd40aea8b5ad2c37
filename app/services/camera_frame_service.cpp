#include "app/services/camera_frame_service.h"

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"

namespace casoru {

CameraFrameService& CameraFrameService::instance()
{
    return ServiceRegistry::current().get<CameraFrameService>();
}

QCoro::Task<> CameraFrameService::ensureConnected()
{
    if (connected_)
        co_return;
    ++connectAttempts_;
    // The device hub's client joins the feed here; without one the feed
    // stays unconnected and the next call tries again.
    debugPrint(QStringLiteral("[CameraFrameService] no device hub client; frames stay empty"));
    co_return;
}

QCoro::Task<> CameraFrameService::disconnect()
{
    connected_ = false;
    co_return;
}

FrameNotifier* CameraFrameService::notifierFor(const QString& cameraId)
{
    FrameNotifier*& n = notifiers_[cameraId];
    if (!n)
        n = new FrameNotifier(this);
    return n;
}

}  // namespace casoru
