/*
 * Lists, creates and deletes scheduled messages through a single service path, told apart by the
 * HTTP method. A list answer takes two steps: readSchedules unwraps the rows from whichever
 * envelope they came in, then pending drops those already due by the app clock. Both steps are
 * free of network and clock access, since their input is passed in.
 */
#include "app/features/messages/data/message_schedules_api.h"

#include "app/core/clock.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"

namespace casoru::messages {
namespace {

const QString kPath = QStringLiteral("/messages/schedule");

const Json* listIn(const Json& holder, const char* key)
{
    // The pointer leads into holder and is valid only while holder lives unchanged; null tells the
    // caller to try its next key.
    const auto it = holder.find(key);
    return it != holder.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

MessageSchedule MessageSchedule::fromJson(const Json& row)
{
    using namespace jsonread;
    const auto text = [&row](std::string_view key) { return strOr(row, {key}); };
    return MessageSchedule{text("id"), text("recipientUserId"), text("text"), text("whenUtc"), text("status")};
}

std::optional<QDateTime> MessageSchedule::when() const
{
    return parseIsoTime(whenUtc.trimmed());
}

QList<MessageSchedule> MessageSchedulesApi::readSchedules(const std::optional<Json>& data)
{
    // An absent answer becomes JSON null, which passes through both lookups below and ends as an
    // empty list.
    Json reduced = data.value_or(Json(nullptr));
    if (reduced.is_object() && !reduced.empty()) {
        const auto lower = reduced.find("data");
        const auto upper = reduced.find("Data");
        // One envelope is removed here and a second one below: {"data": {"items": [...]}} first
        // becomes {"items": [...]}, whose list is then found by key. A null "data" does not hide a
        // filled "Data".
        if (lower != reduced.end() && !lower->is_null())
            reduced = Json(*lower);
        else if (upper != reduced.end() && !upper->is_null())
            reduced = Json(*upper);
    }
    const Json* rows = reduced.is_array() ? &reduced : nullptr;
    if (!rows && reduced.is_object()) {
        for (const char* key : {"items", "data", "value"}) {
            rows = listIn(reduced, key);
            if (rows)
                break;
        }
    }
    QList<MessageSchedule> out;
    if (!rows)
        return out;
    for (const Json& row : *rows) {
        if (row.is_object())
            out.append(MessageSchedule::fromJson(row));
    }
    return out;
}

QList<MessageSchedule> MessageSchedulesApi::pending(const QList<MessageSchedule>& schedules, const QDateTime& now)
{
    QList<MessageSchedule> kept;
    for (const MessageSchedule& s : schedules) {
        // A row without an id could not be deleted, because remove names a schedule by its id.
        if (s.id.isEmpty())
            continue;
        const std::optional<QDateTime> when = s.when();
        // A schedule due exactly now is dropped. One with an unreadable moment is kept, so the
        // user can still see and delete it.
        if (!when || *when > now)
            kept.append(s);
    }
    return kept;
}

QCoro::Task<QList<MessageSchedule>> MessageSchedulesApi::list()
{
    const ApiResponse r = co_await ApiClient::request(kPath);
    co_return pending(readSchedules(r.data), Clock::instance().now());
}

QCoro::Task<> MessageSchedulesApi::create(QString recipientUserId, QString text, QDateTime when)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = Json{{"recipientUserId", recipientUserId.toStdString()},
                  {"text", text.toStdString()},
                  {"whenUtc", toIsoUtc(when).toStdString()}};
    co_await ApiClient::request(kPath, std::move(o));
}

QCoro::Task<> MessageSchedulesApi::remove(QString id)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    o.query = {{QStringLiteral("id"), id}};
    co_await ApiClient::request(kPath, std::move(o));
}

}  // namespace casoru::messages
