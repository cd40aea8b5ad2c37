/*
 * Posts a phone number, and in a second call that number with its code, through the REST client
 * and answers the envelope's success flag.
 */
#include "app/shared/services/phone_verification_service.h"

#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

QCoro::Task<bool> PhoneVerificationService::requestCode(QString phone)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = Json{{"phone", sstr(phone)}};
    // Nothing is caught here, so an exception from the client reaches the awaiting caller instead
    // of becoming false.
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/phone/verify/request"), std::move(o));
    co_return r.success;
}

QCoro::Task<bool> PhoneVerificationService::confirmCode(QString phone, QString code)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = Json{{"phone", sstr(phone)}, {"code", sstr(code)}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/phone/verify/confirm"), std::move(o));
    co_return r.success;
}

}  // namespace casoru
