#include "app/features/location/data/location_sharing_consent_gate.h"

#include "app/core/service_registry.h"

namespace casoru {

LocationSharingConsentGate& LocationSharingConsentGate::instance()
{
    return ServiceRegistry::current().get<LocationSharingConsentGate>();
}

}  // namespace casoru
