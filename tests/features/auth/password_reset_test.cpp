// Forgot password and reset against the fake backend.
#include <gtest/gtest.h>

#include "app/features/auth/presentation/forgot_password_screen_state.h"
#include "app/features/auth/presentation/reset_password_screen_state.h"
#include "tests/features/auth/auth_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {
// Each test runs a screen state's submit to its end with runSync and then judges three things: the
// requests the fake backend recorded, the notices shown and the route names on the navigator. The
// stack starts with /login alone, so the expected route lists begin there unless a test replaces
// it.
class PasswordReset : public AuthFixture {};
}  // namespace

TEST_F(PasswordReset, CodeRequestChecksTheAddressAndOpensTheResetScreen)
{
    backend->route("POST", "/Password/ForgetPassword", FakeResponse::envelope(nullptr));
    navigator.pushNamed(QStringLiteral("/forgot-password"));
    ForgotPasswordScreenState s;
    // No dot after the at sign, so the address fails the local check and nothing may reach the
    // backend.
    s.setEmail(QStringLiteral("a@b"));
    runSync(s.runSubmit());
    EXPECT_EQ(s.emailError(), "Enter a valid email address");
    EXPECT_TRUE(backend->requests().isEmpty());
    s.setEmail(QStringLiteral(" A@B.com "));
    EXPECT_EQ(s.emailError(), "");

    runSync(s.runSubmit());
    const QList<RecordedRequest> sent = backend->requestsTo("POST", "/Password/ForgetPassword");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().json, (Json{{"userName", "a@b.com"}, {"sendSms", false}}));
    EXPECT_EQ(notices, QStringList{"If your email exists, a reset code was sent."});
    // The reset screen is pushed on top of the request screen and does not replace it, so the
    // stack is three deep.
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/login", "/forgot-password", "/reset-password"}));
}

TEST_F(PasswordReset, CodeRequestFailures)
{
    // The server's message begins with "Network" on purpose. An answered 500 must still read as a
    // failed request, so the notice cannot be chosen by searching the message text.
    backend->route("POST", "/Password/ForgetPassword",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "Network mail relay down"}}));
    ForgotPasswordScreenState s;
    s.setEmail(QStringLiteral("a@b.com"));
    runSync(s.runSubmit());
    EXPECT_EQ(notices.last(), "Request failed");
    // With the backend stopped there is no answer at all, which is the case that earns the network
    // notice. The same state submits again, so the first failure must not have left it blocked.
    backend->stop();
    runSync(s.runSubmit());
    EXPECT_EQ(notices.last(), "Network not connected");
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
    EXPECT_FALSE(s.busy());
}

TEST_F(PasswordReset, EmptyFormShowsThreeErrorsAtOnce)
{
    ResetPasswordScreenState s;
    runSync(s.runSubmit());
    EXPECT_EQ(s.emailError(), "Enter a valid email address");
    EXPECT_EQ(s.codeError(), "Enter the reset code");
    EXPECT_EQ(s.newPasswordError(), "Enter a new password");
    // Both password fields are empty and therefore equal, so there is no mismatch to report here.
    EXPECT_EQ(s.confirmationError(), "");
    EXPECT_TRUE(backend->requests().isEmpty());

    // Editing one field clears that field's error only; the address error stays until the address
    // itself is set.
    s.setCode(QStringLiteral("1"));
    EXPECT_EQ(s.codeError(), "");
    EXPECT_EQ(s.emailError(), "Enter a valid email address");
    s.setNewPassword(QStringLiteral("a"));
    s.setConfirmation(QStringLiteral("b"));
    s.setEmail(QStringLiteral("a@b.com"));
    // Everything but the pair "a" and "b" is now acceptable, so the mismatch alone holds the
    // request back.
    runSync(s.runSubmit());
    EXPECT_EQ(s.confirmationError(), "Passwords do not match");
    EXPECT_TRUE(backend->requests().isEmpty());
}

TEST_F(PasswordReset, ResetSendsTheFormAndReturnsToTheSignInScreen)
{
    backend->route("POST", "/Password/ResetPassword", FakeResponse::envelope(nullptr));
    navigator.pushNamed(QStringLiteral("/forgot-password"));
    navigator.pushNamed(QStringLiteral("/reset-password"));
    ResetPasswordScreenState s;
    s.setEmail(QStringLiteral(" A@B.com "));
    s.setCode(QStringLiteral(" 123456 "));
    // Three blanks count as a password and must be sent unchanged, while the address and the code
    // in the same form are trimmed.
    s.setNewPassword(QStringLiteral("   "));
    s.setConfirmation(QStringLiteral("   "));
    runSync(s.runSubmit());
    const QList<RecordedRequest> sent = backend->requestsTo("POST", "/Password/ResetPassword");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(
        sent.first().json,
        (Json{{"userName", "a@b.com"}, {"code", "123456"}, {"newPassword", "   "}, {"confirmnewPassword", "   "}}));
    EXPECT_EQ(notices, QStringList{"Password reset successful. You can log in now."});
    // Success closes both pushed screens, taking the stack from three pages to /login.
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
}

TEST_F(PasswordReset, WithoutASignInScreenBelowTheStackClosesToItsFirstPage)
{
    backend->route("POST", "/Password/ResetPassword", FakeResponse::envelope(nullptr));
    // This removes /login, so the way back to a sign-in page finds none and must stop at
    // /dashboard.
    navigator.pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    navigator.pushNamed(QStringLiteral("/account"));
    navigator.pushNamed(QStringLiteral("/reset-password"));
    ResetPasswordScreenState s;
    s.setEmail(QStringLiteral("a@b.com"));
    s.setCode(QStringLiteral("1"));
    s.setNewPassword(QStringLiteral("n"));
    s.setConfirmation(QStringLiteral("n"));
    runSync(s.runSubmit());
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
}

TEST_F(PasswordReset, ServerRefusalIsNotShownAsIs)
{
    backend->route("POST", "/Password/ResetPassword",
                   FakeResponse::json(400, Json{{"success", false}, {"message", "Invalid or expired code."}}));
    navigator.pushNamed(QStringLiteral("/reset-password"));
    ResetPasswordScreenState s;
    s.setEmail(QStringLiteral("a@b.com"));
    s.setCode(QStringLiteral("1"));
    s.setNewPassword(QStringLiteral("n"));
    s.setConfirmation(QStringLiteral("n"));
    runSync(s.runSubmit());
    // The server's sentence must not reach the user; the notice is the general one.
    EXPECT_EQ(notices, QStringList{"Request failed"});
    // A refusal leaves the screen open with its address kept, so the user can correct the code and
    // submit again.
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/login", "/reset-password"}));
    EXPECT_EQ(s.email(), "a@b.com");
}
