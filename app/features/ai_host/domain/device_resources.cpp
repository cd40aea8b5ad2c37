#include "app/features/ai_host/domain/device_resources.h"

#include <QFile>
#include <QList>
#include <QThread>

#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/local_ai/device_ram_probe.h"
#include "app/platform/tool_runner.h"
#include "app/services/host_method_call.h"
#include "app/shared/utils/completion.h"
#include "engine/messenger.h"

namespace casoru {
namespace {

// /proc/stat grows with the processor count; a few hundred kilobytes is
// plenty for thousands of them.
constexpr qint64 kDeviceStatMaxBytes = 512 * 1024;

// The adapter name is asked once per process; later calls, and calls that
// come while the first runs, share its answer.
struct DeviceGpuLookup {
    bool done = false;
    std::optional<QString> name;
    std::shared_ptr<Completion> pending;
};

struct DeviceResourceProbeState {
    std::shared_ptr<DeviceGpuLookup> gpu = std::make_shared<DeviceGpuLookup>();
};

void deviceResourcesLog(const QString& line)
{
    debugPrint(QStringLiteral("[DeviceResources] ") + line);
}

DeviceDiskBytes statvfsDisk(const QString& path)
{
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(path).constData(), &s) != 0)
        return {};
    const unsigned long long unit = s.f_frsize ? s.f_frsize : s.f_bsize;
    const auto bytes = [unit](unsigned long long blocks) -> std::optional<qint64> {
        if (unit == 0 || blocks > static_cast<unsigned long long>(std::numeric_limits<qint64>::max()) / unit)
            return std::nullopt;
        return static_cast<qint64>(blocks * unit);
    };
    return DeviceDiskBytes{bytes(s.f_blocks), bytes(s.f_bavail)};
}

// (busy, total) ticks of the "cpu" line, or none.
std::optional<std::pair<double, double>> deviceCpuTicks(const QByteArray& stat)
{
    for (const QByteArray& line : stat.split('\n')) {
        if (!line.startsWith("cpu "))
            continue;
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        // user nice system idle are the least a kernel gives; iowait, irq,
        // softirq and steal follow (guest time is already inside user).
        if (fields.size() < 4)
            return std::nullopt;
        std::vector<double> ticks;
        for (qsizetype i = 0; i < std::min<qsizetype>(fields.size(), 8); ++i) {
            bool ok = false;
            const qulonglong v = fields[i].toULongLong(&ok);
            if (!ok)
                return std::nullopt;
            ticks.push_back(double(v));
        }
        double total = 0;
        for (double t : ticks)
            total += t;
        const double idle = ticks[3] + (ticks.size() > 4 ? ticks[4] : 0);
        return std::pair{total - idle, total};
    }
    return std::nullopt;
}

QByteArray readDeviceStat(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kDeviceStatMaxBytes);
}

// Splits one `lspci -mm` line into its fields: bare words and double-quoted
// texts (a backslash keeps the next character); none for a line whose
// quoting does not pair up.
std::optional<QStringList> lspciFields(const QString& line)
{
    QStringList fields;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && line[i].isSpace())
            ++i;
        if (i >= n)
            break;
        QString field;
        if (line[i] == QLatin1Char('"')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = line[i++];
                if (c == QLatin1Char('\\') && i < n) {
                    field += line[i++];
                } else if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                } else {
                    field += c;
                }
            }
            // A quote that is not closed, or text glued to its end, is not
            // a line lspci writes.
            if (!closed || (i < n && !line[i].isSpace()))
                return std::nullopt;
        } else {
            while (i < n && !line[i].isSpace()) {
                if (line[i] == QLatin1Char('"'))
                    return std::nullopt;
                field += line[i++];
            }
        }
        fields << field;
    }
    return fields;
}

std::optional<qint64> deviceChannelBytes(const engine::Value& answer, const char* key)
{
    const engine::Value* v = answer.find(key);
    if (!v || !v->isNumber())
        return std::nullopt;
    const double d = std::trunc(v->asReal());
    if (!std::isfinite(d) || d > 9.0e18 || d < -9.0e18)
        return std::nullopt;
    return DeviceResourceProbe::bToMb(static_cast<qint64>(d));
}

