#include "app/features/auth/data/passkey_service.h"

#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {
namespace {

using Json = PasskeyService::Json;

std::optional<Json> dataMap(const ApiResponse& answer)
{
    if (!answer.success || !answer.data || !answer.data->is_object())
        return std::nullopt;
    return *answer.data;
}

ApiRequestOptions post(Json body, bool anonymous)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = std::move(body);
    if (anonymous) {
        o.authenticated = false;
        o.autoHandleUnauthorized = false;
    }
    return o;
}

}  // namespace

QCoro::Task<std::optional<Json>> PasskeyService::authenticateBegin(std::optional<QString> username)
{
    Json body = Json::object();
    if (username && !username->isEmpty())
        body["username"] = username->toStdString();
    const ApiResponse answer =
        co_await ApiClient::request(QStringLiteral("/Passkey/authenticate/begin"), post(std::move(body), true));
    co_return dataMap(answer);
}

QCoro::Task<> PasskeyService::authenticateComplete(Json assertion, QString sessionId)
{
    Json body = Json::object();
    body["sessionId"] = sessionId.toStdString();
    body["assertionResponse"] = std::move(assertion);
    const ApiResponse answer =
        co_await ApiClient::request(QStringLiteral("/Passkey/authenticate/complete"), post(std::move(body), true));
    const std::optional<Json> data = dataMap(answer);
    if (!data)
        throw PasskeyServiceError("Passkey authentication failed");
    using namespace jsonread;
    const QString token = strOr(*data, {"token"});
    // An answer without a token is no session: entering the app with it
    // would only end in "Session expired".
    if (token.isEmpty())
        throw PasskeyServiceError("Passkey authentication failed");
    SessionSaveOptions options;
    options.role = str(*data, {"role"});
    options.expireDateUtc = str(*data, {"expireDate"});
    options.refreshExpireDateUtc = str(*data, {"refreshTokenExpireDate"});
    const QString refreshToken = strOr(*data, {"refreshToken"});
    const QString userId = strOr(*data, {"userId"});
    co_await AuthStorage::save(token, refreshToken, userId, options);
}

QCoro::Task<std::optional<Json>> PasskeyService::registerBegin()
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Passkey/register/begin"), o);
    co_return dataMap(answer);
}

QCoro::Task<std::optional<Json>> PasskeyService::registerComplete(Json attestation, QString deviceName)
{
    Json body = Json::object();
    body["attestationResponse"] = std::move(attestation);
    body["deviceName"] = deviceName.toStdString();
    const ApiResponse answer =
        co_await ApiClient::request(QStringLiteral("/Passkey/register/complete"), post(std::move(body), false));
    co_return dataMap(answer);
}

QList<Json> PasskeyService::itemsOf(const Json& data)
{
    const Json* list = nullptr;
    for (const char* key : {"items", "Items", "data", "Data", "value", "Value"}) {
        const auto it = data.find(key);
        if (it != data.end() && it->is_array()) {
            list = &*it;
            break;
        }
    }
    QList<Json> out;
    if (list) {
        for (const Json& e : *list) {
            if (e.is_object())
                out.append(e);
        }
    } else if (data.is_object()) {
        for (const auto& [key, e] : data.items()) {
            if (e.is_object())
                out.append(e);
        }
    }
    return out;
}

QCoro::Task<QList<Json>> PasskeyService::list()
{
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Passkey/list"));
    const std::optional<Json> data = dataMap(answer);
    co_return data ? itemsOf(*data) : QList<Json>();
}

QCoro::Task<bool> PasskeyService::remove(QString credentialId)
{
    // An id that is empty or a dot segment would address another path.
    if (credentialId.isEmpty() || credentialId == QLatin1String(".") || credentialId == QLatin1String(".."))
        co_return false;
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    const QString path = QStringLiteral("/Passkey/") + QString::fromLatin1(encodePathSegment(credentialId));
    const ApiResponse answer = co_await ApiClient::request(path, o);
    co_return answer.success;
}

QString PasskeyService::defaultDeviceName()
{
    return QStringLiteral("Linux");
}

}  // namespace casoru
