// The resource monitor and its panel: what one sample of this computer
// costs (wall time, and the processor time the application spends on it:
// the file reads and the processor sample's two reads; the adapter lookup
// runs once, on the first), and the panel's frame times while its bars
// animate between two scripted samples (software renderer, offscreen).
// Run by hand; nothing is asserted.
//
//   build/bin/system_resource_panel_bench [samples]
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/domain/device_resource_monitor.h"
#include "tests/support/page_bench.h"

namespace {

double selfCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
        usage.ru_stime.tv_usec / 1e3;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    casoru::testing::PageBench bench(argc, argv, QStringLiteral("bench"));
    const int samples = bench.runs(10);

    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < samples; ++i) {
        QEventLoop loop;
        QElapsedTimer t;
        t.start();
        const double cpuBefore = selfCpuMs();
        casoru::spawnGuarded([&]() -> QCoro::Task<> {
            co_await casoru::DeviceResourceProbe::probe();
            loop.quit();
        });
        loop.exec();
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(selfCpuMs() - cpuBefore);
    }
    std::printf("probe, %d samples: first %.1f ms wall / %.2f ms cpu; median %.1f ms wall / %.2f ms cpu\n", samples,
                wall.front(), cpu.front(), casoru::testing::PageBench::median(wall),
                casoru::testing::PageBench::median(cpu));

    // The panel with a scripted probe that swings the fractions.
    auto& monitor = casoru::ServiceRegistry::current().get<casoru::DeviceResourceMonitor>();
    bool high = false;
    monitor.setProbe([&high]() -> QCoro::Task<casoru::DeviceResources> {
        casoru::DeviceResources r;
        r.ramTotalMb = 16384;
        r.ramAvailMb = high ? 800 : 12000;
        r.diskTotalMb = 512000;
        r.diskFreeMb = high ? 20000 : 400000;
        r.cpuUsage = high ? 97 : 5;
        r.cpuCores = 8;
        co_return r;
    });
    QQuickWindow window;
    window.resize(420, 400);
    QQmlComponent component(&bench.engine());
    component.setData("import QtQuick\nimport Casoru.Features\nSystemResourcePanel { width: 400 }", QUrl());
    auto* panel = qobject_cast<QQuickItem*>(component.create());
    if (!panel) {
        std::printf("panel did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    panel->setParentItem(window.contentItem());
    window.show();
    spin(300);

    std::vector<double> frames;
    QElapsedTimer sinceFrame;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        if (sinceFrame.isValid())
            frames.push_back(double(sinceFrame.nsecsElapsed()) / 1e6);
        sinceFrame.restart();
    });
    for (int swing = 0; swing < 6; ++swing) {
        high = !high;
        monitor.stop();  // a new sample at once on the next start
        monitor.start();
        spin(600);
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty())
        std::printf("panel frames while bars animate: %zu frames, median %.1f ms, p95 %.1f ms, worst %.1f ms\n",
                    frames.size(), frames[frames.size() / 2], frames[frames.size() * 95 / 100], frames.back());
    delete panel;
    return 0;
}
