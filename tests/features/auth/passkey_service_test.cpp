// Passkey sign-in, registration, listing and removal against the fake
// backend's passkey endpoints, with a fake security key behind the real
// WebAuthn layer.

#include <gtest/gtest.h>

#include "app/features/auth/data/passkey_service.h"
#include "app/features/auth/domain/passkey_sign_in.h"
#include "app/features/auth/presentation/passkey_screen_state.h"
#include "app/observability/message_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_fido_authenticator.h"
#include "tests/support/fake_passkey_server.h"

namespace casoru {
namespace {

using casoru::testing::runSync;
using casoru::testing::waitUntil;

// Joins a fake key and a fake service that share one backend. Tests change either side through
// key_ and server_, then check the result, the stored session and the requests sent.
class PasskeyTest : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server_ = std::make_unique<casoru::testing::FakePasskeyServer>(*backend);
    }
    void TearDown() override
    {
        server_.reset();
        ApiFixture::TearDown();
    }

    // A passkey for this account on the key and at the service.
    void enrolled(const QByteArray& id = "cred-on-key", bool resident = true)
    {
        // Sign-in needs both halves: the key must hold the credential for the service's rpId, and
        // the service must know the same id. A resident credential can be found without being
        // named, while a non-resident one answers only when the service lists its id.
        key_->credentials.append({server_->rpId, id, server_->userId.toUtf8(), resident});
        server_->credentials.append({id, server_->userId, "Linux", "2025-02-03T12:00:00Z", {}});
    }
    QList<casoru::testing::RecordedRequest> calls(const char* method, const char* path) const
    {
        return backend->requestsTo(method, path);
    }
    // Starts a load and returns once it has ended, so callers can read items() straight away.
    void loaded(PasskeyScreenState& state)
    {
        state.load();
        ASSERT_TRUE(waitUntil([&] { return !state.loading(); }));
    }

    casoru::testing::ScopedFakeFido key_;
    std::unique_ptr<casoru::testing::FakePasskeyServer> server_;
};

TEST_F(PasskeyTest, SignInWithEmptyIdentifierSendsEmptyBodyAndStoresPascalCaseSession)
{
    enrolled();
    server_->pascalCaseSession = true;
    // Three blanks trim to nothing, and the begin request must then be an empty object with no
    // username field at all.
    const PasskeySignInResult r = runSync(signInWithPasskey("   "));
    EXPECT_TRUE(r.signedIn) << r.notice.toStdString() << " " << server_->rejections.join(",").toStdString();

    const auto begins = calls("POST", "/Passkey/authenticate/begin");
    ASSERT_EQ(begins.size(), 1);
    EXPECT_EQ(begins.at(0).json, casoru::testing::Json::object());
    EXPECT_TRUE(begins.at(0).header("authorization").isEmpty()) << "the sign-in ceremony is anonymous";
    const auto completes = calls("POST", "/Passkey/authenticate/complete");
    ASSERT_EQ(completes.size(), 1);
    // The key list is compared as a whole, so an extra field fails as well as a missing one.
    EXPECT_EQ(completes.at(0).jsonKeys(), (QStringList{"sessionId", "assertionResponse"}));
    EXPECT_TRUE(completes.at(0).header("authorization").isEmpty());

    const auto s = session();
    // The service answered with PascalCase names here, so these values show that the session is
    // read in that spelling too.
    EXPECT_EQ(s.token, QString("passkey-token-1"));
    EXPECT_EQ(s.refreshToken, QString("passkey-refresh"));
    EXPECT_EQ(s.userId, QString("u-passkey"));
    EXPECT_TRUE(server_->rejections.isEmpty());
}

TEST_F(PasskeyTest, FilledIdentifierIsSentTrimmedWithItsCase)
{
    // Not resident, so the key can answer only if the service passes on this id in its allow list.
    enrolled("cred-listed", false);
    // Only the outer blanks go: the service must receive Ana.Smith with its capitals kept.
    const PasskeySignInResult r = runSync(signInWithPasskey("  Ana.Smith "));
    EXPECT_TRUE(r.signedIn) << r.notice.toStdString();
    const auto begins = calls("POST", "/Passkey/authenticate/begin");
    ASSERT_EQ(begins.size(), 1);
    EXPECT_EQ(begins.at(0).json, (casoru::testing::Json{{"username", "Ana.Smith"}}));
    ASSERT_EQ(key_->assertionRequests.size(), 1);
    EXPECT_EQ(key_->assertionRequests.at(0).allowCredentials, QList<QByteArray>{"cred-listed"});
    EXPECT_EQ(session().userId, QString("u-passkey"));
}

