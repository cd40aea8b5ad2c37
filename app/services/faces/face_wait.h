#pragma once
// A one-shot wake-up for the face services' coroutines: a coroutine waits on
// a slot until someone settles it; the waiter resumes on the next turn of the
// event loop, never inside the caller of settle.
//
//   auto slot = std::make_shared<FaceWaitSlot>();
//   waiting_.push_back(slot);
//   co_await FaceWait(slot);          // ... elsewhere: settleFaceWait(slot);

#include <coroutine>
#include <memory>

namespace casoru {

struct FaceWaitSlot {
    std::coroutine_handle<> handle;
    bool settled = false;
};

class FaceWait {
public:
    explicit FaceWait(std::shared_ptr<FaceWaitSlot> slot) : slot_(std::move(slot)) {}
    bool await_ready() const noexcept { return slot_->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { slot_->handle = handle; }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<FaceWaitSlot> slot_;
};

// Marks the slot settled and resumes its waiter (if any) on the event loop.
void settleFaceWait(const std::shared_ptr<FaceWaitSlot>& slot);

// Marks the slot settled and resumes its waiter at once, inside the caller.
// For an owner that is going: it may go after the event loop's last turn (at
// exit), where a resume queued for a later turn never runs and the frames of
// the waiting coroutines are lost.
void settleFaceWaitNow(const std::shared_ptr<FaceWaitSlot>& slot);

}  // namespace casoru
