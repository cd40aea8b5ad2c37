#include "runner/remote_input_injector.h"

#include "runner/platform/x11_input_sink.h"

namespace runner {

RemoteInputInjector::RemoteInputInjector(engine::BinaryMessenger* messenger, std::unique_ptr<InputSink> sink)
    : channel_(messenger, kRemoteControlChannel), sink_(std::move(sink))
{
    channel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::MethodResult> r) { handle(call, *r); });
}

RemoteInputInjector::~RemoteInputInjector()
{
    channel_.setMethodCallHandler({});
}

void RemoteInputInjector::handle(const engine::MethodCall& call, engine::MethodResult& result)
{
    if (call.method == "ensureReady") {
        // Only a display we can reach can take the input; saying yes otherwise
        // would grant control that can never arrive.
        result.success(sink_->ready());
    } else if (call.method == "screenSize") {
        const auto size = sink_->primaryScreenSize().value_or(QSizeF(0, 0));
        result.success(engine::ValueMap{{engine::Value("width"), engine::Value(double(size.width()))},
                                        {engine::Value("height"), engine::Value(double(size.height()))}});
    } else if (call.method == "inject") {
        for (const auto& step : planInjection(call.arguments))
            sink_->perform(step);
        result.success(true);
    } else {
        result.notImplemented();
    }
}

std::unique_ptr<RemoteInputInjector> RegisterRemoteInputInjector(engine::BinaryMessenger* messenger)
{
    return std::make_unique<RemoteInputInjector>(messenger, std::make_unique<X11InputSink>());
}

}  // namespace runner
