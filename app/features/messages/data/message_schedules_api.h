#pragma once
// The service's scheduled messages: texts it sends to a user at a later
// moment. The client only creates, lists and deletes them.
//
//   const QList<MessageSchedule> pending = co_await MessageSchedulesApi::list();
//   co_await MessageSchedulesApi::create(peerId, QStringLiteral("hi"), when);
//   co_await MessageSchedulesApi::remove(pending.first().id);
//
// No call catches: a failed request reaches the caller as ApiException.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru::messages {

struct MessageSchedule {
    QString id;
    QString recipientUserId;
    QString text;
    QString whenUtc;  // as the server wrote it
    QString status;   // carried, never shown

    // A map with each key read in camelCase, else PascalCase, as text.
    static MessageSchedule fromJson(const nlohmann::ordered_json& row);
    // The moment whenUtc names (no zone: UTC), or none when it does not parse.
    std::optional<QDateTime> when() const;
};

class MessageSchedulesApi {
public:
    // GET "/messages/schedule": the pending schedules, in the server's order.
    static QCoro::Task<QList<MessageSchedule>> list();
    // POST "/messages/schedule" {"recipientUserId", "text", "whenUtc"}; the
    // text goes as given, the moment in UTC with milliseconds and "Z".
    static QCoro::Task<> create(QString recipientUserId, QString text, QDateTime when);
    // DELETE "/messages/schedule?id=<id>".
    static QCoro::Task<> remove(QString id);

    // The rows of a list answer's data: its "data", else "Data", else the
    // object itself; that list, or the list under its "items", "data" or
    // "value" (where a bare list arrives). Object rows only.
    static QList<MessageSchedule> readSchedules(const std::optional<nlohmann::ordered_json>& data);
    // Those with an id whose moment lies after now or cannot be read.
    static QList<MessageSchedule> pending(const QList<MessageSchedule>& schedules, const QDateTime& now);
};

}  // namespace casoru::messages
