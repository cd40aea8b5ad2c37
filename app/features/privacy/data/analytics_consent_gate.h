#pragma once
// The analytics consent flag, stored per computer under
// "analytics_consent_enabled" (missing or unreadable: no).

#include <QObject>

#include <qcoro/qcorotask.h>

namespace casoru {

class AnalyticsConsentGate : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
public:
    static constexpr const char* kPreferenceKey = "analytics_consent_enabled";

    static AnalyticsConsentGate& instance();

    // Loads the consent once and answers it.
    QCoro::Task<bool> ensureLoaded();
    // Switches the cloud platform's analytics collection by the consent;
    // every failure is swallowed.
    QCoro::Task<> applyToFirebase();

    bool enabled() const { return enabled_; }
    bool isLoaded() const { return loaded_; }
    void resetForTest();

signals:
    void enabledChanged();

private:
    using QObject::QObject;
    bool enabled_ = false;
    bool loaded_ = false;
};

}  // namespace casoru
