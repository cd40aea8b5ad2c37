/*
 * Chooses between the native and the simulated gateway and mirrors the chosen one's lines. load()
 * wraps loadLines(), which asks the native side first, falls back when its list is empty, and then
 * connects onEvent() to keep the copy current. Commands go to the active gateway and leave lines_
 * alone; a change shows up only through the event that follows. Before a load has succeeded there
 * is no active gateway, so commands do nothing.
 */
#include "app/features/phone_lines/domain/phone_lines_controller.h"

#include <QPointer>

#include <exception>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/phone_lines/data/native_phone_line_gateway.h"
#include "app/features/phone_lines/data/simulated_phone_line_gateway.h"
#include "engine/messenger.h"

namespace casoru {

PhoneLinesController::PhoneLinesController(QObject* parent)
    : PhoneLinesController(
          std::make_unique<NativePhoneLineGateway>(ServiceRegistry::current().find<engine::BinaryMessenger>()),
          std::make_unique<SimulatedPhoneLineGateway>(), parent)
{}

PhoneLinesController::PhoneLinesController(std::unique_ptr<PhoneLineGateway> native,
                                           std::unique_ptr<PhoneLineGateway> simulated, QObject* parent)
    : QObject(parent), native_(std::move(native)), simulated_(std::move(simulated))
{}

PhoneLinesController::~PhoneLinesController()
{
    dispose();
}

void PhoneLinesController::notify()
{
    if (!disposed_)
        emit changed();
}

QCoro::Task<> PhoneLinesController::loadLines()
{
    // The controller may be destroyed while a listing is awaited. This pointer lives in the
    // coroutine frame, so it can be tested before any member is read.
    const QPointer<PhoneLinesController> self(this);
    QObject::disconnect(subscription_);
    PhoneLineGateway* gateway = native_.get();
    QList<PhoneLine> lines = co_await gateway->listLines();
    if (!self || disposed_)
        co_return;
    if (lines.isEmpty()) {
        gateway = simulated_.get();
        lines = co_await gateway->listLines();
        if (!self || disposed_)
            co_return;
    }
    // Set only after the last await, so a listing that throws leaves the previous gateway and
    // lines in place.
    active_ = gateway;
    lines_ = lines;
    subscription_ = connect(&gateway->events(), &PhoneLineGateway::lineEvent, this, &PhoneLinesController::onEvent);
}

QCoro::Task<> PhoneLinesController::load()
{
    if (disposed_)
        co_return;
    const QPointer<PhoneLinesController> self(this);
    loading_ = true;
    error_.reset();
    notify();
    std::exception_ptr failure;
    try {
        co_await loadLines();
    } catch (...) {
        // Kept for later, so that the test of self below comes before any member is written, on
        // success and failure alike.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        error_ = describeException(failure);
        QObject::disconnect(subscription_);
    }
    loading_ = false;
    notify();
}

void PhoneLinesController::onEvent(const PhoneLineEvent& event)
{
    if (disposed_)
        return;
    QList<PhoneLine> next = lines_;
    bool replaced = false;
    for (PhoneLine& line : next) {
        if (line.id == event.line.id) {
            line = event.line;
            replaced = true;
            break;
        }
    }
    // A line the listing did not contain is added at the end; a disconnected one stays, in
    // whatever state its event carries.
    if (!replaced)
        next.append(event.line);
    lines_ = next;
    notify();
}

QCoro::Task<> PhoneLinesController::dial(QString lineId, QString number)
{
    number = number.trimmed();
    if (number.isEmpty() || !active_ || disposed_)
        co_return;
    co_await active_->dial(lineId, number);
}

QCoro::Task<> PhoneLinesController::answer(QString lineId)
{
    if (!active_ || disposed_)
        co_return;
    co_await active_->answer(lineId);
}

QCoro::Task<> PhoneLinesController::hangup(QString lineId)
{
    if (!active_ || disposed_)
        co_return;
    co_await active_->hangup(lineId);
}

void PhoneLinesController::dispose()
{
    if (disposed_)
        return;
    // Disconnected first, so nothing the gateways emit while stopping reaches onEvent().
    QObject::disconnect(subscription_);
    native_->dispose();
    simulated_->dispose();
    disposed_ = true;
}

}  // namespace casoru
