#include "app/local_ai/memory_watchdog.h"

#include <QFile>

#include <limits>
#include <stdexcept>
#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"

namespace casoru {
namespace {

// /proc/meminfo is a few kilobytes; anything longer is not one.
constexpr qint64 kMeminfoMaxBytes = 64 * 1024;

qint64 memAvailableKb(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray text = file.read(kMeminfoMaxBytes);
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        const QList<QByteArray> parts = line.mid(13).simplified().split(' ');
        bool ok = false;
        const qint64 kb = parts.value(0).toLongLong(&ok);
        if (!ok || parts.size() != 2 || parts[1] != "kB")
            throw std::runtime_error("unreadable MemAvailable line: " + line.toStdString());
        return kb;
    }
    throw std::runtime_error("no MemAvailable line in " + path.toStdString());
}

}  // namespace

MemoryWatchdog::MemoryWatchdog(FreeMemorySource source)
    : source_(std::move(source)), timer_(std::make_unique<ClockTimer>())
{
    if (!source_)
        source_ = [] { return readAvailableMb(); };
    timer_->setInterval(kPollMs);
    QObject::connect(timer_.get(), &ClockTimer::timeout, timer_.get(), [this] { tick(); });
}

MemoryWatchdog::~MemoryWatchdog() = default;

void MemoryWatchdog::start(std::function<void()> onTrip)
{
    tripped_ = false;
    onTrip_ = std::move(onTrip);
    timer_->start();
}

void MemoryWatchdog::stop()
{
    timer_->stop();
}

bool MemoryWatchdog::isPolling() const
{
    return timer_->isActive();
}

void MemoryWatchdog::tick()
{
    const std::optional<qint64> freeMb = source_();
    if (!freeMb || *freeMb >= kThresholdMb || tripped_)
        return;
    tripped_ = true;
    debugPrint(
        QStringLiteral("MemoryWatchdog: TRIPPED at %1 MB free (threshold %2 MB).").arg(*freeMb).arg(kThresholdMb));
    // The callback may stop or restart this watchdog, replacing onTrip_.
    const std::function<void()> onTrip = onTrip_;
    if (onTrip)
        onTrip();
}

std::optional<qint64> MemoryWatchdog::readAvailableMb(const QString& meminfoPath)
{
    qint64 kb = 0;
    try {
        kb = memAvailableKb(meminfoPath);
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("MemoryWatchdog.readAvailableMb failed: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    if (kb <= 0 || kb > std::numeric_limits<qint64>::max() / 1024)
        return std::nullopt;
    return kb * 1024 / 1048576;
}

}  // namespace casoru
