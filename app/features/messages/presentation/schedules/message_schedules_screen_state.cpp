/*
 * Keeps the list of schedules and a small form, and talks to the service through coroutines. The
 * route arguments are taken once and start a load; adding and deleting change the service first
 * and then load again, so the list shown comes from the service and not from local edits. The
 * coroutine bodies are static and hold the object as a QPointer, which is tested again after a
 * co_await before a member is touched, because the screen may be destroyed while a request runs.
 */
#include "app/features/messages/presentation/schedules/message_schedules_screen_state.h"

#include <QDate>
#include <QJSValue>
#include <QTime>
#include <QVariantMap>

#include <exception>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"

namespace casoru::messages {
namespace {

// Gives null when the key is missing or holds something other than an array. The pointer leads
// into holder, so it is valid only while holder lives.
const Json* arrayUnder(const Json& holder, const char* key)
{
    const auto it = holder.find(key);
    return it != holder.end() && it->is_array() ? &*it : nullptr;
}

// A missing or null argument reads as an empty string, which open takes as "not given"; a number
// such as 7 becomes "7".
QString argument(const QVariantMap& arguments, const char* key)
{
    const QVariant v = arguments.value(QString::fromLatin1(key));
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

}  // namespace

MessageSchedulesScreenState::MessageSchedulesScreenState(QObject* parent) : QObject(parent) {}

QVariantList MessageSchedulesScreenState::scheduleRows() const
{
    QVariantList rows;
    for (const MessageSchedule& s : schedules_)
        rows << QVariantMap{
            {QStringLiteral("id"), s.id}, {QStringLiteral("title"), rowTitle(s)}, {QStringLiteral("text"), s.text}};
    return rows;
}

QString MessageSchedulesScreenState::recipientText() const
{
    if (!recipientEmail_.isEmpty())
        return recipientEmail_;
    if (!recipientUserId_.isEmpty())
        return QStringLiteral("User ") + recipientUserId_;
    return QStringLiteral("Select from Messages");
}

void MessageSchedulesScreenState::setMessageText(const QString& text)
{
    if (text == messageText_)
        return;
    messageText_ = text;
    emit changed();
}

void MessageSchedulesScreenState::setWhenText(const QString& text)
{
    if (text == whenText_)
        return;
    whenText_ = text;
    emit changed();
}

void MessageSchedulesScreenState::open(const QVariant& arguments)
{
    // Only the first call counts. Later ones return here even when the first load failed, so they
    // neither overwrite the form nor start another load.
    if (opened_)
        return;
    opened_ = true;
    // From QML the map may arrive as a script value.
    const QVariant plain =
        arguments.typeId() == qMetaTypeId<QJSValue>() ? arguments.value<QJSValue>().toVariant() : arguments;
    // Arguments of another type leave the form as it is, but the load below still runs.
    if (plain.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = plain.toMap();
        const QString recipient = argument(map, "recipient");
        if (!recipient.isEmpty())
            recipientUserId_ = recipient;
        const QString text = argument(map, "text");
        if (!text.isEmpty())
            messageText_ = text;
        emit changed();
    }
    spawnGuarded(load(), QStringLiteral("messageSchedules.load"));
}

QCoro::Task<> MessageSchedulesScreenState::load()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> MessageSchedulesScreenState::doLoad(QPointer<MessageSchedulesScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    emit self->changed();
    QList<MessageSchedule> found;
    std::exception_ptr failure;
    try {
        found = co_await MessageSchedulesApi::list();
    } catch (...) {
        failure = std::current_exception();
    }
    // The spinner ends before the exception goes on, and schedules_ is not touched, so the earlier
    // list shows again. The caller decides what the failure means: open leaves it to the spawn
    // guard, while doAdd and doRemove log it.
    if (failure) {
        if (self) {
            self->loading_ = false;
            emit self->changed();
        }
        std::rethrow_exception(failure);
    }
    if (!self)
        co_return;
    // Stored now but announced only by the changed at the end, so loading stays true through the
    // e-mail lookup as well.
    self->schedules_ = std::move(found);
    const QString recipient = self->recipientUserId_;
    if (!recipient.isEmpty()) {
        const QString email = co_await lookUpEmail(recipient);
        if (!self)
            co_return;
        // An empty answer replaces an earlier e-mail too; recipientText then falls back to the id,
        // as in "User u7".
        self->recipientEmail_ = email;
    }
    self->loading_ = false;
    emit self->changed();
}

QCoro::Task<QString> MessageSchedulesScreenState::lookUpEmail(QString userId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("type"), QStringLiteral("connected")}};
    ApiResponse r;
    std::exception_ptr failure;
    try {
        r = co_await ApiClient::request(QStringLiteral("/connections/list"), std::move(o));
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed lookup costs only the e-mail. It ends here as an empty string, so doLoad can still
    // show the schedules it has already fetched.
    if (failure) {
        debugPrint(QStringLiteral("[MessageSchedules] ⚠️ connections unavailable: ") + describeException(failure));
        co_return QString();
    }
    // rows and user below point into this object, so it must stay alive until the loop over the
    // entries ends.
    const Json data = r.dataOrEmpty();
    const Json* rows = nullptr;
    // A bare list arrives under "value".
    for (const char* key : {"data", "Data", "value"}) {
        // The first key that holds an array wins, even an empty one: with an empty "data" and a
        // filled "value", the search stops at "data" and finds nobody.
        rows = arrayUnder(data, key);
        if (rows)
            break;
    }
    if (!rows)
        co_return QString();
    for (const Json& entry : *rows) {
        const Json* user = entry.is_object() ? jsonread::object(entry, {"user"}) : nullptr;
        // Entries that are not objects or have no user object are skipped. The first matching id
        // ends the search, whether or not it has an e-mail.
        if (user && jsonread::strOr(*user, {"userId"}) == userId) {
            const QString email = jsonread::strOr(*user, {"email"});
            co_return email;
        }
    }
    co_return QString();
}

void MessageSchedulesScreenState::addPressed()
{
    spawnGuarded(add(), QStringLiteral("messageSchedules.add"));
}

QCoro::Task<> MessageSchedulesScreenState::add()
{
    return doAdd(QPointer(this));
}

QCoro::Task<> MessageSchedulesScreenState::doAdd(QPointer<MessageSchedulesScreenState> self)
{
    if (!self)
        co_return;
    // Copied before the request, so edits made while it runs don't change what is sent. The checks
    // below run in form order, and only the first one that fails shows its notice.
    const QString recipient = self->recipientUserId_;
    const QString text = self->messageText_.trimmed();
    const QString when = self->whenText_.trimmed();
    if (recipient.isEmpty()) {
        MessageService::show(QStringLiteral("Select a recipient from Messages"));
        co_return;
    }
    if (text.isEmpty()) {
        MessageService::show(QStringLiteral("Enter a message"));
        co_return;
    }
    if (when.isEmpty()) {
        MessageService::show(QStringLiteral("Select date/time"));
        co_return;
    }
    const std::optional<QDateTime> moment = parseWhen(when);
    if (!moment) {
        MessageService::show(QStringLiteral("Invalid date/time"));
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await MessageSchedulesApi::create(recipient, text, *moment);
    } catch (...) {
        failure = std::current_exception();
    }
    // The form keeps its text and time here, so the user can press add again without typing them
    // anew.
    if (failure) {
        debugPrint(QStringLiteral("[MessageSchedules] ❌ schedule refused: ") + describeException(failure));
        MessageService::show(QStringLiteral("Failed to schedule"));
        co_return;
    }
    if (!self)
        co_return;
    // The service took it: the form empties whatever the reload brings, so
    // a failed reload never invites the same schedule twice.
    self->messageText_.clear();
    self->whenText_.clear();
    emit self->changed();
    try {
        co_await self->load();
    } catch (...) {
        failure = std::current_exception();
    }
    // A refused schedule has already returned above, so failure can only come from the reload
    // here. It is logged without a notice, because the schedule itself was accepted.
    if (failure)
        debugPrint(QStringLiteral("[MessageSchedules] ⚠️ list not reloaded: ") + describeException(failure));
}

void MessageSchedulesScreenState::deletePressed(const QString& id)
{
    spawnGuarded(remove(id), QStringLiteral("messageSchedules.delete"));
}

QCoro::Task<> MessageSchedulesScreenState::remove(QString id)
{
    return doRemove(QPointer(this), std::move(id));
}

QCoro::Task<> MessageSchedulesScreenState::doRemove(QPointer<MessageSchedulesScreenState> self, QString id)
{
    if (!self || id.isEmpty())
        co_return;
    std::exception_ptr failure;
    try {
        co_await MessageSchedulesApi::remove(id);
        // Shares the try with the delete: a refused delete skips the reload, and a failure of
        // either one ends in the same log line.
        if (self)
            co_await self->load();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("[MessageSchedules] ⚠️ delete: ") + describeException(failure));
}

QVariantMap MessageSchedulesScreenState::pickLimits() const
{
    // One reading of the clock serves all four values, so the day and the hour can't fall on
    // different sides of midnight. The range is 365 days of 86,400 seconds, so across a 29
    // February it ends a calendar day early: 2028-01-10 leads to 2029-01-09.
    const QDateTime now = Clock::instance().now();
    const QDateTime local = now.toLocalTime();
    return QVariantMap{
        {QStringLiteral("firstDay"), local.date().toString(Qt::ISODate)},
        {QStringLiteral("lastDay"), now.addSecs(kRangeSeconds).toLocalTime().date().toString(Qt::ISODate)},
        {QStringLiteral("hour"), local.time().hour()},
        {QStringLiteral("minute"), local.time().minute()}};
}

void MessageSchedulesScreenState::pickWhen(const QString& day, int hour, int minute)
{
    const QDate date = QDate::fromString(day, Qt::ISODate);
    const QTime time(hour, minute);
    // An impossible day or time, such as hour 24, leaves the field as it was.
    if (!date.isValid() || !time.isValid())
        return;
    // The quotes make the T a literal character. Day 2026-12-14 with 9 and 30 gives
    // "2026-12-14T09:30", which parseWhen reads back as the same local time.
    setWhenText(QDateTime(date, time, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm")));
}

std::optional<QDateTime> MessageSchedulesScreenState::parseWhen(const QString& text)
{
    // The date fills positions 0 to 9, so position 10 is the separator: "2026-12-14 09:30" becomes
    // "2026-12-14T09:30". The size test keeps at(10) within the text.
    QString t = text.trimmed();
    // A space may stand for the "T".
    if (t.size() > 10 && t.at(10) == QLatin1Char(' '))
        t[10] = QLatin1Char('T');
    for (Qt::DateFormat format : {Qt::ISODateWithMs, Qt::ISODate}) {
        const QDateTime parsed = QDateTime::fromString(t, format);
        if (parsed.isValid())
            return parsed;
    }
    return std::nullopt;
}

QString MessageSchedulesScreenState::rowTitle(const MessageSchedule& schedule)
{
    const std::optional<QDateTime> when = schedule.when();
    if (!when)
        return schedule.whenUtc;
    // For a user two hours ahead of UTC, a moment of 07:30 UTC reads 09:30:00.000.
    return when->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

}  // namespace casoru::messages
