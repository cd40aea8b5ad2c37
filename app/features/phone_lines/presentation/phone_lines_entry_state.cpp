/*
 * Exposes the shared company flag to QML: shown() reads it live, its changes are passed on as
 * shownChanged(), and completing the component requests the companies.
 */
#include "app/features/phone_lines/presentation/phone_lines_entry_state.h"

#include "app/core/spawn.h"
#include "app/shared/services/user_service.h"

namespace casoru {

PhoneLinesEntryState::PhoneLinesEntryState(QObject* parent) : QObject(parent)
{
    connect(&CompanyAccess::hasCompany(), &CompanyFlag::valueChanged, this, &PhoneLinesEntryState::shownChanged);
}

bool PhoneLinesEntryState::shown() const
{
    return CompanyAccess::hasCompany().value();
}

void PhoneLinesEntryState::componentComplete()
{
    spawnGuarded(CompanyAccess::ensureLoaded(), QStringLiteral("settings.company"));
}

}  // namespace casoru
