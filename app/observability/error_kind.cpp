#include "app/observability/error_kind.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace casoru {

QString errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::transport: return QStringLiteral("transport");
    case ErrorKind::timeout: return QStringLiteral("timeout");
    case ErrorKind::tlsHandshake: return QStringLiteral("tlsHandshake");
    case ErrorKind::httpStatus: return QStringLiteral("httpStatus");
    case ErrorKind::other: break;
    }
    return QStringLiteral("other");
}

QString errorKindTypeName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::transport: return QStringLiteral("TransportError");
    case ErrorKind::timeout: return QStringLiteral("TimeoutError");
    case ErrorKind::tlsHandshake: return QStringLiteral("TlsHandshakeError");
    case ErrorKind::httpStatus: return QStringLiteral("HttpStatusError");
    case ErrorKind::other: break;
    }
    return QStringLiteral("Error");
}

bool isConnectionNoiseKind(ErrorKind kind)
{
    return kind == ErrorKind::transport || kind == ErrorKind::timeout || kind == ErrorKind::tlsHandshake;
}

ErrorKind errorKindForNetworkError(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::NoError:
        return ErrorKind::other;
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        return ErrorKind::timeout;
    case E::SslHandshakeFailedError:
        return ErrorKind::tlsHandshake;
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
    case E::HostNotFoundError:
    case E::OperationCanceledError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::BackgroundRequestNotAllowedError:
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError:
    case E::UnknownNetworkError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::UnknownProxyError:
    case E::ProtocolUnknownError:
    case E::ProtocolFailure:
        return ErrorKind::transport;
    case E::ProxyAuthenticationRequiredError:
    case E::ContentAccessDenied:
    case E::ContentOperationNotPermittedError:
    case E::ContentNotFoundError:
    case E::AuthenticationRequiredError:
    case E::ContentReSendError:
    case E::ContentConflictError:
    case E::ContentGoneError:
    case E::UnknownContentError:
    case E::ProtocolInvalidOperationError:
    case E::InternalServerError:
    case E::OperationNotImplementedError:
    case E::ServiceUnavailableError:
    case E::UnknownServerError:
        return ErrorKind::httpStatus;
    }
    // Values added by later Qt versions: by their numeric group.
    const int code = static_cast<int>(error);
    if (code >= 200)
        return ErrorKind::httpStatus;
    return ErrorKind::transport;
}

NetworkError::NetworkError(ErrorKind kind, const QString& text, std::optional<int> status)
    : std::runtime_error(text.toStdString()), kind_(kind), status_(status)
{
}

NetworkError::NetworkError(QNetworkReply::NetworkError error, const QString& text, std::optional<int> status)
    : std::runtime_error(text.toStdString()), kind_(errorKindForNetworkError(error)), status_(status),
      networkError_(error)
{
}

NetworkError NetworkError::fromReply(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::optional<int> code;
    if (status.isValid())
        code = status.toInt();
    NetworkError e(reply.error(), reply.errorString(), code);
    // A server that answered with an error status is an HTTP failure whatever
    // group Qt put it in.
    if (code && *code >= 400)
        e.kind_ = ErrorKind::httpStatus;
    return e;
}

namespace {

QString demangledName(const std::type_info& info)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(info.name(), nullptr, nullptr, &status),
                                                std::free);
    QString text = QString::fromUtf8(status == 0 && name ? name.get() : info.name());
    if (text.startsWith(QLatin1String("casoru::")))
        text = text.mid(8);
    return text;
}

}  // namespace

CapturedError::CapturedError(const std::exception& e)
{
    text = QString::fromUtf8(e.what());
    if (const auto* classified = dynamic_cast<const ClassifiedError*>(&e)) {
        kind = classified->errorKind();
        httpStatus = classified->httpStatus();
    }
    // Our network failures are named by kind; every other error by its class.
    type = kind != ErrorKind::other && dynamic_cast<const NetworkError*>(&e) ? errorKindTypeName(kind)
                                                                              : demangledName(typeid(e));
}

CapturedError::CapturedError(std::exception_ptr e)
{
    if (!e)
        return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        *this = CapturedError(ex);
    } catch (const QString& s) {
        *this = CapturedError(s);
    } catch (const char* s) {
        *this = CapturedError(s);
    } catch (...) {
        type = QStringLiteral("Error");
        text = QStringLiteral("unknown exception");
    }
}

CapturedError::CapturedError(const QString& t) : type(QStringLiteral("Error")), text(t) {}

CapturedError::CapturedError(const char* t) : CapturedError(QString::fromUtf8(t)) {}

}  // namespace casoru
