#include "app/widgets/devices/dashboard_cover_controls_state.h"

#include <algorithm>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/spawn.h"

namespace casoru {

DashboardCoverControlsState::DashboardCoverControlsState(QObject* parent) : QObject(parent) {}

void DashboardCoverControlsState::setKind(CoverKind kind)
{
    kind_ = kind;
    emit changed();
}

void DashboardCoverControlsState::setKindName(const QString& name)
{
    setKind(coverKindFromArg(name).value_or(CoverKind::curtain));
}

void DashboardCoverControlsState::setUserId(const QString& id)
{
    userId_ = id;
    emit changed();
}

void DashboardCoverControlsState::setDeviceId(const QString& id)
{
    deviceId_ = id;
    emit changed();
}

void DashboardCoverControlsState::setPosition(int position)
{
    // A new report is where the cover is: the slider shows it again, unless
    // the user is moving it or the command it sent still runs.
    if (position != position_ && !busy_)
        drag_.reset();
    position_ = position;
    emit changed();
}

double DashboardCoverControlsState::shownValue() const
{
    return std::clamp(drag_.value_or(double(position_)), 0.0, 100.0);
}

QString DashboardCoverControlsState::valueText() const
{
    return QString::number(std::lround(shownValue())) + QLatin1Char('%');
}

void DashboardCoverControlsState::drag(double value)
{
    if (busy_)
        return;
    drag_ = value;
    emit changed();
}

void DashboardCoverControlsState::release(double value)
{
    if (stepTimer_)
        stepTimer_->stop();
    if (busy_)
        return;
    run(CoverCommand::setPosition, int(std::lround(value)));
}

void DashboardCoverControlsState::step(double value)
{
    if (busy_)
        return;
    drag(value);
    if (!stepTimer_) {
        stepTimer_ = new ClockTimer(this);
        stepTimer_->setSingleShot(true);
        connect(stepTimer_, &ClockTimer::timeout, this, [this] {
            if (drag_)
                release(*drag_);
        });
    }
    stepTimer_->start(kStepSettleMs);
}

void DashboardCoverControlsState::openCover()
{
    run(CoverCommand::open);
}

void DashboardCoverControlsState::stopCover()
{
    run(CoverCommand::stop);
}

void DashboardCoverControlsState::closeCover()
{
    run(CoverCommand::close);
}

void DashboardCoverControlsState::run(CoverCommand command, int position)
{
    spawnGuarded(doRun(QPointer(this), command, position), QStringLiteral("dashboardCover.command"));
}

QCoro::Task<> DashboardCoverControlsState::runNow(CoverCommand command, int position)
{
    return doRun(QPointer(this), command, position);
}

QCoro::Task<> DashboardCoverControlsState::doRun(QPointer<DashboardCoverControlsState> self, CoverCommand command,
                                                 int position)
{
    if (!self || self->userId_.isEmpty() || self->busy_)
        co_return;
    self->busy_ = true;
    if (command != CoverCommand::setPosition)
        self->drag_.reset();
    emit self->changed();
    bool ok = false;
    try {
        auto task = CoverKindX::run(command, self->kind_, self->userId_, self->deviceId_, position);
        co_await task;
        ok = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!ok) {
        self->showNotice(QStringLiteral("Command failed"));
        // Nothing moved: the slider goes back to where the cover is.
        self->drag_.reset();
    }
    self->busy_ = false;
    emit self->changed();
}

void DashboardCoverControlsState::showNotice(const QString& text)
{
    notice_ = text;
    const int serial = ++noticeSerial_;
    Clock::singleShot(kNoticeMs, this, [this, serial] {
        if (serial != noticeSerial_)
            return;
        notice_.clear();
        emit changed();
    });
    emit changed();
}

}  // namespace casoru
