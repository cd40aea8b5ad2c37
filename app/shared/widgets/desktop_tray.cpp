/*
 * Looks up TrayAvailability once at construction and relays its change signal; without one,
 * available() stays false.
 */
#include "app/shared/widgets/desktop_tray.h"

#include "app/core/service_registry.h"

namespace casoru {

DesktopTray::DesktopTray(QObject* parent) : QObject(parent)
{
    source_ = ServiceRegistry::current().tryGet<TrayAvailability>();
    if (source_)
        connect(source_, &TrayAvailability::availableChanged, this, &DesktopTray::availableChanged);
}

}  // namespace casoru
