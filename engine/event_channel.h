#pragma once
// A stream of events that a platform service pushes to the application over
// a named channel. The listener asks the service to start with the method
// "listen" on the channel and to stop with "cancel"; the service pushes each
// event to the channel's sink (sinkName(): one messenger carries both
// directions and holds one handler per name) as a success envelope (an
// event), an error envelope (an error event) or an empty message (the end
// of the stream).
//
//   EventChannel events(messenger, "casoru/phone_lines/events");
//   events.listen({.onEvent = [](const Value& v) { ... }},
//                 [](const MethodResponse& r) { /* NotImplemented: nobody serves it */ });
//   events.cancel();

#include <functional>
#include <memory>
#include <string>

#include "engine/messenger.h"
#include "engine/standard_codec.h"

namespace engine {

class EventChannel {
public:
    struct Handlers {
        std::function<void(const Value& event)> onEvent;
        std::function<void(const std::string& code, const std::string& message)> onError;
        std::function<void()> onEnd;
    };

    EventChannel(BinaryMessenger* messenger, std::string name);
    ~EventChannel();
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    static std::string sinkName(const std::string& name) { return name + "#sink"; }
    const std::string& name() const { return name_; }
    bool listening() const { return listening_; }

    // Takes the sink and asks the service to start; onAnswer gets the
    // service's answer to "listen". An answer other than success lets the
    // sink go again.
    void listen(Handlers handlers, std::function<void(const MethodResponse&)> onAnswer = {});
    // Lets the sink go and asks the service to stop; nothing is delivered after.
    void cancel();

private:
    void release();

    BinaryMessenger* messenger_;
    std::string name_;
    bool listening_ = false;
    // Outlives this channel in the callbacks the messenger still holds.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace engine
