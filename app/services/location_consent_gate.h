#pragma once
// Whether this computer may collect the user's location at all, stored per
// computer under "location_tracking_consent" (off until the user turns it
// on). Tracking listens to `enabledChanged`: consent taken back stops it at
// once, whatever the server's own setting says.
//
//   auto& gate = ServiceRegistry::current().get<LocationConsentGate>();
//   bool yes = co_await gate.ensureLoaded();   // the stored choice, once per run
//   gate.isOn();                               // what this run knows, no loading
//   co_await gate.setEnabled(true);

#include "app/services/stored_consent_flag.h"

namespace casoru {

class LocationConsentGate : public StoredConsentFlag {
    Q_OBJECT
public:
    static constexpr const char* kPreferenceKey = "location_tracking_consent";

    explicit LocationConsentGate(QObject* parent = nullptr) : StoredConsentFlag(kPreferenceKey, parent) {}

    // The value in memory: off until loaded or set in this run.
    bool isOn() const { return enabled(); }

    QCoro::Task<> setEnabled(bool value);
};

}  // namespace casoru
