/*
 * Builds the list of infrared sends from the hub log. A load turns the two range texts into query
 * times, fetches the device names, then the log, and passes each record through rowOf, which
 * filters it and writes its summary. The kept rows are sorted by instant, put into local time and
 * handed to the rows model in one go. One loading flag, set before the first await, keeps loads
 * from overlapping, and the object is reached only through a QPointer that is tested again after
 * the awaits.
 */
#include "app/features/devices/presentation/ir_logs_screen_state.h"

#include <QDateTime>
#include <QQmlEngine>

#include <algorithm>
#include <vector>

#include "app/core/clock.h"
#include "app/core/json_depth.h"
#include "app/core/navigation/route_entry.h"
#include "app/core/spawn.h"
#include "app/features/devices/data/device_services.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"
#include "app/widgets/logs/log_dates.h"
#include "app/widgets/logs/log_rows_model.h"

namespace casoru {
namespace {

using jsonread::firstPresent;

using Json = IRLogsScreenState::Json;

constexpr qint64 kWeekSecs = 7 * 86'400;

// The route's arguments as a map; none when they are anything else. From
// QML they arrive wrapped in a script value.
QString textOf(const Json* value)
{
    return value ? model_json::textOf(*value).value_or(QString()) : QString();
}

// A range end as the query sends it: UTC with milliseconds, and the
// microseconds after them when there are any.
QString queryTime(const LogTime& t)
{
    // The three digits go in front of the last character, the zone letter: with micros 7, a text
    // ending in "123Z" becomes one ending in "123007Z".
    QString text = LogDates::queryTime(t.time);
    if (t.micros != 0)
        text.insert(text.size() - 1, QStringLiteral("%1").arg(t.micros, 3, 10, QLatin1Char('0')));
    return text;
}

std::optional<LogTime> readEnd(const QString& text)
{
    QString iso = text;
    const qsizetype space = iso.indexOf(QLatin1Char(' '));
    if (space >= 0)
        iso[space] = QLatin1Char('T');
    return LogDates::parseIso(iso);
}

}  // namespace

IRLogsScreenState::IRLogsScreenState(QObject* parent)
    : QObject(parent), rows_(new LogRowsModel({QStringLiteral("summary"), QStringLiteral("dateTime")}, this))
{
    rows_->setFormatter([](const Json& row) {
        const auto text = [&](const char* key) { return textOf(firstPresent(row, {key})); };
        return QVariantMap{{QStringLiteral("summary"), text("summary")},
                           {QStringLiteral("dateTime"), text("dateTime")}};
    });
    // Both ends come from one reading of the clock. The week is counted in seconds (604,800), so
    // across a daylight saving change the two local texts differ by an hour in their time of day.
    const QDateTime now = Clock::instance().now();
    fromText_ = toLocal(now.addSecs(-kWeekSecs));
    toText_ = toLocal(now);
}

IRLogsScreenState::~IRLogsScreenState() = default;

QObject* IRLogsScreenState::rowsObject() const
{
    // The model is a child of this object, so the QML engine must not take ownership and collect
    // it.
    QQmlEngine::setObjectOwnership(rows_, QQmlEngine::CppOwnership);
    return rows_;
}

QString IRLogsScreenState::toLocal(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
}

std::optional<QDateTime> IRLogsScreenState::readRangeText(const QString& text)
{
    const std::optional<LogTime> t = readEnd(text);
    if (!t)
        return std::nullopt;
    return t->time;
}

void IRLogsScreenState::setFromText(const QString& text)
{
    // An unchanged text emits nothing, which stops a two-way bound field from echoing. A changed
    // one only updates the range; no load starts here.
    if (text == fromText_)
        return;
    fromText_ = text;
    emit rangeChanged();
}

void IRLogsScreenState::setToText(const QString& text)
{
    if (text == toText_)
        return;
    toText_ = text;
    emit rangeChanged();
}

std::optional<Json> IRLogsScreenState::rowOf(const Json& record, const std::optional<QString>& irId,
                                             const QHash<QString, QString>& names)
{
    const QString event = textOf(firstPresent(record, {"event", "Event"}));
    if (event.toUpper() != QLatin1String("IR_SEND"))
        return std::nullopt;
    const Json* payloadValue = firstPresent(record, {"payload", "Payload"});
    const QString payloadText = textOf(payloadValue);
    // Only a string can hold the send's object; any other value is shown as its JSON text.
    Json payload = Json::object();
    // A missing payload or an empty string counts as readable and leaves an empty object, so such
    // a send still gets a row when no device is asked for.
    bool readable = !payloadValue || payloadValue->is_string();
    if (readable && !payloadText.isEmpty()) {
        payload = parseJsonBounded(payloadText.toStdString());
        readable = payload.is_object();
    }
    const QString dateTime = textOf(firstPresent(record, {"dateTime", "DateTime", "createdDate", "CreatedDate"}));
    // Both no id and an empty id mean all devices.
    const bool oneDevice = irId && !irId->isEmpty();
    if (oneDevice) {
        // This comes before the raw-text fallback below: a payload that can't be read can't show
        // which device it belongs to, so it is dropped when one device is asked for.
        if (!readable || textOf(firstPresent(payload, {"devId"})) != *irId)
            return std::nullopt;
    }
    if (!readable)
        return Json{{"summary", payloadText.toStdString()}, {"dateTime", dateTime.toStdString()}};

    const Json* dev = nullptr;
    bool devUnreadable = false;
    // "dev" is looked up only when the payload itself lacks the brand or the type. One that is not
    // an object sets devUnreadable, and the whole payload is then shown as text; when both values
    // stand in the payload, a malformed "dev" goes unnoticed.
    const auto fromDev = [&](const char* key) -> QString {
        if (!dev && !devUnreadable) {
            dev = firstPresent(payload, {"dev"});
            if (dev && !dev->is_object()) {
                devUnreadable = true;
                dev = nullptr;
            }
        }
        return dev ? textOf(firstPresent(*dev, {key})) : QString();
    };
    const Json* brandValue = firstPresent(payload, {"Brand", "brand"});
    const QString brand = brandValue ? textOf(brandValue) : fromDev("Brand");
    const Json* typeValue = firstPresent(payload, {"DeviceType", "deviceType"});
    const QString type = typeValue ? textOf(typeValue) : fromDev("DeviceType");
    if (devUnreadable)
        return Json{{"summary", payloadText.toStdString()}, {"dateTime", dateTime.toStdString()}};
    const QString key = textOf(firstPresent(payload, {"Key", "key"}));
    // A send without "devId" looks up the empty string, which normally finds no name and leads to
    // brand and type.
    const QString ownName = names.value(textOf(firstPresent(payload, {"devId"})));
    QStringList parts;
    if (!ownName.isEmpty())
        parts << ownName;
    else
        for (const QString& part : {brand, type})
            if (!part.isEmpty())
                parts << part;
    // With the name "Bedroom" and the key "power" this gives "Bedroom — power". Empty parts are
    // left out before joining, so a lone type has no stray space.
    QString summary = parts.join(QLatin1Char(' '));
    if (!key.isEmpty())
        summary += QStringLiteral(" \u2014 ") + key;
    return Json{{"summary", summary.toStdString()}, {"dateTime", dateTime.toStdString()}};
}

void IRLogsScreenState::open(const QVariant& arguments)
{
    spawnGuarded(openNow(arguments), QStringLiteral("irLogs.open"));
}

QCoro::Task<> IRLogsScreenState::openNow(const QVariant& arguments)
{
    // This is a plain function, not a coroutine, so the arguments reference is used up before it
    // returns. A second call gets a task that does nothing. The lambda captures nothing, so its
    // coroutine doesn't depend on the temporary closure.
    if (opened_)
        return []() -> QCoro::Task<> { co_return; }();
    opened_ = true;
    if (const std::optional<QVariantMap> args = routeArgumentMap(arguments)) {
        const QVariant id = args->value(QStringLiteral("irId"));
        // A missing or null id becomes an empty string, which rowOf treats as all devices.
        irId_ = id.isValid() && !id.isNull() ? id.toString() : QString();
    }
    return doLoad(QPointer(this));
}

void IRLogsScreenState::load()
{
    if (loading_)
        return;
    spawnGuarded(loadNow(), QStringLiteral("irLogs.load"));
}

QCoro::Task<> IRLogsScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> IRLogsScreenState::doLoad(QPointer<IRLogsScreenState> self)
{
    // Tested here as well as in load(), because openNow and loadNow come straight to this point.
    if (!self || self->loading_)
        co_return;
    self->loading_ = true;
    self->errorText_.clear();
    // The old rows go before the request, so a failed load leaves an empty list beside its error
    // text.
    self->rows_->setEntries({});
    emit self->changed();

    // Range and device id are copied before the first await, so edits made while the load runs
    // don't affect it and nothing below needs self until the answer is in. Each end falls back by
    // itself: an unreadable From still goes with a typed To.
    const QDateTime now = Clock::instance().now();
    const LogTime from = readEnd(self->fromText_).value_or(LogTime{now.addSecs(-kWeekSecs), 0});
    const LogTime to = readEnd(self->toText_).value_or(LogTime{now, 0});
    const std::optional<QString> irId = self->irId_;
    ApiRequestOptions o;
    o.query = {{QStringLiteral("from"), queryTime(from)}, {QStringLiteral("to"), queryTime(to)}};
    // The user's own names for the devices; without them a send still
    // shows, by brand and type.
    QHash<QString, QString> names;
    try {
        auto devices = IRService::getDevices();
        const QList<IrDevice> list = co_await devices;
        for (const IrDevice& d : list)
            names.insert(d.id, d.label);
    } catch (...) {
    }
    if (!self)
        co_return;
    std::optional<QList<Json>> rows;
    try {
        auto task = ApiClient::request(QStringLiteral("/Hub/logs"), o);
        const ApiResponse answer = co_await task;
        const Json data = answer.dataOrEmpty();
        const Json* list = firstPresent(data, {"value"});
        // The rows are looked for under "value", then "data". If neither leads to an array, the
        // result is an empty list, not an error.
        if (!list)
            list = firstPresent(data, {"data"});
        struct Row {
            Json row;
            std::optional<qint64> micros;
        };
        std::vector<Row> kept;
        if (list && list->is_array()) {
            for (const Json& record : *list) {
                if (!record.is_object())
                    continue;
                std::optional<Json> row = rowOf(record, irId, names);
                if (!row)
                    continue;
                // Parsed before the row is moved from. rowOf always stores "dateTime" as a string,
                // so get() can't meet another type.
                const std::optional<LogTime> at =
                    LogDates::parseIso(QString::fromStdString((*row)["dateTime"].get<std::string>()));
                kept.push_back(
                    {std::move(*row),
                     at ? std::optional<qint64>(at->time.toMSecsSinceEpoch() * 1000 + at->micros) : std::nullopt});
            }
        }
        // Rows with a readable time come first, newest on top; the others follow in the order the
        // hub sent them. Two rows without a time compare as equal, which the sort needs for a
        // consistent order.
        std::stable_sort(kept.begin(), kept.end(), [](const Row& a, const Row& b) {
            if (a.micros.has_value() != b.micros.has_value())
                return a.micros.has_value();
            return a.micros && *a.micros > *b.micros;
        });
        QList<Json> out;
        out.reserve(static_cast<qsizetype>(kept.size()));
        // Shown in local time, as the rest of the application's logs.
        for (Row& r : kept) {
            // Only a time that could be read is rewritten; any other text stays as it came.
            if (r.micros) {
                const std::optional<LogTime> at =
                    LogDates::parseIso(QString::fromStdString(r.row["dateTime"].get<std::string>()));
                if (at)
                    r.row["dateTime"] = LogDates::formatLocal(at->time).toStdString();
            }
            out.append(std::move(r.row));
        }
        rows = std::move(out);
    } catch (...) {
        // One catch covers the request and the reading of the answer, so a failure halfway shows
        // the error and no partial list.
        rows.reset();
    }
    if (!self)
        co_return;
    if (rows)
        self->rows_->setEntries(std::move(*rows));
    else
        self->errorText_ = QStringLiteral("Failed to load logs");
    self->loading_ = false;
    emit self->changed();
}

}  // namespace casoru
