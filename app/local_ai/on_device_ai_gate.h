#pragma once
// The on-device AI switch, stored under the preference "on_device_ai_enabled".
// On first load without a stored value it is derived once from traces of
// earlier on-device use and stored, so it is never derived again.

#include <QObject>

#include <qcoro/qcorotask.h>

namespace casoru {

class OnDeviceAiGate : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
public:
    static constexpr const char* kPreferenceKey = "on_device_ai_enabled";

    static OnDeviceAiGate& instance();

    // Loads the switch once and answers it.
    QCoro::Task<bool> ensureLoaded();
    // Stores the switch, marks it loaded and tells listeners when it changed.
    QCoro::Task<> setEnabled(bool enabled);

    bool enabled() const { return enabled_; }
    bool isLoaded() const { return loaded_; }
    void resetForTest();

signals:
    void enabledChanged();

private:
    using QObject::QObject;
    static bool derivedDefault();
    void publish(bool enabled);

    bool enabled_ = false;
    bool loaded_ = false;
};

}  // namespace casoru
