/*
 * Supplies the default screen-share actions, which refuse, and the remote-control actions, which
 * pass the call on to the RemoteControlService singleton.
 */
#include "app/features/calls/domain/call_screen_share_actions.h"

#include "app/services/calls/remote_control_service.h"

namespace casoru {

QCoro::Task<std::optional<QString>> CallScreenShareActions::chooseSource(std::optional<QString>, QString)
{
    // The same answer as a cancelled picker, so a caller needs no extra case.
    co_return std::nullopt;
}

QCoro::Task<> CallScreenShareActions::startScreenShare(QString)
{
    throw ScreenShareFailure(QString::fromLatin1(kNotAvailable));
    // Never reached, but it makes this function a coroutine: the failure travels in the task to
    // whoever awaits it.
    co_return;
}

QCoro::Task<> CallScreenShareActions::switchScreenSource(QString)
{
    throw ScreenShareFailure(QString::fromLatin1(kNotAvailable));
    co_return;
}

QCoro::Task<> CallScreenShareActions::toggleScreenShare()
{
    throw ScreenShareFailure(QString::fromLatin1(kNotAvailable));
    co_return;
}

bool CallRemoteControlActions::isControlling() const
{
    return RemoteControlService::instance().state() == RemoteControlService::State::controlling;
}

QCoro::Task<bool> CallRemoteControlActions::requestControl(QString peerId)
{
    // The peer answers on its own time; the service shows the answer.
    RemoteControlService::instance().requestControl(peerId);
    // True means the request was handed to the service, not that the peer agreed.
    co_return true;
}

QCoro::Task<bool> CallRemoteControlActions::stopControl()
{
    RemoteControlService::instance().stop();
    co_return true;
}

}  // namespace casoru
