/*
 * Checks how a user's LAN key pair travels from the backend into the secure store and back out
 * through LanCredentials. The fixture tests point it at a fake backend and an in-memory store,
 * then compare the stored entries, the pair handed out and the number of key requests. Entries are
 * named per user id, so a change of session decides which pair may be seen. The last two tests
 * work as a couple: the parent runs the child test in a new process against a private Secret
 * Service and looks into that keyring afterwards.
 */
#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include "app/platform/secure_store.h"
#include "app/shared/services/auth_storage.h"
#include "tests/services/lan/lan_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_backend.h"
#include "tests/support/secret_service_fixture.h"

namespace casoru {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::runSync;

class LanCredentialsTest : public casoru::testing::LanFixture {};

TEST_F(LanCredentialsTest, RefreshStoresThePairForTheSignedInUser)
{
    signInAs("u1");
    serveKey("K1");
    runSync(credentials->refreshFromCloud());
    ASSERT_EQ(keyRequests(), 1);
    // Copied out of the list, so the checks below do not depend on how long the result of
    // requestsTo() lives.
    const casoru::testing::RecordedRequest r = backend->requestsTo("GET", "/account/lan-key").at(0);
    EXPECT_EQ(r.header("authorization"), "Bearer token-u1");
    EXPECT_EQ(secure->data().value("lan_psk_id:u1"), "K1");
    EXPECT_EQ(secure->data().value("lan_psk:u1"), casoru::testing::kLanKey);
    EXPECT_FALSE(secure->data().contains("lan_psk"));  // nothing global
    EXPECT_EQ(runSync(credentials->get()), (LanKeyPair{"K1", casoru::testing::kLanKey}));
    // A new process reads it back from the store.
    LanCredentials later;
    EXPECT_EQ(runSync(later.get()), (LanKeyPair{"K1", casoru::testing::kLanKey}));
}

TEST_F(LanCredentialsTest, AnAnswerWithoutAUsablePairKeepsThePreviousOne)
{
    signInAs("u1");
    storeKey("u1", "K0");
    // Loads K0 before any bad answer arrives, so the loop shows that a pair already in use
    // survives, not only one still lying in the store.
    ASSERT_TRUE(runSync(credentials->get()));
    struct Case {
        const char* what;
        FakeResponse answer;
    };
    FakeResponse hang;
    hang.hang = true;
    // Where an answer has an id it is K9 or K:9, so a pair taken by mistake would show up as
    // something other than K0. The 201 and 500 answers carry a well-formed pair: their status
    // alone has to rule them out.
    const Case cases[] = {
        {"empty psk", FakeResponse::json(200, {{"pskId", "K9"}, {"psk", ""}})},
        {"no id", FakeResponse::json(200, {{"psk", casoru::testing::kLanKey.toStdString()}})},
        {"psk not base64", FakeResponse::json(200, {{"pskId", "K9"}, {"psk", "%%%%"}})},
        {"id with a colon",
         FakeResponse::json(200, {{"pskId", "K:9"}, {"psk", casoru::testing::kLanKey.toStdString()}})},
        {"wrapped in an envelope",
         FakeResponse::envelope({{"pskId", "K9"}, {"psk", casoru::testing::kLanKey.toStdString()}})},
        {"not an object", FakeResponse::json(200, Json::array({"K9"}))},
        {"not JSON", FakeResponse::text(200, "K9")},
        {"created", FakeResponse::json(201, {{"pskId", "K9"}, {"psk", casoru::testing::kLanKey.toStdString()}})},
        {"server error", FakeResponse::json(500, {{"pskId", "K9"}, {"psk", casoru::testing::kLanKey.toStdString()}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend->route("GET", "/account/lan-key", c.answer);
        runSync(credentials->refreshFromCloud());
        EXPECT_EQ(secure->data().value("lan_psk_id:u1"), "K0");
        EXPECT_EQ(runSync(credentials->get())->id, "K0");
    }
    // No answer within 6 s either.
    backend->route("GET", "/account/lan-key", hang);
    bool done = false;
    // Started in the background because the answer never comes: the refresh ends only when the
    // virtual clock is moved, which a blocking runSync() here would prevent.
    spawnGuarded(
        [&]() -> QCoro::Task<> {
            co_await credentials->refreshFromCloud();
            done = true;
        },
        QStringLiteral("test.lan"));
    // The nine cases sent one request each, so the hanging one is the tenth. A retry in any case
    // would break this count.
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return keyRequests() == static_cast<int>(std::size(cases)) + 1; }));
    clock.advance(LanCredentials::kTimeoutMs);
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return done; }));
    EXPECT_EQ(runSync(credentials->get())->id, "K0");
    // A failing store is swallowed too.
    serveKey("K2");
    secure->setFailing(true);
    runSync(credentials->refreshFromCloud());
    secure->setFailing(false);
}

