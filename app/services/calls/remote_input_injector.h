#pragma once
// The application's side of the host program's input channel
// "com.casoru.casoru/remote_control": asks whether input can be delivered
// and hands over each accepted input event, which the host program turns
// into real pointer and keyboard input.
//
//   RemoteInputInjector injector(messenger);   // nullptr: nobody serves it
//   const bool ready = co_await injector.ensureReady();
//   co_await injector.inject(RemoteControlEvent::pointerMove(0.5, 0.5));
//   co_await injector.releaseHeld();           // control ended

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace engine {
class BinaryMessenger;
}

namespace casoru {

class RemoteControlEvent;

class RemoteInputInjector {
public:
    static constexpr const char* kChannel = "com.casoru.casoru/remote_control";

    // messenger: the host program's; nullptr: the one start-up lends to the
    // registry, else a messenger of its own that nobody serves (never ready).
    explicit RemoteInputInjector(engine::BinaryMessenger* messenger);
    virtual ~RemoteInputInjector();

    // True only when the host answers true; a refusal, a missing handler or
    // any other answer is false.
    virtual QCoro::Task<bool> ensureReady();
    // Input-plane events only; the host's answer is not read, and a failure
    // of the host is dropped (the next event may still land).
    virtual QCoro::Task<> inject(RemoteControlEvent event);
    // Lets go of every key and button the peer still holds down (the host
    // remembers them); a host that cannot is left alone.
    virtual QCoro::Task<> releaseHeld();

private:
    engine::BinaryMessenger* messenger() const;

    std::unique_ptr<engine::BinaryMessenger> ownMessenger_;
    engine::BinaryMessenger* messenger_;
};

}  // namespace casoru
