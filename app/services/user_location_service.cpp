#include "app/services/user_location_service.h"

#include <QGuiApplication>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"

namespace casoru {

UserLocationService& UserLocationService::instance()
{
    return ServiceRegistry::current().get<UserLocationService>();
}

void UserLocationService::initialize()
{
    if (initialized_)
        return;
    initialized_ = true;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &UserLocationService::onApplicationStateChanged);
}

void UserLocationService::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Tracking resumes and pauses with the application once a position
    // source exists; without one there is nothing to resume.
    Q_UNUSED(state);
}

QCoro::Task<> UserLocationService::syncFromServer(bool sharingEnabled)
{
    initialize();
    serverSharing_ = sharingEnabled;
    if (!sharingEnabled && tracking_) {
        tracking_ = false;
        debugPrint(QStringLiteral("[Location] tracking stopped: sharing is off"));
    }
    co_return;
}

}  // namespace casoru
