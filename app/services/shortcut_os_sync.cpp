#include "app/services/shortcut_os_sync.h"
#include "app/core/service_registry.h"

namespace casoru {

ShortcutOsSync& ShortcutOsSync::instance()
{
    return ServiceRegistry::current().get<ShortcutOsSync>();
}

void ShortcutOsSync::initialize()
{
    if (initialized_)
        return;
    initialized_ = true;
    // The one sync of the stored shortcuts: with no tile surface on the
    // desktop there is nothing to publish them to.
    ++syncs_;
}

}  // namespace casoru
