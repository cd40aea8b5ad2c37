/*
 * Turns calls on user connections into REST requests and their JSON answers into records. The two
 * reading calls pass the answer through extractList and then build one record per row with the
 * matching fromJson; the three changing calls ignore the answer's body and report only by
 * completing or throwing. Calls that name a connection build their path with connectionPath, which
 * refuses some ids before a request is made. The records also choose the name to show for a
 * person, falling back from one field to the next.
 */
#include "app/shared/services/connections_api.h"

#include <stdexcept>

#include "app/shared/models/device_models.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_text.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// Trimming the ends removes the joining blank when one part is missing: "Ann" with no last name
// gives "Ann". With neither part the result is empty, which callers take as the sign to try the
// next field.
QString joinedName(const std::optional<QString>& first, const std::optional<QString>& last)
{
    return (first.value_or(QString()) + QLatin1Char(' ') + last.value_or(QString())).trimmed();
}

bool present(const std::optional<QString>& v)
{
    return v && !v->isEmpty();
}

}  // namespace

ConnectionUser ConnectionUser::fromJson(const Json& map)
{
    ConnectionUser u;
    u.userId = jsontext::field(map, "userId", "UserId").value_or(QString());
    u.email = jsontext::field(map, "email", "Email");
    u.firstName = jsontext::field(map, "firstName", "FirstName");
    u.lastName = jsontext::field(map, "lastName", "LastName");
    u.pictureUrl = jsontext::field(map, "pictureUrl", "PictureUrl");
    return u;
}

Json ConnectionUser::toJson() const
{
    // Absent values are written as null rather than left out, so each key is present in the row.
    // An empty but present string stays "".
    const auto orNull = [](const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); };
    return Json{{"userId", userId.toStdString()},
                {"email", orNull(email)},
                {"firstName", orNull(firstName)},
                {"lastName", orNull(lastName)},
                {"pictureUrl", orNull(pictureUrl)}};
}

// Takes the first choice that has text. With no names, no e-mail and the id "17" it answers "17";
// the last fallback keeps the result from being empty.
QString ConnectionUser::displayName() const
{
    const QString name = joinedName(firstName, lastName);
    if (!name.isEmpty())
        return name;
    if (present(email))
        return *email;
    if (!userId.isEmpty())
        return userId;
    return QStringLiteral("User");
}

ConnectionListItem ConnectionListItem::fromJson(const Json& map)
{
    ConnectionListItem c;
    c.connectionId = jsontext::field(map, "connectionId", "ConnectionId").value_or(QString());
    c.status = jsontext::field(map, "status", "Status").value_or(QString());
    const Json* user = jsontext::entry(map, "user", "User");
    // A missing or null user is accepted and becomes a record with empty fields, shown as "User".
    // Any other non-object throws, and since list() does not catch it, one such row fails the
    // whole list.
    if (user && !user->is_null() && !user->is_object())
        throw JsonTypeError("a connection's user is not an object");
    c.user = ConnectionUser::fromJson(user && user->is_object() ? *user : Json::object());
    return c;
}

Json ConnectionListItem::toJson() const
{
    return Json{
        {"connectionId", connectionId.toStdString()}, {"status", status.toStdString()}, {"user", user.toJson()}};
}

ConnectionSearchResult ConnectionSearchResult::fromJson(const Json& map)
{
    ConnectionSearchResult r;
    r.userId = jsontext::field(map, "userId", "UserId");
    r.email = jsontext::field(map, "email", "Email");
    r.phone = jsontext::field(map, "phone", "Phone");
    r.firstName = jsontext::field(map, "firstName", "FirstName");
    r.lastName = jsontext::field(map, "lastName", "LastName");
    r.accountName = jsontext::field(map, "accountName", "AccountName");
    r.status = jsontext::field(map, "status", "Status");
    r.connectionId = jsontext::field(map, "connectionId", "ConnectionId");
    r.pictureUrl = jsontext::field(map, "pictureUrl", "PictureUrl");
    return r;
}

