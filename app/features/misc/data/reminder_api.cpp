/*
 * Turns reminder calls into ApiClient requests and reads the list answer into Reminder values.
 * Reading is lenient: firstOf() picks a key, textOf() turns its value into text, and listFrom()
 * keeps the rows that yield an id. Each request carries the user id as a query value, while
 * update() and remove() first build their path through itemPath() and stop there when it is empty.
 */
#include "app/features/misc/data/reminder_api.h"

#include "app/shared/services/api_client.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {
namespace {

// The first present key, spelled exactly (the reminder's keys are read in
// this order: PascalCase first).
const Json* firstOf(const Json& o, std::initializer_list<const char*> keys)
{
    // A key that is present with null still wins: {"Title": null, "title": "Call"} stops at
    // "Title", and textOf() then gives its fallback.
    for (const char* k : keys) {
        const auto it = o.find(k);
        if (it != o.end())
            return &*it;
    }
    return nullptr;
}

QString textOf(const Json& o, std::initializer_list<const char*> keys, const QString& fallback = {})
{
    const Json* v = firstOf(o, keys);
    if (!v || v->is_null())
        return fallback;
    if (v->is_string())
        return QString::fromStdString(v->get<std::string>());
    // Numbers and other values keep their JSON text, so an id sent as 12 reads "12".
    return QString::fromStdString(v->dump());
}

ApiQuery userQuery(const QString& userId)
{
    return {{QStringLiteral("userId"), userId}};
}

}  // namespace

Reminder Reminder::fromJson(const Json& row)
{
    Reminder r;
    // Anything but an object gives the member defaults, among them an empty id.
    if (!row.is_object())
        return r;
    r.id = textOf(row, {"Id", "id"});
    r.userId = textOf(row, {"UserId", "userId"});
    r.title = textOf(row, {"Title", "title"}, QStringLiteral("Reminder"));
    r.note = textOf(row, {"Note", "note"});
    r.atUtc = textOf(row, {"AtUtc", "atUtc"});
    r.type = textOf(row, {"Type", "type"}, QStringLiteral("reminder"));
    const Json* processed = firstOf(row, {"Processed", "processed"});
    r.processed = processed && processed->is_boolean() && processed->get<bool>();
    r.createdDate = textOf(row, {"CreatedDate", "createdDate"});
    return r;
}

QList<Reminder> Reminder::listFrom(const Json& data)
{
    QList<Reminder> out;
    if (!data.is_object())
        return out;
    const Json* rows = nullptr;
    for (const char* key : {"value", "data", "Data"}) {
        const auto it = data.find(key);
        // The first key that holds an array decides, even an empty one; a "value" of another type
        // is passed over and "data" is tried next.
        if (it != data.end() && it->is_array()) {
            rows = &*it;
            break;
        }
    }
    if (!rows)
        return out;
    for (const Json& row : *rows) {
        if (!row.is_object())
            continue;
        Reminder r = fromJson(row);
        if (!r.id.isEmpty())
            out.append(std::move(r));
    }
    return out;
}

QString ReminderApi::itemPath(const QString& id)
{
    // Percent-encoding leaves dots as they are, and URL path resolution would turn "/Reminder/.."
    // into the parent path, so these ids are refused up front.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return {};
    return QStringLiteral("/Reminder/") + QString::fromLatin1(encodePathSegment(id));
}

QCoro::Task<QList<Reminder>> ReminderApi::list(QString userId)
{
    ApiRequestOptions o;
    o.query = userQuery(userId);
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/Reminder/list"), o);
    co_return Reminder::listFrom(r.dataOrEmpty());
}

QCoro::Task<> ReminderApi::create(QString userId, Json body)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.query = userQuery(userId);
    o.body = std::move(body);
    co_await ApiClient::request(QStringLiteral("/Reminder"), o);
}

QCoro::Task<> ReminderApi::update(QString id, QString userId, Json body)
{
    const QString path = itemPath(id);
    // Raised locally with code 400 before a request is made, so callers can handle it like any
    // other ApiException.
    if (path.isEmpty())
        throw ApiException(400, QStringLiteral("Invalid reminder id"));
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.query = userQuery(userId);
    o.body = std::move(body);
    co_await ApiClient::request(path, o);
}

QCoro::Task<> ReminderApi::remove(QString id, QString userId)
{
    const QString path = itemPath(id);
    if (path.isEmpty())
        throw ApiException(400, QStringLiteral("Invalid reminder id"));
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    o.query = userQuery(userId);
    co_await ApiClient::request(path, o);
}

}  // namespace casoru
