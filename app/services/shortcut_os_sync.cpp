#include "app/services/shortcut_os_sync.h"

namespace casoru {

ShortcutOsSync& ShortcutOsSync::instance()
{
    static ShortcutOsSync s;
    return s;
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