TEST_F(LanCredentialsTest, NoSessionOrAPlainHttpBaseSendsNothing)
{
    serveKey("K1");
    // The key is already being served, so the missing session is the only thing that can hold the
    // request back.
    runSync(credentials->refreshFromCloud());
    EXPECT_EQ(keyRequests(), 0);
    EXPECT_FALSE(runSync(credentials->get()));

    signInAs("u1");
    // Now there is a session and a key to fetch, and what differs is the base address with its
    // http scheme.
    useApiBase(QStringLiteral("http://127.0.0.1:%1").arg(backend->port()));
    runSync(credentials->refreshFromCloud());
    EXPECT_EQ(keyRequests(), 0);
    EXPECT_FALSE(secure->data().contains("lan_psk:u1"));
}

TEST_F(LanCredentialsTest, AnotherAccountNeverSignsWithThePreviousKey)
{
    signInAs("u1");
    serveKey("K1");
    runSync(credentials->refreshFromCloud());
    ASSERT_EQ(runSync(credentials->get())->id, "K1");

    signInAs("u2");  // the account switch saves another session
    // K1 is still stored under u1 and was handed out a moment ago, yet u2 must get nothing rather
    // than that pair.
    EXPECT_FALSE(runSync(credentials->get()));
    storeKey("u2", "K2");
    // The empty result just before must not stick: a pair stored later for the same user is found
    // without a new session.
    EXPECT_EQ(runSync(credentials->get())->id, "K2");

    // Signing out removes the account's pair and the memory forgets it.
    runSync(LanCredentials::removeStoredForUser("u2"));
    runSync(AuthStorage::clear());
    EXPECT_FALSE(secure->data().contains("lan_psk:u2"));
    EXPECT_FALSE(secure->data().contains("lan_psk_id:u2"));
    EXPECT_FALSE(runSync(credentials->get()));
    EXPECT_EQ(secure->data().value("lan_psk_id:u1"), "K1");  // only the leaving account's
}

TEST_F(LanCredentialsTest, AKeyArrivingAfterTheSessionChangedIsDropped)
{
    signInAs("u1");
    FakeResponse slow = FakeResponse::json(200, {{"pskId", "K1"}, {"psk", casoru::testing::kLanKey.toStdString()}});
    // The delay leaves room to change the session between the request and its answer.
    slow.delayMs = 200;
    backend->route("GET", "/account/lan-key", slow);
    bool done = false;
    spawnGuarded(
        [&]() -> QCoro::Task<> {
            co_await credentials->refreshFromCloud();
            done = true;
        },
        QStringLiteral("test.lan"));
    // Switching before the request is out would test a refresh for u2 instead of a late answer
    // meant for u1.
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return keyRequests() == 1; }));
    signInAs("u2");
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return done; }));
    // The late pair may go to neither account: u1 is no longer signed in, and under u2 it would be
    // another user's key.
    EXPECT_FALSE(secure->data().contains("lan_psk:u1"));
    EXPECT_FALSE(secure->data().contains("lan_psk:u2"));
    EXPECT_FALSE(runSync(credentials->get()));
}

