#include "app/features/devices/data/device_services.h"

#include <initializer_list>
#include <stdexcept>

#include "app/shared/models/device_models.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {
namespace {

using jsonread::firstPresent;

QString text(const Json& map, jsonread::Names keys, const QString& fallback = {})
{
    const Json* v = firstPresent(map, keys);
    return v ? model_json::textOf(*v).value_or(fallback) : fallback;
}

}  // namespace

QList<SocketItem> SocketsService::readSockets(const Json& data)
{
    QList<SocketItem> out;
    const Json* list = firstPresent(data, {"Sockets", "sockets"});
    if (!list)
        return out;  // a plug the backend lists without sockets has none
    if (!list->is_array())
        throw JsonTypeError(std::string("expected a list of sockets, got ") + list->type_name());
    int i = 0;
    for (const Json& row : *list) {
        if (!row.is_object())
            throw JsonTypeError(std::string("expected a socket row, got ") + row.type_name());
        ++i;
        SocketItem s;
        s.id = text(row, {"socketId", "SocketId", "id", "Id"}, QString::number(i));
        s.socketName = text(row, {"socketName", "SocketName", "name"}, QStringLiteral("Socket %1").arg(i));
        s.name = text(row, {"name", "Name"});
        out.append(s);
    }
    return out;
}

QCoro::Task<QList<SocketItem>> SocketsService::getByExtensionId(QString userId, QString extensionId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("extensionId"), extensionId}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/socket/getByExtensionId"), o);
    co_return readSockets(r.dataOrEmpty());
}

QCoro::Task<> SocketsService::update(QString userId, QString extensionId, QString socketId, QString icon, QString name,
                                     bool status)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.query = {{QStringLiteral("userId"), userId},
               {QStringLiteral("extensionId"), extensionId},
               {QStringLiteral("socketid"), socketId}};
    Json body;
    body["SocketName"] = name.toStdString();
    body["Icon"] = icon.toStdString();
    body["Status"] = status;
    o.body = std::move(body);
    co_await ApiClient::request(QStringLiteral("/socket/update"), o);
}

QCoro::Task<> SocketsService::add(QString userId, QString extensionId, QString icon, QString pinNumber,
                                  QString socketName)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("extensionId"), extensionId}};
    Json body;
    body["PinNumber"] = pinNumber.toStdString();
    body["SocketName"] = socketName.toStdString();
    body["Icon"] = icon.toStdString();
    body["Status"] = true;
    o.body = std::move(body);
    co_await ApiClient::request(QStringLiteral("/socket/add"), o);
}

QCoro::Task<> SocketsService::remove(QString userId, QString extensionId, QString socketId)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    o.query = {{QStringLiteral("userId"), userId},
               {QStringLiteral("extensionId"), extensionId},
               {QStringLiteral("socketid"), socketId}};
    co_await ApiClient::request(QStringLiteral("/socket/delete"), o);
}

QString HubDevicesService::fallbackName(const QString& id)
{
    if (id.isEmpty())
        return QStringLiteral("Hub");
    return QStringLiteral("Hub ") + (id.size() <= 6 ? id : id.right(6));
}

QList<HubDevice> HubDevicesService::readHubs(const Json& data)
{
    QList<HubDevice> out;
    const Json* list = firstPresent(data, {"Hubs", "hubs", "value"});
    if (!list || !list->is_array())
        return out;
    for (const Json& row : *list) {
        if (!row.is_object())
            continue;
        HubDevice h;
        h.id = text(row, {"deviceId", "DeviceId", "id", "Id"});
        h.deviceName = text(row, {"deviceName", "DeviceName"});
        if (h.deviceName.isEmpty())
            h.deviceName = fallbackName(h.id);
        out.append(h);
    }
    return out;
}

QCoro::Task<QList<HubDevice>> HubDevicesService::list()
{
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/Hub/getByUserId"));
    co_return readHubs(r.dataOrEmpty());
}

QList<IrDevice> IRService::readDevices(const Json& data)
{
    QList<IrDevice> out;
    // The backend has answered this list under each of these names.
    const Json* list = firstPresent(data, {"value", "data", "items", "Items", "devices", "Devices"});
    if (!list)
        list = &data;
    if (!list->is_array())
        return out;
    for (const Json& row : *list) {
        if (!row.is_object())
            continue;
        IrDevice d;
        d.id = text(row, {"id", "Id"});
        if (d.id.isEmpty())
            continue;
        d.label = text(row, {"label", "Label"}, QStringLiteral("IR Device"));
        d.brand = text(row, {"brand", "Brand"});
        d.deviceType = text(row, {"deviceType", "DeviceType"});
        d.controllerId = text(row, {"controllerId", "ControllerId"});
        d.userId = text(row, {"userId", "UserId"});
        out.append(d);
    }
    return out;
}

QCoro::Task<QList<IrDevice>> IRService::getDevices()
{
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/IR/devices"));
    co_return readDevices(r.dataOrEmpty());
}

IrDeviceDetail IRService::readDevice(const Json& data)
{
    IrDeviceDetail d;
    d.controllerId = text(data, {"controllerId", "ControllerId"});
    d.label = text(data, {"label", "Label"}, QStringLiteral("IR Device"));
    const Json* keys = firstPresent(data, {"keys", "Keys"});
    if (keys && keys->is_array()) {
        for (const Json& k : *keys)
            d.keys << model_json::textOf(k).value_or(QString());
    }
    const Json* learned = firstPresent(data, {"learned", "Learned"});
    if (learned && learned->is_object()) {
        for (const auto& [key, code] : learned->items()) {
            if (!code.is_object())
                continue;
            IrLearnedCode c;
            c.protocol = text(code, {"protocol", "Protocol"});
            c.dataHex = text(code, {"dataHex", "DataHex"});
            const Json* bits = firstPresent(code, {"nbits", "Nbits", "nBits"});
            c.nbits = bits && bits->is_number_integer() ? bits->get<int>() : 0;
            if (!c.protocol.isEmpty() && !c.dataHex.isEmpty() && c.nbits > 0)
                d.learned.append({QString::fromStdString(key), c});
        }
    }
    return d;
}

QCoro::Task<IrDeviceDetail> IRService::getDevice(QString id)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("id"), id}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/IR/device"), o);
    co_return readDevice(r.dataOrEmpty());
}

QCoro::Task<> IRService::saveLearned(QString id, QString key, QString protocol, QString dataHex, int nbits)
{
    // The id names the path segment of the device; one that could climb or
    // vanish would address another endpoint.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw std::invalid_argument("no infrared device id");
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.body = Json{{"key", key.toStdString()},
                  {"protocol", protocol.toStdString()},
                  {"dataHex", dataHex.toStdString()},
                  {"nbits", nbits},
                  {"repeat", 0}};
    const QString path =
        QStringLiteral("/IR/devices/") + QString::fromLatin1(encodePathSegment(id)) + QStringLiteral("/learned");
    co_await ApiClient::request(path, o);
}

}  // namespace casoru
