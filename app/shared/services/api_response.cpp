#include "app/shared/services/api_response.h"

namespace casoru {

ApiException::ApiException(std::optional<int> status, QString message)
    : status_(status), message_(std::move(message))
{
    what_ = toString().toStdString();
}

QString ApiException::toString() const
{
    const QString code = status_ ? QString::number(*status_) : QStringLiteral("null");
    return QStringLiteral("ApiException(%1): %2").arg(code, message_);
}

}  // namespace casoru
