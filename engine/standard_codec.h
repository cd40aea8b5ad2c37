#pragma once
// The standard message and method codec: a compact binary form of Value, and
// the method-call and reply envelopes built on it.

#include <optional>
#include <stdexcept>
#include <string>

#include <QByteArray>

#include "engine/value.h"

namespace engine {

class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MethodCall {
    std::string method;
    Value arguments;
};

// The outcome of a method call as the caller sees it.
struct MethodResponse {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    Value result;         // Success
    std::string code;     // Error
    std::string message;  // Error (may be empty)
    Value details;        // Error

    static MethodResponse success(Value v) { return {Kind::Success, std::move(v), {}, {}, {}}; }
    static MethodResponse error(std::string c, std::string m = {}, Value d = {})
    {
        return {Kind::Error, {}, std::move(c), std::move(m), std::move(d)};
    }
    static MethodResponse notImplemented() { return {}; }
};

namespace StandardCodec {
// Throws CodecError on a truncated or corrupt message, or trailing bytes.
QByteArray encode(const Value& v);
Value decode(const QByteArray& bytes);

QByteArray encodeMethodCall(const MethodCall& call);
MethodCall decodeMethodCall(const QByteArray& bytes);

QByteArray encodeSuccess(const Value& result);
QByteArray encodeError(const std::string& code, const std::string& message, const Value& details);
// An empty reply means nobody served the method: "not implemented".
MethodResponse decodeReply(const QByteArray& bytes);
}  // namespace StandardCodec

}  // namespace engine
