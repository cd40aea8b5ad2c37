#include "app/shared/services/unread_service.h"

#include <QQmlEngine>

#include <algorithm>

#include "app/core/service_registry.h"

namespace casoru {

UnreadService& UnreadService::instance()
{
    return ServiceRegistry::current().get<UnreadService>();
}

int UnreadService::setDmCount(int n)
{
    n = std::max(n, 0);
    if (n != dmCount_) {
        dmCount_ = n;
        emit dmCountChanged();
    }
    return dmCount_;
}

int UnreadService::setIncomingConnCount(int n)
{
    n = std::max(n, 0);
    if (n != incomingConnCount_) {
        incomingConnCount_ = n;
        emit incomingConnCountChanged();
    }
    return incomingConnCount_;
}

void UnreadService::reset()
{
    setDmCount(0);
    setIncomingConnCount(0);
}

UnreadService* UnreadServiceSingleton::create(QQmlEngine*, QJSEngine*)
{
    UnreadService* s = &UnreadService::instance();
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

}  // namespace casoru
