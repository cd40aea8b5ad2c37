/*
 * Carries method calls over a byte messenger, with StandardCodec turning calls and replies into
 * bytes under the channel's name. An incoming message is decoded and handed to the handler with a
 * shared MethodResult, whose first answer becomes the reply. For an outgoing call the reply is
 * decoded before the callback runs, so on both sides bytes that do not decode turn into error
 * answers.
 */
#include "engine/method_channel.h"

namespace engine {

void MethodResult::send(const QByteArray& bytes)
{
    if (answered_)
        return;
    // Set before the reply runs, so an answer made from inside reply_ is dropped as well.
    answered_ = true;
    if (reply_)
        reply_(bytes);
}

void MethodResult::success(const Value& result)
{
    send(StandardCodec::encodeSuccess(result));
}

void MethodResult::error(const std::string& code, const std::string& message, const Value& details)
{
    send(StandardCodec::encodeError(code, message, details));
}

void MethodResult::notImplemented()
{
    // Empty bytes cannot be confused with a success, as even a null result encodes to two bytes, 0
    // and 0.
    send(QByteArray());
}

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name)
    : messenger_(messenger), name_(std::move(name))
{}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    if (!handler) {
        messenger_->setMessageHandler(name_, {});
        return;
    }
    messenger_->setMessageHandler(name_, [handler = std::move(handler)](const QByteArray& message, BinaryReply reply) {
        // Shared ownership lets a handler keep the result and answer after it has returned.
        auto result = std::make_shared<MethodResult>(std::move(reply));
        MethodCall call;
        try {
            call = StandardCodec::decodeMethodCall(message);
        } catch (const CodecError& e) {
            result->error("malformed", e.what());
            return;
        }
        try {
            handler(call, result);
        } catch (const std::exception& e) {
            // If the handler answered before it threw, send() drops this error and the first
            // answer stands.
            result->error("error", e.what());
        }
    });
}

void MethodChannel::invokeMethod(const std::string& method, const Value& arguments,
                                 std::function<void(const MethodResponse&)> onResponse)
{
    messenger_->send(name_, StandardCodec::encodeMethodCall({method, arguments}),
                     [onResponse = std::move(onResponse)](const QByteArray& reply) {
                         if (!onResponse)
                             return;
                         MethodResponse response;
                         try {
                             response = StandardCodec::decodeReply(reply);
                         } catch (const CodecError& e) {
                             response = MethodResponse::error("malformed-reply", e.what());
                         }
                         onResponse(response);
                     });
}

}  // namespace engine
