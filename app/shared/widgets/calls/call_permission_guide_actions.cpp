/*
 * Asks the registry's PrivacySettingsOpener to open the page and hands its answer back to the
 * guide, logging a line when nothing was opened.
 */
#include "app/shared/widgets/calls/call_permission_guide_actions.h"

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/privacy_settings.h"

namespace casoru {

bool CallPermissionGuideActions::openSettings()
{
    const bool opened = ServiceRegistry::current().get<PrivacySettingsOpener>().open();
    if (!opened)
        debugPrint(QStringLiteral("[CallPermissionGuide] no privacy settings page on this desktop"));
    return opened;
}

}  // namespace casoru
