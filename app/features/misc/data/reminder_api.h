#pragma once
// The user's timed reminders at the backend: list, create, update, delete.
// Every call is one authenticated request of ApiClient and fails with what
// ApiClient raises (ApiException, SessionExpiredException).
//
// Ids from the server travel as one percent-encoded path segment and the user
// id as a query value, so an id holding "/", "?" or "#" still addresses its
// own reminder.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace casoru {

using Json = nlohmann::ordered_json;

// One reminder as the server keeps it; every field but processed as text.
struct Reminder {
    QString id;
    QString userId;
    QString title = QStringLiteral("Reminder");
    QString note;
    QString atUtc;  // ISO-8601 as the server wrote it
    QString type = QStringLiteral("reminder");
    bool processed = false;
    QString createdDate;

    // "Id"/"id", "AtUtc"/"atUtc" and so on; a missing title reads "Reminder".
    // processed is set only by the JSON true.
    static Reminder fromJson(const Json& row);
    // The rows of a list answer's data: its "value" list, else "data", else
    // "Data"; only objects are read and rows without an id are dropped.
    static QList<Reminder> listFrom(const Json& data);
};

class ReminderApi {
public:
    static QCoro::Task<QList<Reminder>> list(QString userId);
    // body: the reminder body (ReminderRules::body).
    static QCoro::Task<> create(QString userId, Json body);
    static QCoro::Task<> update(QString id, QString userId, Json body);
    static QCoro::Task<> remove(QString id, QString userId);

    // The path of one reminder; empty for an id that would address another
    // path (empty, "." or "..").
    static QString itemPath(const QString& id);
};

}  // namespace casoru
