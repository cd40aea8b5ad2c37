#include "app/services/location_consent_gate.h"

namespace casoru {

QCoro::Task<> LocationConsentGate::setEnabled(bool value)
{
    store(value);
    co_return;
}

}  // namespace casoru