TEST_F(PasskeyTest, SignInFailuresAndTheirNotices)
{
    enrolled();
    // Each row breaks one thing in arrange, then names the notice and whether the outcome counts
    // as the user's own cancellation.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString notice;
        bool cancelled;
    };
    // A key that nobody touched is treated like a cancellation, with the same notice and flag. A
    // missing key or a missing credential is a failure, with cancelled left false.
    const std::vector<Case> table = {
        {"no begin data", [&] { server_->beginGivesNoData = true; },
         "Could not start passkey sign-in — please try again", false},
        {"cancelled on the key", [&] { key_->nextFailure = FidoError::Kind::cancelled; }, "Sign-in canceled", true},
        {"nobody touched the key", [&] { key_->nextFailure = FidoError::Kind::timedOut; }, "Sign-in canceled", true},
        {"no key connected", [&] { key_->present = false; }, "Passkey sign-in failed", false},
        {"key without this passkey", [&] { key_->credentials.clear(); }, "Passkey sign-in failed", false},
        {"service refuses completion", [&] { server_->rpId = "elsewhere.test"; }, "Passkey sign-in failed", false},
        {"unsuccessful begin answer",
         [&] {
             backend->route("POST", "/Passkey/authenticate/begin",
                            casoru::testing::FakeResponse::envelope(nullptr, false, "Off"));
         },
         "Passkey sign-in failed", false},
    };
    for (const Case& c : table) {
        // Saved before arrange runs, because a case may empty the key's credentials or change the
        // rpId.
        const auto keyCredentials = key_->credentials;
        const QString rp = server_->rpId;
        c.arrange();
        const PasskeySignInResult r = runSync(signInWithPasskey(""));
        EXPECT_FALSE(r.signedIn) << c.name;
        EXPECT_EQ(r.notice, c.notice) << c.name;
        EXPECT_EQ(r.cancelled, c.cancelled) << c.name;
        EXPECT_EQ(session().token, std::nullopt) << c.name << ": no session stored";
        // A fresh server drops the flags and replaced routes of the last case. It starts without
        // the credential, so enrolled() has to follow.
        server_ = std::make_unique<casoru::testing::FakePasskeyServer>(*backend);
        enrolled();
        server_->rpId = rp;
        key_->present = true;
        key_->nextFailure.reset();
        // enrolled() has just appended to the key as well. Restoring the saved list after it keeps
        // the key at one credential, where it would otherwise hold two after the first case and
        // one more after each further case.
        key_->credentials = keyCredentials;
    }
}

TEST_F(PasskeyTest, CompletionWithoutTokenIsAFailure)
{
    enrolled();
    // The answer is a success and names the user but has no token, which must not be enough to
    // count as signed in.
    backend->route("POST", "/Passkey/authenticate/complete",
                   casoru::testing::FakeResponse::envelope({{"userId", "u-passkey"}}));
    const PasskeySignInResult r = runSync(signInWithPasskey(""));
    EXPECT_FALSE(r.signedIn);
    EXPECT_EQ(r.notice, "Passkey sign-in failed");
    EXPECT_EQ(session().token, std::nullopt);
}

TEST_F(PasskeyTest, ScreenAddsAPasskeyForThisComputer)
{
    // Managing passkeys needs a session, unlike signing in with one; the bearer header is checked
    // below.
    signIn("u-passkey", "token-1", "refresh-1");
    PasskeyScreenState state;
    loaded(state);
    EXPECT_TRUE(state.available());
    EXPECT_TRUE(state.items().isEmpty());
    EXPECT_TRUE(state.canAdd());

    state.addPasskey();
    // busy is already set when addPasskey returns, before the event loop runs, and it blocks a
    // second add in the meantime.
    EXPECT_TRUE(state.busy());
    EXPECT_FALSE(state.canAdd());
    // Waits for the enrolment, for any load to end and for the new row, since the row appears only
    // once the list is fetched again.
    ASSERT_TRUE(waitUntil([&] { return !state.busy() && !state.loading() && state.items().size() == 1; }))
        << state.actionError().toStdString() << " " << server_->rejections.join(",").toStdString();
    EXPECT_TRUE(state.actionError().isEmpty());
    const auto completes = calls("POST", "/Passkey/register/complete");
    ASSERT_EQ(completes.size(), 1);
    EXPECT_EQ(completes.at(0).jsonKeys(), (QStringList{"attestationResponse", "deviceName"}));
    EXPECT_EQ(completes.at(0).json["deviceName"], "Linux");
    EXPECT_TRUE(completes.at(0).header("authorization").startsWith("Bearer "));
    const QVariantMap row = state.items().at(0).toMap();
    EXPECT_EQ(row.value("deviceName").toString(), "Linux");
    EXPECT_EQ(row.value("subtitle").toString(), "Added 3 Feb 2025");
    ASSERT_EQ(key_->credentialRequests.size(), 1);
    // A resident key is required for the last step of this test, where the identifier is blank and
    // the key has to find the passkey by itself.
    EXPECT_TRUE(key_->credentialRequests.at(0).residentKey);

    // The new passkey now signs in.
    runSync(AuthStorage::clear());
    // With the stored session cleared, success can come only from the passkey that was just added.
    EXPECT_TRUE(runSync(signInWithPasskey("")).signedIn);
}

