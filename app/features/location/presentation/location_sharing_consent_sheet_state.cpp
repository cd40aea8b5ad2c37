/*
 * Hands the sheet's two requests to the shared consent gate: the load is awaited in a spawned
 * coroutine that answers through a script callback, the mark goes straight through.
 */
#include "app/features/location/presentation/location_sharing_consent_sheet_state.h"

#include <QPointer>

#include "app/core/spawn.h"
#include "app/features/location/data/location_sharing_consent_gate.h"

namespace casoru {

LocationSharingConsentSheetState::LocationSharingConsentSheetState(QObject* parent) : QObject(parent) {}

void LocationSharingConsentSheetState::ensureLoaded(const QJSValue& then)
{
    spawnGuarded(
        [self = QPointer(this), then]() -> QCoro::Task<> {
            // The sheet may close during this wait, which is why `self` is tested only after it.
            const bool seen = co_await LocationSharingConsentGate::instance().ensureLoaded();
            // The engine that gave the callback goes with this object.
            if (self && then.isCallable())
                then.call({QJSValue(seen)});
        },
        QStringLiteral("locationSharing.consent"));
}

void LocationSharingConsentSheetState::markSeen()
{
    LocationSharingConsentGate::instance().markSeen();
}

}  // namespace casoru
