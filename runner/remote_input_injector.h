#pragma once
// Serves "com.casoru.casoru/remote_control" on the host's messenger: the
// controlled side of a remote-control session injects the peer's input here.

#include <memory>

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

    engine::MethodChannel channel_;
    std::unique_ptr<InputSink> sink_;
};

// Registers the handler once the main window's view exists. The injector
// lives as long as the returned object.
std::unique_ptr<RemoteInputInjector> RegisterRemoteInputInjector(engine::BinaryMessenger* messenger);

}  // namespace runner
