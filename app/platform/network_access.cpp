#include "app/platform/network_access.h"

#include <QList>
#include <QNetworkReply>
#include <QPointer>

namespace casoru {

NetworkAccessManager::NetworkAccessManager(QObject* parent) : QNetworkAccessManager(parent) {}

NetworkAccessManager::~NetworkAccessManager()
{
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

}  // namespace casoru
