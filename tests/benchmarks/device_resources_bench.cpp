// The RAM probe and the device resource probe on this computer: how long a
// RAM reading takes (it reads /proc/meminfo and starts no process: the page
// faults of reaped children stay where they were, while the adapter lookup
// beside it, which runs lspci, moves them), and how steadily a 10 ms timer
// ticks while a whole probe runs (the processor sample waits on a timer, so
// the event loop keeps turning). Run by hand; nothing is asserted.
//
//   build/bin/device_resources_bench
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include "app/app_services.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/domain/device_resources.h"
#include "app/local_ai/device_ram_probe.h"

namespace {

long childFaults()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    casoru::AppServices services;

    constexpr int kReadings = 2000;
    const long faultsBefore = childFaults();
    QElapsedTimer timer;
    timer.start();
    qint64 totalMb = 0;
    // Each reading ends without waiting, so the loop runs to its end here.
    casoru::spawnGuarded([&]() -> QCoro::Task<> {
        for (int i = 0; i < kReadings; ++i) {
            const casoru::DeviceRamMb ram = co_await casoru::probeDeviceRamMb();
            totalMb = ram.totalMb.value_or(-1);
        }
    });
    const double perReadingUs = double(timer.nsecsElapsed()) / 1e3 / kReadings;
    const long faultsAfterRam = childFaults();
    std::printf("probeDeviceRamMb: %.1f us per reading over %d (total %lld MB); child page faults %ld -> %ld\n",
                perReadingUs, kReadings, static_cast<long long>(totalMb), faultsBefore, faultsAfterRam);

    // A whole probe on the system clock while a 10 ms timer ticks.
    QTimer ticker;
    ticker.setInterval(10);
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (ticks++ > 0)
            longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
        sinceTick.restart();
    });
    ticker.start();
    sinceTick.start();
    QEventLoop loop;
    casoru::DeviceResources r;
    QElapsedTimer probeTime;
    probeTime.start();
    casoru::spawnGuarded([&]() -> QCoro::Task<> {
        r = co_await casoru::DeviceResourceProbe::probe();
        loop.quit();
    });
    loop.exec();
    const qint64 probeMs = probeTime.elapsed();
    ticker.stop();
    std::printf("probe: %lld ms (processor sample 250 ms); a 10 ms timer ticked %d times, longest gap %lld ms\n",
                static_cast<long long>(probeMs), ticks, static_cast<long long>(longestGapMs));
    std::printf("  ram %lld/%lld MB, disk %lld/%lld MB, cpu %.1f %%, %d cores, gpu %s; child page faults now %ld\n",
                static_cast<long long>(r.ramAvailMb.value_or(-1)), static_cast<long long>(r.ramTotalMb.value_or(-1)),
                static_cast<long long>(r.diskFreeMb.value_or(-1)), static_cast<long long>(r.diskTotalMb.value_or(-1)),
                r.cpuUsage.value_or(-1), r.cpuCores, r.gpu ? qPrintable(*r.gpu) : "(none)", childFaults());
    return 0;
}
