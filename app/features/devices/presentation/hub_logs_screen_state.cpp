/*
 * Fetches hub log entries, brings them to one key spelling, sorts them newest first and hands them
 * to a rows model that formats them for display. setFilter() only stores the text; the next load()
 * sends it as a query parameter. The request, the parsing and the sorting share one try block, so
 * a fault in any of them ends in the same error text and leaves the earlier rows in place.
 */
#include "app/features/devices/presentation/hub_logs_screen_state.h"

#include <QQmlEngine>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

#include "app/core/spawn.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/number_format.h"
#include "app/widgets/logs/log_dates.h"
#include "app/widgets/logs/log_rows_model.h"

namespace casoru {
namespace {

// Tries two spellings of a key and always yields a string, "" if neither is there, so readers of
// the entry need no null case.
Json textOr(const Json& map, const char* a, const char* b)
{
    const Json* v = jsonread::firstPresent(map, {a, b});
    return v ? Json(model_json::textOf(*v).value_or(QString()).toStdString()) : Json("");
}

// Keeps the JSON type, unlike textOr(), because readingLine() prints only real numbers; a missing
// reading becomes null.
Json valueOr(const Json& map, const char* a, const char* b)
{
    const Json* v = jsonread::firstPresent(map, {a, b});
    return v ? *v : Json(nullptr);
}

QString text(const Json& entry, const char* key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::optional<LogTime> timeOf(const Json& entry)
{
    return LogDates::parseIso(text(entry, "createdDate"));
}

// Thrown for an answer element that is not an object; the load fails.
struct NotAnObject : std::runtime_error {
    NotAnObject() : std::runtime_error("hub log entry is not a JSON object") {}
};

// The first of the four keys that exists decides. If it holds something other than an array the
// result is empty, and later keys aren't tried.
QList<Json> entriesOf(const Json& data)
{
    QList<Json> out;
    for (const char* key : {"value", "data", "items", "Items"}) {
        const auto it = data.find(key);
        if (it == data.end())
            continue;
        if (!it->is_array())
            return out;
        for (const Json& e : *it) {
            // One bad element rejects the whole answer: the exception reaches doLoad(), which
            // shows the error rather than a partial list.
            if (!e.is_object())
                throw NotAnObject();
            out.append(HubLogsScreenState::normalise(e));
        }
        return out;
    }
    return out;
}

}  // namespace

HubLogsScreenState::HubLogsScreenState(QObject* parent)
    : QObject(parent),
      rows_(new LogRowsModel(
          {QStringLiteral("hubLine"), QStringLiteral("reading"), QStringLiteral("eventLine"), QStringLiteral("time")},
          this))
{
    // Works on normalised entries, so it reads just one spelling. The map keys must match the role
    // names given to the model above. An empty event shows as "Event: reading".
    rows_->setFormatter([](const Json& e) {
        const QString event = text(e, "event");
        return QVariantMap{{QStringLiteral("hubLine"), QStringLiteral("ID: ") + text(e, "hubId")},
                           {QStringLiteral("reading"), readingLine(e)},
                           {QStringLiteral("eventLine"),
                            QStringLiteral("Event: ") + (event.isEmpty() ? QStringLiteral("reading") : event)},
                           {QStringLiteral("time"), timeText(e)}};
    });
}

HubLogsScreenState::~HubLogsScreenState() = default;

QObject* HubLogsScreenState::rowsObject() const
{
    // Stops the QML engine from taking ownership and garbage collecting the model, which this
    // class goes on using through rows_.
    QQmlEngine::setObjectOwnership(rows_, QQmlEngine::CppOwnership);
    return rows_;
}

void HubLogsScreenState::setFilter(const QString& text)
{
    if (text == filter_)
        return;
    filter_ = text;
    emit changed();
}

HubLogsScreenState::Json HubLogsScreenState::normalise(const Json& element)
{
    return Json{{"hubId", textOr(element, "hubId", "HubId")},
                {"temperatureC", valueOr(element, "temperatureC", "TemperatureC")},
                {"humidityPercent", valueOr(element, "humidityPercent", "HumidityPercent")},
                {"createdDate", textOr(element, "createdDate", "CreatedDate")},
                {"event", textOr(element, "event", "Event")}};
}

// For 21.46 and 48 the line is "21.5 °C  48%". A reading that is missing or not a number leaves
// its part empty, but the two spaces between the parts stay.
QString HubLogsScreenState::readingLine(const Json& entry)
{
    const auto number = [&](const char* key) -> std::optional<double> {
        const auto it = entry.find(key);
        if (it == entry.end() || !it->is_number())
            return std::nullopt;
        return it->get<double>();
    };
    const std::optional<double> t = number("temperatureC");
    const std::optional<double> h = number("humidityPercent");
    const QString temperature = t ? fixedHalfAway(*t, 1) + QStringLiteral(" °C") : QString();
    const QString humidity = h ? fixedHalfAway(*h, 0) + QStringLiteral("%") : QString();
    return temperature + QStringLiteral("  ") + humidity;
}

QString HubLogsScreenState::timeText(const Json& entry)
{
    const std::optional<LogTime> t = timeOf(entry);
    // A date that can't be parsed is shown as it came, not hidden.
    return t ? LogDates::formatLocalMillis(*t) : text(entry, "createdDate");
}

// Sorts small keys instead of the entries, so each date is parsed once rather than in every
// comparison.
void HubLogsScreenState::sortNewestFirst(QList<Json>& entries)
{
    struct Key {
        std::optional<qint64> micros;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const std::optional<LogTime> t = timeOf(entries[i]);
        // Milliseconds alone would tie entries within the same millisecond. With 5 ms and 250 or
        // 100 micros the keys are 5250 and 5100, so the first sorts as newer.
        keys.push_back({t ? std::optional<qint64>(t->time.toMSecsSinceEpoch() * 1000 + t->micros) : std::nullopt, i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        // Dated entries come before undated ones. Two undated entries compare as equal, and the
        // stable sort keeps them in the order of the answer.
        if (a.micros.has_value() != b.micros.has_value())
            return a.micros.has_value();
        return a.micros && *a.micros > *b.micros;
    });
    QList<Json> sorted;
    sorted.reserve(entries.size());
    // Moving out of the old list works because each index occurs in exactly one key.
    for (const Key& k : keys)
        sorted.append(std::move(entries[k.index]));
    entries = std::move(sorted);
}

void HubLogsScreenState::load()
{
    if (running_)
        return;
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("hubLogs.load"));
}

QCoro::Task<> HubLogsScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> HubLogsScreenState::doLoad(QPointer<HubLogsScreenState> self)
{
    // loadNow() comes here without load()'s test, so the guard is repeated. running_ is set before
    // the first wait, which makes an overlapping call return at once.
    if (!self || self->running_)
        co_return;
    self->running_ = true;
    self->loading_ = true;
    self->errorText_.clear();
    emit self->changed();
    ApiRequestOptions o;
    // A filter of blanks counts as none: no deviceId parameter is sent.
    const QString id = self->filter_.trimmed();
    if (!id.isEmpty())
        o.query.emplace_back(QStringLiteral("deviceId"), id);
    // Tells an empty answer from a failed one: an empty list still replaces the rows, while no
    // value leaves them and sets the error text.
    std::optional<QList<Json>> entries;
    try {
        auto task = ApiClient::request(QStringLiteral("/Hub/logs"), o);
        const ApiResponse answer = co_await task;
        QList<Json> list = entriesOf(answer.dataOrEmpty());
        sortNewestFirst(list);
        entries = std::move(list);
    } catch (...) {
        entries.reset();
    }
    if (!self)
        co_return;
    if (entries)
        self->rows_->setEntries(std::move(*entries));
    else
        self->errorText_ = QStringLiteral("Failed to load logs");
    self->running_ = false;
    self->loading_ = false;
    emit self->changed();
}

}  // namespace casoru
