#include "app/features/devices/presentation/voicehub_logs_screen_state.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <vector>

#include "app/core/navigation/route_entry.h"
#include "app/core/spawn.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/json_read.h"
#include "app/widgets/logs/log_dates.h"
#include "app/widgets/logs/log_rows_model.h"
#include "app/widgets/logs/log_time_range.h"

namespace casoru {
namespace {

using jsonread::firstPresent;

using Json = VoiceHubLogsScreenState::Json;

const QString kAll = QStringLiteral("all");

std::string textAt(const Json& map, std::initializer_list<const char*> keys)
{
    return model_json::firstText(map, keys).value_or(QString()).toStdString();
}

QString stringAt(const Json& entry, const char* key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

VoiceHubLogsScreenState::VoiceHubLogsScreenState(QObject* parent)
    : QObject(parent),
      range_(new LogTimeRange(LogRangeSettings::voiceHubLogs(), this)),
      rows_(new LogRowsModel({QStringLiteral("transcript"), QStringLiteral("reply"), QStringLiteral("time"),
                              QStringLiteral("language"), QStringLiteral("duration"), QStringLiteral("errored")},
                             this))
{
    rows_->setFormatter([](const Json& e) {
        const QString transcript = stringAt(e, "transcript");
        const auto time = e.find("timeMs");
        const auto duration = e.find("durationMs");
        return QVariantMap{
            {QStringLiteral("transcript"),
             transcript.isEmpty() ? QStringLiteral("(no speech recognized)") : transcript},
            {QStringLiteral("reply"), stringAt(e, "reply")},
            {QStringLiteral("time"),
             LogDates::formatLocal(
                 time != e.end() && time->is_number_integer()
                     ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(time->get<qint64>(), Qt::UTC))
                     : std::nullopt)},
            {QStringLiteral("language"), stringAt(e, "language")},
            {QStringLiteral("duration"),
             duration != e.end() && duration->is_number_integer() ? durationText(duration->get<qint64>()) : QString()},
            {QStringLiteral("errored"), e.value("errored", false)}};
    });
    connect(range_, &LogTimeRange::applied, this, &VoiceHubLogsScreenState::reload);
}

VoiceHubLogsScreenState::~VoiceHubLogsScreenState() = default;

QObject* VoiceHubLogsScreenState::rangeObject() const
{
    QQmlEngine::setObjectOwnership(range_, QQmlEngine::CppOwnership);
    return range_;
}

QObject* VoiceHubLogsScreenState::rowsObject() const
{
    QQmlEngine::setObjectOwnership(rows_, QQmlEngine::CppOwnership);
    return rows_;
}

VoiceHubLogsScreenState::Hub VoiceHubLogsScreenState::hubOf(const Json& row)
{
    Hub h;
    h.id = model_json::firstText(row, {"id", "Id"}).value_or(QString());
    h.name = model_json::firstText(row, {"voiceHubName", "VoiceHubName"}).value_or(QString());
    if (h.name.isEmpty())
        h.name = h.id;
    const Json* active = firstPresent(row, {"isActive", "IsActive"});
    h.active = !active || (active->is_boolean() && active->get<bool>());
    return h;
}

Json VoiceHubLogsScreenState::entryOf(const Json& log)
{
    Json duration = nullptr;
    if (const Json* d = firstPresent(log, {"durationMs", "DurationMs"}); d && d->is_number()) {
        const double ms = d->get<double>();
        if (std::isfinite(ms))
            duration = static_cast<qint64>(std::trunc(ms));
    }
    Json time = nullptr;
    if (const Json* t = firstPresent(log, {"dateTime", "DateTime", "createdDate", "CreatedDate"})) {
        // The first time given decides, even when it does not read.
        if (const std::optional<LogTime> at = LogDates::parseIso(model_json::textOf(*t).value_or(QString())))
            time = at->time.toMSecsSinceEpoch();
    }
    const Json* errored = firstPresent(log, {"errored", "Errored"});
    return Json{{"transcript", textAt(log, {"transcript", "Transcript"})},
                {"reply", textAt(log, {"reply", "Reply"})},
                {"language", textAt(log, {"language", "Language"})},
                {"durationMs", duration},
                {"errored", errored && errored->is_boolean() && errored->get<bool>()},
                {"timeMs", time}};
}

QString VoiceHubLogsScreenState::durationText(qint64 ms)
{
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

QVariantList VoiceHubLogsScreenState::devices() const
{
    QVariantList out;
    for (const Hub& h : hubs_)
        out.append(QVariantMap{{QStringLiteral("id"), h.id}, {QStringLiteral("name"), h.name}});
    return out;
}

QVariantMap VoiceHubLogsScreenState::selectedDevice() const
{
    for (const Hub& h : hubs_) {
        if (h.id == selectedId_)
            return {{QStringLiteral("id"), h.id}, {QStringLiteral("name"), h.name}};
    }
    return {};
}

void VoiceHubLogsScreenState::setErrorsOnly(bool on)
{
    if (on == errorsOnly_)
        return;
    errorsOnly_ = on;
    if (on)
        rows_->setFilter([](const Json& e) { return e.value("errored", false); });
    else
        rows_->setFilter({});
    emit changed();
}

QString VoiceHubLogsScreenState::emptyText() const
{
    return errorsOnly_ ? QStringLiteral("No errored interactions") : QStringLiteral("No conversations");
}

void VoiceHubLogsScreenState::open(const QVariant& arguments)
{
    if (opened_)
        return;
    spawnGuarded(doOpen(QPointer(this), arguments), QStringLiteral("voiceHubLogs.open"));
}

QCoro::Task<> VoiceHubLogsScreenState::openNow(QVariant arguments)
{
    return doOpen(QPointer(this), std::move(arguments));
}

void VoiceHubLogsScreenState::selectDevice(const QString& id)
{
    selectedId_ = id;
    emit changed();
    reload();
}

void VoiceHubLogsScreenState::reload()
{
    if (loadingLogs_) {
        reloadPending_ = true;
        return;
    }
    spawnGuarded(runLoads(QPointer(this)), QStringLiteral("voiceHubLogs.reload"));
}

QCoro::Task<> VoiceHubLogsScreenState::reloadNow()
{
    return runLoads(QPointer(this));
}

QCoro::Task<> VoiceHubLogsScreenState::doOpen(QPointer<VoiceHubLogsScreenState> self, QVariant arguments)
{
    if (!self || self->opened_)
        co_return;
    self->opened_ = true;
    QString preselect;
    if (const std::optional<QVariantMap> args = routeArgumentMap(arguments)) {
        const QVariant id = args->value(QStringLiteral("deviceId"));
        if (id.isValid() && !id.isNull())
            preselect = id.toString();
    }
    self->loadingDevices_ = true;
    emit self->changed();

    std::optional<QList<Json>> rows;
    std::exception_ptr failure;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        auto task = ApiClient::getVoiceHubsByUser(session.userId.value_or(QString()));
        rows = co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (rows) {
        QList<Hub> hubs{Hub{kAll, QStringLiteral("All"), true}};
        for (const Json& r : *rows) {
            Hub h = hubOf(r);
            if (!h.id.isEmpty() && h.active)
                hubs.append(std::move(h));
        }
        self->hubs_ = std::move(hubs);
        self->selectedId_ = kAll;
        for (const Hub& h : self->hubs_) {
            if (!preselect.isEmpty() && h.id == preselect)
                self->selectedId_ = preselect;
        }
        emit self->changed();
        co_await runLoads(self);
        if (!self)
            co_return;
    }
    self->loadingDevices_ = false;
    emit self->changed();
    if (failure)
        reportUncaught(failure, QStringLiteral("voiceHubLogs.hubs"));
}

QCoro::Task<> VoiceHubLogsScreenState::runLoads(QPointer<VoiceHubLogsScreenState> self)
{
    if (!self)
        co_return;
    if (self->loadingLogs_) {
        self->reloadPending_ = true;
        co_return;
    }
    self->loadingLogs_ = true;
    emit self->changed();
    do {
        self->reloadPending_ = false;
        const QDateTime from = self->range_->from();
        const QDateTime to = self->range_->to();
        const std::optional<QString> hub =
            self->selectedId_ == kAll ? std::nullopt : std::optional<QString>(self->selectedId_);
        std::optional<QList<Json>> logs;
        std::exception_ptr failure;
        try {
            auto task = ApiClient::getVoiceHubLogs(from, to, hub);
            logs = co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (logs) {
            std::vector<std::pair<qint64, Json>> keyed;
            keyed.reserve(static_cast<size_t>(logs->size()));
            for (const Json& log : *logs) {
                Json e = entryOf(log);
                const qint64 at = e["timeMs"].is_number_integer() ? e["timeMs"].get<qint64>() : 0;
                keyed.emplace_back(at, std::move(e));
            }
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            QList<Json> entries;
            entries.reserve(static_cast<qsizetype>(keyed.size()));
            for (auto& k : keyed)
                entries.append(std::move(k.second));
            self->rows_->setEntries(std::move(entries));
        }
        if (failure)
            reportUncaught(failure, QStringLiteral("voiceHubLogs.logs"));
    } while (self->reloadPending_);
    self->loadingLogs_ = false;
    emit self->changed();
}

}  // namespace casoru
