/*
 * Subscribes to a pushed stream by registering a handler on the sink name and then sending
 * "listen" on the channel's own name. Each message to the sink is answered, decoded and passed to
 * the matching callback. A flag shared with the callbacks tells them whether the channel still
 * exists, since the messenger may hold them longer.
 */
#include "engine/event_channel.h"

#include "engine/method_channel.h"

namespace engine {

EventChannel::EventChannel(BinaryMessenger* messenger, std::string name) : messenger_(messenger), name_(std::move(name))
{}

// The flag falls first, so a callback that runs while "cancel" is being sent finds the channel
// gone.
EventChannel::~EventChannel()
{
    *alive_ = false;
    if (listening_)
        cancel();
}

void EventChannel::release()
{
    if (!listening_)
        return;
    listening_ = false;
    messenger_->setMessageHandler(sinkName(name_), {});
}

void EventChannel::listen(Handlers handlers, std::function<void(const MethodResponse&)> onAnswer)
{
    if (listening_)
        release();
    listening_ = true;
    std::weak_ptr<bool> alive = alive_;
    // The sink is taken before "listen" goes out, so events pushed while the service is still
    // answering find their handler.
    messenger_->setMessageHandler(
        sinkName(name_), [this, alive, handlers = std::move(handlers)](const QByteArray& message, BinaryReply reply) {
            if (reply)
                reply(QByteArray());
            const auto live = alive.lock();
            if (!live || !*live || !listening_)
                return;
            if (message.isEmpty()) {
                // Released before onEnd runs, so onEnd may call listen() again without losing the
                // new handler.
                release();
                if (handlers.onEnd)
                    handlers.onEnd();
                return;
            }
            MethodResponse event;
            try {
                event = StandardCodec::decodeReply(message);
            } catch (const CodecError& e) {
                if (handlers.onError)
                    handlers.onError("malformed-event", e.what());
                return;
            }
            if (event.kind == MethodResponse::Kind::Success) {
                if (handlers.onEvent)
                    handlers.onEvent(event.result);
            } else if (handlers.onError) {
                handlers.onError(event.code, event.message);
            }
        });
    MethodChannel(messenger_, name_)
        .invokeMethod("listen", Value(), [this, alive, onAnswer = std::move(onAnswer)](const MethodResponse& response) {
            const auto live = alive.lock();
            if (live && *live && response.kind != MethodResponse::Kind::Success)
                release();
            // Runs even when the channel is already gone, so the callback must not count on it.
            if (onAnswer)
                onAnswer(response);
        });
}

void EventChannel::cancel()
{
    if (!listening_)
        return;
    release();
    MethodChannel(messenger_, name_).invokeMethod("cancel", Value());
}

}  // namespace engine
