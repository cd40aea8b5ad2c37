#include "app/services/stored_consent_flag.h"

#include "app/platform/preferences_store.h"

#include <exception>

namespace casoru {

StoredConsentFlag::StoredConsentFlag(const char* key, QObject* parent) : QObject(parent), key_(QString::fromLatin1(key))
{}

QCoro::Task<bool> StoredConsentFlag::ensureLoaded()
{
    if (loaded_)
        co_return enabled_;
    bool value = false;
    try {
        // Absent, or anything but a boolean: no consent.
        value = PreferencesStore::instance().getBool(key_).value_or(false);
    } catch (const std::exception&) {
        value = false;
    }
    loaded_ = true;
    publish(value);
    co_return value;
}

void StoredConsentFlag::store(bool value)
{
    try {
        PreferencesStore::instance().setBool(key_, value);
    } catch (const std::exception&) {
        // The choice holds for this run; the next start reads what the file kept.
    }
    loaded_ = true;
    publish(value);
}

void StoredConsentFlag::publish(bool value)
{
    if (value == enabled_)
        return;
    enabled_ = value;
    emit enabledChanged();
}

void StoredConsentFlag::resetForTest()
{
    loaded_ = false;
    publish(false);
}

}  // namespace casoru
