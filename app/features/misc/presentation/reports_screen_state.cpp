#include "app/features/misc/presentation/reports_screen_state.h"

#include <QHash>
#include <QQmlEngine>

#include <algorithm>
#include <exception>
#include <memory>

#include "app/core/clock.h"
#include "app/core/navigation/route_entry.h"
#include "app/core/row_list_model.h"
#include "app/core/spawn.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/completion.h"
#include "app/widgets/logs/log_time_range.h"

namespace casoru {
namespace {

using reports::ActionRecord;
using reports::ConnectionEvent;
using reports::EnergyLog;
using reports::Ext;
using reports::ScheduleLog;

const QString kAll = QStringLiteral("all");

// The whole call, token renewal and repeated request included, within limitMs.
QCoro::Task<ApiResponse> boundedGet(QString path, ApiRequestOptions options, qint64 limitMs)
{
    struct Outcome {
        std::optional<ApiResponse> answer;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    auto done = std::make_shared<Completion>();
    // The request's own limit lies past the bound, so the bound decides
    // (an earlier time-out of its own would answer from the cache instead).
    options.timeout = std::chrono::milliseconds(limitMs + 1000);
    spawnGuarded(
        [outcome, done, path, options]() -> QCoro::Task<> {
            try {
                auto task = ApiClient::request(path, options);
                outcome->answer = co_await task;
            } catch (...) {
                outcome->failure = std::current_exception();
            }
            done->finish();
        },
        QStringLiteral("reports.socketLogs"));
    const bool inTime = co_await waitFor(done, limitMs);
    if (!inTime)
        throw ApiException(0, QStringLiteral("Request timed out"));
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    ApiResponse answer = *outcome->answer;
    co_return answer;
}

QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

class UnexpectedAnswer : public std::exception {
public:
    explicit UnexpectedAnswer(const QString& path)
        : what_((QStringLiteral("Unexpected answer from ") + path).toStdString())
    {}
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};

QVariantMap row(const char* kind, const QString& title, const QString& subtitle, bool good)
{
    return {{QStringLiteral("kind"), QString::fromLatin1(kind)},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("good"), good}};
}

QVariantMap actionRow(const ActionRecord& r)
{
    return row("action", reports::actionTitle(r), reports::rowTime(r.time), r.on);
}

QVariantMap connectionRow(const ConnectionEvent& e)
{
    return row("connection", reports::connectionTitle(e), reports::rowTime(e.time), e.alive);
}

QVariantMap runRow(const ScheduleLog& r)
{
    return row("run", reports::runTitle(r), reports::runSubtitle(r), r.success);
}

}  // namespace

// The five lists of one load, kept apart until every step succeeded.
struct ReportsScreenState::Loaded {
    QList<ActionRecord> socketLogs;
    QList<ConnectionEvent> heartbeats;
    QList<Ext> extensions;
    QList<EnergyLog> energyLogs;
    QList<ScheduleLog> scheduleLogs;
};

ReportsScreenState::ReportsScreenState(QObject* parent)
    : QObject(parent),
      range_(new LogTimeRange(LogRangeSettings::reports(), this)),
      rows_(new RowListModel(
          {QStringLiteral("kind"), QStringLiteral("title"), QStringLiteral("subtitle"), QStringLiteral("good")}, {},
          this))
{
    connect(range_, &LogTimeRange::applied, this, &ReportsScreenState::load);
    connect(range_, &LogTimeRange::changed, this, [this] { derive(actionsPart | connectionsPart | rowsPart); });
    derive(allParts);
}

ReportsScreenState::~ReportsScreenState() = default;

QObject* ReportsScreenState::rangeObject() const
{
    QQmlEngine::setObjectOwnership(range_, QQmlEngine::CppOwnership);
    return range_;
}

QObject* ReportsScreenState::rowsObject() const
{
    QQmlEngine::setObjectOwnership(rows_, QQmlEngine::CppOwnership);
    return rows_;
}

int ReportsScreenState::selectedIndex() const
{
    for (qsizetype i = 0; i < socketItems_.size(); ++i) {
        if (socketItems_[i].toMap().value(QStringLiteral("value")).toString() == selection_.key())
            return static_cast<int>(i);
    }
    return 0;
}

void ReportsScreenState::setView(const QString& view)
{
    const QString next = view == QLatin1String("connections") ? view : QStringLiteral("actions");
    if (next == view_)
        return;
    view_ = next;
    derive(rowsPart);
}

void ReportsScreenState::setTab(int tab)
{
    tab = std::clamp(tab, 0, 1);
    if (tab == tab_)
        return;
    tab_ = tab;
    derive(rowsPart);
}

void ReportsScreenState::select(const QString& value)
{
    const QString next = value.isEmpty() ? kAll : value;
    if (next == selection_.key())
        return;
    selection_ = reports::ReportSelection(next);
    derive(allParts);
}

void ReportsScreenState::readArguments(const QVariant& arguments)
{
    const QVariant value = plainRouteArgument(arguments);
    if (value.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = value.toMap();
    const QString deviceId = map.value(QStringLiteral("deviceId")).toString();
    const QString socketId = map.value(QStringLiteral("socketId")).toString();
    if (!deviceId.isEmpty())
        selection_ = reports::ReportSelection(deviceId + QLatin1Char(':') + socketId);
}

// --- derivations ------------------------------------------------------------------

void ReportsScreenState::replaceSeries(ReportSeries*& slot, ReportSeries* next)
{
    ReportSeries* old = slot;
    slot = next;
    if (old)
        old->deleteLater();
}

void ReportsScreenState::derive(int parts)
{
    const qint64 fromMs = range_->from().toMSecsSinceEpoch();
    const qint64 toMs = range_->to().toMSecsSinceEpoch();
    bool series = false;
    if (parts & (energyPart | actionsPart | connectionsPart))
        ++derivations_;

    if (parts & energyPart) {
        const QList<EnergyLog> shown = reports::filterEnergy(energyLogs_, selection_);
        auto* usage = new ReportSeries(this);
        usage->points.reserve(shown.size());
        QHash<QString, qsizetype> lineOf;
        for (const EnergyLog& l : shown) {
            const QPointF point(static_cast<double>(l.ms), l.usage.value_or(0));
            usage->points.append(point);
            // Each socket its own line: one polyline through every socket's
            // samples zigzags between them.
            const QString key = l.deviceId + QLatin1Char(':') + l.socketId;
            auto at = lineOf.constFind(key);
            if (at == lineOf.constEnd()) {
                at = lineOf.insert(key, usage->lines.size());
                usage->lines.append({key, reports::socketLabel(key, extensions_), {}});
            }
            usage->lines[*at].points.append(point);
        }
        for (ReportSeries::Line& line : usage->lines)
            std::stable_sort(line.points.begin(), line.points.end(),
                             [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        if (usage->lines.size() < 2)
            usage->lines.clear();
        replaceSeries(energySeries_, usage);
        auto* days = new ReportSeries(this);
        for (const reports::BarItem& b : reports::aggregateDaily(shown))
            days->entries.append({b.label, b.label, b.value});
        replaceSeries(dailyBars_, days);
        auto* slices = new ReportSeries(this);
        for (const reports::PieSlice& s : reports::bySocket(shown))
            slices->entries.append({s.key, reports::socketLabel(s.key, extensions_), s.value});
        replaceSeries(socketSlices_, slices);
        series = true;
    }
    if (parts & actionsPart) {
        shownActions_ = reports::filterActions(socketLogs_, selection_, fromMs, toMs);
        gaps_ = reports::gapsUsingUsage(shownActions_, energyLogs_, selection_, fromMs, toMs);
        const auto [on, off] = reports::countOnOff(shownActions_);
        countsText_ =
            QStringLiteral("ON: %1 \u2022 OFF: %2 \u2022 DISCONNECTIONS: %3").arg(on).arg(off).arg(gaps_.size());
        auto* dots = new ReportSeries(this);
        dots->points.reserve(shownActions_.size());
        // Newest first: the chart wants time order.
        for (auto it = shownActions_.crbegin(); it != shownActions_.crend(); ++it)
            dots->points.append(QPointF(static_cast<double>(it->time->time.toMSecsSinceEpoch()), it->on ? 1 : 0));
        replaceSeries(onOff_, dots);
        series = true;
    }
    if (parts & connectionsPart)
        shownConnections_ = reports::filterConnections(heartbeats_, selection_, fromMs, toMs);
    if (parts & labelsPart) {
        title_ = QStringLiteral("Reports") + reports::selectionLabel(selection_, extensions_);
        socketItems_.clear();
        for (const reports::DropdownItem& item : reports::dropdownItems(extensions_, selection_.key()))
            socketItems_.append(
                QVariantMap{{QStringLiteral("value"), item.value}, {QStringLiteral("label"), item.label}});
    }
    if (parts & rowsPart) {
        QList<QVariantMap> out;
        if (tab_ == 0 && view_ == QLatin1String("actions")) {
            for (qsizetype i = 0; i < scheduleLogs_.size() && i < kChartRowsCap; ++i)
                out.append(runRow(scheduleLogs_[i]));
        } else if (view_ == QLatin1String("connections")) {
            const qsizetype cap = tab_ == 0 ? kChartRowsCap : shownConnections_.size();
            for (qsizetype i = 0; i < shownConnections_.size() && i < cap; ++i)
                out.append(connectionRow(shownConnections_[i]));
        } else {
            out.reserve(shownActions_.size());
            for (const ActionRecord& r : shownActions_)
                out.append(actionRow(r));
        }
        rows_->setRows(std::move(out));
    }
    if (series)
        emit seriesChanged();
    emit changed();
}

// --- loading ----------------------------------------------------------------------

void ReportsScreenState::open(const QVariant& arguments)
{
    if (opened_)
        return;
    opened_ = true;
    readArguments(arguments);
    derive(allParts);
    load();
}

QCoro::Task<> ReportsScreenState::openNow(QVariant arguments)
{
    opened_ = true;
    readArguments(arguments);
    derive(allParts);
    return runLoad(QPointer(this));
}

void ReportsScreenState::load()
{
    spawnGuarded(runLoad(QPointer(this)), QStringLiteral("reports.load"));
}

QCoro::Task<> ReportsScreenState::loadNow()
{
    return runLoad(QPointer(this));
}

QCoro::Task<> ReportsScreenState::runLoad(QPointer<ReportsScreenState> self)
{
    if (!self)
        co_return;
    // One load at a time; one asked for meanwhile runs when it ends.
    if (self->running_) {
        self->pending_ = true;
        co_return;
    }
    self->running_ = true;
    do {
        self->pending_ = false;
        self->loading_ = true;
        self->error_.clear();
        emit self->changed();

        const SessionRecord session = co_await AuthStorage::read();
        if (!self)
            co_return;
        const QString userId = session.userId.value_or(QString());
        ApiQuery ranged{{QStringLiteral("userId"), userId}};
        for (auto& entry : self->range_->query())
            ranged.push_back(std::move(entry));
        if (!self->selection_.isAll() && !self->selection_.devicePart().isEmpty())
            ranged.emplace_back(QStringLiteral("deviceId"), self->selection_.devicePart());
        ApiRequestOptions byUser;
        byUser.query = {{QStringLiteral("userId"), userId}};
        ApiRequestOptions byRange;
        byRange.query = ranged;

        Loaded next;
        std::exception_ptr failure;
        int takenNow = 0;
        try {
            auto a = boundedGet(QStringLiteral("/Socket/getLogs"), byUser, kSocketLogsLimitMs);
            const ApiResponse actions = co_await a;
            for (const Json& m : reports::socketLogsOf(actions.dataOrEmpty()))
                next.socketLogs.append(reports::actionOf(m));

            auto b = ApiClient::request(QStringLiteral("/ExtensionLogs/get"), byUser);
            const ApiResponse events = co_await b;
            for (const Json& m : reports::valueListOf(events.dataOrEmpty()))
                next.heartbeats.append(reports::connectionOf(m));

            auto c = ApiClient::getExtensionsByUser(userId);
            const QList<Json> plugs = co_await c;
            for (const Json& m : plugs)
                next.extensions.append(Ext::fromMap(m));

            auto d = ApiClient::request(QStringLiteral("/EnergyUsage/get"), byRange);
            const ApiResponse energy = co_await d;
            const std::optional<QList<Json>> samples = reports::strictListOf(energy.data);
            if (!samples)
                throw UnexpectedAnswer(QStringLiteral("/EnergyUsage/get"));
            const QDateTime energyRead = Clock::instance().now();
            for (const Json& m : *samples) {
                bool defaulted = false;
                if (std::optional<EnergyLog> log = reports::energyLogOf(m, energyRead, &defaulted)) {
                    next.energyLogs.append(std::move(*log));
                    takenNow += defaulted ? 1 : 0;
                }
            }
            reports::sortOldestFirst(next.energyLogs);

            auto e = ApiClient::request(QStringLiteral("/ScheduleRunLog/get"), byRange);
            const ApiResponse runs = co_await e;
            const std::optional<QList<Json>> runList = reports::strictListOf(runs.data);
            if (!runList)
                throw UnexpectedAnswer(QStringLiteral("/ScheduleRunLog/get"));
            const QDateTime runsRead = Clock::instance().now();
            for (const Json& m : *runList) {
                bool defaulted = false;
                next.scheduleLogs.append(reports::scheduleLogOf(m, runsRead, &defaulted));
                takenNow += defaulted ? 1 : 0;
            }
            reports::sortNewestFirst(next.scheduleLogs);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            self->error_ = failureText(failure);
        } else {
            if (takenNow > 0) {
                api_deps::logAnomaly(QStringLiteral("warn"),
                                     QStringLiteral("Energy samples or schedule runs without a readable time were "
                                                    "placed at the time they were read"),
                                     QStringLiteral("reports.undatedRecords"),
                                     {{QStringLiteral("count"), QString::number(takenNow)}});
            }
            self->socketLogs_ = std::move(next.socketLogs);
            self->heartbeats_ = std::move(next.heartbeats);
            self->extensions_ = std::move(next.extensions);
            self->energyLogs_ = std::move(next.energyLogs);
            self->scheduleLogs_ = std::move(next.scheduleLogs);
        }
        self->loading_ = false;
        if (failure)
            emit self->changed();
        else
            self->derive(allParts);
    } while (self->pending_);
    self->running_ = false;
}

}  // namespace casoru
