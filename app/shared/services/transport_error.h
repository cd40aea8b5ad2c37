#pragma once
// A failure below HTTP: no connection, a time-out, a refused certificate.
// Its text deliberately carries the marker words that the error
// classification and the crash reporter's noise filter look for
// ("SocketException", "Connection refused", "TimeoutException",
// "HandshakeException"...), so every kind is classified the same way
// wherever it is read as text.

#include <QNetworkReply>
#include <QString>

#include <exception>
#include <string>

#include "app/observability/error_kind.h"

namespace casoru {

class TransportError : public std::exception, public ClassifiedError {
public:
    enum class Kind {
        offline,    // no route, refused, reset, host lookup failed
        timeout,    // the exchange did not finish in time
        tls,        // the certificate or the handshake was refused
        transport,  // anything else below HTTP
    };

    TransportError(Kind kind, QString text);

    // Maps a failed reply; timedOut says the exchange was aborted by our timer.
    static TransportError fromReply(QNetworkReply::NetworkError error, const QString& errorString, const QString& host,
                                    bool timedOut);

    Kind kind() const { return kind_; }
    ErrorKind errorKind() const override;
    const QString& text() const { return text_; }
    const char* what() const noexcept override { return what_.c_str(); }

    // The REST client's word for the kind: "offline", "timeout" or "transport".
    static QString classify(const QString& failureText, bool isTimeout);

private:
    Kind kind_;
    QString text_;
    std::string what_;
};

}  // namespace casoru
