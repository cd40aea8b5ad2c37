#include "engine/messenger.h"

#include <atomic>

namespace engine {

void BinaryMessenger::setMessageHandler(const std::string& channel, BinaryMessageHandler handler)
{
    if (handler)
        handlers_[channel] = std::make_shared<BinaryMessageHandler>(std::move(handler));
    else
        handlers_.erase(channel);
}

bool BinaryMessenger::hasHandler(const std::string& channel) const
{
    return handlers_.count(channel) != 0;
}

void BinaryMessenger::send(const std::string& channel, const QByteArray& message, BinaryReply onReply)
{
    auto it = handlers_.find(channel);
    if (it == handlers_.end()) {
        if (onReply)
            onReply(QByteArray());
        return;
    }
    // Keep the handler alive even if it replaces itself while running.
    auto handler = it->second;
    // A handler that answers twice must not run the caller's callback twice.
    auto answered = std::make_shared<bool>(false);
    auto reply = [onReply = std::move(onReply), answered](const QByteArray& bytes) {
        if (*answered)
            return;
        *answered = true;
        if (onReply)
            onReply(bytes);
    };
    try {
        (*handler)(message, reply);
    } catch (...) {
        if (!dispatchErrorHook_ || !dispatchErrorHook_(std::current_exception()))
            throw;
        reply(QByteArray());
    }
}

}  // namespace engine
