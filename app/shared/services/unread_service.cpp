#include "app/shared/services/unread_service.h"

#include <QQmlEngine>

#include <algorithm>

#include "app/core/qml_registry.h"

namespace casoru {

UnreadService& UnreadService::instance()
{
    static UnreadService* service = new UnreadService;
    return *service;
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

}  // namespace casoru

CASORU_REGISTER_QML([] {
    qmlRegisterSingletonType<casoru::UnreadService>(
        "Casoru", 1, 0, "UnreadService", [](QQmlEngine* engine, QJSEngine*) -> QObject* {
            auto* service = &casoru::UnreadService::instance();
            engine->setObjectOwnership(service, QQmlEngine::CppOwnership);
            return service;
        });
});
