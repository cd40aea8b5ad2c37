/*
 * Reads and writes one boolean under kKey in the preferences store; a choice that was never stored
 * reads as off.
 */
#include "app/features/devices/domain/auto_fix_settings.h"

#include "app/platform/preferences_store.h"

namespace casoru {

bool AutoFixSettings::isEnabled()
{
    return PreferencesStore::instance().getBool(QString::fromLatin1(kKey)).value_or(false);
}

void AutoFixSettings::setEnabled(bool enabled)
{
    PreferencesStore::instance().setBool(QString::fromLatin1(kKey), enabled);
}

}  // namespace casoru
