#include "app/shared/services/dms_signalr_service.h"

#include "app/core/spawn.h"

namespace casoru {

DMSSignalRService& DMSSignalRService::instance()
{
    static DMSSignalRService* s = new DMSSignalRService();
    return *s;
}

QCoro::Task<> DMSSignalRService::connect()
{
    ++attempts_;
    throw HubUnavailableError("direct-message hub client not available");
    co_return;
}

QCoro::Task<> DMSSignalRService::ackReceived(QString messageId)
{
    Q_UNUSED(messageId);
    if (!connected_)
        throw HubUnavailableError("direct-message hub not connected");
    co_return;
}

QCoro::Task<> DMSSignalRService::disconnect()
{
    connected_ = false;
    co_return;
}

void RealtimeWarmup::warm()
{
    spawnGuarded(
        []() -> QCoro::Task<> {
            try {
                co_await DMSSignalRService::instance().connect();
            } catch (...) {
                // The hub reconnects when a screen needs it; a failed warm-up
                // changes nothing.
            }
        },
        QStringLiteral("realtime.warmup"));
}

}  // namespace casoru
