#pragma once
// Named binary channels between the host program and the application. Each
// channel has at most one handler; a message to a channel nobody serves gets
// an empty reply.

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

private:
    std::map<std::string, std::shared_ptr<BinaryMessageHandler>> handlers_;
};

}  // namespace engine
