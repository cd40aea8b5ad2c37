#include "app/shared/services/api_response.h"

namespace casoru {

ApiException::ApiException(std::optional<int> status, QString message) : status_(status), message_(std::move(message))
{
    what_ = toString().toStdString();
}

ErrorKind ApiException::errorKind() const
{
    if (!status_)
        return ErrorKind::other;
    return *status_ == 0 ? ErrorKind::transport : ErrorKind::httpStatus;
}

std::optional<int> ApiException::httpStatus() const
{
    if (!status_ || *status_ == 0)
        return std::nullopt;
    return status_;
}

QString ApiException::toString() const
{
    const QString code = status_ ? QString::number(*status_) : QStringLiteral("null");
    return QStringLiteral("ApiException(%1): %2").arg(code, message_);
}

}  // namespace casoru
