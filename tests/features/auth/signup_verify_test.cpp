// Sign-up and e-mail verification against the fake backend.
#include <gtest/gtest.h>

#include "app/features/auth/presentation/signup_screen_state.h"
#include "app/features/auth/presentation/verify_code_screen_state.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Every test starts with /signup on top of /login and with nobody signed in. Sign-up and
// verification are joined only by the stored user id: the first writes it and the second reads it,
// so tests of verification alone save one themselves.
class Signup : public AuthFixture {
protected:
    void SetUp() override
    {
        // The base has to run first, because the push below needs its navigator prepared.
        AuthFixture::SetUp();
        navigator.pushNamed(QStringLiteral("/signup"));
    }

    // All fields but the passwords carry blanks around them, to show which values get trimmed. The
    // passwords are left to the caller, who decides whether they match.
    void fill(SignupScreenState& s, const QString& password, const QString& confirmation)
    {
        s.setFields(QStringLiteral(" Anna "), QStringLiteral(" X "), QStringLiteral(" +15551234567 "),
                    QStringLiteral("  X@Y.com "), password, confirmation);
    }
};

}  // namespace

TEST_F(Signup, SendsTheFormThenOpensVerificationWithTheNewUserId)
{
    // The data of the answer is the bare user id, as a number and not as an object.
    backend->route("POST", "/user/add", FakeResponse::envelope(Json(42)));
    SignupScreenState s;
    fill(s, QStringLiteral("pw "), QStringLiteral("pw "));
    runSync(s.runSubmit());

    const QList<RecordedRequest> sent = backend->requestsTo("POST", "/user/add");
    ASSERT_EQ(sent.size(), 1);
    const Json& body = sent.first().json;
    EXPECT_EQ(body["firstName"], "Anna");
    EXPECT_EQ(body["lastName"], "X");
    EXPECT_EQ(body["phone"], "+15551234567");
    EXPECT_EQ(body["email"], "x@y.com");
    // The cleaned address serves as the user name as well.
    EXPECT_EQ(body["userName"], "x@y.com");
    // The trailing blank is part of the password and must be sent, although the other fields are
    // trimmed.
    EXPECT_EQ(body["password"], "pw ");
    EXPECT_EQ(body["language"], "en");
    // The zone depends on the machine, so the test asks only for a text that is not empty.
    EXPECT_FALSE(body["timezone"].get<std::string>().empty());
    EXPECT_TRUE(sent.first().header("authorization").isEmpty());

    EXPECT_EQ(notices, QStringList{"Account created. Please verify."});
    // Verification takes the place of /signup, so going back leads to /login and not to the filled
    // form.
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/login", "/verify-code"}));
    const SessionRecord session = runSync(AuthStorage::read());
    // The number 42 is kept as the text "42", without a token: the account exists but is not
    // signed in.
    EXPECT_EQ(session.userId.value_or(QString()), "42");
    EXPECT_TRUE(session.token.value_or(QString()).isEmpty());
    EXPECT_FALSE(s.busy());
}

TEST_F(Signup, PasswordsThatDifferOnlyInABlankDoNotMatch)
{
    SignupScreenState s;
    // "pw" and "pw " would be equal after trimming, so this fails if the comparison ever trims.
    fill(s, QStringLiteral("pw"), QStringLiteral("pw "));
    runSync(s.runSubmit());
    EXPECT_EQ(notices, QStringList{"Passwords do not match"});
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/login", "/signup"}));
}

TEST_F(Signup, FailureNotices)
{
    // The message starts with "Network" although the server did answer; the notice must follow the
    // kind of failure, not the wording.
    backend->route("POST", "/user/add",
                   FakeResponse::json(409, Json{{"success", false}, {"message", "Network of accounts full"}}));
    SignupScreenState s;
    fill(s, QStringLiteral("pw"), QStringLiteral("pw"));
    runSync(s.runSubmit());
    EXPECT_EQ(notices.last(), "Signup failed");
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/login", "/signup"}));

    backend->stop();
    runSync(s.runSubmit());
    EXPECT_EQ(notices.last(), "Network not connected");
    EXPECT_FALSE(s.busy());
}

