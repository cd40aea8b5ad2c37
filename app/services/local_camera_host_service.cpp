#include "app/services/local_camera_host_service.h"

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"

namespace casoru {

LocalCameraHostService& LocalCameraHostService::instance()
{
    return ServiceRegistry::current().get<LocalCameraHostService>();
}

QCoro::Task<> LocalCameraHostService::initialize(QString hostDeviceId, QString hostDeviceName, QString userId)
{
    ++initializeCalls_;
    if (initialized_) {
        debugPrint(QStringLiteral("[LocalCameraHostService] Already initialized"));
        co_return;
    }
    hostDeviceId_ = std::move(hostDeviceId);
    hostDeviceName_ = std::move(hostDeviceName);
    userId_ = std::move(userId);
    initialized_ = true;
}

}  // namespace casoru
