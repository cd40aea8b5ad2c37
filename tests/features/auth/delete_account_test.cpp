/*
 * Checks account deletion from the typed word to the logout route, and the data export beside it,
 * against a fake backend. The fixture signs in, builds the screen's state and stacks two routes;
 * reachReauth() then takes the state past the word, with the server's answer choosing the password
 * form or the code form. Tests of the last step route the deletion endpoint themselves and read
 * the sent body, the error text or the route stack. A route must be in place before the call that
 * uses it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/features/auth/data/account_deletion_service.h"
#include "app/features/auth/presentation/delete_account_screen_state.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

class DeleteAccount : public casoru::testing::ApiFixture {
protected:
    // The base comes first because the sign-in and the navigator belong to it, and the session is
    // there before the state is built.
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn("A", "access-A", "refresh-A");
        screen = std::make_unique<DeleteAccountScreenState>();
        // Two routes under test: a refused deletion must leave the depth at 2, and a successful
        // one must replace them both.
        navigator.pushNamed("/dashboard");
        navigator.pushNamed("/dashboard/profile");
    }
    void TearDown() override
    {
        // The state goes before the base fixture takes down what it works with.
        screen.reset();
        ApiFixture::TearDown();
    }

    // The answer to the request that follows the word. A true codeRequired leads to the code form,
    // a false one to the password form.
    void codeAnswer(const Json& data)
    {
        backend->route("POST", "/Account/delete/request-code", FakeResponse::envelope(data));
    }
    // Brings the state to the second step. The ASSERT ends this helper, not the test that called
    // it.
    void reachReauth(const Json& data)
    {
        codeAnswer(data);
        screen->setConfirmText("DELETE");
        runSync(screen->continueAsync());
        ASSERT_EQ(screen->step(), DeleteAccountScreenState::ReauthStep);
    }

    // Held by pointer so that a test can destroy the state while a request is under way.
    std::unique_ptr<DeleteAccountScreenState> screen;
};

TEST_F(DeleteAccount, TheWordInAnyCaseWithBlanksAroundItEnablesContinue)
{
    EXPECT_FALSE(screen->continueEnabled());
    screen->setConfirmText("  delete ");
    EXPECT_TRUE(screen->continueEnabled());
    // One letter short, so the button goes off again: the check follows each edit and does not
    // stick once passed.
    screen->setConfirmText("DELET");
    EXPECT_FALSE(screen->continueEnabled());
    // Nothing is sent before the word is typed.
    runSync(screen->continueAsync());
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_EQ(screen->step(), DeleteAccountScreenState::ConfirmStep);
}

TEST_F(DeleteAccount, NoCodeRequiredLeadsToThePasswordFormWithoutACooldown)
{
    reachReauth({{"codeRequired", false}, {"sentTo", "a@example.com"}});
    EXPECT_FALSE(screen->codeForm());
    // No code was sent, so there is nothing to wait for before a resend.
    EXPECT_EQ(screen->resendSeconds(), 0);
    EXPECT_FALSE(screen->deleteEnabled());
    screen->setPassword(" secret ");
    EXPECT_TRUE(screen->deleteEnabled());
}

TEST_F(DeleteAccount, ACodeSentToNoAddressNamesTheAccountAddressAndCountsDownTheResend)
{
    // Must exist before the code is requested, so that the countdown starts on virtual time.
    casoru::testing::VirtualClock clock;
    // The capitalised keys are read like the lower-case ones of the other tests, and an empty
    // address gives the general wording.
    reachReauth({{"CodeRequired", true}, {"SentTo", ""}});
    EXPECT_TRUE(screen->codeForm());
    EXPECT_EQ(screen->codeSentText(), "We emailed a code to your account address. It confirms you own this account.");
    EXPECT_EQ(screen->resendLabel(), "Resend code (60s)");
    EXPECT_FALSE(screen->resendEnabled());
    // Counted from the sending: 1000 ms leaves 59 s, and 1000 + 58500 = 59500 ms leaves 500 ms,
    // which is shown without a number. At 60000 ms a press goes through and the countdown starts
    // again at 60.
    clock.advance(1000);
    EXPECT_EQ(screen->resendLabel(), "Resend code (59s)");
    clock.advance(58500);
    // The last fraction of a second: enabled, yet a press sends nothing.
    EXPECT_EQ(screen->resendLabel(), "Resend code");
    EXPECT_TRUE(screen->resendEnabled());
    runSync(screen->resendAsync());
    // The one request is the first sending, made in reachReauth().
    EXPECT_EQ(backend->requestsTo("POST", "/Account/delete/request-code").size(), 1);
    clock.advance(500);
    runSync(screen->resendAsync());
    EXPECT_EQ(backend->requestsTo("POST", "/Account/delete/request-code").size(), 2);
    EXPECT_EQ(screen->resendLabel(), "Resend code (60s)");
}

TEST_F(DeleteAccount, TheAddressACodeWentToIsNamed)
{
    // The address is shown as the server masked it.
    reachReauth({{"codeRequired", true}, {"sentTo", "a***@example.com"}});
    EXPECT_EQ(screen->codeSentText(), "We emailed a code to a***@example.com. It confirms you own this account.");
}

TEST_F(DeleteAccount, ARefusedCodeEmptiesTheBoxesAndNeitherRefreshesNorEndsTheSession)
{
    // Holds back the emptying of the code boxes, which is due only after the call has returned, so
    // both moments can be checked.
    casoru::testing::VirtualClock clock;
    reachReauth({{"codeRequired", true}});
    // On this endpoint a 401 means a wrong code. Were it taken for an expired token, a refresh
    // would be sent or the session dropped, which the checks at the end rule out.
    backend->route("POST", "/Account/delete", FakeResponse::json(401, {{"success", false}, {"message", "bad"}}));
    const int generation = screen->codeBoxGeneration();

    runSync(screen->submitAsync(std::nullopt, QString("123456")));

    EXPECT_EQ(screen->error(), "That code didn't work — it may be wrong or expired.");
    EXPECT_FALSE(screen->busy());
    const auto sent = backend->requestsTo("POST", "/Account/delete");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).json, (Json{{"confirm", "DELETE"}, {"code", "123456"}}));
    EXPECT_EQ(screen->codeBoxGeneration(), generation);
    // The generation rises by one when the due work runs; until then the typed code is still in
    // its boxes.
    clock.runDue();
    EXPECT_EQ(screen->codeBoxGeneration(), generation + 1);
    EXPECT_TRUE(backend->requestsTo("POST", "/token/refresh").isEmpty());
    EXPECT_EQ(session().token.value_or(""), "access-A");
    EXPECT_EQ(navigator.depth(), 2);
}

TEST_F(DeleteAccount, RefusalsShowTheirTexts)
{
    struct Case {
        int status;
        Json body;
        bool withCode;
        QString error;
    } cases[] = {
        {401, {{"success", false}, {"message", "no"}}, false, "That password didn't match."},
        {409, {{"success", false}, {"message", "Pending invoices"}}, false, "Pending invoices"},
        {500, {{"success", false}, {"message", "Server busy"}}, true, "Server busy"},
    };
    // The service is called without the screen. Each case sends one credential, the code or the
    // password, and leaves the other unset.
    for (const Case& c : cases) {
        backend->route("POST", "/Account/delete", FakeResponse::json(c.status, c.body));
        try {
            runSync(
                AccountDeletionService::deleteAccount(c.withCode ? std::nullopt : std::optional<QString>("pw"),
                                                      c.withCode ? std::optional<QString>("654321") : std::nullopt));
            // Reached only when the call returned normally, which no case here may do.
            ADD_FAILURE() << "no failure for " << c.status;
        } catch (const DeleteAccountException& e) {
            EXPECT_EQ(e.message(), c.error) << c.status;
            // A 401 alone marks the credential as wrong and has its own text; the 409 and the 500
            // pass on the server's message.
            EXPECT_EQ(e.badCredential(), c.status == 401);
        }
    }
    EXPECT_EQ(DeleteAccountException("x", true).toString(), "DeleteAccountException(x, badCredential=true)");
    // The first request is the 401 case's, and its body holds no "code" key at all.
    EXPECT_EQ(backend->requestsTo("POST", "/Account/delete").at(0).json,
              (Json{{"confirm", "DELETE"}, {"password", "pw"}}));
}

TEST_F(DeleteAccount, AFailedCodeRequestStaysOnTheConfirmation)
{
    // The answer carries no message, so the screen falls back on its own text.
    backend->route("POST", "/Account/delete/request-code", FakeResponse::json(503, {{"success", false}}));
    screen->setConfirmText("delete");
    runSync(screen->continueAsync());
    EXPECT_EQ(screen->step(), DeleteAccountScreenState::ConfirmStep);
    EXPECT_EQ(screen->error(), "Couldn't start account deletion — please check your connection and try again.");
    EXPECT_FALSE(screen->busy());
}

TEST_F(DeleteAccount, ASuccessfulDeletionLeavesOnlyTheLogoutScreen)
{
    reachReauth({{"codeRequired", false}});
    backend->route("POST", "/Account/delete", FakeResponse::envelope(nullptr));
    screen->setPassword("pa55 word");
    runSync(screen->submitAsync(screen->password(), std::nullopt));
    EXPECT_EQ(backend->requestsTo("POST", "/Account/delete").at(0).json,
              (Json{{"confirm", "DELETE"}, {"password", "pa55 word"}}));
    // The profile page and the dashboard are both gone, so there is no way back into the deleted
    // account.
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard/logout"});
}

TEST_F(DeleteAccount, ADeletionThatCompletesAfterTheScreenClosedStillSignsOut)
{
    reachReauth({{"codeRequired", false}});
    FakeResponse slow = FakeResponse::envelope(nullptr);
    // Keeps the answer back long enough for the screen to be destroyed in between.
    slow.delayMs = 150;
    backend->route("POST", "/Account/delete", slow);
    screen->setPassword("pw");
    // Returns without waiting, unlike the submitAsync() the other tests run to its end.
    screen->submit();
    // The request must have arrived first; otherwise the reset could come before the deletion was
    // sent.
    ASSERT_TRUE(waitUntil([&] { return backend->requestsTo("POST", "/Account/delete").size() == 1; }));
    screen.reset();  // the user left the screen
    ASSERT_TRUE(waitUntil([&] { return navigator.routeNames() == QStringList{"/dashboard/logout"}; }));
}

TEST_F(DeleteAccount, TheExportIsRequestedOnceAndAFailureLeavesItAvailable)
{
    backend->route("POST", "/Account/data-export",
                   FakeResponse::json(429, {{"success", false}, {"message", "Too many export requests"}}));
    EXPECT_TRUE(screen->exportEnabled());
    runSync(screen->requestExportAsync());
    EXPECT_EQ(screen->exportLine(), "Too many export requests");
    EXPECT_TRUE(screen->exportLineIsError());
    EXPECT_TRUE(screen->exportEnabled());

    // Routing the same path again replaces the refusal with a success.
    backend->route("POST", "/Account/data-export", FakeResponse::envelope(nullptr));
    runSync(screen->requestExportAsync());
    EXPECT_EQ(screen->exportLine(),
              "Export requested. We'll email your data to your registered address within 30 days (GDPR Art. 20).");
    EXPECT_FALSE(screen->exportLineIsError());
    // After a success the button stays off, while the refusal before it left it on.
    EXPECT_FALSE(screen->exportEnabled());
    // The refused request and the accepted one.
    EXPECT_EQ(backend->requestsTo("POST", "/Account/data-export").size(), 2);
    EXPECT_EQ(DataExportException("x").toString(), "DataExportException(x)");
}

}  // namespace
}  // namespace casoru
