#include "runner/remote_input_injector.h"

#include <algorithm>
#include <utility>

#include "runner/platform/x11_input_sink.h"

namespace runner {

namespace {

// The press a release undoes: the same key, or the same button.
bool remoteInputSamePress(const InputStep& pressed, const InputStep& step)
{
    using Kind = InputStep::Kind;
    const bool key = step.kind == Kind::KeyDown || step.kind == Kind::KeyUp;
    const bool button = step.kind == Kind::ButtonDown || step.kind == Kind::ButtonUp;
    if (pressed.kind == Kind::KeyDown)
        return key && pressed.unit == step.unit;
    return button && pressed.button == step.button;
}

}  // namespace

RemoteInputInjector::RemoteInputInjector(engine::BinaryMessenger* messenger, std::unique_ptr<InputSink> sink)
    : channel_(messenger, kRemoteControlChannel), sink_(std::move(sink))
{
    channel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::MethodResult> r) { handle(call, *r); });
}

RemoteInputInjector::~RemoteInputInjector()
{
    channel_.setMethodCallHandler({});
    // The program may end in the middle of a session.
    releaseHeld();
}

void RemoteInputInjector::perform(const InputStep& step)
{
    switch (step.kind) {
    case InputStep::Kind::KeyDown:
    case InputStep::Kind::ButtonDown:
        // A key repeat presses again what is already held.
        if (std::none_of(held_.begin(), held_.end(), [&](const InputStep& h) { return remoteInputSamePress(h, step); }))
            held_.push_back(step);
        break;
    case InputStep::Kind::KeyUp:
    case InputStep::Kind::ButtonUp:
        std::erase_if(held_, [&](const InputStep& h) { return remoteInputSamePress(h, step); });
        break;
    default: break;
    }
    sink_->perform(step);
}

void RemoteInputInjector::releaseHeld()
{
    std::vector<InputStep> held = std::exchange(held_, {});
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        InputStep release = *it;
        release.kind = it->kind == InputStep::Kind::KeyDown ? InputStep::Kind::KeyUp : InputStep::Kind::ButtonUp;
        sink_->perform(release);
    }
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
            perform(step);
        result.success(true);
    } else if (call.method == "releaseHeld") {
        releaseHeld();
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
