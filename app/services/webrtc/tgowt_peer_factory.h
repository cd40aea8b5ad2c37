#pragma once
// The application's WebRTC stack: peer connections, microphone, speakers and
// cameras over libtgowt. Nothing of the library shows here: its headers stay
// in the tgowt_*.cpp files, and everything the rest of the application sees
// is the peer interface of peer_connection.h.
//
// Linked only into the programs that make calls (see peer_stack.h).
//
// The library runs on threads of its own, started on first use; every
// callback it makes is handed over to the UI thread before it reaches an
// observer or an awaiting coroutine.

#include <memory>

#include "app/services/webrtc/peer_connection.h"
#include "app/services/webrtc/peer_stack.h"

namespace casoru::peer {

class CameraProvider;

class TgowtPeerFactory final : public PeerFactory {
public:
    using Options = PeerStackOptions;
    using Networks = PeerStackOptions::Networks;
    using Sound = PeerStackOptions::Sound;

    // provider: this computer's cameras; not owned, must outlive the factory.
    explicit TgowtPeerFactory(CameraProvider& provider);
    TgowtPeerFactory(CameraProvider& provider, Options options);
    ~TgowtPeerFactory() override;
    TgowtPeerFactory(const TgowtPeerFactory&) = delete;
    TgowtPeerFactory& operator=(const TgowtPeerFactory&) = delete;

    std::unique_ptr<PeerConnection> createPeerConnection(const Configuration& configuration) override;
    QCoro::Task<std::vector<MediaDeviceInfo>> enumerateDevices() override;
    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) override;
    QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(QString sourceId) override;
    DesktopCapturer& desktopCapturer() override;

    // Whether the library's threads have started (they start on first use).
    bool started() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace casoru::peer
