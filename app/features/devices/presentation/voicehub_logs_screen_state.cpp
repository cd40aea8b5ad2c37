#include "app/features/devices/presentation/voicehub_logs_screen_state.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"
#include "app/widgets/logs/log_dates.h"
#include "app/widgets/logs/log_time_range.h"

namespace casoru {
namespace {

using jsonread::firstPresent;

using Json = VoiceHubLogsScreenState::Json;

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
    : DeviceLogsScreenState(LogRangeSettings::voiceHubLogs(),
                            {QStringLiteral("transcript"), QStringLiteral("reply"), QStringLiteral("time"),
                             QStringLiteral("language"), QStringLiteral("duration"), QStringLiteral("errored")},
                            parent)
{}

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

QCoro::Task<QList<Json>> VoiceHubLogsScreenState::fetchDevices(QString userId) const
{
    return ApiClient::getVoiceHubsByUser(std::move(userId));
}

bool VoiceHubLogsScreenState::passesOnly(const Json& entry) const
{
    return entry.value("errored", false);
}

QVariantMap VoiceHubLogsScreenState::rowOf(const Json& e) const
{
    const QString transcript = stringAt(e, "transcript");
    const auto time = e.find("timeMs");
    const auto duration = e.find("durationMs");
    return QVariantMap{
        {QStringLiteral("transcript"), transcript.isEmpty() ? QStringLiteral("(no speech recognized)") : transcript},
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
}

void VoiceHubLogsScreenState::arrange(QList<Json>& entries) const
{
    std::vector<std::pair<qint64, Json>> keyed;
    keyed.reserve(static_cast<size_t>(entries.size()));
    for (const Json& log : entries) {
        Json e = entryOf(log);
        const qint64 at = e["timeMs"].is_number_integer() ? e["timeMs"].get<qint64>() : 0;
        keyed.emplace_back(at, std::move(e));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    entries.clear();
    entries.reserve(static_cast<qsizetype>(keyed.size()));
    for (auto& k : keyed)
        entries.append(std::move(k.second));
}

}  // namespace casoru