// What the host program answers on the channel; nothing when it has no
// handler for it (this desktop) or answers something else.
QCoro::Task<DeviceResources> deviceResourcesFromHost()
{
    DeviceResources r;
    ServiceRegistry* registry = ServiceRegistry::currentOrNull();
    engine::BinaryMessenger* messenger = registry ? registry->find<engine::BinaryMessenger>() : nullptr;
    if (!messenger)
        co_return r;
    const engine::MethodResponse answer =
        co_await invokeHostMethod(messenger, DeviceResourceProbe::kChannel, "read", engine::Value());
    if (answer.kind != engine::MethodResponse::Kind::Success || !answer.result.isMap())
        co_return r;
    const engine::Value& map = answer.result;
    r.ramTotalMb = deviceChannelBytes(map, "ramTotal");
    r.ramAvailMb = deviceChannelBytes(map, "ramAvail");
    r.diskTotalMb = deviceChannelBytes(map, "diskTotal");
    r.diskFreeMb = deviceChannelBytes(map, "diskFree");
    if (const engine::Value* cpu = map.find("cpuUsage"); cpu && cpu->isNumber() && std::isfinite(cpu->asReal()))
        r.cpuUsage = cpu->asReal();
    if (const engine::Value* gpu = map.find("gpu"); gpu && gpu->isString()) {
        const QString name = QString::fromStdString(gpu->asString()).trimmed();
        if (!name.isEmpty())
            r.gpu = name;
    }
    co_return r;
}

QCoro::Task<std::optional<QString>> runLspci(DeviceProbeOptions options)
{
    ToolCommand command{options.lspciProgram, {QStringLiteral("-mm")}};
    command.timeLimitMs = options.gpuTimeLimitMs;
    command.maxOutputBytes = 1024 * 1024;
    std::optional<ToolResult> result;
    try {
        result = co_await ToolRunner::run(command);
    } catch (const std::exception& e) {
        deviceResourcesLog(QStringLiteral("lspci: ") + QString::fromUtf8(e.what()));
    }
    std::optional<QString> name;
    if (result && (result->timedOut || result->crashed))
        deviceResourcesLog(QStringLiteral("lspci did not finish within %1 ms").arg(options.gpuTimeLimitMs));
    else if (result)
        name = DeviceResourceProbe::gpuFromLspci(result->standardOutput);
    co_return name;
}

}  // namespace

std::optional<qint64> DeviceResources::ramUsedMb() const
{
    if (!ramTotalMb || !ramAvailMb)
        return std::nullopt;
    return std::clamp<qint64>(*ramTotalMb - *ramAvailMb, 0, std::max<qint64>(*ramTotalMb, 0));
}

std::optional<qint64> DeviceResources::diskUsedMb() const
{
    if (!diskTotalMb || !diskFreeMb)
        return std::nullopt;
    return std::clamp<qint64>(*diskTotalMb - *diskFreeMb, 0, std::max<qint64>(*diskTotalMb, 0));
}

std::optional<double> DeviceResources::ramUsedFrac() const
{
    const std::optional<qint64> used = ramUsedMb();
    if (!ramTotalMb || *ramTotalMb <= 0 || !used)
        return std::nullopt;
    return double(*used) / double(*ramTotalMb);
}

std::optional<double> DeviceResources::diskUsedFrac() const
{
    const std::optional<qint64> used = diskUsedMb();
    if (!diskTotalMb || *diskTotalMb <= 0 || !used)
        return std::nullopt;
    return double(*used) / double(*diskTotalMb);
}

std::optional<qint64> DeviceResourceProbe::bToMb(std::optional<qint64> bytes)
{
    return ramBytesToMb(bytes);
}

std::pair<std::optional<qint64>, std::optional<qint64>> DeviceResourceProbe::disk(const DeviceProbeOptions& options)
{
    const DeviceDiskBytes d = options.diskReader ? options.diskReader(options.diskPath) : statvfsDisk(options.diskPath);
    return {bToMb(d.totalBytes), bToMb(d.freeBytes)};
}

