#pragma once
// The figures of one window of power samples: energy per socket (all of it
// and the standby part), energy per device and each socket's latest draw.
//
// A sample's power is held until the socket's next sample, for at most
// five minutes (a gap in reporting counts as no draw after that); the last
// sample of a socket counts for one minute. Samples at or below 2 W are
// standby. Negative power counts as 0.
//
//   EnergyAnalytics a(readings, socketNamer, deviceNamer);
//   a.socketBars();      // largest first, sockets that used energy
//   a.donutByDevice();   // largest first, devices that used energy
//   a.livePower();       // every socket, its latest sample
//
// The per-socket table is worked out once, on first use, and shared by
// copies of the object; an object never changes once built.

#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "app/features/energy/data/energy_api.h"

namespace casoru {

struct EnergySegment {
    QString label;
    double value = 0;  // Wh
};

struct SocketBar {
    QString label;
    double total = 0;    // Wh
    double standby = 0;  // Wh, part of total
};

struct LivePower {
    QString label;
    double watts = 0;
};

// The energy one sample stands for under the hold rules.
struct SampleEnergy {
    double wattHours = 0;
    bool standby = false;
};

class EnergyAnalytics {
public:
    using SocketNamer = std::function<QString(const QString& deviceId, const QString& socketId)>;
    using DeviceNamer = std::function<QString(const QString& deviceId)>;

    static constexpr double kStandbyWatts = 2;
    static constexpr qint64 kLastSampleSecs = 60;
    static constexpr qint64 kMaxHoldSecs = 300;

    struct SocketEnergy {
        QString deviceId;
        QString socketId;
        double energy = 0;   // Wh
        double standby = 0;  // Wh
    };

    EnergyAnalytics(QList<EnergyReading> readings = {}, SocketNamer socketLabel = {}, DeviceNamer deviceLabel = {});

    const QList<EnergyReading>& readings() const { return readings_; }
    bool isEmpty() const { return readings_.isEmpty(); }
    bool isNotEmpty() const { return !isEmpty(); }
    QString socketLabel(const QString& deviceId, const QString& socketId) const;
    QString deviceLabel(const QString& deviceId) const;

    QList<LivePower> livePower() const;
    QList<SocketBar> socketBars() const;
    QList<EnergySegment> donutByDevice() const;

    // Sockets in the order they first occur among the samples.
    const QList<SocketEnergy>& socketEnergy() const;
    // How often this object (and its copies) worked out the table.
    int integrations() const { return cache_->runs; }

    // The energy of each sample (same index as `readings`), each socket
    // ("<device id>:<socket id>") on its own.
    static QList<SampleEnergy> energyPerSample(const QList<EnergyReading>& readings);

private:
    struct Cache {
        bool ready = false;
        int runs = 0;
        QList<SocketEnergy> table;
    };

    QList<EnergyReading> readings_;
    SocketNamer socketLabel_;
    DeviceNamer deviceLabel_;
    std::shared_ptr<Cache> cache_;
};

}  // namespace casoru
