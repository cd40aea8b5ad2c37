/*
 * Wraps a single-shot clock timer, announcing each change of pending alongside it.
 */
#include "app/design_system/casoru_delay.h"

#include <QQmlEngine>

namespace casoru {

CasoruDelay::CasoruDelay(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &ClockTimer::timeout, this, [this] {
        emit pendingChanged();
        emit fired();
    });
}

void CasoruDelay::setInterval(int ms)
{
    if (ms == interval_)
        return;
    // A countdown already running keeps its old length; the new interval counts from the next
    // start.
    interval_ = ms;
    emit intervalChanged();
}

void CasoruDelay::start()
{
    timer_.start(std::max(0, interval_));
    emit pendingChanged();
}

void CasoruDelay::stop()
{
    if (!timer_.isActive())
        return;
    timer_.stop();
    emit pendingChanged();
}

}  // namespace casoru
