#include "app/services/call_push_invite.h"

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/preferences_store.h"

namespace casoru {

CallPushInvites& callPushInvites()
{
    return ServiceRegistry::current().state<CallPushInvites>();
}

void releaseCallPushInvite()
{
    callPushInvites().active.reset();
    callPushInvites().minimised = false;
    try {
        PreferencesStore::instance().remove(QString::fromLatin1(kCallPushPendingKey));
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[CallPushBridge] could not delete the pending invite: ") +
                   QString::fromUtf8(e.what()));
    }
}

}  // namespace casoru
