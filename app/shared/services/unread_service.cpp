#include "app/shared/services/unread_service.h"

#include <QQmlEngine>

#include <algorithm>
#include <utility>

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
    earlyDmCounts_.clear();
    setDmCount(0);
    setIncomingConnCount(0);
}

bool UnreadService::dmCounterAttached() const
{
    return std::any_of(dmCounters_.begin(), dmCounters_.end(), [](const QPointer<QObject>& c) { return !c.isNull(); });
}

void UnreadService::countDirectMessageFrom(const QString& senderId)
{
    if (dmCounterAttached())
        return;
    if (!senderId.isEmpty())
        ++earlyDmCounts_[senderId];
    incrementDmCount();
}

QHash<QString, int> UnreadService::attachDmCounter(QObject* counter)
{
    dmCounters_.removeIf([](const QPointer<QObject>& c) { return c.isNull(); });
    if (counter && !dmCounters_.contains(counter))
        dmCounters_.append(counter);
    return std::exchange(earlyDmCounts_, {});
}

UnreadService* UnreadServiceSingleton::create(QQmlEngine*, QJSEngine*)
{
    UnreadService* s = &UnreadService::instance();
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

}  // namespace casoru