TEST_F(PasskeyTest, ScreenAddFailures)
{
    signIn("u-passkey", "token-1", "refresh-1");
    PasskeyScreenState state;
    loaded(state);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString error;
    };
    // The two failures on the key share one message, while each of the two service failures names
    // the stage that broke.
    const std::vector<Case> table = {
        {"cancelled on the key", [&] { key_->nextFailure = FidoError::Kind::cancelled; },
         "Passkey enrollment canceled or failed"},
        {"key failure", [&] { key_->nextFailure = FidoError::Kind::failed; }, "Passkey enrollment canceled or failed"},
        {"no begin data",
         [&] { backend->route("POST", "/Passkey/register/begin", casoru::testing::FakeResponse::envelope(nullptr)); },
         "Server error starting registration — please try again"},
        {"completion refused", [&] { server_->registerCompleteGivesNoData = true; },
         "Server error completing registration — please try again"},
    };
    for (const Case& c : table) {
        // The new server comes before arrange. In the other order it would undo a replaced route,
        // or discard a flag that was set on the old server.
        server_ = std::make_unique<casoru::testing::FakePasskeyServer>(*backend);
        c.arrange();
        state.addPasskey();
        ASSERT_TRUE(waitUntil([&] { return !state.busy(); })) << c.name;
        EXPECT_EQ(state.actionError(), c.error) << c.name;
        EXPECT_TRUE(state.items().isEmpty()) << c.name << ": the list stays as it was";
        // Cleared so that the next case meets a working key and fails only for its own reason.
        key_->nextFailure.reset();
    }
}

TEST_F(PasskeyTest, ListFormsGiveTheSameRows)
{
    signIn("u-passkey", "token-1", "refresh-1");
    // The entries cover the gaps a row must survive. k1 has both dates, k2 has no name and an
    // unreadable creation date, and k3 has no dates at all. Their subtitles hold both parts, only
    // the last use, and nothing.
    server_->credentials = {{"k1", "u-passkey", "Office PC", "2025-02-03T12:00:00Z", "2025-03-09T10:00:00Z"},
                            {"k2", "u-passkey", "", "not a date", "2025-03-09T10:00:00Z"},
                            {"k3", "u-passkey", "Laptop", "", ""}};
    QVariantList rows[2];
    for (int form = 0; form < 2; ++form) {
        // Pass 0 serves the list in the default form and pass 1 under data; both must be read
        // alike.
        server_->listUnderData = form == 1;
        // A new state for each pass, so rows from the first form cannot stand in for the second.
        PasskeyScreenState state;
        loaded(state);
        rows[form] = state.items();
    }
    // Comparing complete rows lets the checks below look at the first form only.
    EXPECT_EQ(rows[0], rows[1]);
    ASSERT_EQ(rows[0].size(), 3) << "the entry that is not a map is dropped";
    const QVariantMap first = rows[0].at(0).toMap();
    EXPECT_EQ(first.value("deviceName").toString(), "Office PC");
    EXPECT_EQ(first.value("subtitle").toString(), "Added 3 Feb 2025 · Last used 9 Mar 2025");
    const QVariantMap second = rows[0].at(1).toMap();
    EXPECT_EQ(second.value("deviceName").toString(), "Unknown device");
    EXPECT_EQ(second.value("subtitle").toString(), "Last used 9 Mar 2025");
    EXPECT_EQ(rows[0].at(2).toMap().value("subtitle").toString(), "");
}