TEST_F(Signup, VerificationSendsTheStoredUserAndTheTrimmedCode)
{
    backend->route("POST", "/Verification/verify", FakeResponse::envelope(nullptr));
    // Only the user id is filled in, which is the condition sign-up leaves behind.
    runSync(AuthStorage::save(QString(), QString(), QStringLiteral("42")));
    navigator.pushReplacementNamed(QStringLiteral("/verify-code"));
    VerifyCodeScreenState v;
    v.setCode(QStringLiteral(" 123456 "));
    runSync(v.runSubmit());
    const QList<RecordedRequest> sent = backend->requestsTo("POST", "/Verification/verify");
    ASSERT_EQ(sent.size(), 1);
    // Both values go in the query, with the blanks around the code removed.
    EXPECT_EQ(sent.first().rawPath, "/Verification/verify?userId=42&code=123456");
    EXPECT_TRUE(sent.first().body.isEmpty());
    EXPECT_EQ(v.message(), "Account verified! Please log in.");
    // The verify page had replaced /signup and is itself replaced by /login, so that name appears
    // twice.
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/login", "/login"}));
    EXPECT_FALSE(v.busy());
}

TEST_F(Signup, AnswerWithoutDataLeavesNoUserToVerify)
{
    // The request succeeds but brings no id, so the stored user id ends up empty.
    backend->route("POST", "/user/add", FakeResponse::envelope(nullptr));
    SignupScreenState s;
    fill(s, QStringLiteral("pw"), QStringLiteral("pw"));
    runSync(s.runSubmit());
    EXPECT_EQ(runSync(AuthStorage::read()).userId.value_or(QString()), "");

    VerifyCodeScreenState v;
    v.setCode(QStringLiteral("123456"));
    // The missing id is noticed before sending, and the failure is shown as a message with no
    // request made.
    runSync(v.runSubmit());
    EXPECT_EQ(v.message(), "Exception: No user ID found");
    EXPECT_TRUE(backend->requestsTo("POST", "/Verification/verify").isEmpty());
}

TEST_F(Signup, RefusedCodeShowsTheFailureUnderTheButton)
{
    backend->route("POST", "/Verification/verify",
                   FakeResponse::json(400, Json{{"success", false}, {"message", "Invalid or expired code."}}));
    runSync(AuthStorage::save(QString(), QString(), QStringLiteral("42")));
    VerifyCodeScreenState v;
    v.setCode(QStringLiteral("000000"));
    runSync(v.runSubmit());
    // Here the server's own sentence is shown, with the status in front, unlike the general notice
    // of sign-up.
    EXPECT_EQ(v.message(), "ApiException(400): Invalid or expired code.");
    // The test never pushed a verify page, so /signup still on top means that the refusal moved
    // nothing.
    EXPECT_EQ(navigator.top()->name(), "/signup");
}

TEST_F(Signup, CountdownStopsAtZeroAndTheCodeCanStillBeSent)
{
    // The clock is made before the state, so the countdown's timer runs on virtual time from its
    // first tick.
    VirtualClock clock;
    backend->route("POST", "/Verification/verify", FakeResponse::envelope(nullptr));
    runSync(AuthStorage::save(QString(), QString(), QStringLiteral("42")));
    VerifyCodeScreenState v;
    EXPECT_EQ(v.remainingText(), "Time remaining: 05:00");
    clock.advance(1000);
    EXPECT_EQ(v.remainingText(), "Time remaining: 04:59");
    // 1 s and 59 s make one minute, leaving 04:00; the next 240 s use up the rest.
    clock.advance(59'000);
    EXPECT_EQ(v.remainingText(), "Time remaining: 04:00");
    clock.advance(240'000);
    EXPECT_EQ(v.remainingText(), "Time remaining: 00:00");
    // At zero the timer must be gone, not merely ignored, so ten more seconds cannot push the
    // count below zero.
    EXPECT_EQ(clock.pendingTimers(), 0);
    clock.advance(10'000);
    EXPECT_EQ(v.remainingSeconds(), 0);
    v.setCode(QStringLiteral("123456"));
    // Running out is only a display matter on this side: the code is still sent and the server
    // decides.
    runSync(v.runSubmit());
    EXPECT_EQ(v.message(), "Account verified! Please log in.");
}
