#include "app/platform/cloud_platform.h"

#include "app/core/service_registry.h"
#include "app/platform/app_config.h"

namespace casoru {

CloudPlatform& CloudPlatform::instance()
{
    return ServiceRegistry::current().get<CloudPlatform>();
}

QCoro::Task<QString> CloudPlatform::initialize()
{
    const QString id = appConfig().cloudProjectId;
    if (id.isEmpty())
        throw CloudPlatformError("no cloud project configured");
    initialized_ = true;
    projectId_ = id;
    co_return id;
}

void CloudPlatform::resetForTest()
{
    *this = CloudPlatform();
}

}  // namespace casoru
