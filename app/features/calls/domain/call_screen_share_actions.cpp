#include "app/features/calls/domain/call_screen_share_actions.h"

namespace casoru {

QCoro::Task<std::optional<QString>> CallScreenShareActions::chooseSource(std::optional<QString>, QString)
{
    co_return std::nullopt;
}

QCoro::Task<> CallScreenShareActions::startScreenShare(QString)
{
    throw ScreenShareFailure(QString::fromLatin1(kNotAvailable));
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

QCoro::Task<bool> CallRemoteControlActions::requestControl(QString)
{
    co_return false;
}

QCoro::Task<bool> CallRemoteControlActions::stopControl()
{
    co_return false;
}

}  // namespace casoru
