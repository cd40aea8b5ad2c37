/*
 * Starts a voice call to a typed id or number and tells QML how far it has got. dial() launches
 * the coroutine dialNow(), which admits one start at a time, hands the call to the registered
 * CallStarter and reports a failure as a message. The engine's own changed signal is passed on, so
 * engine and local state refresh the same bindings.
 */
#include "app/features/company/presentation/dial_now_section_state.h"

#include <QPointer>

#include <exception>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/company/domain/call_starter.h"
#include "app/observability/message_service.h"
#include "app/services/call_manager.h"

namespace casoru {

DialNowSectionState::DialNowSectionState(QObject* parent) : QObject(parent), calls_(CallManager::instance())
{
    connect(&calls_, &CallManager::changed, this, &DialNowSectionState::changed);
}

bool DialNowSectionState::callUnderWay() const
{
    return calls_.isActivePhase();
}

QString DialNowSectionState::statusText() const
{
    const QString message = calls_.statusText();
    return message.isEmpty() ? QStringLiteral("In call") : message;
}

void DialNowSectionState::dial(const QString& number)
{
    spawnGuarded(dialNow(number), QStringLiteral("company.dialNow"));
}

QCoro::Task<> DialNowSectionState::dialNow(QString number)
{
    const QString peer = number.trimmed();
    // dialling_ blocks a second tap while a start is still pending; the engine's phase blocks one
    // while a call is already under way.
    if (dialling_ || peer.isEmpty() || calls_.isActivePhase())
        co_return;
    // The object can be destroyed while the start is awaited, so the members may be touched
    // afterwards only if this pointer is still set.
    const QPointer<DialNowSectionState> self(this);
    dialling_ = true;
    emit changed();
    std::exception_ptr failure;
    try {
        co_await ServiceRegistry::current().get<CallStarter>().startCall(peer, false);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the self check and uses no member, so the user hears of a failure even when
    // this object has gone.
    if (failure)
        MessageService::show(QStringLiteral("Could not start the call: ") + describeException(failure));
    if (!self)
        co_return;
    dialling_ = false;
    emit changed();
}

}  // namespace casoru