std::optional<double> DeviceResourceProbe::cpuLoadBetween(const QByteArray& before, const QByteArray& after)
{
    const auto a = deviceCpuTicks(before);
    const auto b = deviceCpuTicks(after);
    if (!a || !b)
        return std::nullopt;
    const double total = b->second - a->second;
    const double busy = b->first - a->first;
    if (total <= 0)
        return std::nullopt;
    return std::clamp(busy / total * 100.0, 0.0, 100.0);
}

QCoro::Task<std::optional<double>> DeviceResourceProbe::cpu(DeviceProbeOptions options)
{
    const QByteArray before = readDeviceStat(options.procStatPath);
    if (before.isEmpty())
        co_return std::nullopt;
    co_await Clock::sleep(std::max<qint64>(options.cpuSampleMs, 1));
    const QByteArray after = readDeviceStat(options.procStatPath);
    co_return cpuLoadBetween(before, after);
}

QCoro::Task<std::optional<QString>> DeviceResourceProbe::gpu(DeviceProbeOptions options)
{
    const std::shared_ptr<DeviceGpuLookup> lookup = ServiceRegistry::current().state<DeviceResourceProbeState>().gpu;
    if (lookup->done) {
        const std::optional<QString> known = lookup->name;
        co_return known;
    }
    if (lookup->pending) {
        const std::shared_ptr<Completion> pending = lookup->pending;
        co_await waitFor(pending);
        const std::optional<QString> shared = lookup->name;
        co_return shared;
    }
    lookup->pending = std::make_shared<Completion>();
    const std::shared_ptr<Completion> pending = lookup->pending;
    const std::optional<QString> name = co_await runLspci(std::move(options));
    lookup->name = name;
    lookup->done = true;
    pending->finish();
    co_return name;
}

std::optional<QString> DeviceResourceProbe::gpuFromLspci(const QByteArray& output)
{
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const std::optional<QStringList> f = lspciFields(line);
        // slot, class, vendor, device, then options and subsystem names.
        if (!f || f->size() < 4)
            continue;
        const QString& cls = f->at(1);
        if (!cls.startsWith(QLatin1String("VGA compatible controller")) &&
            !cls.startsWith(QLatin1String("3D controller")))
            continue;
        const QString name = (f->at(2).trimmed() + QLatin1Char(' ') + f->at(3).trimmed()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return std::nullopt;
}

QCoro::Task<DeviceResources> DeviceResourceProbe::probe(DeviceProbeOptions options)
{
    DeviceResources r = co_await deviceResourcesFromHost();
    if (!r.ramTotalMb || !r.ramAvailMb) {
        const DeviceRamMb ram = co_await probeDeviceRamMb();
        if (!r.ramTotalMb)
            r.ramTotalMb = ram.totalMb;
        if (!r.ramAvailMb)
            r.ramAvailMb = ram.freeMb;
    }
    // A missing free figure alone is not worth a processor sample.
    if (!r.diskTotalMb || !r.cpuUsage || !r.gpu) {
        // Both start at once (tasks run until their first wait), so the
        // adapter lookup runs beside the processor sample.
        QCoro::Task<std::optional<QString>> gpuTask = gpu(options);
        QCoro::Task<std::optional<double>> cpuTask = cpu(options);
        const std::pair<std::optional<qint64>, std::optional<qint64>> drive = disk(options);
        const std::optional<double> load = co_await cpuTask;
        const std::optional<QString> name = co_await gpuTask;
        if (!r.diskTotalMb)
            r.diskTotalMb = drive.first;
        if (!r.diskFreeMb)
            r.diskFreeMb = drive.second;
        if (!r.cpuUsage)
            r.cpuUsage = load;
        if (!r.gpu)
            r.gpu = name;
    }
    r.cpuCores = std::max(1, QThread::idealThreadCount());
    co_return r;
}

}  // namespace casoru