TEST_F(PasskeyTest, RemovingAsksThenDeletesAndReloads)
{
    signIn("u-passkey", "token-1", "refresh-1");
    server_->credentials = {{"a/b c", "u-passkey", "Office PC", "2025-02-03T12:00:00Z", {}},
                            {"k2", "u-passkey", "Laptop", "2025-02-03T12:00:00Z", {}}};
    PasskeyScreenState state;
    loaded(state);
    ASSERT_EQ(state.items().size(), 2);
    const QString id = state.items().at(0).toMap().value("credentialId").toString();

    // Collects just the question, the third argument of the signal.
    QStringList asked;
    QObject::connect(&state, &PasskeyScreenState::askRemove,
                     [&](const QString&, const QString&, const QString& q) { asked << q; });
    state.requestRemove(id, "Office PC");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0),
              "Remove the passkey for \"Office PC\"? You'll need your password to sign in from this device.");
    // The single request so far is the list load, so asking has sent nothing at all.
    EXPECT_TRUE(calls("DELETE", "/Passkey/*").isEmpty() && backend->requests().size() == 1)
        << "nothing sent before yes";

    state.confirmRemove(id);
    // The id is set as soon as confirmRemove returns and becomes empty again when the removal is
    // over.
    EXPECT_EQ(state.removingId(), id);
    ASSERT_TRUE(
        waitUntil([&] { return state.removingId().isEmpty() && !state.loading() && state.items().size() == 1; }));
    QList<casoru::testing::RecordedRequest> deletes;
    // Collects deletes from all requests whatever their path, so a second or misdirected one would
    // raise the count.
    for (const auto& r : backend->requests())
        if (r.method == "DELETE")
            deletes << r;
    ASSERT_EQ(deletes.size(), 1);
    // The id must be percent-encoded in the raw path. An id a/b c becomes a%2Fb%20c, which keeps
    // the slash from splitting it into two path segments.
    EXPECT_EQ(deletes.at(0).rawPath, QByteArray("/Passkey/") + QUrl::toPercentEncoding(id));
    EXPECT_EQ(state.items().at(0).toMap().value("deviceName").toString(), "Laptop");

    QObject host;
    MessageService::instance()->attachHost(&host);
    // From here the service refuses, so the row must stay, and the failure is read from
    // MessageService, which was given a host above.
    server_->deleteRefuses = true;
    state.confirmRemove("k2");
    ASSERT_TRUE(waitUntil([&] { return state.removingId().isEmpty() && !state.loading(); }));
    EXPECT_TRUE(MessageService::instance()->isVisible());
    EXPECT_EQ(MessageService::instance()->text(), "Failed to remove passkey — please try again");
    EXPECT_EQ(state.items().size(), 1);
}

TEST_F(PasskeyTest, NotAvailableWithoutAKeyAndLoadFailureOffersRetry)
{
    signIn("u-passkey", "token-1", "refresh-1");
    // Set before the state is created and loaded, so that it meets a computer without a key.
    key_->present = false;
    PasskeyScreenState state;
    loaded(state);
    EXPECT_FALSE(state.available());
    EXPECT_FALSE(state.canAdd()) << "adding needs an authenticator";
    EXPECT_TRUE(state.loadError().isEmpty()) << "the list still works against the service";

    backend->route("GET", "/Passkey/list",
                   casoru::testing::FakeResponse::json(500, {{"success", false}, {"message", "Down"}}));
    // Loads again on the same state, which shows that a failure after a good load still sets the
    // error.
    state.load();
    ASSERT_TRUE(waitUntil([&] { return !state.loading(); }));
    // The service's own text, Down, is not passed on; the user sees a fixed message.
    EXPECT_EQ(state.loadError(), "Could not load your passkeys. Check your connection and try again.");
}

TEST_F(PasskeyTest, RemovalRefusesIdsThatWouldAddressAnotherPath)
{
    signIn("u-passkey", "token-1", "refresh-1");
    // An empty id would leave the path /Passkey/ itself, and dot segments resolve to another path,
    // with /Passkey/.. ending at the root. Percent-encoding does not help, because it leaves dots
    // as they are.
    for (const QString& id : {QString(), QString("."), QString("..")})
        EXPECT_FALSE(runSync(PasskeyService::remove(id))) << id.toStdString();
    // The refusal has to come before anything is sent; a false result after a delete request would
    // not be enough.
    for (const auto& r : backend->requests())
        EXPECT_NE(r.method, "DELETE");
}

}  // namespace
}  // namespace casoru
