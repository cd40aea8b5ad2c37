/*
 * Turns network failures into exceptions whose text can be sorted again later. fromReply chooses
 * both a kind and a marker text; errorKind maps the kind for code that holds the object, and
 * classify works from the text alone.
 */
#include "app/shared/services/transport_error.h"

namespace casoru {

TransportError::TransportError(Kind kind, QString text) : kind_(kind), text_(std::move(text))
{
    // Kept as a member because what() returns a pointer into it, which has to live as long as the
    // exception.
    what_ = text_.toStdString();
}

TransportError TransportError::fromReply(QNetworkReply::NetworkError error, const QString& errorString,
                                         const QString& host, bool timedOut)
{
    // Checked first: a reply aborted by a timer reports a cancelled operation, which would
    // otherwise end in the default case as a plain transport failure.
    if (timedOut)
        return {Kind::timeout, QStringLiteral("TimeoutException: no complete answer from %1 in time").arg(host)};
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return {Kind::offline, QStringLiteral("SocketException: Connection refused (%1)").arg(host)};
    case QNetworkReply::HostNotFoundError:
        return {Kind::offline, QStringLiteral("SocketException: Failed host lookup: '%1'").arg(host)};
    case QNetworkReply::RemoteHostClosedError:
        return {Kind::offline, QStringLiteral("SocketException: Connection reset by peer (%1)").arg(host)};
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return {Kind::offline, QStringLiteral("SocketException: Network is unreachable (%1)").arg(host)};
    case QNetworkReply::TimeoutError:
        // The two-argument arg fills both places in one pass, so a "%2" inside errorString is left
        // alone.
        return {Kind::timeout, QStringLiteral("TimeoutException: %1 (%2)").arg(errorString, host)};
    case QNetworkReply::SslHandshakeFailedError:
        return {Kind::tls, QStringLiteral("HandshakeException: %1").arg(errorString)};
    default: return {Kind::transport, QStringLiteral("ClientException: %1").arg(errorString)};
    }
}

ErrorKind TransportError::errorKind() const
{
    switch (kind_) {
    case Kind::timeout: return ErrorKind::timeout;
    case Kind::tls: return ErrorKind::tlsHandshake;
    // Offline has no ErrorKind of its own here and is reported as transport; classify does tell
    // the two apart.
    case Kind::offline:
    case Kind::transport: break;
    }
    return ErrorKind::transport;
}

QString TransportError::classify(const QString& failureText, bool isTimeout)
{
    static const char* const offlineMarkers[] = {"SocketException", "Failed host lookup", "Connection refused",
                                                 "Connection reset", "Network is unreachable"};
    // Offline markers win over a time-out: a text with "Connection refused" gives "offline" even
    // when isTimeout is true. A "HandshakeException" text without any marker gives "transport".
    for (const char* marker : offlineMarkers) {
        if (failureText.contains(QLatin1String(marker)))
            return QStringLiteral("offline");
    }
    if (isTimeout || failureText.contains(QLatin1String("TimeoutException")))
        return QStringLiteral("timeout");
    return QStringLiteral("transport");
}

}  // namespace casoru
