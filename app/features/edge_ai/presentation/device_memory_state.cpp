/*
 * Samples this computer's memory on a timer and derives the chip's figures, colour and texts from
 * the latest sample. begin and each timer tick call read, which probes in a coroutine and hands
 * the result to take. take replaces or clears the sample and emits changed; the getters compute
 * from it on demand.
 */
#include "app/features/edge_ai/presentation/device_memory_state.h"

#include <QPointer>

#include <cmath>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/local_ai/device_ram_probe.h"

namespace casoru {

DeviceMemoryState::DeviceMemoryState(QObject* parent) : QObject(parent), timer_(new ClockTimer(this))
{
    timer_->setInterval(intervalMs_);
    connect(timer_, &ClockTimer::timeout, this, &DeviceMemoryState::read);
}

DeviceMemoryState::~DeviceMemoryState() = default;

void DeviceMemoryState::begin()
{
    // A second call neither takes another reading nor restarts the timer.
    if (begun_)
        return;
    begun_ = true;
    read();
    timer_->start();
}

void DeviceMemoryState::setInterval(int ms)
{
    if (ms == intervalMs_ || ms <= 0)
        return;
    intervalMs_ = ms;
    timer_->setInterval(ms);
    // A running timer starts again under the new period; an interval set before begin starts
    // nothing.
    if (timer_->isActive())
        timer_->start();
    emit intervalChanged();
}

void DeviceMemoryState::read()
{
    ++readingsStarted_;
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            const DeviceRamBytes bytes = co_await probeDeviceRamBytes();
            // A chip that went while the reading ran keeps nothing of it.
            if (self)
                self->take(bytes);
        },
        QStringLiteral("deviceMemory.read"));
}

void DeviceMemoryState::take(const DeviceRamBytes& bytes)
{
    // A total below 1 clears the sample, which keeps the division in usage away from 0. A missing
    // free figure counts as 0, so the memory then shows as fully used.
    if (!bytes.totalBytes || *bytes.totalBytes < 1)
        sample_.reset();
    else
        sample_ = Sample{*bytes.totalBytes, bytes.freeBytes.value_or(0)};
    emit changed();
}

double DeviceMemoryState::usage() const
{
    if (!sample_)
        return 0;
    // With 2 GB free of 16 GB this is 14 / 16 = 0.875, above kPressureUsage.
    return double(sample_->totalBytes - sample_->freeBytes) / double(sample_->totalBytes);
}

QColor DeviceMemoryState::accent() const
{
    return pressure() ? QColor(0xC6, 0x28, 0x28) : QColor(0x0E, 0x4A, 0xC0);
}

QString DeviceMemoryState::compactText() const
{
    if (!sample_)
        return {};
    return formatBytes(double(sample_->freeBytes)) + QStringLiteral(" / ") + formatBytes(double(sample_->totalBytes)) +
        QStringLiteral(" free");
}

QString DeviceMemoryState::fullText() const
{
    if (!sample_)
        return {};
    return formatBytes(double(sample_->freeBytes)) + QStringLiteral(" free of ") +
        formatBytes(double(sample_->totalBytes));
}

QString DeviceMemoryState::formatBytes(double bytes)
{
    const double mb = bytes / 1048576.0;
    if (mb < 1024)
        return QString::number(std::llround(mb)) + QStringLiteral(" MB");
    const double gb = mb / 1024;
    // Also tested before rounding: 9.96 GB gives "10.0 GB", 10.4 GB gives "10 GB".
    if (gb >= 10)
        return QString::number(std::llround(gb)) + QStringLiteral(" GB");
    return QString::number(gb, 'f', 1) + QStringLiteral(" GB");
}

}  // namespace casoru
