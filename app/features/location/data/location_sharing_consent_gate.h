#pragma once
// Whether the explanation of location sharing was seen on this computer,
// stored under "location_sharing_consent_seen" without a user id: once one
// account has read it, nobody here is shown it again. A store that cannot
// be read counts as not seen; a write that fails still counts as seen until
// the application ends.
//
//   auto& gate = LocationSharingConsentGate::instance();
//   const bool seen = co_await gate.ensureLoaded();
//   gate.markSeen();

#include "app/services/stored_consent_flag.h"

namespace casoru {

class LocationSharingConsentGate : public StoredConsentFlag {
    Q_OBJECT
public:
    static constexpr const char* kPreferenceKey = "location_sharing_consent_seen";

    explicit LocationSharingConsentGate(QObject* parent = nullptr) : StoredConsentFlag(kPreferenceKey, parent) {}

    static LocationSharingConsentGate& instance();

    // The value in memory: false until loaded or marked in this run.
    bool hasSeen() const { return enabled(); }
    void markSeen() { store(true); }
};

}  // namespace casoru
