#pragma once
// The one client of the service's connections between users and of its user
// search, and the records both answer. A connection is asked for by the other
// user's e-mail address, accepted or declined by them, and removed by either
// side; the same removal declines an incoming request and cancels an outgoing
// one.
//
//   const QList<ConnectionListItem> waiting = co_await ConnectionsApi::list("incoming");
//   for (const ConnectionListItem& c : waiting) show(c.user.displayName());
//
// Every key is read in camelCase, then PascalCase; any JSON value but null is
// taken in its text form (the number 17 becomes "17"). No call catches: a
// failed request reaches the caller as ApiException.

#include <QList>
#include <QString>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

// A user inside a connection row.
struct ConnectionUser {
    QString userId;  // empty when missing
    std::optional<QString> email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> pictureUrl;

    // A map that is not an object (or none) reads as an empty one.
    static ConnectionUser fromJson(const nlohmann::ordered_json& map);
    // {"userId", "email", "firstName", "lastName", "pictureUrl"}, absent
    // fields as null: the row format of the per-user "connections:" record,
    // which the caller identity lookup reads too.
    nlohmann::ordered_json toJson() const;
    // First and last name; else the e-mail; else the user id; else "User".
    QString displayName() const;
};

// One row of a connection list.
struct ConnectionListItem {
    QString connectionId;
    QString status;  // free text from the server, only shown
    ConnectionUser user;

    // A "user" entry that is present but not an object throws JsonTypeError.
    static ConnectionListItem fromJson(const nlohmann::ordered_json& map);
    // {"connectionId", "status", "user": ConnectionUser::toJson()}.
    nlohmann::ordered_json toJson() const;
};

// One hit of the user search.
struct ConnectionSearchResult {
    std::optional<QString> userId;  // absent where the server does not name it
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> accountName;  // the public handle without "@"
    std::optional<QString> status;       // "Connected", "Incoming", "Outgoing" or no relation
    std::optional<QString> connectionId;
    std::optional<QString> pictureUrl;

    static ConnectionSearchResult fromJson(const nlohmann::ordered_json& map);
    // "@" and the trimmed account name, when that is not empty.
    std::optional<QString> atHandle() const;
    // Names; else the handle; else the e-mail; else the phone; else "User".
    QString displayName() const;
};

class ConnectionsApi {
public:
    // GET "/connections/list?type=<type>" ("connected", "outgoing" or "incoming").
    static QCoro::Task<QList<ConnectionListItem>> list(QString type);
    // GET "/connections/search?q=<text>", the text unchanged.
    static QCoro::Task<QList<ConnectionSearchResult>> search(QString text);
    // POST "/connections/request" {"targetEmail": email}.
    static QCoro::Task<> request(QString email);
    // POST "/connections/<connectionId>/accept".
    static QCoro::Task<> accept(QString connectionId);
    // DELETE "/connections/<connectionId>".
    static QCoro::Task<> remove(QString connectionId);

    // The rows of a list or search answer's data object: its "data" entry,
    // else "Data", when that is an array; object elements only.
    static QList<nlohmann::ordered_json> extractList(const std::optional<nlohmann::ordered_json>& data);
    // "/connections/<id>" (with suffix), the id as one encoded segment.
    static QString connectionPath(const QString& connectionId, const QString& suffix = {});
};

}  // namespace casoru
