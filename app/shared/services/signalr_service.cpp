#include "app/shared/services/signalr_service.h"

#include <QList>

namespace casoru {

QSet<SignalRService*>& SignalRService::live()
{
    static QSet<SignalRService*> clients;
    return clients;
}

SignalRService* SignalRService::create(QObject* parent)
{
    auto* client = new SignalRService(parent);
    live().insert(client);
    return client;
}

SignalRService::~SignalRService()
{
    live().remove(this);
}

QCoro::Task<> SignalRService::dispose()
{
    live().remove(this);
    connected_ = false;
    std::unique_ptr<SignalRHubClient> connection = std::move(connection_);
    if (connection) {
        try {
            co_await connection->stop();
        } catch (...) {
            // Disposing never fails; a connection that cannot stop is dropped anyway.
        }
    }
}

QCoro::Task<> SignalRService::disconnectAll()
{
    const QList<SignalRService*> clients(live().begin(), live().end());
    for (SignalRService* client : clients) {
        if (!live().contains(client))
            continue;  // destroyed or disposed meanwhile
        try {
            co_await client->dispose();
        } catch (...) {
        }
    }
    live().clear();
}

int SignalRService::liveCount()
{
    return static_cast<int>(live().size());
}

}  // namespace casoru
