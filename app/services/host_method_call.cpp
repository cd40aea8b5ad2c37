/*
 * Turns the callback of a method channel call into an awaitable result: the callback stores the
 * answer and finishes a Completion, and the waiting coroutine then returns a copy.
 */
#include "app/services/host_method_call.h"

#include <memory>

#include "app/shared/utils/completion.h"
#include "engine/messenger.h"

namespace casoru {

QCoro::Task<engine::MethodResponse> invokeHostMethod(engine::BinaryMessenger* messenger, std::string channel,
                                                     std::string method, engine::Value arguments)
{
    // Shared with the callback, which therefore never writes to a destroyed object.
    auto done = std::make_shared<Completion>();
    auto response = std::make_shared<engine::MethodResponse>();
    engine::MethodChannel(messenger, channel)
        .invokeMethod(method, arguments, [done, response](const engine::MethodResponse& r) {
            *response = r;
            done->finish();
        });
    co_await waitFor(done);
    engine::MethodResponse answer = *response;
    co_return answer;
}

}  // namespace casoru
