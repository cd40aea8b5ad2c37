#include "app/shared/widgets/calls/call_video_renderer.h"

#include <unordered_map>

#include "app/core/service_registry.h"
#include "app/services/call_manager.h"
#include "app/services/webrtc/peer_connection.h"

namespace casoru {
namespace {

// Which renderer a track's frames go to now. Two views of one stream (the
// call console and the floating window) hand it over: the one that lets go
// after the other took it must not take it away again.
struct RendererSinkOwners {
    std::unordered_map<const peer::VideoSinkBridge*, const CallVideoRenderer*> owner;
};

RendererSinkOwners& rendererSinkOwners()
{
    return ServiceRegistry::current().state<RendererSinkOwners>();
}

}  // namespace

CallVideoRenderer::CallVideoRenderer(QObject* parent) : QObject(parent) {}

CallVideoRenderer::~CallVideoRenderer()
{
    detach();
}

void CallVideoRenderer::setSource(Source source)
{
    if (source_ == source)
        return;
    source_ = source;
    QObject::disconnect(engineWatch_);
    if (source_ != Manual) {
        if (CallManager* engine = ServiceRegistry::current().tryGet<CallManager>())
            engineWatch_ = connect(engine, &CallManager::changed, this, &CallVideoRenderer::follow);
    }
    emit sourceChanged();
    follow();
}

void CallVideoRenderer::follow()
{
    if (source_ == Manual)
        return;
    CallManager* engine = ServiceRegistry::current().tryGet<CallManager>();
    if (!engine) {
        setStream(nullptr);
        return;
    }
    if (source_ == Member) {
        setStream(memberId_.isEmpty() ? nullptr : engine->groupRemoteStreamFor(memberId_));
        return;
    }
    setStream(source_ == Local ? engine->localStream() : engine->remoteStream());
}

void CallVideoRenderer::setMemberId(const QString& id)
{
    if (memberId_ == id)
        return;
    memberId_ = id;
    emit memberIdChanged();
    follow();
}

void CallVideoRenderer::setStream(std::shared_ptr<peer::MediaStream> stream)
{
    if (stream == stream_) {
        // The same stream may have gained or lost its video track.
        refreshTrack();
        return;
    }
    stream_ = std::move(stream);
    refreshTrack();
}

void CallVideoRenderer::refreshTrack()
{
    std::shared_ptr<peer::MediaStreamTrack> track;
    if (stream_) {
        const auto videos = stream_->tracksOf(peer::MediaKind::video);
        if (!videos.empty())
            track = videos.front();
    }
    if (track == track_)
        return;
    detach();
    track_ = std::move(track);
    textureId_ = track_ ? ++nextTextureId_ : 0;
    attach();
    emit textureIdChanged();
}

void CallVideoRenderer::setVideoSink(QVideoSink* sink)
{
    if (sink_ == sink)
        return;
    detach();
    if (sink_)
        disconnect(sink_, &QObject::destroyed, this, nullptr);
    sink_ = sink;
    // A surface that goes takes its sink along: the stack must not keep it.
    if (sink_)
        connect(sink_, &QObject::destroyed, this, [this] {
            detach();
            sink_ = nullptr;
            emit videoSinkChanged();
        });
    attach();
    emit videoSinkChanged();
}

void CallVideoRenderer::attach()
{
    if (!track_ || !sink_)
        return;
    if (peer::VideoSinkBridge* bridge = track_->videoSink()) {
        bridge->attach(sink_);
        rendererSinkOwners().owner[bridge] = this;
    }
}

void CallVideoRenderer::detach()
{
    if (!track_)
        return;
    peer::VideoSinkBridge* bridge = track_->videoSink();
    if (!bridge)
        return;
    auto& owners = rendererSinkOwners().owner;
    const auto it = owners.find(bridge);
    if (it == owners.end() || it->second != this)
        return;
    owners.erase(it);
    bridge->attach(nullptr);
}

}  // namespace casoru
