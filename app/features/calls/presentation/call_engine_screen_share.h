#pragma once
// The call screens' share entries over the call engine: the source picker
// lists the engine's screens and windows, and start, switch and stop go to
// the engine's screen share. Its failures reach the screens as the
// sentence the engine gives.

#include "app/features/calls/domain/call_screen_share_actions.h"

namespace casoru {

class CallEngineScreenShare final : public CallScreenShareActions {
public:
    bool canShareScreen() const override;
    QString refusal() const override;
    std::optional<QString> screenSourceId() const override;
    QCoro::Task<std::optional<QString>> chooseSource(std::optional<QString> currentSourceId, QString title) override;
    QCoro::Task<> startScreenShare(QString sourceId) override;
    QCoro::Task<> switchScreenSource(QString sourceId) override;
    QCoro::Task<> toggleScreenShare() override;
};

}  // namespace casoru
