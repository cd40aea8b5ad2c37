#pragma once
// The records of access beyond direct shares: invitations to devices, homes,
// requests for access, emergency grants in force and proposals to hand a
// device to another owner; the person a sheet acts on; and the readers the
// two access clients share.
//
// Two reading rules serve the records:
//   - a chain takes the first listed key whose value is not null, as text;
//   - a non-empty chain takes the first listed key whose text is not empty.
// Keys are matched exactly as listed (the lists spell both cases where the
// server uses both). Every reader takes any JSON value and never throws.
//
//   const Invitation inv = Invitation::fromMap(accessjson::asMap(answer));
//   for (const Json& row : accessjson::asList(data)) requests.append(AccessRequest::fromMap(row));

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace casoru {

namespace accessjson {

using Keys = std::initializer_list<std::string_view>;

// The first key whose value is not null, in its text form; else fallback.
QString chain(const nlohmann::ordered_json& map, Keys keys, const QString& fallback = {});
// The first key whose text form is not empty; else fallback.
QString nonEmptyChain(const nlohmann::ordered_json& map, Keys keys, const QString& fallback = {});
// The first key whose value is not null, read as an ISO-8601 time in UTC;
// none when absent or when its text is not such a time.
std::optional<QDateTime> time(const nlohmann::ordered_json& map, Keys keys);
// The object a single-record answer holds: the inner object under "data",
// "Data", "value" or "Value" (the first present) when that is an object,
// else the data itself; an empty object for anything but an object.
nlohmann::ordered_json asMap(const nlohmann::ordered_json& data);
// The rows a list answer holds: the first present of "data", "Data",
// "items", "Items", "value", "Value" when it is a list, its objects only;
// empty in every other case.
QList<nlohmann::ordered_json> asList(const nlohmann::ordered_json& data);

}  // namespace accessjson

// The two levels of access to a device.
struct RequestedAccess {
    // "view" for any letter case of "view" with spaces around it; "control"
    // for everything else, the empty text included.
    static QString normalize(const QString& level);
    // "View only" or "Full control".
    static QString label(const QString& level);
};

// An invitation to one or more devices, by link, code or QR.
struct Invitation {
    QString id;
    QString token;
    QString link;
    QString code;
    QString proposedAccessLevel;  // "view" or "control"
    QString channel;              // "link" when the server names none
    QStringList resourceRefs;     // device ids
    std::optional<QDateTime> expiresAt;

    static Invitation fromMap(const nlohmann::ordered_json& map);
    // The server's link, else the app's own link to the token.
    QString deepLink() const;
};

// A home the user belongs to, with the user's role in it.
struct Home {
    QString id;
    QString name;
    QString role;

    static Home fromMap(const nlohmann::ordered_json& map);
};

// Someone asks for access to a device.
struct AccessRequest {
    QString id;
    QString resourceId;
    QString resourceName;
    QString requesterEmail;   // the best label of the person asking
    QString requestedAccess;  // "view" or "control"
    QString status;

    static AccessRequest fromMap(const nlohmann::ordered_json& map);
    bool isPending() const;
};

// An emergency access in force; named by its device and its grantee.
struct EmergencyGrant {
    QString resourceId;
    QString resourceName;
    QString granteeUserId;
    QString granteeEmail;  // the best label of the grantee
    QString reason;
    std::optional<QDateTime> expiresAt;

    static EmergencyGrant fromMap(const nlohmann::ordered_json& map);
};

// A proposal to move a device's ownership to another person.
struct OwnershipTransfer {
    QString id;
    QString resourceId;
    QString resourceName;
    QString fromEmail;  // label of the present owner
    QString toEmail;    // label of the proposed owner
    QString status;

    static OwnershipTransfer fromMap(const nlohmann::ordered_json& map);
    bool isPending() const;
};

// The person a sheet acts on; the empty target has both texts empty.
struct PickedTarget {
    QString userId;
    QString email;

    // The e-mail when there is one, else the user id.
    QString label() const { return email.isEmpty() ? userId : email; }
    bool isReady() const { return !userId.isEmpty() || !email.isEmpty(); }
};

// A device offered to an access sheet, with the level the person holds.
struct AccessDeviceRef {
    QString deviceId;
    QString deviceName;
    QString level;  // "view" or "control"
};

}  // namespace casoru
