#pragma once
// The call engine's own screen share as remote control reads it: the
// picture goes to a peer while the engine shares its screen in a one-to-one
// call with that peer, and the shared source's place is read from the
// desktop at each question, so a moved window is followed.
//
//   registry.provideFactory<SharedScreenInfo>([] { return std::make_unique<CallSharedScreen>(); });
//
// The engine is found in the registry when asked, not when made: the engine
// itself builds the remote-control service that holds this.

#include "app/services/calls/shared_screen_info.h"

namespace casoru {

class CallManager;

class CallSharedScreen final : public SharedScreenInfo {
public:
    // engine: nullptr finds the registry's engine at each question.
    explicit CallSharedScreen(const CallManager* engine = nullptr) : engine_(engine) {}

    bool sharingTo(const QString& peerId) const override;
    std::optional<QRectF> sharedRect() const override;

private:
    const CallManager* engine() const;
    const CallManager* engine_;
};

}  // namespace casoru
