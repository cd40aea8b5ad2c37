/*
 * Finds the call stack's factory in the running program by symbol name, and falls back to a
 * substitute that lists cameras but refuses connections and capture. Callers get a PeerFactory
 * either way, so a lacking stack shows up as a PeerError on use and not as a null factory.
 */
#include "app/services/webrtc/peer_stack.h"

#include <QImage>

#include <dlfcn.h>

#include "app/services/webrtc/camera_feed.h"

namespace casoru::peer {

namespace peer_stack {

MakePeerFactoryEntry programEntry()
{
    // RTLD_DEFAULT searches what is already loaded, the executable included, so the entry must be
    // among its dynamic symbols; otherwise the result is null.
    return reinterpret_cast<MakePeerFactoryEntry>(dlsym(RTLD_DEFAULT, kPeerStackEntry));
}

class NoDesktop final : public DesktopCapturer {
public:
    std::vector<DesktopSource> sources() const override { return {}; }
    QCoro::Task<> refresh() override { co_return; }
    QImage thumbnail(const QString&, QSize) override { return {}; }
    std::optional<DesktopGeometry> geometry(const QString&) override { return std::nullopt; }
};

// A program without the stack: it lists the cameras and refuses the rest.
class NoStackFactory final : public PeerFactory {
public:
    explicit NoStackFactory(CameraProvider& cameras) : cameras_(cameras) {}
    std::unique_ptr<PeerConnection> createPeerConnection(const Configuration&) override { throw unavailable(); }
    QCoro::Task<std::vector<MediaDeviceInfo>> enumerateDevices() override { return cameras_.listCameras(); }
    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints) override
    {
        // The co_return below is never reached, but it makes this a coroutine, so the error comes
        // out when the task is awaited. createPeerConnection is a plain function and throws
        // straight at its caller.
        throw unavailable();
        co_return std::shared_ptr<MediaStream>();
    }
    QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(QString) override
    {
        throw unavailable();
        co_return std::shared_ptr<MediaStream>();
    }
    DesktopCapturer& desktopCapturer() override { return desktop_; }

private:
    static PeerError unavailable() { return PeerError("this program carries no call stack"); }
    CameraProvider& cameras_;
    NoDesktop desktop_;
};

}  // namespace peer_stack

bool programCarriesPeerStack()
{
    return peer_stack::programEntry() != nullptr;
}

std::unique_ptr<PeerFactory> makeProgramPeerFactory(CameraProvider& cameras, PeerStackOptions options)
{
    if (MakePeerFactoryEntry entry = peer_stack::programEntry())
        if (PeerFactory* made = entry(&cameras, &options))
            return std::unique_ptr<PeerFactory>(made);
    return std::make_unique<peer_stack::NoStackFactory>(cameras);
}

}  // namespace casoru::peer
