/*
 * Builds the requests of a device's settings page and hands each to ApiClient::request. The
 * answers are not read, so a call counts as done once the request returns without raising. User
 * and device travel in the query and new settings in a JSON body; a deletion has no body. Both
 * auto-update calls end in one helper and so send the same members.
 */
#include "app/features/devices/data/device_settings_api.h"

#include "app/core/clock.h"
#include "app/shared/services/api_client.h"

namespace casoru {
namespace {

// The strings are taken by value: the coroutine keeps its own copies in its frame, so the caller's
// may go away while the request is pending.
QCoro::Task<> sendAutoUpdate(QString path, QString deviceId, bool enabled, int hour, QString userId)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("deviceId"), deviceId}};
    Json body;
    body["AutoUpdateEnabled"] = enabled;
    body["AutoUpdateHour"] = hour;
    body["TimeZoneOffsetMinutes"] = DeviceSettingsApi::timeZoneOffsetMinutes();
    o.body = std::move(body);
    co_await ApiClient::request(path, o);
}

}  // namespace

int DeviceSettingsApi::timeZoneOffsetMinutes()
{
    // Taken for the present moment, so daylight saving counts while it is in force. Seconds become
    // minutes: 19800 / 60 = 330, and -12600 / 60 = -210.
    return Clock::instance().now().toLocalTime().offsetFromUtc() / 60;
}

QCoro::Task<> DeviceSettingsApi::updateAutoUpdate(QString kindWord, QString deviceId, bool enabled, int hour,
                                                  QString userId)
{
    return sendAutoUpdate(QStringLiteral("/") + kindWord + QStringLiteral("/updateAutoUpdate"), std::move(deviceId),
                          enabled, hour, std::move(userId));
}

QCoro::Task<> DeviceSettingsApi::updateTemperatureAutoUpdate(QString deviceId, bool enabled, int hour, QString userId)
{
    return sendAutoUpdate(QStringLiteral("/Temperature/updateAutoUpdate"), std::move(deviceId), enabled, hour,
                          std::move(userId));
}

QCoro::Task<> DeviceSettingsApi::renameExtension(QString userId, QString deviceId, Rename rename)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("deviceId"), deviceId}};
    Json body;
    body["DeviceName"] = rename.name.toStdString();
    body["WifiSSID"] = "";
    body["LocalIP"] = rename.localIp.toStdString();
    body["MacAddress"] = "";
    body["SocketCount"] = rename.socketCount;
    body["FrameworkVersion"] = rename.frameworkVersion.toStdString();
    o.body = std::move(body);
    co_await ApiClient::request(QStringLiteral("/Extension/update"), o);
}

QCoro::Task<> DeviceSettingsApi::deleteDevice(QString path, QString idKey, QString deviceId, QString userId)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    o.query = {{QStringLiteral("userId"), userId}, {idKey, deviceId}};
    co_await ApiClient::request(path, o);
}

}  // namespace casoru
