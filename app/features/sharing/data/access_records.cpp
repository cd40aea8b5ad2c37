/*
 * Turns the JSON of sharing answers into records: invitations, homes, access requests, emergency
 * grants and ownership transfers. The helpers in accessjson peel off a wrapper key and look a
 * value up under several spellings, and each fromMap fills its record through them. A missing text
 * ends as a fallback, mostly an empty one, so a record comes out even of JSON that is not an
 * object. Access levels are narrowed to two words by RequestedAccess::normalize before they are
 * stored.
 */
#include "app/features/sharing/data/access_records.h"

#include "app/shared/utils/json_read.h"
#include "app/shared/utils/json_text.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {

using Json = nlohmann::ordered_json;

namespace accessjson {
namespace {

// Gives the value of the first key that is present and not null, so the order of keys is the order
// of preference. The pointer leads into map and must not outlive it.
const Json* firstNotNull(const Json& map, Keys keys)
{
    if (!map.is_object())
        return nullptr;
    for (std::string_view key : keys) {
        const auto it = map.find(std::string(key));
        if (it != map.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

}  // namespace

// Settles on the first key that is not null, even if its text is empty: from {"id": "", "Id": "7"}
// it never looks at "Id", while nonEmptyChain goes on and gives "7".
QString chain(const Json& map, Keys keys, const QString& fallback)
{
    const Json* v = firstNotNull(map, keys);
    return v ? jsontext::textOf(*v).value_or(fallback) : fallback;
}

QString nonEmptyChain(const Json& map, Keys keys, const QString& fallback)
{
    if (!map.is_object())
        return fallback;
    for (std::string_view key : keys) {
        const auto it = map.find(std::string(key));
        if (it == map.end())
            continue;
        const QString text = jsontext::textOf(*it).value_or(QString());
        if (!text.isEmpty())
            return text;
    }
    return fallback;
}

std::optional<QDateTime> time(const Json& map, Keys keys)
{
    const Json* v = firstNotNull(map, keys);
    if (!v)
        return std::nullopt;
    // Only a text can hold an ISO-8601 time; a number's text never parses.
    return parseIsoTime(jsontext::textOf(*v).value_or(QString()));
}

// Unwraps one level, and only if the first non-null wrapper key holds an object. {"data": {"id":
// "a"}} gives {"id": "a"}, but {"id": "a", "value": 5} comes back whole, since value is then a
// field of the record itself.
Json asMap(const Json& data)
{
    if (!data.is_object())
        return Json::object();
    if (const Json* inner = firstNotNull(data, {"data", "Data", "value", "Value"}); inner && inner->is_object())
        return *inner;
    return data;
}

// Elements that are not objects are left out, so each row can go to a fromMap; a missing list and
// an empty one both give no rows.
QList<Json> asList(const Json& data)
{
    QList<Json> rows;
    const Json* list = firstNotNull(data, {"data", "Data", "items", "Items", "value", "Value"});
    if (!list || !list->is_array())
        return rows;
    for (const Json& row : *list) {
        if (row.is_object())
            rows.append(row);
    }
    return rows;
}

}  // namespace accessjson

// Has just two results: " View " becomes "view", and any other text, the empty one included,
// becomes "control". A caller that wants another default must put it in beforehand.
QString RequestedAccess::normalize(const QString& level)
{
    return level.trimmed().toLower() == QLatin1String("view") ? QStringLiteral("view") : QStringLiteral("control");
}

QString RequestedAccess::label(const QString& level)
{
    return normalize(level) == QLatin1String("view") ? QStringLiteral("View only") : QStringLiteral("Full control");
}

Invitation Invitation::fromMap(const Json& map)
{
    using namespace accessjson;
    Invitation i;
    i.id = chain(map, {"id", "Id", "invitationId"});
    i.token = chain(map, {"token", "Token"});
    i.link = chain(map, {"link", "Link", "url"});
    i.code = chain(map, {"code", "Code"});
    i.proposedAccessLevel = RequestedAccess::normalize(
        chain(map, {"proposedAccessLevel", "ProposedAccessLevel"}, QStringLiteral("control")));
    i.channel = chain(map, {"channel", "Channel"}, QStringLiteral("link"));
    if (map.is_object()) {
        // The first key that is not null decides, even if its list is empty: the break keeps
        // deviceIds from being added to resourceRefs.
        for (const char* key : {"resourceRefs", "ResourceRefs", "deviceIds", "DeviceIds"}) {
            const auto it = map.find(key);
            if (it == map.end() || it->is_null())
                continue;
            if (it->is_array()) {
                for (const Json& ref : *it) {
                    // A null element names no device.
                    if (const std::optional<QString> text = jsontext::textOf(ref))
                        i.resourceRefs.append(*text);
                }
            }
            break;
        }
    }
    i.expiresAt = accessjson::time(map, {"expiresAt", "ExpiresAt", "expiresAtUtc"});
    return i;
}

QString Invitation::deepLink() const
{
    if (!link.isEmpty())
        return link;
    return QStringLiteral("casoru://invite/") + QString::fromLatin1(encodePathSegment(token));
}

Home Home::fromMap(const Json& map)
{
    using namespace accessjson;
    return Home{chain(map, {"id", "Id", "homeId"}), chain(map, {"name", "Name"}), chain(map, {"role", "Role"})};
}

AccessRequest AccessRequest::fromMap(const Json& map)
{
    using namespace accessjson;
    AccessRequest r;
    r.id = nonEmptyChain(map, {"id", "Id", "requestId", "RequestId"});
    r.resourceId = nonEmptyChain(map, {"resourceId", "ResourceId", "deviceId", "DeviceId"});
    r.resourceName = nonEmptyChain(map, {"resourceName", "ResourceName", "deviceName"});
    // Can hold a name or a user id as well as an address: the keys run from the email down to the
    // bare id, so that there is something to show.
    r.requesterEmail = nonEmptyChain(
        map,
        {"requesterEmail", "RequesterEmail", "requesterName", "RequesterName", "requesterUserId", "RequesterUserId"});
    // An absent level must become "view" before normalize, which would turn an empty text into
    // "control".
    r.requestedAccess =
        RequestedAccess::normalize(nonEmptyChain(map, {"requestedAccess", "RequestedAccess"}, QStringLiteral("view")));
    r.status = nonEmptyChain(map, {"status", "Status"}, QStringLiteral("pending"));
    return r;
}

bool AccessRequest::isPending() const
{
    return status.trimmed().toLower() == QLatin1String("pending");
}

EmergencyGrant EmergencyGrant::fromMap(const Json& map)
{
    using namespace accessjson;
    EmergencyGrant g;
    g.resourceId = nonEmptyChain(map, {"resourceId", "ResourceId", "deviceId", "DeviceId"});
    g.resourceName = nonEmptyChain(map, {"resourceName", "ResourceName", "deviceName"});
    g.granteeUserId = nonEmptyChain(map, {"granteeUserId", "GranteeUserId", "userId"});
    g.granteeEmail = nonEmptyChain(
        map, {"granteeEmail", "GranteeEmail", "granteeName", "GranteeName", "granteeUserId", "GranteeUserId"});
    g.reason = nonEmptyChain(map, {"reason", "Reason"});
    // Prefers the Utc spelling, the reverse of Invitation, which matters if an answer carries
    // both.
    g.expiresAt = accessjson::time(map, {"expiresAtUtc", "ExpiresAtUtc", "expiresAt", "ExpiresAt"});
    return g;
}

OwnershipTransfer OwnershipTransfer::fromMap(const Json& map)
{
    using namespace accessjson;
    OwnershipTransfer t;
    t.id = nonEmptyChain(map, {"id", "Id", "transferId", "TransferId"});
    t.resourceId = nonEmptyChain(map, {"resourceId", "ResourceId", "deviceId", "DeviceId"});
    t.resourceName = nonEmptyChain(map, {"resourceName", "ResourceName", "deviceName", "DeviceName"});
    t.fromEmail = nonEmptyChain(map, {"fromEmail", "FromEmail", "fromName", "FromName", "fromUserId", "FromUserId"});
    t.toEmail = nonEmptyChain(map, {"toEmail", "ToEmail", "toName", "ToName", "toUserId", "ToUserId"});
    // An absent or empty status is stored as "pending", so isPending answers true for such a
    // transfer.
    t.status = nonEmptyChain(map, {"status", "Status"}, QStringLiteral("pending"));
    return t;
}

bool OwnershipTransfer::isPending() const
{
    return status.trimmed().toLower() == QLatin1String("pending");
}

}  // namespace casoru
