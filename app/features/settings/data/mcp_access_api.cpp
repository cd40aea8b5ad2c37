/*
 * Reads the MCP permissions of an account into lists of plain records and sends changes to them
 * back. Each reader goes through readMcpList, which requests a path, lets McpAccessApi::listOf
 * pick the rows, builds one record per row and keeps those its filter accepts. Each setter builds
 * a JSON body and hands it to putMcp. Nothing is stored between calls, so a changed permission
 * shows only after the list is read again.
 */
#include "app/features/settings/data/mcp_access_api.h"

#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_text.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

QString mcpText(const Json& map, const char* camel, const char* pascal, const QString& fallback = {})
{
    return jsontext::field(map, camel, pascal).value_or(fallback);
}

// Only the JSON boolean true counts; "true" or 1 do not.
bool mcpFlag(const Json& map, const char* camel, const char* pascal, bool fallback)
{
    const Json* v = jsontext::entry(map, camel, pascal);
    if (!v)
        return fallback;
    // The fallback covers an absent entry only. With "enabled": "yes" the result is false,
    // although a ResourceAccess without that key counts as enabled.
    return v->is_boolean() && v->get<bool>();
}

// path and keep are held by value in the coroutine frame, so they survive the wait for the answer.
// key is a bare pointer and must outlive the request, as the literals passed below do.
template <class Record, class Keep>
QCoro::Task<QList<Record>> readMcpList(QString path, const char* key, Keep keep)
{
    const ApiResponse r = co_await ApiClient::request(path);
    QList<Record> records;
    for (const Json& row : McpAccessApi::listOf(r.dataOrEmpty(), key)) {
        Record record = Record::fromMap(row);
        // The filter has to look at the record before the move, which may leave its strings empty.
        if (keep(record))
            records.append(std::move(record));
    }
    co_return records;
}

// The answer is dropped, so a caller learns of a failure only through an exception.
QCoro::Task<> putMcp(QString path, Json body)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.body = std::move(body);
    co_await ApiClient::request(path, std::move(o));
}

}  // namespace

ResourceAccess ResourceAccess::fromMap(const Json& map)
{
    ResourceAccess r;
    r.resource = mcpText(map, "resource", "Resource");
    r.label = mcpText(map, "label", "Label");
    r.description = mcpText(map, "description", "Description");
    r.supportsWrite = mcpFlag(map, "supportsWrite", "SupportsWrite", false);
    r.enabled = mcpFlag(map, "enabled", "Enabled", true);
    r.canWrite = mcpFlag(map, "canWrite", "CanWrite", false);
    return r;
}

ShareMcpRow ShareMcpRow::fromMap(const Json& map)
{
    ShareMcpRow s;
    s.sharedUserId = mcpText(map, "sharedUserId", "SharedUserId");
    s.sharedEmail = mcpText(map, "sharedEmail", "SharedEmail");
    s.deviceId = mcpText(map, "deviceId", "DeviceId");
    s.mcpEnabled = mcpFlag(map, "mcpEnabled", "McpEnabled", false);
    s.mcpCanWrite = mcpFlag(map, "mcpCanWrite", "McpCanWrite", false);
    return s;
}

EligibleDevice EligibleDevice::fromMap(const Json& map)
{
    EligibleDevice d;
    d.deviceId = mcpText(map, "deviceId", "DeviceId");
    d.canWrite = mcpFlag(map, "canWrite", "CanWrite", false);
    d.source = mcpText(map, "source", "Source", QStringLiteral("own"));
    return d;
}

OwnedDevice OwnedDevice::fromMap(const Json& map)
{
    OwnedDevice d;
    d.id = mcpText(map, "id", "Id");
    // The id must be read first because it is the name's fallback: {"id": "a1"} gives the name
    // "a1".
    d.name = mcpText(map, "name", "Name", d.id);
    d.type = mcpText(map, "type", "Type", QStringLiteral("device"));
    return d;
}

QList<Json> McpAccessApi::listOf(const Json& data, const char* key)
{
    QList<Json> rows;
    if (!data.is_object())
        return rows;
    const Json* list = nullptr;
    for (const char* k : {key, "value"}) {
        const auto it = data.find(k);
        // A named key that holds no array does not end the search: {"shares": null, "value": [{}]}
        // yields the one row under "value". An empty array under the named key does end it.
        if (it != data.end() && it->is_array()) {
            list = &*it;
            break;
        }
    }
    if (!list)
        return rows;
    for (const Json& row : *list) {
        if (row.is_object())
            rows.append(row);
    }
    return rows;
}

QCoro::Task<QList<ResourceAccess>> McpAccessApi::resources()
{
    return readMcpList<ResourceAccess>(QStringLiteral("/mcp-access/resources"), "resources",
                                       [](const ResourceAccess& r) { return !r.resource.isEmpty(); });
}

QCoro::Task<QList<ShareMcpRow>> McpAccessApi::myShares()
{
    return readMcpList<ShareMcpRow>(QStringLiteral("/mcp-access/my-shares"), "shares", [](const ShareMcpRow& s) {
        // Both ids are required because setShareMcp addresses a share by this pair.
        return !s.deviceId.isEmpty() && !s.sharedUserId.isEmpty();
    });
}

QCoro::Task<QList<EligibleDevice>> McpAccessApi::eligibleDevices()
{
    return readMcpList<EligibleDevice>(QStringLiteral("/mcp-access/eligible-devices"), "devices",
                                       [](const EligibleDevice& d) { return !d.deviceId.isEmpty(); });
}

QCoro::Task<QList<OwnedDevice>> McpAccessApi::myDevices()
{
    return readMcpList<OwnedDevice>(QStringLiteral("/shareabledevices/my-devices"), "devices",
                                    [](const OwnedDevice& d) { return !d.id.isEmpty(); });
}

QCoro::Task<> McpAccessApi::setShareMcp(QString sharedUserId, QString deviceId, bool enabled, bool canWrite)
{
    // This is no coroutine itself: the body is complete before putMcp starts and is moved into it,
    // so the parameters need not outlive this call.
    return putMcp(QStringLiteral("/mcp-access/share"),
                  Json{{"sharedUserId", sharedUserId.toStdString()},
                       {"deviceId", deviceId.toStdString()},
                       {"enabled", enabled},
                       {"canWrite", canWrite}});
}

QCoro::Task<> McpAccessApi::setOwnMcp(QString deviceId, bool enabled, bool canWrite)
{
    return putMcp(QStringLiteral("/mcp-access/own"),
                  Json{{"deviceId", deviceId.toStdString()}, {"enabled", enabled}, {"canWrite", canWrite}});
}

QCoro::Task<> McpAccessApi::setResourceMcp(QString resource, bool enabled, bool canWrite)
{
    return putMcp(QStringLiteral("/mcp-access/resource"),
                  Json{{"resource", resource.toStdString()}, {"enabled", enabled}, {"canWrite", canWrite}});
}

}  // namespace casoru
