#pragma once
// Serves "com.casoru.casoru/remote_control" on the host's messenger: the
// controlled side of a remote-control session injects the peer's input here.
// It remembers the keys and buttons the peer pressed and has not released:
// "releaseHeld" (the session's end) and the injector's own end let them go,
// last pressed first, so no key repeats and no button stays down afterwards.

#include <memory>
#include <vector>

#include "engine/method_channel.h"
#include "runner/input_sink.h"

namespace runner {

inline constexpr const char* kRemoteControlChannel = "com.casoru.casoru/remote_control";

class RemoteInputInjector {
public:
    RemoteInputInjector(engine::BinaryMessenger* messenger, std::unique_ptr<InputSink> sink);
    ~RemoteInputInjector();

private:
    void handle(const engine::MethodCall& call, engine::MethodResult& result);
    void perform(const InputStep& step);
    void releaseHeld();

    engine::MethodChannel channel_;
    std::unique_ptr<InputSink> sink_;
    // KeyDown and ButtonDown steps not yet undone, in the order they were pressed.
    std::vector<InputStep> held_;
};

// Registers the handler once the main window's view exists. The injector
// lives as long as the returned object.
std::unique_ptr<RemoteInputInjector> RegisterRemoteInputInjector(engine::BinaryMessenger* messenger);

}  // namespace runner
