#pragma once
// A named channel carrying method calls encoded with the standard codec.

#include <functional>
#include <memory>
#include <string>

#include "engine/messenger.h"
#include "engine/standard_codec.h"

namespace engine {

// The handler's way to answer one call; exactly one answer counts.
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}
    void success(const Value& result = {});
    void error(const std::string& code, const std::string& message = {}, const Value& details = {});
    void notImplemented();
    bool answered() const { return answered_; }

private:
    void send(const QByteArray& bytes);
    BinaryReply reply_;
    bool answered_ = false;
};

using MethodCallHandler = std::function<void(const MethodCall& call, std::shared_ptr<MethodResult> result)>;

class MethodChannel {
public:
    MethodChannel(BinaryMessenger* messenger, std::string name);

    const std::string& name() const { return name_; }

    // Registers the handler on the messenger; an empty handler unregisters.
    // A message that does not decode is answered with the error "malformed".
    void setMethodCallHandler(MethodCallHandler handler);

    void invokeMethod(const std::string& method, const Value& arguments,
                      std::function<void(const MethodResponse&)> onResponse = {});

private:
    BinaryMessenger* messenger_;
    std::string name_;
};

}  // namespace engine
