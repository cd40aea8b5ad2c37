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
    (*handler)(message, [onReply = std::move(onReply), answered](const QByteArray& reply) {
        if (*answered)
            return;
        *answered = true;
        if (onReply)
            onReply(reply);
    });
}

}  // namespace engine
