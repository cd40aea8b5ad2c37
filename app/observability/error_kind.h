#pragma once
// What went wrong, as our own kinds rather than another runtime's exception
// class names. The noise rules used to key off names such as SocketException,
// TimeoutException and HandshakeException; here every failure the network
// layer raises carries one of these kinds, so the same failure is classified
// the same way wherever it is reported.

#include <QString>

#include <exception>
#include <optional>

namespace casoru {

enum class ErrorKind {
    other,         // not a network failure
    transport,     // connection refused, reset, closed, host lookup failed...
    timeout,       // no answer within the limit
    tlsHandshake,  // the TLS handshake failed (certificate, protocol)
    httpStatus,    // the server answered with an error status
};

// Failures that say only that the network is not there: never crash reports.
bool isConnectionNoiseKind(ErrorKind kind);

// Implemented by every error type that knows its kind (the REST client's
// TransportError and ApiException); CapturedError reads it through a cast.
class ClassifiedError {
public:
    virtual ~ClassifiedError() = default;
    virtual ErrorKind errorKind() const = 0;
    // The HTTP status, when the server answered.
    virtual std::optional<int> httpStatus() const { return std::nullopt; }
};

// An error as the crash reporter and the diagnostic log see it: a type name,
// its text and our kind. Built from a caught exception, an exception pointer
// or plain text, so callers can pass whatever they hold.
struct CapturedError {
    QString type;  // the class name, e.g. "TransportError", "std::runtime_error"; "Error" for text
    QString text;  // what(), or the given text
    ErrorKind kind = ErrorKind::other;
    std::optional<int> httpStatus;

    CapturedError() = default;
    CapturedError(const std::exception& e);  // NOLINT(google-explicit-constructor)
    CapturedError(std::exception_ptr e);     // NOLINT(google-explicit-constructor)
    CapturedError(const QString& text);      // NOLINT(google-explicit-constructor)
    CapturedError(const char* text);         // NOLINT(google-explicit-constructor)

    bool isEmpty() const { return type.isEmpty() && text.isEmpty(); }
};

}  // namespace casoru
