#include "app/platform/network_access.h"

#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

#include <mutex>

#include "app/core/service_registry.h"

namespace casoru {
namespace {

// Every live manager with the root it was made under. Managers may be made on
// other threads; only the ones of the calling thread are ever touched.
struct LiveManagers {
    std::mutex mutex;
    QHash<NetworkAccessManager*, const ServiceRegistry*> managers;
};

LiveManagers& live()
{
    static LiveManagers managers;
    return managers;
}

}  // namespace

NetworkAccessManager::NetworkAccessManager(QObject* parent)
    : QNetworkAccessManager(parent), registry_(ServiceRegistry::currentOrNull())
{
    std::lock_guard lock(live().mutex);
    live().managers.insert(this, registry_);
}

NetworkAccessManager::~NetworkAccessManager()
{
    {
        std::lock_guard lock(live().mutex);
        live().managers.remove(this);
    }
    abortOpenExchanges();
}

int NetworkAccessManager::abortOpenExchanges()
{
    // A finished handler may delete other replies (or start new ones, which
    // are left to the next call).
    QList<QPointer<QNetworkReply>> open;
    for (QNetworkReply* reply : findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) {
        if (!reply->isFinished())
            open.append(reply);
    }
    int aborted = 0;
    for (const QPointer<QNetworkReply>& reply : open) {
        if (reply && !reply->isFinished()) {
            reply->abort();
            ++aborted;
        }
    }
    return aborted;
}

int NetworkAccessManager::abortOpenExchangesOf(const ServiceRegistry* registry)
{
    QList<QPointer<NetworkAccessManager>> mine;
    {
        std::lock_guard lock(live().mutex);
        for (auto it = live().managers.cbegin(); it != live().managers.cend(); ++it) {
            if (it.value() == registry && it.key()->thread() == QThread::currentThread())
                mine.append(it.key());
        }
    }
    int aborted = 0;
    for (const QPointer<NetworkAccessManager>& manager : mine) {
        if (manager)
            aborted += manager->abortOpenExchanges();
    }
    return aborted;
}

}  // namespace casoru
