#pragma once
// The client of what an AI assistant may use through the service's MCP
// server: the parts of the account it may read and act on, the user's own
// devices it may use and control, and, per device shared with another
// person, whether that person's assistant may use it.
//
// Every key is read in camelCase, then PascalCase. A text field takes the
// value's text form (the default when both keys are absent or null); a flag
// is true only for the JSON boolean true (its default when both keys are
// absent). A list answer is read from its named key, else "value"; elements
// that are not objects are skipped and entries without their ids dropped.
// Failures of a request reach the caller as ApiException.
//
//   const QList<ResourceAccess> parts = co_await McpAccessApi::resources();
//   co_await McpAccessApi::setResourceMcp("messages", true, false);

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

// One part of the account (messages, sharing...).
struct ResourceAccess {
    QString resource;
    QString label;
    QString description;
    bool supportsWrite = false;  // it has an act permission at all
    bool enabled = true;         // the AI may read it
    bool canWrite = false;       // the AI may also act

    static ResourceAccess fromMap(const nlohmann::ordered_json& map);
};

// One device shared with one person, and what that person's AI may do with it.
struct ShareMcpRow {
    QString sharedUserId;
    QString sharedEmail;
    QString deviceId;
    bool mcpEnabled = false;
    bool mcpCanWrite = false;

    static ShareMcpRow fromMap(const nlohmann::ordered_json& map);
};

// A device the AI may use now.
struct EligibleDevice {
    QString deviceId;
    bool canWrite = false;
    QString source;  // "own" for the user's own devices, else the kind of share

    static EligibleDevice fromMap(const nlohmann::ordered_json& map);
};

// One of the user's own devices.
struct OwnedDevice {
    QString id;
    QString name;  // the id when the device has no name
    QString type;  // "device" when the server names none

    static OwnedDevice fromMap(const nlohmann::ordered_json& map);
};

class McpAccessApi {
public:
    // GET "/mcp-access/resources": entries with a resource key.
    static QCoro::Task<QList<ResourceAccess>> resources();
    // GET "/mcp-access/my-shares": entries with a device and a person.
    static QCoro::Task<QList<ShareMcpRow>> myShares();
    // GET "/mcp-access/eligible-devices": entries with a device id.
    static QCoro::Task<QList<EligibleDevice>> eligibleDevices();
    // GET "/shareabledevices/my-devices": entries with an id.
    static QCoro::Task<QList<OwnedDevice>> myDevices();

    // PUT "/mcp-access/share" {"sharedUserId", "deviceId", "enabled", "canWrite"}.
    static QCoro::Task<> setShareMcp(QString sharedUserId, QString deviceId, bool enabled, bool canWrite);
    // PUT "/mcp-access/own" {"deviceId", "enabled", "canWrite"}.
    static QCoro::Task<> setOwnMcp(QString deviceId, bool enabled, bool canWrite);
    // PUT "/mcp-access/resource" {"resource", "enabled", "canWrite"}.
    static QCoro::Task<> setResourceMcp(QString resource, bool enabled, bool canWrite);

    // The objects of the list under key in a data object, else under "value".
    static QList<nlohmann::ordered_json> listOf(const nlohmann::ordered_json& data, const char* key);
};

}  // namespace casoru
