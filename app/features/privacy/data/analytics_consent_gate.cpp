#include "app/features/privacy/data/analytics_consent_gate.h"

#include "app/core/service_registry.h"
#include "app/platform/cloud_platform.h"
#include "app/platform/preferences_store.h"

namespace casoru {

AnalyticsConsentGate& AnalyticsConsentGate::instance()
{
    return ServiceRegistry::current().get<AnalyticsConsentGate>();
}

QCoro::Task<bool> AnalyticsConsentGate::ensureLoaded()
{
    if (loaded_)
        co_return enabled_;
    bool value = false;
    try {
        value = PreferencesStore::instance().getBool(QString::fromLatin1(kPreferenceKey)).value_or(false);
    } catch (const PreferencesError&) {
        value = false;
    }
    loaded_ = true;
    if (value != enabled_) {
        enabled_ = value;
        emit enabledChanged();
    }
    co_return value;
}

QCoro::Task<> AnalyticsConsentGate::applyToFirebase()
{
    try {
        const bool consent = co_await ensureLoaded();
        CloudPlatform::instance().setAnalyticsCollectionEnabled(consent);
    } catch (...) {
    }
}

void AnalyticsConsentGate::resetForTest()
{
    enabled_ = false;
    loaded_ = false;
}

}  // namespace casoru
