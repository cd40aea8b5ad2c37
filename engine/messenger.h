#pragma once
// Named binary channels between the host program and the application. Each
// channel has at most one handler; a message to a channel nobody serves gets
// an empty reply.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QByteArray>

namespace engine {

using BinaryReply = std::function<void(const QByteArray& reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

class BinaryMessenger {
public:
    BinaryMessenger() = default;
    BinaryMessenger(const BinaryMessenger&) = delete;
    BinaryMessenger& operator=(const BinaryMessenger&) = delete;

    // Replaces the channel's handler; an empty handler removes it.
    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler);
    bool hasHandler(const std::string& channel) const;

    // Delivers the message to the channel's handler. The reply callback runs
    // once, whenever the handler answers (possibly later, on the same thread).
    void send(const std::string& channel, const QByteArray& message, BinaryReply onReply = {});

    // Called with what a handler throws. Answering true means the error was
    // handled: the caller gets an empty reply. Without a hook, or when it
    // answers false, the error propagates to the sender.
    using DispatchErrorHook = std::function<bool(std::exception_ptr)>;
    void setDispatchErrorHook(DispatchErrorHook hook) { dispatchErrorHook_ = std::move(hook); }

private:
    std::map<std::string, std::shared_ptr<BinaryMessageHandler>> handlers_;
    DispatchErrorHook dispatchErrorHook_;
};

}  // namespace engine
