/*
 * Loads the sensor list and then the readings for a time range, and prepares them as list rows and
 * as chart points with a visible window. Set-up reads the session, fetches the sensors under a
 * time limit, settles the selection and then runs the same load loop that range changes, sensor
 * choices and the gap filter ask for. The loop runs once at a time: a request made meanwhile sets
 * a flag, and the loop goes round again with the choices held by then. The coroutines are static
 * and hold a guarded pointer, which they test again after each wait, because the screen may be
 * destroyed in between.
 */
#include "app/features/devices/presentation/temperature_logs_screen_state.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "app/core/clock.h"
#include "app/core/row_list_model.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/completion.h"
#include "app/shared/utils/number_format.h"
#include "app/widgets/logs/log_dates.h"
#include "app/widgets/logs/log_time_range.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// Stands for "no sensor chosen" in the selection; the load loop turns it into a query without a
// sensor id, so it must stay equal to the initial value of selectedId_.
const QString kAllSensors = QStringLiteral("all");
const QString kFailure = QStringLiteral("Unable to load temperature logs. Please check your connection and try again.");
constexpr qint64 kDayMs = 86'400'000;

// Takes the first key that holds a non-null value, so the order of the keys is their priority, and
// a null under one spelling does not hide a value under the next. The pointer refers into the map
// and is valid only as long as the map is.
const Json* present(const Json& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = map.find(key);
        if (it != map.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

// A value that is present but not a JSON number, such as the text "21.5", counts as missing and is
// not parsed.
std::optional<double> jsonNumber(const Json& map, std::initializer_list<const char*> keys)
{
    const Json* v = present(map, keys);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

// A reading without a time counts as 0, which puts it behind the dated ones when sorting newest
// first.
qint64 msOf(const TemperatureLogsScreenState::Reading& r)
{
    return r.created ? r.created->toMSecsSinceEpoch() : 0;
}

QVariantList variants(const TemperatureLogsScreenState::Points& points)
{
    QVariantList out;
    for (const QPointF& p : points)
        out.append(p);
    return out;
}

// Shared by set-up and the sensor request it waits for. The rows stay unset until the request
// succeeds, so set-up needs one test for both an error and a timeout; an empty list is a success.
struct SensorAnswer {
    std::optional<QList<Json>> rows;
    std::exception_ptr failure;
};

}  // namespace

// The range and the row model are children of this object and live as long as it does. Each
// applied range starts a load through the signal, so a caller that applies one need not call
// reload itself.
TemperatureLogsScreenState::TemperatureLogsScreenState(QObject* parent)
    : QObject(parent),
      range_(new LogTimeRange(LogRangeSettings::temperatureLogs(), this)),
      rows_(new RowListModel({QStringLiteral("kind"), QStringLiteral("title"), QStringLiteral("subtitle")}, {}, this))
{
    connect(range_, &LogTimeRange::applied, this, &TemperatureLogsScreenState::reload);
}

TemperatureLogsScreenState::~TemperatureLogsScreenState() = default;

// States the ownership outright, so that the QML engine's garbage collector never deletes an
// object that belongs to this one.
QObject* TemperatureLogsScreenState::rangeObject() const
{
    QQmlEngine::setObjectOwnership(range_, QQmlEngine::CppOwnership);
    return range_;
}

QObject* TemperatureLogsScreenState::rowsObject() const
{
    QQmlEngine::setObjectOwnership(rows_, QQmlEngine::CppOwnership);
    return rows_;
}

QVariantList TemperatureLogsScreenState::devices() const
{
    QVariantList out;
    for (const Sensor& s : devices_)
        out.append(QVariantMap{{QStringLiteral("id"), s.id}, {QStringLiteral("name"), s.name}});
    return out;
}

// Values outside the two tabs are pulled to the nearest one, so 5 becomes 1 and −1 becomes 0.
void TemperatureLogsScreenState::setTab(int tab)
{
    tab = std::clamp(tab, 0, 1);
    if (tab == tab_)
        return;
    tab_ = tab;
    emit changed();
}

// The rows are rebuilt from the readings already held, so the list switches at once; the reload
// then replaces them with fresh data.
void TemperatureLogsScreenState::setOnlyGaps(bool on)
{
    if (on == onlyGaps_)
        return;
    onlyGaps_ = on;
    rows_->setRows(rowsOf(readings_, onlyGaps_));
    emit changed();
    reload();
}

void TemperatureLogsScreenState::setChartType(const QString& type)
{
    if (type == chartType_)
        return;
    chartType_ = type;
    emit changed();
}

// Needs no load: each reading carries both values, and the metric only decides which of the two
// point lists the chart receives.
void TemperatureLogsScreenState::setMetric(const QString& metric)
{
    if (metric == metric_)
        return;
    metric_ = metric;
    emit changed();
}

QString TemperatureLogsScreenState::emptyText() const
{
    return onlyGaps_ ? QStringLiteral("No disconnections") : QStringLiteral("No logs");
}

// --- reading ------------------------------------------------------------------

TemperatureLogsScreenState::Sensor TemperatureLogsScreenState::sensorOf(const Json& row)
{
    Sensor s;
    s.id = model_json::firstText(row, {"id", "Id"}).value_or(QString());
    s.name = model_json::firstText(row, {"temperatureName", "TemperatureName"}).value_or(QString());
    // A sensor without a name is shown by its id, so the picker has no blank entry for it.
    if (s.name.isEmpty())
        s.name = s.id;
    // A missing or null flag counts as active, while a flag that is present but not a boolean
    // true, such as the number 1, counts as inactive. Set-up leaves inactive sensors out of the
    // picker.
    const Json* active = present(row, {"isActive", "IsActive"});
    s.active = !active || (active->is_boolean() && active->get<bool>());
    return s;
}

TemperatureLogsScreenState::Reading TemperatureLogsScreenState::readingOf(const Json& row)
{
    Reading r;
    r.id = model_json::firstText(row, {"id", "Id"}).value_or(QString());
    r.temperature = jsonNumber(row, {"temperatureC", "TemperatureC"});
    r.humidity = jsonNumber(row, {"humidityPercent", "HumidityPercent"});
    r.created = LogDates::created(row);
    return r;
}

// Gives an empty list, not an error, when the data is not an object or holds no array under the
// known keys; entries that are not objects are skipped.
QList<TemperatureLogsScreenState::Reading> TemperatureLogsScreenState::readingsOf(const Json& data)
{
    QList<Reading> out;
    if (!data.is_object())
        return out;
    const Json* list = present(data, {"value", "data", "logs", "Logs"});
    if (!list || !list->is_array())
        return out;
    for (const Json& row : *list) {
        if (row.is_object())
            out.append(readingOf(row));
    }
    // The stable sort keeps readings with equal times in the order of the answer. The row builder
    // depends on this newest-first order.
    std::stable_sort(out.begin(), out.end(), [](const Reading& a, const Reading& b) { return msOf(a) > msOf(b); });
    return out;
}

// A missing temperature keeps its place as a dash, while a missing humidity is simply left out, so
// a reading with neither shows the dash alone.
QString TemperatureLogsScreenState::readingTitle(const Reading& r)
{
    QString title =
        r.temperature ? fixedHalfAway(*r.temperature, 1) + QStringLiteral(" \u00B0C") : QStringLiteral("\u2014");
    if (r.humidity)
        title += QStringLiteral(", ") + fixedHalfAway(*r.humidity, 0) + QLatin1Char('%');
    return title;
}

// Compares each reading with the next older one, so the input must already be sorted newest first;
// in another order the differences turn negative and no gap is found.
QList<QVariantMap> TemperatureLogsScreenState::rowsOf(const QList<Reading>& newestFirst, bool onlyGaps)
{
    QList<QVariantMap> rows;
    for (qsizetype i = 0; i < newestFirst.size(); ++i) {
        if (i + 1 < newestFirst.size()) {
            const qint64 a = msOf(newestFirst[i]);
            const qint64 b = msOf(newestFirst[i + 1]);
            // Exactly ten minutes is not yet a gap. Readings at 12:00:00 and 11:48:30 differ by
            // 690,000 ms, which is above 600,000, and the whole-number division by 60,000 gives
            // "Gap of 11 minutes".
            if (a - b > kGapMs) {
                rows.append({{QStringLiteral("kind"), QStringLiteral("gap")},
                             {QStringLiteral("title"), QStringLiteral("Gap of %1 minutes").arg((a - b) / 60'000)},
                             {QStringLiteral("subtitle"),
                              QStringLiteral("Between %1 and %2")
                                  .arg(LogDates::formatLocal(newestFirst[i + 1].created),
                                       LogDates::formatLocal(newestFirst[i].created))}});
            }
        }
        // Skipped only after the gap test, so the gaps are still measured between all readings
        // even when the readings themselves are not listed.
        if (onlyGaps)
            continue;
        rows.append({{QStringLiteral("kind"), QStringLiteral("reading")},
                     {QStringLiteral("title"), readingTitle(newestFirst[i])},
                     {QStringLiteral("subtitle"), LogDates::formatLocal(newestFirst[i].created)}});
    }
    return rows;
}

namespace {

// Drops readings that lack a time or the picked value, then turns the order round to oldest first.
// The chart finds its visible points by binary search and the window code takes first and last as
// the extremes, so both need this order.
template <typename Pick>
TemperatureLogsScreenState::Points pointsOf(const QList<TemperatureLogsScreenState::Reading>& readings, Pick pick)
{
    TemperatureLogsScreenState::Points out;
    for (const auto& r : readings) {
        const std::optional<double> v = pick(r);
        if (r.created && v)
            out.append(QPointF(static_cast<double>(r.created->toMSecsSinceEpoch()), *v));
    }
    std::stable_sort(out.begin(), out.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    return out;
}

}  // namespace

TemperatureLogsScreenState::Points TemperatureLogsScreenState::temperatureOf(const QList<Reading>& readings)
{
    return pointsOf(readings, [](const Reading& r) { return r.temperature; });
}

TemperatureLogsScreenState::Points TemperatureLogsScreenState::humidityOf(const QList<Reading>& readings)
{
    return pointsOf(readings, [](const Reading& r) { return r.humidity; });
}

// With readings over three days the window is the 24 hours before the newest one; with readings
// over five hours it is those five hours. Without temperature readings there is no window, and the
// getters fall back to the extent of the humidity points.
std::optional<std::pair<qint64, qint64>> TemperatureLogsScreenState::initialWindow(const QList<Reading>& readings)
{
    const Points t = temperatureOf(readings);
    if (t.isEmpty())
        return std::nullopt;
    const qint64 oldest = static_cast<qint64>(t.first().x());
    const qint64 newest = static_cast<qint64>(t.last().x());
    return std::pair{std::max(oldest, newest - kDayMs), newest};
}

// A drag to the right moves the window to earlier times. With the window 1000..2000, limits
// 0..5000, dx 100 and width 564, the divisor is 500 and the shift −200, which gives 800..1800.
// With dx 600 the shift is −1200, giving −200..800; the start is then set to 0 and the end moves
// along to 1000, so the window stops at the limit without shrinking.
std::pair<qint64, qint64> TemperatureLogsScreenState::panned(double start, double end, double minX, double maxX,
                                                             double dx, double width)
{
    // Both minimums of 1 keep the arithmetic usable for a window of a single instant and for a
    // chart too narrow for its margins.
    const double span = std::max(end - start, 1.0);
    // The plot is width − 58 wide; the drag keeps the divisor it always had.
    const double usable = std::max(width - 64, 1.0);
    const double shift = -dx * span / usable;
    double s = start + shift;
    double e = end + shift;
    if (s < minX) {
        e += minX - s;
        s = minX;
    }
    if (e > maxX) {
        s -= e - maxX;
        e = maxX;
    }
    return {static_cast<qint64>(std::trunc(s)), static_cast<qint64>(std::trunc(e))};
}

// --- the chart ------------------------------------------------------------------

std::optional<std::pair<double, double>> TemperatureLogsScreenState::extent() const
{
    // Temperature sets the limits whenever it has points, matching the window a load starts with;
    // humidity sets them only when there is no temperature at all.
    const Points& base = temperature_.isEmpty() ? humidity_ : temperature_;
    if (base.isEmpty())
        return std::nullopt;
    return std::pair{std::trunc(base.first().x()), std::trunc(base.last().x())};
}

bool TemperatureLogsScreenState::hasChartData() const
{
    if (metric_ == QLatin1String("humid"))
        return !humidity_.isEmpty();
    if (metric_ == QLatin1String("both"))
        return !temperature_.isEmpty() || !humidity_.isEmpty();
    return !temperature_.isEmpty();
}

QVariantList TemperatureLogsScreenState::temperaturePoints() const
{
    // Each series is withheld only for the other one's metric, so "both" passes the two tests and
    // delivers both lists.
    return metric_ == QLatin1String("humid") ? QVariantList() : variants(temperature_);
}

QVariantList TemperatureLogsScreenState::humidityPoints() const
{
    return metric_ == QLatin1String("temp") ? QVariantList() : variants(humidity_);
}

qreal TemperatureLogsScreenState::windowStart() const
{
    // A stored window wins; otherwise the whole extent is shown, and 0 is returned when there are
    // no points.
    if (viewStartMs_)
        return static_cast<qreal>(*viewStartMs_);
    const auto e = extent();
    return e ? e->first : 0;
}

qreal TemperatureLogsScreenState::windowEnd() const
{
    if (viewEndMs_)
        return static_cast<qreal>(*viewEndMs_);
    const auto e = extent();
    return e ? e->second : 0;
}

QString TemperatureLogsScreenState::caption() const
{
    const auto local = [](qreal ms) {
        return LogDates::fmtLocalShort(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms)).toLocalTime());
    };
    return local(windowStart()) + QStringLiteral("  \u2192  ") + local(windowEnd());
}

void TemperatureLogsScreenState::pan(qreal dx, qreal width)
{
    const auto e = extent();
    if (!e)
        return;
    // Starts from the effective window, so the first drag also works when no window is stored;
    // from then on the result is stored and overrides the extent.
    const auto [s, t] = panned(windowStart(), windowEnd(), e->first, e->second, dx, width);
    viewStartMs_ = s;
    viewEndMs_ = t;
    emit changed();
}

// --- loading --------------------------------------------------------------------

void TemperatureLogsScreenState::open(const QVariant& arguments)
{
    // A repeated call must not restart set-up and discard the user's selection; a fresh set-up
    // goes through retry.
    if (opened_)
        return;
    opened_ = true;
    arguments_ = arguments;
    spawnGuarded(setUp(QPointer(this)), QStringLiteral("temperatureLogs.open"));
}

// Does the same as open but hands the task to the caller to await, and sets the flag so that a
// later open does nothing.
QCoro::Task<> TemperatureLogsScreenState::openNow(QVariant arguments)
{
    opened_ = true;
    arguments_ = std::move(arguments);
    return setUp(QPointer(this));
}

void TemperatureLogsScreenState::retry()
{
    spawnGuarded(setUp(QPointer(this)), QStringLiteral("temperatureLogs.retry"));
}

void TemperatureLogsScreenState::selectDevice(const QString& id)
{
    selectedId_ = id;
    emit changed();
    reload();
}

void TemperatureLogsScreenState::reload()
{
    // The running loop picks the flag up at the end of its pass, so several requests made during
    // one pass lead to a single further load.
    if (busy_) {
        reloadPending_ = true;
        return;
    }
    spawnGuarded(runLoads(QPointer(this)), QStringLiteral("temperatureLogs.reload"));
}

QCoro::Task<> TemperatureLogsScreenState::setUp(QPointer<TemperatureLogsScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    self->error_.clear();
    // Keeps the start of the range and moves its end to the present, so a retry also covers the
    // time since the last attempt.
    self->range_->setRange(self->range_->from(), Clock::instance().now().toLocalTime());
    emit self->changed();

    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return;
    const QString userId = session.userId.value_or(QString());
    auto answer = std::make_shared<SensorAnswer>();
    // Without a user id the list is empty, not failed: the picker then offers just "All", and the
    // readings are still requested.
    if (userId.isEmpty()) {
        answer->rows = QList<Json>();
    } else {
        auto done = std::make_shared<Completion>();
        spawnGuarded(
            [answer, done, userId]() -> QCoro::Task<> {
                try {
                    auto task = ApiClient::getTemperaturesByUser(userId);
                    answer->rows = co_await task;
                } catch (...) {
                    // The exception is caught here so that finish is still reached and the waiting
                    // set-up continues without using up the whole time limit.
                    answer->failure = std::current_exception();
                }
                done->finish();
            },
            QStringLiteral("temperatureLogs.sensors"));
        // The request is not cancelled on a timeout and may still write its result. Set-up
        // therefore switches to a new, empty answer and leaves the old one to the request, so a
        // late list cannot turn the failure into a success.
        const bool inTime = co_await waitFor(done, kSensorListLimitMs);
        if (!self)
            co_return;
        if (!inTime)
            answer = std::make_shared<SensorAnswer>();  // too late: a failure
    }
    if (!answer->rows) {
        self->error_ = kFailure;
        self->loading_ = false;
        emit self->changed();
        co_return;
    }
    QList<Sensor> sensors{Sensor{kAllSensors, QStringLiteral("All"), true}};
    for (const Json& row : *answer->rows) {
        Sensor s = sensorOf(row);
        if (!s.id.isEmpty() && s.active)
            sensors.append(std::move(s));
    }
    // The route's sensor is taken only if it is among the active ones just listed; an unknown or
    // inactive id falls back to "All".
    QString chosen = kAllSensors;
    {
        const QVariant wanted = self->arguments_.toMap().value(QStringLiteral("deviceId"));
        const QString id = wanted.isValid() ? wanted.toString() : QString();
        if (!id.isEmpty() && id != kAllSensors &&
            std::any_of(sensors.begin(), sensors.end(), [&](const Sensor& s) { return s.id == id; }))
            chosen = id;
    }
    // Stored before the load starts, because the load loop reads the selection when it builds its
    // query.
    self->devices_ = std::move(sensors);
    self->selectedId_ = chosen;
    emit self->changed();
    co_await runLoads(self);
    if (!self)
        co_return;
    self->loading_ = false;
    emit self->changed();
}

QCoro::Task<> TemperatureLogsScreenState::runLoads(QPointer<TemperatureLogsScreenState> self)
{
    if (!self)
        co_return;
    // Tested here as well as in reload, since set-up enters this loop directly.
    if (self->busy_) {
        self->reloadPending_ = true;
        co_return;
    }
    self->busy_ = true;
    self->error_.clear();
    emit self->changed();
    do {
        // Cleared before the query is built: a choice made during the request sets it again and
        // causes another pass, while clearing it afterwards would lose that request.
        self->reloadPending_ = false;
        ApiRequestOptions o;
        o.query = self->range_->query();
        if (self->selectedId_ != kAllSensors)
            o.query.emplace_back(QStringLiteral("temperatureId"), self->selectedId_);
        std::optional<ApiResponse> answer;
        // An exception leaves the answer unset, and that is what marks the failure below.
        try {
            auto task = ApiClient::request(QStringLiteral("/Temperature/logs"), o);
            answer = co_await task;
        } catch (...) {
        }
        if (!self)
            co_return;
        if (answer) {
            // A failure of an earlier pass of this loop no longer holds.
            self->error_.clear();
            self->readings_ = readingsOf(answer->dataOrEmpty());
            self->temperature_ = temperatureOf(self->readings_);
            self->humidity_ = humidityOf(self->readings_);
            // Each successful load resets the window, so an earlier drag does not survive it. A
            // failed load leaves readings, rows and window as they were.
            const auto window = initialWindow(self->readings_);
            self->viewStartMs_ = window ? std::optional<qint64>(window->first) : std::nullopt;
            self->viewEndMs_ = window ? std::optional<qint64>(window->second) : std::nullopt;
            self->rows_->setRows(rowsOf(self->readings_, self->onlyGaps_));
        } else {
            self->error_ = kFailure;
            MessageService::show(kFailure);
        }
        emit self->changed();
    } while (self->reloadPending_);
    self->busy_ = false;
    emit self->changed();
}

}  // namespace casoru
