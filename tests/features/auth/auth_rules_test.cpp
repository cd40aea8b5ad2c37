// What the sign-in, sign-up and reset screens accept, and the sentences a
// failure turns into.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/features/auth/data/auth_api.h"
#include "app/features/auth/domain/auth_rules.h"
#include "app/shared/services/api_response.h"

using namespace casoru;
using namespace casoru::auth;

namespace {

template <typename E>
std::exception_ptr failure(E e)
{
    return std::make_exception_ptr(std::move(e));
}

}  // namespace

TEST(AuthRules, IdentifierIsNormalisedAndChecked)
{
    struct Case {
        QString typed;
        QString normalized;
        QString error;  // empty: accepted
    };
    const Case cases[] = {
        {" Anna@X.COM ", "anna@x.com", ""},
        {"  JohnDoe ", "JohnDoe", ""},
        {"a@b", "a@b", "Enter a valid email address"},
        {"a b@c.de", "a b@c.de", "Enter a valid email address"},
        {"a@b.c@d", "a@b.c@d", "Enter a valid email address"},
        {"   ", "", "Enter your email or username"},
        {"user name without at", "user name without at", ""},
    };
    for (const Case& c : cases) {
        const QString n = normalizeIdentifier(c.typed);
        EXPECT_EQ(n, c.normalized) << c.typed.toStdString();
        EXPECT_EQ(validateIdentifier(n).value_or(QString()), c.error) << c.typed.toStdString();
    }
}

TEST(AuthRules, PasswordIsTakenAsTyped)
{
    EXPECT_EQ(validatePassword(QString()).value_or(QString()), "Enter your password");
    EXPECT_FALSE(validatePassword(QStringLiteral(" ")).has_value());
    EXPECT_EQ(normalizeEmail(QStringLiteral("  X@Y.com ")), "x@y.com");
    EXPECT_TRUE(looksLikeEmail(QStringLiteral("x@y.com")));
    EXPECT_FALSE(looksLikeEmail(QStringLiteral("x@y.com\n")));
}

TEST(AuthRules, SignInNoticeFollowsTheStatus)
{
    struct Case {
        std::optional<int> status;
        QString message;
        QString notice;
    };
    const Case cases[] = {
        {0, "No internet connection", "No internet connection — please try again"},
        {0, "Network error", "Couldn't reach the server — please check your connection and try again"},
        {401, "Request failed", "Incorrect email/username or password"},
        {401, "  ", "Incorrect email/username or password"},
        {400, " Email not confirmed ", "Email not confirmed"},
        {403, "Account locked", "Account locked"},
        {404, "", "Incorrect email/username or password"},
        {429, "slow down", "Too many attempts — please wait a minute and try again"},
        {500, "boom", "Server is having trouble — please try again in a moment"},
        {503, "", "Server is having trouble — please try again in a moment"},
        {402, "Payment", "Couldn't sign in — please try again"},
        {409, "Conflict", "Couldn't sign in — please try again"},
        {std::nullopt, "Insecure API URL", "Couldn't sign in — please try again"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loginErrorMessage(failure(ApiException(c.status, c.message))), c.notice)
            << c.status.value_or(-1) << " " << c.message.toStdString();
    EXPECT_EQ(loginErrorMessage(failure(std::runtime_error("secure store locked"))),
              "Couldn't sign in — please try again");
}

TEST(AuthRules, NetworkNoticeMeansTheServerWasNotReached)
{
    // Offline ("No internet connection") and a time-out ("Network error")
    // both never reached the server; a server refusal whose text happens to
    // say "Network" did.
    EXPECT_EQ(requestFailureMessage(failure(ApiException(0, "No internet connection")), "Signup failed"),
              "Network not connected");
    EXPECT_EQ(requestFailureMessage(failure(ApiException(0, "Network error")), "Signup failed"),
              "Network not connected");
    EXPECT_EQ(requestFailureMessage(failure(ApiException(400, "Network name taken")), "Signup failed"),
              "Signup failed");
    EXPECT_EQ(requestFailureMessage(failure(std::runtime_error("Network")), "Request failed"), "Request failed");
}

TEST(AuthRules, VerificationFailureText)
{
    EXPECT_EQ(failureText(failure(AuthFlowError("No user ID found"))), "Exception: No user ID found");
    EXPECT_EQ(failureText(failure(ApiException(400, "Invalid code"))), "ApiException(400): Invalid code");
    EXPECT_EQ(failureText(failure(SessionExpiredException("Missing refresh token"))),
              "ApiException(401): Missing refresh token");
}
