/*
 * Fetches names and samples for one window, one after the other, and hands them to the screen
 * through a controller. load() and loadNow() both go through the static run(), which raises the
 * loading flag, waits for the repository and then publishes the result. A generation counter
 * settles which of several overlapping loads may publish.
 */
#include "app/features/energy/domain/energy_repository.h"

#include <exception>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

QCoro::Task<EnergyAnalytics> EnergyRepository::load(std::chrono::seconds window) const
{
    // Fixed before the first wait, so slow requests do not shift the window.
    const QDateTime to = Clock::instance().now().toUTC();
    const QDateTime from = to.addSecs(-window.count());
    const SessionRecord session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString());

    EnergyNames names;
    try {
        auto task = EnergyApi::fetchNames(userId);
        names = co_await task;
    } catch (...) {
        // The labels stay the raw ids.
    }
    QList<EnergyReading> samples;
    try {
        auto task = EnergyApi::fetchSamples(userId, from, to);
        samples = co_await task;
    } catch (...) {
        // No samples: the screen shows its empty state.
    }
    // Both namers hold the same names through this pointer, so copying the analytics does not copy
    // the tables.
    auto shared = std::make_shared<const EnergyNames>(std::move(names));
    co_return EnergyAnalytics(
        std::move(samples),
        [shared](const QString& deviceId, const QString& socketId) {
            return shared->sockets.value(deviceId + QLatin1Char(':') + socketId, socketId);
        },
        [shared](const QString& deviceId) { return shared->devices.value(deviceId, deviceId); });
}

EnergyController::EnergyController(QObject* parent) : QObject(parent) {}

void EnergyController::setLoading(bool loading)
{
    if (loading == loading_)
        return;
    loading_ = loading;
    emit changed();
}

void EnergyController::load(std::chrono::seconds window)
{
    spawnGuarded(run(QPointer(this), window), QStringLiteral("energy.load"));
}

QCoro::Task<> EnergyController::loadNow(std::chrono::seconds window)
{
    return run(QPointer(this), window);
}

// Static, with a guarded pointer, because the controller may be destroyed while the request runs.
// self must be checked again after the wait.
QCoro::Task<> EnergyController::run(QPointer<EnergyController> self, std::chrono::seconds window)
{
    if (!self)
        co_return;
    // If load 1 is still waiting when load 2 starts, the counter is 2. Load 1 then leaves without
    // touching the figures or the flag, and load 2 clears it.
    const quint64 generation = ++self->generation_;
    self->loading_ = true;
    emit self->changed();
    std::optional<EnergyAnalytics> analytics;
    std::exception_ptr failure;
    try {
        auto task = self->repository_.load(window);
        analytics = co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (generation != self->generation_)
        co_return;  // a later load decides
    // After a failure the earlier figures stay.
    if (analytics)
        self->analytics_ = std::move(*analytics);
    self->loading_ = false;
    emit self->changed();
    if (failure)
        reportUncaught(failure, QStringLiteral("energy.load"));
}

}  // namespace casoru
