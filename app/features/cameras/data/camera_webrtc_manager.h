#pragma once
// The camera viewers' shared camera-hub connection. The hub client comes
// with live streaming; this records whether the shared hub is set up so an
// account switch can drop it.

#include <qcoro/qcorotask.h>

namespace casoru {

class CameraWebRTCManager {
public:
    static void markSharedHubSetUp();
    static bool sharedHubSetUp();
    // Stops and drops the shared hub client when there is one; then the
    // shared hub is no longer set up.
    static QCoro::Task<> disposeSharedHubForAccountSwitch();
};

}  // namespace casoru
