/*
 * Answers a permission request with whatever status() says, overrides included.
 */
#include "app/platform/notification_permission.h"

namespace casoru {

QCoro::Task<NotificationPermission::Status> NotificationPermission::request()
{
    co_return status();
}

}  // namespace casoru
