#include "app/features/dashboard/presentation/widgets/ko_dashboard_charts_state.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/features/energy/domain/energy_analytics.h"
#include "app/features/energy/domain/energy_format.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/number_format.h"
#include "app/widgets/logs/log_dates.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

std::optional<double> numberOf(const Json& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = map.find(key);
        if (it == map.end() || it->is_null())
            continue;
        if (it->is_number())
            return it->get<double>();
        const std::optional<QString> text = model_json::textOf(*it);
        bool ok = false;
        const double v = text ? text->trimmed().toDouble(&ok) : 0;
        return ok ? std::optional<double>(v) : std::nullopt;
    }
    return std::nullopt;
}

QVariantList variants(const QList<double>& values)
{
    QVariantList out;
    for (double v : values)
        out.append(v);
    return out;
}

}  // namespace

KoDashboardChartsState::KoDashboardChartsState(QObject* parent) : QObject(parent) {}

void KoDashboardChartsState::setUserId(const QString& id)
{
    if (id == userId_)
        return;
    userId_ = id;
    emit changed();
}

void KoDashboardChartsState::setPage(int page)
{
    page = std::clamp(page, 0, 1);
    if (page == page_)
        return;
    page_ = page;
    emit changed();
}

QString KoDashboardChartsState::title() const
{
    return page_ == 0 ? QStringLiteral("Energy usage \u00B7 24h") : QStringLiteral("Temperature & Humidity \u00B7 24h");
}

QVariantList KoDashboardChartsState::energyList() const
{
    return variants(energy_);
}

QVariantList KoDashboardChartsState::temperatureList() const
{
    return variants(temperatures_);
}

QVariantList KoDashboardChartsState::humidityList() const
{
    return variants(humidities_);
}

QString KoDashboardChartsState::totalEnergyText() const
{
    return formatEnergy(totalEnergy_);
}

QString KoDashboardChartsState::currentTemperatureText() const
{
    if (temperatures_.isEmpty())
        return {};
    return fixedHalfAway(temperatures_.last(), 1) + QStringLiteral("\u00B0C");
}

QString KoDashboardChartsState::currentHumidityText() const
{
    if (humidities_.isEmpty())
        return {};
    return fixedHalfAway(humidities_.last(), 0) + QLatin1Char('%');
}

void KoDashboardChartsState::start()
{
    if (started_)
        return;
    started_ = true;
    spawnGuarded(fetch(QPointer(this)), QStringLiteral("dashboardCharts.fetch"));
}

QCoro::Task<> KoDashboardChartsState::startNow()
{
    if (started_)
        co_return;
    started_ = true;
    co_await fetch(QPointer(this));
}

void KoDashboardChartsState::open()
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(page_ == 0 ? QStringLiteral("/dashboard/energy")
                                  : QStringLiteral("/dashboard/temperature-logs"));
}

std::optional<QList<EnergyReading>> KoDashboardChartsState::energySamplesOf(const std::optional<Json>& data)
{
    QList<EnergyReading> out;
    if (!data)
        return out;
    const auto list = data->is_object() ? data->find("value") : data->end();
    if (!data->is_object() || list == data->end() || !list->is_array())
        return std::nullopt;
    for (const Json& row : *list) {
        if (std::optional<EnergyReading> r = EnergyApi::sampleOf(row))
            out.append(std::move(*r));
    }
    return out;
}

QList<double> KoDashboardChartsState::hourlyEnergy(const QList<EnergyReading>& samples, const QDateTime& now)
{
    QList<double> buckets(kHours, 0.0);
    const QList<SampleEnergy> energy = EnergyAnalytics::energyPerSample(samples);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const qint64 ms = samples[i].dateTime.msecsTo(now);
        const qint64 hours = ms / 3'600'000;  // toward zero
        if (hours >= 0 && hours < kHours)
            buckets[kHours - 1 - static_cast<int>(hours)] += energy[i].wattHours;
    }
    return buckets;
}

QList<KoDashboardChartsState::TempPoint> KoDashboardChartsState::temperaturePointsOf(const std::optional<Json>& data)
{
    QList<TempPoint> out;
    if (!data || !data->is_object())
        return out;
    const Json* list = nullptr;
    for (const char* key : {"value", "data", "logs", "Logs"}) {
        const auto it = data->find(key);
        if (it != data->end() && !it->is_null()) {
            list = &*it;
            break;
        }
    }
    if (!list || !list->is_array())
        return out;
    for (const Json& row : *list) {
        if (!row.is_object())
            continue;
        TempPoint p;
        if (const std::optional<QString> text = model_json::firstText(row, {"createdDate", "CreatedDate"})) {
            if (const std::optional<LogTime> t = LogDates::parseIso(*text))
                p.time = t->time.toUTC();
        }
        if (!p.time)
            continue;
        p.temperature = numberOf(row, {"temperatureC", "TemperatureC"});
        p.humidity = numberOf(row, {"humidityPercent", "HumidityPercent"});
        out.append(std::move(p));
    }
    std::stable_sort(out.begin(), out.end(), [](const TempPoint& a, const TempPoint& b) { return *a.time < *b.time; });
    return out;
}

QList<KoDashboardChartsState::TempPoint> KoDashboardChartsState::downsample(const QList<TempPoint>& points)
{
    const qsizetype n = points.size();
    if (n <= kMaxReadings)
        return points;
    const double step = static_cast<double>(n) / kMaxReadings;
    QList<TempPoint> out;
    for (int i = 0; i < kMaxReadings; ++i)
        out.append(points[static_cast<qsizetype>(std::floor(i * step))]);
    return out;
}

QCoro::Task<> KoDashboardChartsState::fetch(QPointer<KoDashboardChartsState> self)
{
    if (!self)
        co_return;
    const QDateTime now = Clock::instance().now().toUTC();
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), self->userId_},
               {QStringLiteral("from"), LogDates::queryTime(now.addSecs(-86400))},
               {QStringLiteral("to"), LogDates::queryTime(now)}};
    std::exception_ptr failure;
    std::optional<ApiResponse> energyAnswer;
    try {
        auto task = ApiClient::request(QStringLiteral("/EnergyUsage/get"), o);
        energyAnswer = co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    std::optional<QList<EnergyReading>> samples;
    if (energyAnswer)
        samples = energySamplesOf(energyAnswer->data);
    if (samples) {
        self->energy_ = hourlyEnergy(*samples, now);
        // The header's figure covers the card's whole period, so it reads the
        // same as the energy screen's total for these 24 hours.
        self->totalEnergy_ = std::accumulate(self->energy_.cbegin(), self->energy_.cend(), 0.0);
        std::optional<ApiResponse> tempAnswer;
        try {
            auto task = ApiClient::request(QStringLiteral("/Temperature/logs"), o);
            tempAnswer = co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (tempAnswer) {
            QList<double> temps, hums;
            for (const TempPoint& p : downsample(temperaturePointsOf(tempAnswer->data))) {
                if (p.temperature)
                    temps.append(*p.temperature);
                if (p.humidity)
                    hums.append(*p.humidity);
            }
            self->temperatures_ = std::move(temps);
            self->humidities_ = std::move(hums);
        }
    }
    if (!self)
        co_return;
    self->loading_ = false;
    emit self->changed();
    // A failed fetch is this card's own outcome, shown as its empty pages; it
    // is a line in the debug log, not an error of the program.
    if (failure)
        debugPrint(QStringLiteral("[DashboardCharts] fetch failed: ") + describeException(failure));
}

}  // namespace casoru
