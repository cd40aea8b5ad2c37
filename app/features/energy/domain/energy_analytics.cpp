/*
 * Turns a window of power samples into the figures the charts show. The readings are grouped by
 * socket, energyPerSample() gives each sample its Wh, and socketEnergy() adds these up into one
 * table. socketBars() and donutByDevice() both read that table, while livePower() goes straight to
 * the readings. The table is kept behind a pointer that copies share, so whichever copy asks first
 * does the work for the others.
 */
#include "app/features/energy/domain/energy_analytics.h"

#include <QHash>

#include <algorithm>

namespace casoru {
namespace {

QString socketKey(const EnergyReading& r)
{
    return r.deviceId + QLatin1Char(':') + r.socketId;
}

// Indices of the readings grouped by socket, the sockets in the order they
// first occur.
QList<QList<qsizetype>> groupBySocket(const QList<EnergyReading>& readings)
{
    // Maps a socket key to its position in groups. A group is created only when its first index
    // follows at once, so none is ever empty and callers may use first().
    QHash<QString, qsizetype> slot;
    QList<QList<qsizetype>> groups;
    for (qsizetype i = 0; i < readings.size(); ++i) {
        const QString key = socketKey(readings[i]);
        auto it = slot.find(key);
        if (it == slot.end()) {
            it = slot.insert(key, groups.size());
            groups.append(QList<qsizetype>());
        }
        groups[*it].append(i);
    }
    return groups;
}

// Stable, so entries with equal figures keep their incoming order and do not swap places between
// calls.
template <typename T>
void sortLargestFirst(QList<T>& list, double T::*field)
{
    std::stable_sort(list.begin(), list.end(), [field](const T& a, const T& b) { return a.*field > b.*field; });
}

}  // namespace

EnergyAnalytics::EnergyAnalytics(QList<EnergyReading> readings, SocketNamer socketLabel, DeviceNamer deviceLabel)
    : readings_(std::move(readings)),
      socketLabel_(std::move(socketLabel)),
      deviceLabel_(std::move(deviceLabel)),
      cache_(std::make_shared<Cache>())
{}

QString EnergyAnalytics::socketLabel(const QString& deviceId, const QString& socketId) const
{
    return socketLabel_ ? socketLabel_(deviceId, socketId) : socketId;
}

QString EnergyAnalytics::deviceLabel(const QString& deviceId) const
{
    return deviceLabel_ ? deviceLabel_(deviceId) : deviceId;
}

// Example for a socket at 120 W: a next sample 2 minutes later gives 120 / 30 = 4 Wh, one 10
// minutes later is cut to 5 minutes and gives 10 Wh, and the last sample gives 120 / 60 = 2 Wh.
QList<SampleEnergy> EnergyAnalytics::energyPerSample(const QList<EnergyReading>& readings)
{
    constexpr double kMicrosPerHour = 3'600'000'000.0;
    constexpr double kMaxHoldHours = kMaxHoldSecs / 3600.0;
    constexpr double kLastHours = kLastSampleSecs / 3600.0;
    QList<SampleEnergy> out(readings.size());
    for (QList<qsizetype>& group : groupBySocket(readings)) {
        // Only the indices are sorted, so the readings may come in any order and out still lines
        // up with them. Of two samples at the same time the first in the sorted order is held for
        // 0 hours.
        std::stable_sort(group.begin(), group.end(),
                         [&](qsizetype a, qsizetype b) { return readings[a].dateTime < readings[b].dateTime; });
        for (qsizetype k = 0; k < group.size(); ++k) {
            const EnergyReading& r = readings[group[k]];
            const double p = r.watts < 0 ? 0 : r.watts;
            double hours = kLastHours;
            if (k + 1 < group.size()) {
                const double micros = static_cast<double>(r.dateTime.msecsTo(readings[group[k + 1]].dateTime)) * 1000.0;
                hours = std::clamp(micros / kMicrosPerHour, 0.0, kMaxHoldHours);
            }
            out[group[k]] = SampleEnergy{p * hours, p <= kStandbyWatts};
        }
    }
    return out;
}

// The returned reference points into the shared cache. It stays valid while this object or a copy
// of it lives, as the table is filled only once.
const QList<EnergyAnalytics::SocketEnergy>& EnergyAnalytics::socketEnergy() const
{
    if (cache_->ready)
        return cache_->table;
    const QList<SampleEnergy> energy = energyPerSample(readings_);
    QList<SocketEnergy> table;
    for (const QList<qsizetype>& group : groupBySocket(readings_)) {
        SocketEnergy s;
        s.deviceId = readings_[group.first()].deviceId;
        s.socketId = readings_[group.first()].socketId;
        for (qsizetype i : group) {
            s.energy += energy[i].wattHours;
            if (energy[i].standby)
                s.standby += energy[i].wattHours;
        }
        table.append(std::move(s));
    }
    cache_->table = std::move(table);
    cache_->ready = true;
    ++cache_->runs;
    return cache_->table;
}

QList<SocketBar> EnergyAnalytics::socketBars() const
{
    QList<SocketBar> bars;
    for (const SocketEnergy& s : socketEnergy()) {
        if (s.energy > 0)
            bars.append(SocketBar{socketLabel(s.deviceId, s.socketId), s.energy, s.standby});
    }
    sortLargestFirst(bars, &SocketBar::total);
    return bars;
}

// Sums the sockets of each device: A 30, B 50, A 40 gives A 70, B 50. The separate order list is
// needed because a QHash has no fixed order, which would make the order of ties arbitrary.
QList<EnergySegment> EnergyAnalytics::donutByDevice() const
{
    QList<QString> order;
    QHash<QString, double> sums;
    for (const SocketEnergy& s : socketEnergy()) {
        if (!(s.energy > 0))
            continue;
        if (!sums.contains(s.deviceId))
            order.append(s.deviceId);
        sums[s.deviceId] += s.energy;
    }
    QList<EnergySegment> segments;
    for (const QString& id : order)
        segments.append(EnergySegment{deviceLabel(id), sums.value(id)});
    sortLargestFirst(segments, &EnergySegment::value);
    return segments;
}

QList<LivePower> EnergyAnalytics::livePower() const
{
    QList<LivePower> out;
    for (const QList<qsizetype>& group : groupBySocket(readings_)) {
        const EnergyReading* latest = &readings_[group.first()];
        for (qsizetype i : group) {
            // A strict comparison: of samples with the same time, the first among the readings
            // wins.
            if (readings_[i].dateTime > latest->dateTime)
                latest = &readings_[i];
        }
        out.append(LivePower{socketLabel(latest->deviceId, latest->socketId), latest->watts < 0 ? 0 : latest->watts});
    }
    sortLargestFirst(out, &LivePower::watts);
    return out;
}

}  // namespace casoru
