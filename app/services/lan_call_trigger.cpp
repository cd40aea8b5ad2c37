#include "app/services/lan_call_trigger.h"

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/call_manager.h"
#include "app/services/connectivity_controller.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/completion.h"

namespace casoru {

LanCallTrigger& LanCallTrigger::instance()
{
    return ServiceRegistry::current().get<LanCallTrigger>();
}

LanCallTrigger::~LanCallTrigger() = default;

void LanCallTrigger::attach(ConnectivityController* controller, CallManager* engine)
{
    if (attached_)
        return;
    attached_ = true;
    if (!controller)
        controller = &ConnectivityController::instance();
    engine_ = engine ? engine : &CallManager::instance();
    connect(controller, &ConnectivityController::modeChanged, this, &LanCallTrigger::reconcile);
    reconcile(controller->mode());
}

void LanCallTrigger::reconcile(ConnMode mode)
{
    queue_.push_back(mode);
    if (draining_)
        return;
    draining_ = true;
    idle_ = std::make_shared<Completion>();
    spawnGuarded(drain(), QStringLiteral("lan.trigger"));
}

QCoro::Task<> LanCallTrigger::settled()
{
    if (!draining_)
        co_return;
    auto waiting = waitFor(idle_);
    co_await waiting;
}

QCoro::Task<> LanCallTrigger::drain()
{
    QPointer<LanCallTrigger> self(this);
    std::shared_ptr<Completion> idle = idle_;
    while (self && !queue_.empty()) {
        const ConnMode mode = queue_.front();
        queue_.pop_front();
        try {
            if (mode == ConnMode::localOnly) {
                auto step = enable();
                co_await step;
            } else {
                auto step = disable();
                co_await step;
            }
        } catch (const std::exception& e) {
            debugPrint(QStringLiteral("[LanCall] switch-over for ") + connModeName(mode) + QStringLiteral(" failed: ") +
                       QString::fromUtf8(e.what()));
        }
        if (self)
            ++stepsRun_;
    }
    if (self)
        draining_ = false;
    idle->finish();
}

QCoro::Task<> LanCallTrigger::enable()
{
    if (!engine_ || engine_->lanMode())
        co_return;
    QPointer<LanCallTrigger> self(this);
    const std::optional<Self> me = co_await resolveSelf();
    if (!self || !engine_)
        co_return;
    if (!me) {
        debugPrint(QStringLiteral("[LanCall] localOnly without a signed-in user: LAN mode stays off"));
        co_return;
    }
    auto enabling = engine_->enableLanSignaling(me->displayName, me->userId);
    co_await enabling;
}

QCoro::Task<> LanCallTrigger::disable()
{
    if (!engine_ || !engine_->lanMode())
        co_return;
    auto disabling = engine_->disableLanSignaling();
    co_await disabling;
}

QCoro::Task<std::optional<LanCallTrigger::Self>> LanCallTrigger::resolveSelf()
{
    QString userId;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        userId = session.userId.value_or(QString());
    } catch (...) {
        userId.clear();
    }
    if (userId.isEmpty())
        co_return std::nullopt;
    QString name;
    try {
        const QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
        for (const SavedAccount& account : accounts) {
            if (account.userId == userId) {
                name = account.label();
                break;
            }
        }
    } catch (...) {
        name.clear();
    }
    if (name.isEmpty())
        name = userId;
    co_return Self{name, userId};
}

}  // namespace casoru
