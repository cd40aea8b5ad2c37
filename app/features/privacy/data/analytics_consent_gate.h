#pragma once
// Whether usage analytics may be collected by the cloud app platform, stored
// per computer under "analytics_consent_enabled" (off until the user turns
// it on). The flag only switches the platform's own collection; nothing
// else in the application sends analytics.

#include "app/services/stored_consent_flag.h"

namespace casoru {

class AnalyticsConsentGate : public StoredConsentFlag {
    Q_OBJECT
public:
    static constexpr const char* kPreferenceKey = "analytics_consent_enabled";

    explicit AnalyticsConsentGate(QObject* parent = nullptr) : StoredConsentFlag(kPreferenceKey, parent) {}

    static AnalyticsConsentGate& instance();

    // Stores the flag, then hands it to the platform.
    QCoro::Task<> setEnabled(bool value);
    // Switches the platform's analytics collection by the consent; every
    // failure is swallowed. The desktop platform collects nothing, so here
    // the switch is only recorded.
    QCoro::Task<> applyToFirebase();
};

}  // namespace casoru
