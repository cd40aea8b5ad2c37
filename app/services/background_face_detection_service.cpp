#include "app/services/background_face_detection_service.h"

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"

namespace casoru {

BackgroundFaceDetectionService& BackgroundFaceDetectionService::instance()
{
    return ServiceRegistry::current().get<BackgroundFaceDetectionService>();
}

void BackgroundFaceDetectionService::startIfConfigured()
{
    wanted_ = true;
    if (!allowed_ || running_)
        return;
    // No detector has a camera configuration in this build.
    debugPrint(QStringLiteral("[FaceRecognition] background detection not configured; staying idle"));
}

}  // namespace casoru
