#include "app/services/faces/face_wait.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace casoru {

void settleFaceWait(const std::shared_ptr<FaceWaitSlot>& slot)
{
    if (!slot || slot->settled)
        return;
    slot->settled = true;
    if (!slot->handle)
        return;
    const std::coroutine_handle<> handle = slot->handle;
    slot->handle = {};
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

void settleFaceWaitNow(const std::shared_ptr<FaceWaitSlot>& slot)
{
    if (!slot || slot->settled)
        return;
    slot->settled = true;
    if (const std::coroutine_handle<> handle = std::exchange(slot->handle, {}))
        handle.resume();
}

}  // namespace casoru
