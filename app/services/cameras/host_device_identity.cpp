#include "app/services/cameras/host_device_identity.h"

#include <QSysInfo>
#include <QUuid>

#include <exception>
#include <optional>

#include "app/core/debug_print.h"
#include "app/platform/platform_info.h"
#include "app/platform/preferences_store.h"

namespace casoru {

namespace {

QString hostIdentityStored(const char* key, const QString& built, const char* existingLine, const char* newLine)
{
    PreferencesStore& prefs = PreferencesStore::instance();
    const std::optional<QString> stored = prefs.getString(QString::fromLatin1(key));
    if (stored && !stored->isEmpty()) {
        debugPrint(QString::fromLatin1(existingLine) + *stored);
        return *stored;
    }
    prefs.setString(QString::fromLatin1(key), built);
    debugPrint(QString::fromLatin1(newLine) + built);
    return built;
}

}  // namespace

QString HostDeviceIdentity::deviceId()
{
    try {
        return hostIdentityStored("device_id",
                                  platformName() + QLatin1Char('_') + QSysInfo::machineHostName() + QLatin1Char('_') +
                                      QUuid::createUuid().toString(QUuid::WithoutBraces),
                                  "[DeviceId] Using existing device ID: ", "[DeviceId] Generated new device ID: ");
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[DeviceId] Error getting device ID: ") + QString::fromUtf8(e.what()));
    }
    return QStringLiteral("unknown_device_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString HostDeviceIdentity::deviceName()
{
    try {
        return hostIdentityStored(
            "device_name", platformName() + QStringLiteral(" - ") + QSysInfo::machineHostName(),
            "[DeviceName] Using existing device name: ", "[DeviceName] Generated new device name: ");
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[DeviceName] Error getting device name: ") + QString::fromUtf8(e.what()));
    }
    return QStringLiteral("Unknown Device");
}

}  // namespace casoru
