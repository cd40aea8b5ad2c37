#include "app/features/ai_host/data/ai_host_status.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/clock.h"
#include "app/core/json_depth.h"
#include "app/features/ai_host/data/host_stages.h"

namespace casoru {

AiHostStatus AiHostStatus::copyWith(const Changes& changes) const
{
    AiHostStatus next = *this;
    if (changes.connecting)
        next.connecting = *changes.connecting;
    if (changes.connected)
        next.connected = *changes.connected;
    if (changes.backends)
        next.backends = *changes.backends;
    if (changes.models)
        next.models = *changes.models;
    if (changes.modelsByBackend)
        next.modelsByBackend = *changes.modelsByBackend;
    if (changes.keepWarm)
        next.keepWarm = *changes.keepWarm;
    if (changes.loadedModels)
        next.loadedModels = *changes.loadedModels;
    next.error = changes.error;
    next.busy = changes.busy;
    return next;
}

namespace {

using AiHostStatusJson = nlohmann::ordered_json;

// A JSON number as a whole number of the record, or none when it has no
// such form (outside the 64-bit range).
std::optional<qint64> aiHostWhole(double value)
{
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
        return std::nullopt;
    return static_cast<qint64>(value);
}

std::optional<qint64> aiHostCut(const AiHostStatusJson& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    if (it->is_number_integer())
        return it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())
            ? std::nullopt
            : std::optional<qint64>(it->get<qint64>());
    return aiHostWhole(std::trunc(it->get<double>()));
}

}  // namespace

HostJobProgress HostJobProgress::fromRelay(const QString& backend, const QString& stage, const QString& detail)
{
    HostJobProgress p;
    p.backend = backend;
    p.stage = stage;
    p.label = detail;
    const QString trimmed = detail.trimmed();
    if (trimmed.startsWith(QLatin1Char('{')) && trimmed.endsWith(QLatin1Char('}'))) {
        const AiHostStatusJson parsed = parseJsonBounded(trimmed.toStdString());
        if (parsed.is_object()) {
            const auto label = parsed.find("label");
            if (label == parsed.end())
                p.label.clear();
            else
                p.label = QString::fromStdString(label->is_string() ? label->get<std::string>() : label->dump());
            const auto pct = parsed.find("pct");
            if (pct != parsed.end() && pct->is_number()) {
                // Halves go away from zero, as std::round does.
                const std::optional<qint64> whole = aiHostWhole(std::round(pct->get<double>()));
                if (whole && *whole >= std::numeric_limits<int>::min() && *whole <= std::numeric_limits<int>::max())
                    p.pct = int(*whole);
            }
            p.doneBytes = aiHostCut(parsed, "done");
            p.totalBytes = aiHostCut(parsed, "total");
        }
    }
    p.at = Clock::instance().now().toLocalTime();
    return p;
}

bool HostJobProgress::isError() const
{
    return HostStages::isError(stage);
}

bool HostJobProgress::isRunning() const
{
    return HostStages::isRunning(stage);
}

bool HostJobProgress::isTerminal() const
{
    return HostStages::isTerminal(stage);
}

std::optional<double> HostJobProgress::fraction() const
{
    if (!pct)
        return std::nullopt;
    return std::clamp(double(*pct) / 100.0, 0.0, 1.0);
}

QString HostJobProgress::bytesLabel() const
{
    if (!doneBytes || !totalBytes || *totalBytes <= 0)
        return {};
    constexpr double kMiB = 1048576.0;
    // Fixed notation, not the locale's: the figures read alike on every desktop.
    return QStringLiteral("%1 MB of %2 MB")
        .arg(QString::number(double(*doneBytes) / kMiB, 'f', 1), QString::number(double(*totalBytes) / kMiB, 'f', 1));
}

}  // namespace casoru
