/*
 * Stores the analytics choice and switches the cloud platform's collection to match. The setter
 * stores first because the second step takes no value: it reads the consent back through the gate.
 */
#include "app/features/privacy/data/analytics_consent_gate.h"

#include "app/core/service_registry.h"
#include "app/platform/cloud_platform.h"

namespace casoru {

AnalyticsConsentGate& AnalyticsConsentGate::instance()
{
    return ServiceRegistry::current().get<AnalyticsConsentGate>();
}

QCoro::Task<> AnalyticsConsentGate::setEnabled(bool value)
{
    store(value);
    co_await applyToFirebase();
}

QCoro::Task<> AnalyticsConsentGate::applyToFirebase()
{
    // Loading never fails: an unreadable store reads as no.
    const bool consent = co_await ensureLoaded();
    try {
        CloudPlatform::instance().setAnalyticsCollectionEnabled(consent);
    } catch (...) {
    }
}

}  // namespace casoru
