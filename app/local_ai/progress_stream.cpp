#include "app/local_ai/progress_stream.h"

#include <stdexcept>
#include <vector>

#include "app/shared/utils/completion.h"

namespace casoru {

struct ProgressStreamState {
    using Event = ProgressEvent;
    std::vector<Event> held;
    bool ended = false;
    bool listened = false;
    bool cancelled = false;
    ProgressStream::OnValue onValue;
    ProgressStream::OnError onError;
    ProgressStream::OnDone onDone;

    void deliver(const Event& event)
    {
        if (cancelled)
            return;
        if (!listened) {
            held.push_back(event);
            return;
        }
        if (event.kind == Event::Kind::value) {
            if (onValue)
                onValue(event.percent);
        } else if (event.kind == Event::Kind::error) {
            if (onError)
                onError(event.error);
        } else if (onDone) {
            onDone();
        }
    }
};

void ProgressSink::add(int percent)
{
    if (state_->ended)
        return;
    state_->deliver(ProgressEvent{ProgressEvent::Kind::value, percent, {}});
}

void ProgressSink::addError(std::exception_ptr error)
{
    if (state_->ended)
        return;
    state_->ended = true;
    state_->deliver(ProgressEvent{ProgressEvent::Kind::error, 0, error});
}

void ProgressSink::close()
{
    if (state_->ended)
        return;
    state_->ended = true;
    state_->deliver(ProgressEvent{});
}

bool ProgressSink::isClosed() const
{
    return state_->ended;
}

std::pair<ProgressStream, std::shared_ptr<ProgressSink>> ProgressStream::make()
{
    auto state = std::make_shared<ProgressStreamState>();
    return {ProgressStream(state), std::make_shared<ProgressSink>(state)};
}

void ProgressStream::listen(OnValue onValue, OnError onError, OnDone onDone)
{
    if (state_->listened)
        throw std::logic_error("the progress stream has a listener already");
    state_->listened = true;
    state_->onValue = std::move(onValue);
    state_->onError = std::move(onError);
    state_->onDone = std::move(onDone);
    const std::vector<ProgressStreamState::Event> held = std::exchange(state_->held, {});
    for (const ProgressStreamState::Event& event : held)
        state_->deliver(event);
}

void ProgressStream::cancel()
{
    state_->cancelled = true;
    state_->held.clear();
    state_->onValue = {};
    state_->onError = {};
    state_->onDone = {};
}

QCoro::Task<> ProgressStream::untilEnd(OnValue onValue)
{
    auto ended = std::make_shared<Completion>();
    auto error = std::make_shared<std::exception_ptr>();
    std::shared_ptr<ProgressStreamState> state = state_;
    listen(
        std::move(onValue),
        [ended, error](std::exception_ptr e) {
            *error = e;
            ended->finish();
        },
        [ended] { ended->finish(); });
    co_await waitFor(ended);
    if (*error)
        std::rethrow_exception(*error);
}

}  // namespace casoru