TEST_F(LanCredentialsTest, SignersAskTheBackendForAMissingKeyAtMostOnceAMinute)
{
    signInAs("u1");
    // No key is served yet, so this attempt fails, but it still starts the pause: the call after
    // it sends nothing.
    EXPECT_FALSE(runSync(credentials->getOrRefresh()));
    EXPECT_EQ(keyRequests(), 1);
    EXPECT_FALSE(runSync(credentials->getOrRefresh()));
    EXPECT_EQ(keyRequests(), 1);
    serveKey("K1");
    // Exactly the spacing is enough for a second request. Once K1 has arrived, further calls are
    // answered without asking the backend.
    clock.advance(LanCredentials::kRefreshSpacingMs);
    EXPECT_EQ(runSync(credentials->getOrRefresh())->id, "K1");
    EXPECT_EQ(keyRequests(), 2);
    EXPECT_EQ(runSync(credentials->getOrRefresh())->id, "K1");
    EXPECT_EQ(keyRequests(), 2);
}

// ---- through the real Secret Service, in a new process ----

TEST(LanCredentials_Child, RefreshSwitchAndSignOut)
{
    // Meant to run through runSelf() from the test below, which supplies the keyring and the
    // environment.
    CASORU_CHILD_ONLY();
    casoru::testing::FakeBackend backend;
    // There is no fixture here, so the configuration that leads to the fake backend is installed
    // by hand, before anything uses the API.
    AppConfig config = AppConfig::builtInDefaults();
    config.production.apiBaseUrl = backend.baseUrl();
    installAppConfig(config);
    // The field names are capitalised here, unlike the pskId and psk of the other tests. The pair
    // expected below shows that this spelling is read as well.
    backend.route("GET", "/account/lan-key",
                  FakeResponse::json(200, {{"PskId", "K-child"}, {"Psk", casoru::testing::kLanKey.toStdString()}}));
    runSync(AuthStorage::save("token-a", "refresh-a", "user-a"));
    LanCredentials credentials;
    runSync(credentials.refreshFromCloud());
    ASSERT_EQ(runSync(credentials.get()), (LanKeyPair{"K-child", casoru::testing::kLanKey}));
    // Makes sure the pair above went through the Secret Service and not through another kind of
    // store.
    EXPECT_EQ(SecureStore::instance().backendName(), "secret-service");
    // Another account: the first one's pair is not this one's.
    runSync(AuthStorage::save("token-b", "refresh-b", "user-b"));
    EXPECT_FALSE(runSync(credentials.get()));
    // user-b is signed in by now, so the removal has to go by the id it is given and not by the
    // current session. Without the variable user-a's pair stays behind for the parent to find.
    if (qEnvironmentVariable("LAN_CHILD_SIGN_OUT") == QLatin1String("1"))
        runSync(LanCredentials::removeStoredForUser("user-a"));
}

TEST(LanCredentialsSecretService, PairIsKeptPerUserAndGoesAtSignOut)
{
    casoru::testing::PrivateSecretService keyring;
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
    QTemporaryDir root;
    QProcessEnvironment env = keyring.environment();
    env.insert("CASORU_TEST_APP_ROOT", root.path());
    // The first run does not sign out. The child has ended before the lookups, so what they find
    // was really kept by the keyring.
    auto r = casoru::testing::runSelf("LanCredentials_Child.RefreshSwitchAndSignOut", env);
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(keyring.lookup({{"application", "casoru"}, {"key", "lan_psk_id:user-a"}}), "K-child");
    EXPECT_EQ(keyring.lookup({{"application", "casoru"}, {"key", "lan_psk:user-a"}}), casoru::testing::kLanKey);
    // An entry that does not exist is looked up as an empty text, so this says that no pair was
    // stored without a user id.
    EXPECT_EQ(keyring.lookup({{"application", "casoru"}, {"key", "lan_psk"}}), "");
    // Same keyring, now with the sign-out. The empty lookups after it mean something only because
    // the first run proved that the entries get written.
    r = casoru::testing::runSelf("LanCredentials_Child.RefreshSwitchAndSignOut", env, {{"LAN_CHILD_SIGN_OUT", "1"}});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(keyring.lookup({{"application", "casoru"}, {"key", "lan_psk:user-a"}}), "");
    EXPECT_EQ(keyring.lookup({{"application", "casoru"}, {"key", "lan_psk_id:user-a"}}), "");
}

}  // namespace
}  // namespace casoru
