#include "app/features/auth/data/auth_api.h"

#include <QTimeZone>

#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"

namespace casoru::auth {
namespace {

ApiRequestOptions anonymousPost()
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.authenticated = false;
    o.autoHandleUnauthorized = false;
    return o;
}

std::string s(const QString& text)
{
    return text.toStdString();
}

}  // namespace

QString normalizeEmail(const QString& text)
{
    return text.trimmed().toLower();
}

QString AuthApi::textOf(const Json* value)
{
    if (!value)
        return {};
    return jsonread::asString(*value).value_or(QString());
}

Json AuthApi::signUpBody(const SignUpForm& form)
{
    const QString email = normalizeEmail(form.email);
    Json body = Json::object();
    body["firstName"] = s(form.firstName.trimmed());
    body["lastName"] = s(form.lastName.trimmed());
    body["email"] = s(email);
    body["phone"] = s(form.phone.trimmed());
    body["userName"] = s(email);
    body["password"] = s(form.password);
    body["language"] = "en";
    body["timezone"] = QString::fromUtf8(QTimeZone::systemTimeZoneId()).toStdString();
    return body;
}

QCoro::Task<QString> AuthApi::signUp(SignUpForm form)
{
    ApiRequestOptions o = anonymousPost();
    o.body = signUpBody(form);
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/user/add"), o);
    const Json data = answer.dataOrEmpty();
    QString userId;
    if (data.is_object()) {
        auto it = data.find("value");
        if (it != data.end())
            userId = textOf(&*it);
    }
    co_return userId;
}

QCoro::Task<> AuthApi::verify(QString userId, QString code)
{
    ApiRequestOptions o = anonymousPost();
    o.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("code"), code}};
    co_await ApiClient::request(QStringLiteral("/Verification/verify"), o);
}

QCoro::Task<> AuthApi::requestResetCode(QString email)
{
    ApiRequestOptions o = anonymousPost();
    o.body = Json{{"userName", s(email)}, {"sendSms", false}};
    co_await ApiClient::request(QStringLiteral("/Password/ForgetPassword"), o);
}

QCoro::Task<> AuthApi::resetPassword(QString email, QString code, QString newPassword, QString confirmation)
{
    ApiRequestOptions o = anonymousPost();
    o.body = Json{{"userName", s(email)},
                  {"code", s(code)},
                  {"newPassword", s(newPassword)},
                  {"confirmnewPassword", s(confirmation)}};
    co_await ApiClient::request(QStringLiteral("/Password/ResetPassword"), o);
}

}  // namespace casoru::auth
