/*
 * Wraps each two-factor operation in one request and reduces the answer to what a caller needs.
 * Actions run through postFlag, which keeps only the success flag of post, while totpSetup uses
 * post directly because it needs the data. status hands back raw JSON, which
 * TwoFactorStatus::fromJson can turn into three flags. No state is held here.
 */
#include "app/features/settings/data/two_factor_service.h"

#include "app/shared/services/api_client.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// One true value under either name is enough: {"totpEnabled": false, "isTotpEnabled": true} reads
// as on. Values that are not booleans are passed over.
bool firstTrue(const Json& o, const char* first, const char* second)
{
    for (const char* k : {first, second}) {
        const auto it = o.find(k);
        if (it != o.end() && it->is_boolean() && it->get<bool>())
            return true;
    }
    return false;
}

// Without a body the option stays unset, so no empty JSON object is put in its place.
QCoro::Task<ApiResponse> post(QString path, std::optional<Json> body = std::nullopt)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = std::move(body);
    co_return co_await ApiClient::request(std::move(path), std::move(o));
}

QCoro::Task<bool> postFlag(QString path, std::optional<Json> body = std::nullopt)
{
    const ApiResponse r = co_await post(std::move(path), std::move(body));
    co_return r.success;
}

Json codeBody(const QString& code)
{
    // Only the outer blanks go: " 123 456 " is sent as "123 456". The format is not checked here.
    return Json{{"code", code.trimmed().toStdString()}};
}

}  // namespace

TwoFactorStatus TwoFactorStatus::fromJson(const std::optional<Json>& data)
{
    TwoFactorStatus s;
    if (!data || !data->is_object())
        return s;
    s.totp = firstTrue(*data, "totpEnabled", "isTotpEnabled");
    s.email = firstTrue(*data, "emailEnabled", "isEmailTwoFactorEnabled");
    s.sms = firstTrue(*data, "smsEnabled", "isSmsTwoFactorEnabled");
    return s;
}

QCoro::Task<std::optional<Json>> TwoFactorService::status()
{
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/twofactor/status"));
    if (!r.success)
        co_return std::nullopt;
    // A successful answer may carry no data, so nothing returned does not by itself mean a
    // refusal.
    co_return r.data;
}

QCoro::Task<std::optional<TotpSetup>> TwoFactorService::totpSetup()
{
    const ApiResponse r = co_await post(QStringLiteral("/twofactor/totp/setup"));
    if (!r.success || !r.data)
        co_return std::nullopt;
    TotpSetup s;
    const Json& d = *r.data;
    // Each field is taken on its own and only as a string; one that is missing or of another type
    // stays empty in the returned setup.
    if (auto it = d.find("otpauthUri"); it != d.end() && it->is_string())
        s.otpauthUri = QString::fromStdString(it->get<std::string>());
    if (auto it = d.find("secret"); it != d.end() && it->is_string())
        s.secret = QString::fromStdString(it->get<std::string>());
    co_return s;
}

QCoro::Task<bool> TwoFactorService::totpEnable(QString code)
{
    co_return co_await postFlag(QStringLiteral("/twofactor/totp/enable"), codeBody(code));
}

QCoro::Task<bool> TwoFactorService::totpDisable(QString code)
{
    co_return co_await postFlag(QStringLiteral("/twofactor/totp/disable"), codeBody(code));
}

QCoro::Task<bool> TwoFactorService::emailSend()
{
    co_return co_await postFlag(QStringLiteral("/twofactor/email/send"));
}

QCoro::Task<bool> TwoFactorService::emailEnable(QString code)
{
    co_return co_await postFlag(QStringLiteral("/twofactor/email/enable"), codeBody(code));
}

QCoro::Task<bool> TwoFactorService::emailDisable()
{
    // Unlike totpDisable, this sends no code.
    co_return co_await postFlag(QStringLiteral("/twofactor/email/disable"));
}

QCoro::Task<bool> TwoFactorService::smsSend()
{
    co_return co_await postFlag(QStringLiteral("/twofactor/sms/send"));
}

QCoro::Task<bool> TwoFactorService::smsEnable(QString code)
{
    co_return co_await postFlag(QStringLiteral("/twofactor/sms/enable"), codeBody(code));
}

QCoro::Task<bool> TwoFactorService::smsDisable()
{
    co_return co_await postFlag(QStringLiteral("/twofactor/sms/disable"));
}

}  // namespace casoru