std::optional<QString> ConnectionSearchResult::atHandle() const
{
    // An account name of blanks only counts as none, so a bare "@" is not produced.
    const QString handle = accountName.value_or(QString()).trimmed();
    if (handle.isEmpty())
        return std::nullopt;
    return QStringLiteral("@") + handle;
}

QString ConnectionSearchResult::displayName() const
{
    // Each part is trimmed before joining because joinedName trims only the outer ends: " Ann "
    // and " Lee" would otherwise keep three blanks between them.
    const QString name = joinedName(firstName ? std::optional(firstName->trimmed()) : std::nullopt,
                                    lastName ? std::optional(lastName->trimmed()) : std::nullopt);
    if (!name.isEmpty())
        return name;
    if (const std::optional<QString> handle = atHandle())
        return *handle;
    if (present(email))
        return *email;
    if (present(phone))
        return *phone;
    return QStringLiteral("User");
}

// An answer of an unexpected shape gives an empty list instead of an error, so callers cannot tell
// it from an answer without rows.
QList<Json> ConnectionsApi::extractList(const std::optional<Json>& data)
{
    QList<Json> rows;
    if (!data || !data->is_object())
        return rows;
    const Json* list = nullptr;
    // The first key that exists wins, whatever its value: with "data" null and "Data" an array,
    // the result is empty.
    for (const char* key : {"data", "Data"}) {
        const auto it = data->find(key);
        if (it != data->end()) {
            list = &*it;
            break;
        }
    }
    if (!list || !list->is_array())
        return rows;
    for (const Json& row : *list) {
        // Other elements are dropped silently, so the result can be shorter than the array;
        // [{...}, null, 3] gives one row.
        if (row.is_object())
            rows.append(row);
    }
    return rows;
}

// Throws std::invalid_argument, not ApiException, for an id it refuses. The suffix is appended
// unencoded, so it must be a literal path part such as "/accept".
QString ConnectionsApi::connectionPath(const QString& connectionId, const QString& suffix)
{
    // An empty, "." or ".." segment would address another endpoint.
    if (connectionId.isEmpty() || connectionId == QLatin1String(".") || connectionId == QLatin1String(".."))
        throw std::invalid_argument("not a connection id");
    return QStringLiteral("/connections/") + QString::fromLatin1(encodePathSegment(connectionId)) + suffix;
}

QCoro::Task<QList<ConnectionListItem>> ConnectionsApi::list(QString type)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("type"), type}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/connections/list"), std::move(o));
    QList<ConnectionListItem> items;
    for (const Json& row : extractList(r.data))
        items.append(ConnectionListItem::fromJson(row));
    co_return items;
}

QCoro::Task<QList<ConnectionSearchResult>> ConnectionsApi::search(QString text)
{
    ApiRequestOptions o;
    // The REST client encodes every query value whole, so "+" travels as %2B.
    o.query = {{QStringLiteral("q"), text}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/connections/search"), std::move(o));
    QList<ConnectionSearchResult> hits;
    for (const Json& row : extractList(r.data))
        hits.append(ConnectionSearchResult::fromJson(row));
    co_return hits;
}

QCoro::Task<> ConnectionsApi::request(QString email)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    // A pair whose first element is a string makes nlohmann build an object here, not an array.
    o.body = Json{{"targetEmail", email.toStdString()}};
    co_await ApiClient::request(QStringLiteral("/connections/request"), std::move(o));
}

QCoro::Task<> ConnectionsApi::accept(QString connectionId)
{
    // Built before the request, so a refused id sends nothing; the exception reaches the caller
    // when it awaits the task.
    const QString path = connectionPath(connectionId, QStringLiteral("/accept"));
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    co_await ApiClient::request(path, std::move(o));
}

QCoro::Task<> ConnectionsApi::remove(QString connectionId)
{
    // With no suffix the path names the connection itself; the DELETE method alone makes this a
    // removal.
    const QString path = connectionPath(connectionId);
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    co_await ApiClient::request(path, std::move(o));
}

}  // namespace casoru
