#pragma once
// The requests of a device's settings page besides the socket ones:
// renaming a plug, the automatic firmware update window and deleting a
// device. Each goes through ApiClient and fails with what it raises.

#include <QString>

#include <qcoro/qcorotask.h>

namespace casoru {

class DeviceSettingsApi {
public:
    // The computer's offset from UTC now, in whole minutes, east positive.
    static int timeZoneOffsetMinutes();

    // PUT "/<kindWord>/updateAutoUpdate" with the query userId and deviceId
    // and {"AutoUpdateEnabled", "AutoUpdateHour", "TimeZoneOffsetMinutes"}.
    static QCoro::Task<> updateAutoUpdate(QString kindWord, QString deviceId, bool enabled, int hour, QString userId);
    // The same for a temperature sensor ("/Temperature/updateAutoUpdate").
    static QCoro::Task<> updateTemperatureAutoUpdate(QString deviceId, bool enabled, int hour, QString userId);

    struct Rename {
        QString name;
        QString localIp;
        int socketCount = 0;
        QString frameworkVersion;
    };
    // PUT "/Extension/update" with the query userId and deviceId and
    // {"DeviceName", "WifiSSID", "LocalIP", "MacAddress", "SocketCount",
    // "FrameworkVersion"}; the network name and MAC address stay empty.
    static QCoro::Task<> renameExtension(QString userId, QString deviceId, Rename rename);

    // DELETE path with the query userId and idKey = deviceId.
    static QCoro::Task<> deleteDevice(QString path, QString idKey, QString deviceId, QString userId);
};

}  // namespace casoru
