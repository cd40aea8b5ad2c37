#include "app/features/location/domain/location_map_layers.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace casoru {

bool drawableFix(const UserLocation& fix)
{
    return std::isfinite(fix.latitude) && std::isfinite(fix.longitude) && std::abs(fix.latitude) <= 90 &&
        std::abs(fix.longitude) <= 180;
}

namespace {

MapPlace placeOf(const UserLocation& fix)
{
    return {fix.latitude, fix.longitude};
}

}  // namespace

TrackLayout buildTrack(const QList<UserLocation>& history)
{
    TrackLayout out;
    QList<MapPlace> current;
    const UserLocation* previous = nullptr;
    auto flush = [&] {
        if (current.size() >= 2)
            out.segments.append(current);
        current.clear();
    };
    for (const UserLocation& fix : history) {
        if (!drawableFix(fix))
            continue;
        if (previous && previous->reportedAtUtc.secsTo(fix.reportedAtUtc) > kTrackGapSeconds) {
            flush();
            out.connectors.append({placeOf(*previous), placeOf(fix)});
        }
        current.append(placeOf(fix));
        previous = &fix;
    }
    flush();
    // One drawable fix draws no line at all.
    if (out.segments.isEmpty() && out.connectors.isEmpty())
        return {};
    return out;
}

std::optional<MapPlace> trackStart(const QList<UserLocation>& history)
{
    for (const UserLocation& fix : history)
        if (drawableFix(fix))
            return placeOf(fix);
    return std::nullopt;
}

std::optional<MapPlace> trackEnd(const QList<UserLocation>& history)
{
    for (auto it = history.crbegin(); it != history.crend(); ++it)
        if (drawableFix(*it))
            return placeOf(*it);
    return std::nullopt;
}

QList<HeatVisit> heatVisits(const QList<UserLocation>& history, const std::optional<UserLocation>& live)
{
    QList<HeatVisit> cells;
    // Keyed by the figures in ten-thousandths: the 4-decimal cell, without
    // printing two numbers per fix.
    QHash<std::pair<qint64, qint64>, qsizetype> at;
    at.reserve(history.size() / 4 + 1);
    auto add = [&](const UserLocation& fix) {
        if (!drawableFix(fix))
            return;
        const std::pair<qint64, qint64> key{std::llround(fix.latitude * 1e4), std::llround(fix.longitude * 1e4)};
        const auto found = at.constFind(key);
        if (found == at.cend()) {
            at.insert(key, cells.size());
            cells.append({{key.first / 1e4, key.second / 1e4}, 1});
        } else {
            cells[*found] = cells.at(*found).increase();
        }
    };
    for (const UserLocation& fix : history)
        add(fix);
    if (live)
        add(*live);
    return cells;
}

QColor heatColor(double t)
{
    t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    const QColor a(0x22, 0xC5, 0x5E);
    const QColor b(0xDC, 0x26, 0x26);
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

double heatDiameter(double t)
{
    return 90 + 120 * t;
}

MergeOutcome mergeFix(QList<UserLocation>& history, const UserLocation& fix, const std::optional<QDateTime>& rangeStart,
                      const std::optional<QDateTime>& rangeEnd)
{
    const QDateTime at = fix.reportedAtUtc.toUTC();
    if ((rangeStart && at < rangeStart->toUTC()) || (rangeEnd && at > rangeEnd->toUTC()))
        return {};
    if (!fix.id.isEmpty()) {
        // Live fixes are mostly the newest: look from the end.
        for (qsizetype i = history.size() - 1; i >= 0; --i) {
            if (history.at(i).id != fix.id)
                continue;
            history.removeAt(i);
            const auto where =
                std::upper_bound(history.begin(), history.end(), at,
                                 [](const QDateTime& t, const UserLocation& a) { return t < a.reportedAtUtc; });
            history.insert(where, fix);
            return {true, false};
        }
    }
    const auto where = std::upper_bound(history.begin(), history.end(), at,
                                        [](const QDateTime& t, const UserLocation& a) { return t < a.reportedAtUtc; });
    history.insert(where, fix);
    return {true, true};
}

}  // namespace casoru
