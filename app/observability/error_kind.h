#pragma once
// What went wrong, as our own kinds rather than another runtime's exception
// class names. The noise rules used to key off names such as SocketException,
// TimeoutException and HandshakeException; here every failure the network
// layer raises carries one of these kinds, so the same failure is classified
// the same way wherever it is reported.

#include <QNetworkReply>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace casoru {

enum class ErrorKind {
    other,         // not a network failure
    transport,     // connection refused, reset, closed, host lookup failed...
    timeout,       // no answer within the limit
    tlsHandshake,  // the TLS handshake failed (certificate, protocol)
    httpStatus,    // the server answered with an error status
};

// "transport", "timeout", "tlsHandshake", "httpStatus" or "other".
QString errorKindName(ErrorKind kind);

// The exception type name written into crash reports for an error of this kind
// ("TransportError", "TimeoutError", "TlsHandshakeError", "HttpStatusError").
QString errorKindTypeName(ErrorKind kind);

// Failures that say only that the network is not there: never crash reports.
bool isConnectionNoiseKind(ErrorKind kind);

// Maps every QNetworkReply error onto our kinds. Content and server errors
// (the 2xx/4xx/5xx groups of the enum) are HTTP status failures; NoError maps
// to other.
ErrorKind errorKindForNetworkError(QNetworkReply::NetworkError error);

// Implemented by every error type that knows its kind (the REST client's
// exceptions, NetworkError below). describeError reads it through a cast.
class ClassifiedError {
public:
    virtual ~ClassifiedError() = default;
    virtual ErrorKind errorKind() const = 0;
    // The HTTP status, when the server answered.
    virtual std::optional<int> httpStatus() const { return std::nullopt; }
};

// A failed network exchange below the REST layer: the Qt error, our kind and
// the text Qt gave (or a caller's own).
class NetworkError : public std::runtime_error, public ClassifiedError {
public:
    NetworkError(ErrorKind kind, const QString& text, std::optional<int> status = std::nullopt);
    NetworkError(QNetworkReply::NetworkError error, const QString& text, std::optional<int> status = std::nullopt);
    // From a finished reply: its error, error string and HTTP status.
    static NetworkError fromReply(const QNetworkReply& reply);

    ErrorKind errorKind() const override { return kind_; }
    std::optional<int> httpStatus() const override { return status_; }
    QNetworkReply::NetworkError networkError() const { return networkError_; }

private:
    ErrorKind kind_;
    std::optional<int> status_;
    QNetworkReply::NetworkError networkError_ = QNetworkReply::UnknownNetworkError;
};

// An error as the crash reporter and the diagnostic log see it: a type name,
// its text and our kind. Built from a caught exception, an exception pointer
// or plain text, so callers can pass whatever they hold.
struct CapturedError {
    QString type;  // e.g. "TransportError", "std::runtime_error", "Error"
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
