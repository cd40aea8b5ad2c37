#include "app/platform/location_permission.h"

#include "app/platform/geo_source.h"
#include "app/platform/preferences_store.h"

#include <QPointer>

#include <exception>

namespace casoru {

namespace {

bool locationPermissionStored()
{
    try {
        return PreferencesStore::instance()
            .getBool(QString::fromLatin1(LocationPermission::kGrantedKey))
            .value_or(false);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

LocationPermission::LocationPermission(std::function<bool()> serviceProbe, QObject* parent)
    : QObject(parent), serviceProbe_(std::move(serviceProbe))
{}

bool LocationPermission::serviceEnabled()
{
    try {
        return serviceProbe_ ? serviceProbe_() : GeoSource::makeDefault()->serviceEnabled();
    } catch (const std::exception&) {
        return false;
    }
}

LocationPermission::Status LocationPermission::status()
{
    return grantedThisRun_ || locationPermissionStored() ? Status::always : Status::denied;
}

QCoro::Task<LocationPermission::Status> LocationPermission::requestAfterPrePrompt()
{
    grantedThisRun_ = true;
    try {
        PreferencesStore::instance().setBool(QString::fromLatin1(kGrantedKey), true);
    } catch (const std::exception&) {
        // Granted for this run only.
    }
    co_return Status::always;
}

bool LocationPermission::openAppSettings()
{
    return false;
}

QCoro::Task<LocationPermission::Status> LocationPermission::request()
{
    if (status() == Status::always || !asker_)
        co_return status();
    QPointer<LocationPermission> self(this);
    const Asker ask = asker_;
    const bool yes = co_await ask();
    if (!self)
        co_return Status::denied;
    if (!yes)
        co_return Status::denied;
    grantedThisRun_ = true;
    try {
        PreferencesStore::instance().setBool(QString::fromLatin1(kGrantedKey), true);
    } catch (const std::exception&) {
        // Granted for this run only.
    }
    co_return Status::always;
}

}  // namespace casoru
