/*
 * Plays telephone lines from timers. A chain of single-shot ticks either switches a line between
 * idle and offline or makes an idle one ring, while a timer per line ends an unanswered ring or a
 * running call. Each transition stores the new state with set() before emitEvent() reads the line
 * back, so listeners receive the state after the change. Commands that don't fit the line's
 * current state are dropped without an event, and disposed_ silences ticks, timers and events
 * alike.
 */
#include "app/features/phone_lines/data/simulated_phone_line_gateway.h"

#include <QRandomGenerator>

#include "app/core/clock.h"

namespace casoru {

SimulatedPhoneLineGateway::SimulatedPhoneLineGateway(QObject* parent, RandomSource random)
    : PhoneLineGateway(parent), random_(std::move(random))
{
    for (int i = 0; i < 2; ++i) {
        PhoneLine line;
        line.id = QStringLiteral("sim-line-") + QString::number(i);
        line.label = i == 0 ? QStringLiteral("Front desk") : QStringLiteral("Line ") + QString::number(i + 1);
        line.adapter = QLatin1String(kAdapter);
        lines_.append(line);
    }
    tick_ = new ClockTimer(this);
    tick_->setSingleShot(true);
    connect(tick_, &ClockTimer::timeout, this, [this] {
        if (disposed_)
            return;
        maybeRingOrToggleOffline();
        // A listener may have called dispose() during the tick's event; scheduleNextRing() tests
        // disposed_ again and then starts nothing.
        scheduleNextRing();
    });
    scheduleNextRing();
}

SimulatedPhoneLineGateway::~SimulatedPhoneLineGateway()
{
    dispose();
}

int SimulatedPhoneLineGateway::r(int n)
{
    if (n <= 1)
        return 0;
    const int v = random_ ? random_(n) : static_cast<int>(QRandomGenerator::global()->bounded(n));
    // An injected source may return a value out of range. Clamping keeps the result usable as an
    // index: with n = 4, a returned 7 becomes 3.
    return qBound(0, v, n - 1);
}

QList<PhoneLine> SimulatedPhoneLineGateway::lines() const
{
    return lines_;
}

const PhoneLine* SimulatedPhoneLineGateway::find(const QString& id) const
{
    for (const PhoneLine& line : lines_) {
        if (line.id == id)
            return &line;
    }
    return nullptr;
}

PhoneLineState SimulatedPhoneLineGateway::stateOf(const QString& id) const
{
    const PhoneLine* line = find(id);
    // An unknown id reads as offline, so it fails the checks for idle or ringing.
    return line ? line->state : PhoneLineState::offline;
}

int SimulatedPhoneLineGateway::activeTimers() const
{
    int n = tick_ && tick_->isActive() ? 1 : 0;
    for (ClockTimer* t : lineTimers_)
        n += t->isActive() ? 1 : 0;
    return n;
}

QCoro::Task<QList<PhoneLine>> SimulatedPhoneLineGateway::listLines()
{
    co_return lines();
}

void SimulatedPhoneLineGateway::scheduleNextRing()
{
    if (disposed_)
        return;
    tick_->stop();
    tick_->start((12 + r(14)) * 1000LL);
}

void SimulatedPhoneLineGateway::maybeRingOrToggleOffline()
{
    if (lines_.size() >= 2 && r(4) == 0) {
        // This uses up the tick even when every line is busy and there is nothing to switch.
        toggleOffline();
        return;
    }
    QStringList idle;
    for (const PhoneLine& line : lines_) {
        if (line.state == PhoneLineState::idle)
            idle.append(line.id);
    }
    if (idle.isEmpty())
        return;
    const QString id = idle.at(r(static_cast<int>(idle.size())));
    const QString number = fakeNumber();
    set(find(id)->copyWith(PhoneLineState::ringing, number));
    emitEvent(PhoneLineEventType::ringing, id, number);
    arm(id, kUnansweredRingMs, [this, id] {
        if (stateOf(id) != PhoneLineState::ringing)
            return;
        set(find(id)->copyWith(PhoneLineState::idle, std::nullopt, true));
        emitEvent(PhoneLineEventType::callEnded, id, std::nullopt);
    });
}

void SimulatedPhoneLineGateway::toggleOffline()
{
    for (auto it = lines_.crbegin(); it != lines_.crend(); ++it) {
        // A copy, because set() writes to lines_, which may detach the list and leave the iterator
        // stale.
        const PhoneLine line = *it;
        if (line.state == PhoneLineState::offline) {
            set(line.copyWith(PhoneLineState::idle));
            emitEvent(PhoneLineEventType::connected, line.id, std::nullopt);
            return;
        }
        if (line.state == PhoneLineState::idle) {
            cancelLineTimer(line.id);
            set(line.copyWith(PhoneLineState::offline, std::nullopt, true));
            emitEvent(PhoneLineEventType::disconnected, line.id, std::nullopt);
            return;
        }
    }
}

QString SimulatedPhoneLineGateway::fakeNumber()
{
    // r(899999) gives 0 to 899998, so the tail keeps six digits, from 100000 to 999998.
    return QStringLiteral("+44 20 7") + QString::number(100000 + r(899999));
}

QCoro::Task<> SimulatedPhoneLineGateway::dial(QString lineId, QString number)
{
    number = number.trimmed();
    if (disposed_ || number.isEmpty() || !find(lineId) || stateOf(lineId) != PhoneLineState::idle)
        co_return;
    set(find(lineId)->copyWith(PhoneLineState::inCall, number));
    emitEvent(PhoneLineEventType::callStarted, lineId, number);
    // r(6) gives 0 to 5, so a dialled call ends by itself after 8 to 13 s unless hung up earlier.
    arm(lineId, (8 + r(6)) * 1000LL, [this, lineId] { endCall(lineId); });
}

QCoro::Task<> SimulatedPhoneLineGateway::answer(QString lineId)
{
    if (disposed_ || !find(lineId) || stateOf(lineId) != PhoneLineState::ringing)
        co_return;
    cancelLineTimer(lineId);
    set(find(lineId)->copyWith(PhoneLineState::inCall));
    // copyWith() kept the number stored when the line rang, so the event can still carry the
    // caller.
    emitEvent(PhoneLineEventType::callStarted, lineId, find(lineId)->remoteNumber);
    arm(lineId, (10 + r(8)) * 1000LL, [this, lineId] { endCall(lineId); });
}

QCoro::Task<> SimulatedPhoneLineGateway::hangup(QString lineId)
{
    // endCall() accepts any busy line, so hanging up also rejects a call that is still ringing.
    endCall(lineId);
    co_return;
}

void SimulatedPhoneLineGateway::endCall(const QString& lineId)
{
    const PhoneLine* line = find(lineId);
    if (disposed_ || !line || !line->isBusy())
        return;
    cancelLineTimer(lineId);
    set(line->copyWith(PhoneLineState::idle, std::nullopt, true));
    emitEvent(PhoneLineEventType::callEnded, lineId, std::nullopt);
}

void SimulatedPhoneLineGateway::arm(const QString& lineId, qint64 ms, std::function<void()> action)
{
    // A line has at most one timer; dropping the former one keeps an old timeout from ending a
    // newer call.
    cancelLineTimer(lineId);
    if (disposed_)
        return;
    auto* timer = new ClockTimer(this);
    timer->setSingleShot(true);
    lineTimers_.insert(lineId, timer);
    connect(timer, &ClockTimer::timeout, this, [this, lineId, timer, action = std::move(action)] {
        // The entry goes before the action runs, since the action may itself arm or cancel this
        // line. The comparison spares an entry that belongs to a newer timer.
        if (lineTimers_.value(lineId) == timer)
            lineTimers_.remove(lineId);
        // Deferred, because this code runs inside the timer's own signal.
        timer->deleteLater();
        if (!disposed_)
            action();
    });
    timer->start(ms);
}

void SimulatedPhoneLineGateway::cancelLineTimer(const QString& lineId)
{
    ClockTimer* timer = lineTimers_.take(lineId);
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
}

void SimulatedPhoneLineGateway::set(const PhoneLine& line)
{
    for (PhoneLine& stored : lines_) {
        if (stored.id == line.id)
            stored = line;
    }
}

void SimulatedPhoneLineGateway::emitEvent(PhoneLineEventType type, const QString& lineId, std::optional<QString> number)
{
    const PhoneLine* line = find(lineId);
    if (disposed_ || !line)
        return;
    emit lineEvent(PhoneLineEvent{type, *line, std::move(number)});
}

void SimulatedPhoneLineGateway::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    if (tick_)
        tick_->stop();
    // keys() returns a separate list, needed because cancelLineTimer() removes entries from the
    // map.
    const QList<QString> ids = lineTimers_.keys();
    for (const QString& id : ids)
        cancelLineTimer(id);
}

}  // namespace casoru
