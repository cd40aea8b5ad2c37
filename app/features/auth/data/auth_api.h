#pragma once
// The anonymous account requests of the sign-up, verification and password
// reset screens. All go through ApiClient::request without a bearer token
// and without a token refresh; failures arrive as ApiException.

#include <QString>

#include <qcoro/qcorotask.h>

#include "app/shared/services/api_response.h"

namespace casoru::auth {

// An e-mail address as the sign-up and reset requests send it.
QString normalizeEmail(const QString& text);

struct SignUpForm {
    QString firstName;
    QString lastName;
    QString phone;
    QString email;
    QString password;
};

class AuthApi {
public:
    // The body of POST "/user/add": names and phone trimmed, the e-mail
    // trimmed and lower-cased (also as "userName"), the password as typed,
    // "language" "en" and the system's time zone name.
    static Json signUpBody(const SignUpForm& form);
    // Answers the new user's id (empty when the answer carries none).
    static QCoro::Task<QString> signUp(SignUpForm form);

    // POST "/Verification/verify" with the query userId and code, no body.
    static QCoro::Task<> verify(QString userId, QString code);

    // POST "/Password/ForgetPassword" {"userName", "sendSms": false}.
    static QCoro::Task<> requestResetCode(QString email);
    // POST "/Password/ResetPassword" {"userName", "code", "newPassword", "confirmnewPassword"}.
    static QCoro::Task<> resetPassword(QString email, QString code, QString newPassword, QString confirmation);

    // The text form of a JSON value: a text as it is, a number or boolean
    // printed, null or missing as the empty text.
    static QString textOf(const Json* value);
};

}  // namespace casoru::auth
