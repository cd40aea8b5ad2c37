/*
 * Saves, reads, migrates and clears login sessions through AuthStorage, then checks the outcome
 * both through its own calls and directly in the secure store and the preferences. Coroutines are
 * mostly run to their end by runSync; the race tests start a read with spawnGuarded so that
 * another call can overtake it. AuthStorage keeps state between calls (a copy in memory, an epoch,
 * a refresh lock and a note that migration was tried), so the order of statements within a test
 * matters. The child tests at the end run one after another in new processes, each reading what
 * the one before it stored.
 */
#include <gtest/gtest.h>

#include "app/core/spawn.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/shared/services/auth_storage.h"
#include "tests/support/async_test.h"
#include "tests/support/child_process.h"
#include "tests/support/core_fixture.h"
#include "tests/support/secret_service_fixture.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using casoru::testing::jwt;
using casoru::testing::runSync;
using Json = nlohmann::ordered_json;

class AuthStorageTest : public casoru::testing::CoreFixture {};

TEST_F(AuthStorageTest, SaveFillsUserIdAndExpiryFromTheTokenAndNormalisesProvider)
{
    // The user id argument is empty, so the id comes from the "sub" claim. "exp" is given as text
    // here: 1700000000 seconds after 1970 is 2023-11-14T22:13:20 UTC, stored with milliseconds.
    runSync(AuthStorage::save(jwt({{"sub", "s-9"}, {"exp", "1700000000"}}), "r1", "",
                              {.role = "admin", .provider = "Google", .providerToken = "gtok"}));
    // This refers to the live map, so the checks after the later saves see their effect without
    // fetching it again.
    const auto& d = secure().data();
    EXPECT_EQ(d.value("auth_user_id"), "s-9");
    EXPECT_EQ(d.value("auth_expire_date"), "2023-11-14T22:13:20.000Z");
    EXPECT_EQ(d.value("auth_provider"), "google");
    EXPECT_EQ(d.value("auth_provider_token"), "gtok");
    EXPECT_EQ(d.value("auth_role"), "admin");
    // No refresh expiry was passed in, and a missing value leaves no key behind rather than an
    // empty one.
    EXPECT_FALSE(d.contains("auth_refresh_expire_date"));

    // The next session has no role, no provider and a fractional "exp":
    // what the earlier one stored goes.
    runSync(AuthStorage::save("one-segment-token", "r2", "", {.provider = ""}));
    // value() also answers an empty string for a missing key, so this holds whether the id is
    // stored empty or not at all.
    EXPECT_EQ(d.value("auth_user_id"), "");
    for (const char* gone : {"auth_role", "auth_provider", "auth_provider_token", "auth_expire_date"})
        EXPECT_FALSE(d.contains(gone)) << gone;
    // Neither the empty explicit expiry nor the fractional "exp" yields a date, so no expiry key
    // is written. The user id is still taken from the same token, so one unusable claim does not
    // spoil the others.
    runSync(AuthStorage::save(jwt({{"UserId", "5"}, {"exp", 1700000000.5}}), "r3", "", {.expireDateUtc = ""}));
    EXPECT_FALSE(d.contains("auth_expire_date"));
    const SessionRecord s = runSync(AuthStorage::read());
    EXPECT_EQ(s.userId, "5");
    EXPECT_EQ(s.expireDate, std::nullopt);
    EXPECT_EQ(s.provider, std::nullopt);
}

TEST_F(AuthStorageTest, ExplicitValuesWinOverTheToken)
{
    // Both the id and the expiry are in the token as well, with different values, so the checks
    // show which source wins.
    runSync(AuthStorage::save(
        jwt({{"userId", "from-token"}, {"exp", 1700000000}}), "r", "given",
        {.expireDateUtc = "2030-01-01T00:00:00.000Z", .refreshExpireDateUtc = "2031-01-01T00:00:00.000Z"}));
    const SessionRecord s = runSync(AuthStorage::read());
    EXPECT_EQ(s.userId, "given");
    EXPECT_EQ(s.expireDate, "2030-01-01T00:00:00.000Z");
    EXPECT_EQ(s.refreshTokenExpireDate, "2031-01-01T00:00:00.000Z");
    // entry() finds a field by its name and has to agree with the member of the record.
    EXPECT_EQ(s.entry("refreshTokenExpireDate"), s.refreshTokenExpireDate);
}

TEST_F(AuthStorageTest, UserIdFromTokenTable)
{
    // "UserId" goes before "userId", and that before "sub". A claim that is a number or an empty
    // string does not end the search: {"UserId": 12, "sub": "c"} gives "c". A token without a
    // payload part, or whose payload is not Base64, not valid text or not a JSON object, gives no
    // id instead of throwing.
    struct Case {
        std::optional<QString> token;
        std::optional<QString> expected;
    } cases[] = {
        {jwt({{"UserId", "a"}, {"userId", "b"}, {"sub", "c"}}), "a"},
        {jwt({{"userId", "b"}, {"sub", "c"}}), "b"},
        {jwt({{"UserId", 12}, {"sub", "c"}}), "c"},  // a number is passed over
        {jwt({{"UserId", ""}, {"jti", "j"}}), "j"},
        {jwt({{"Jti", "J"}}), "J"},
        {jwt({{"name", "x"}}), std::nullopt},
        {jwt(Json::array({1, 2})), std::nullopt},
        {QString("a.%%%.c"), std::nullopt},
        {QString("only-one-part"), std::nullopt},
        {QString("a.") + QByteArray("\xff\xfe").toBase64(QByteArray::Base64UrlEncoding), std::nullopt},
        {QString(""), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AuthStorage::userIdFromToken(c.token), c.expected) << c.token.value_or("<none>").toStdString();
}

TEST_F(AuthStorageTest, JwtExpiryTable)
{
    // Whole seconds are accepted as a JSON integer or as text made of digits. The JSON type
    // decides, not the value: 1700000000.0 is refused although it has no fraction. 99999999999999
    // seconds would fall millions of years ahead, past what a four-digit year can hold, and gives
    // no date.
    struct Case {
        Json exp;
        std::optional<QString> expected;
    } cases[] = {
        {1700000000, "2023-11-14T22:13:20.000Z"},
        {"1700000000", "2023-11-14T22:13:20.000Z"},
        {0, "1970-01-01T00:00:00.000Z"},
        {1700000000.5, std::nullopt},
        {1700000000.0, std::nullopt},
        {"1700000000.5", std::nullopt},
        {"soon", std::nullopt},
        {true, std::nullopt},
        {nullptr, std::nullopt},
        {99999999999999LL, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AuthStorage::jwtExpIsoUtc(jwt({{"exp", c.exp}})), c.expected) << c.exp.dump();
    // A token without "exp" and an empty token both answer nothing, like an unusable value.
    EXPECT_EQ(AuthStorage::jwtExpIsoUtc(jwt({{"sub", "x"}})), std::nullopt);
    EXPECT_EQ(AuthStorage::jwtExpIsoUtc(""), std::nullopt);
}

TEST_F(AuthStorageTest, LegacySessionInPreferencesMovesOnceToTheSecureStore)
{
    // Only the token carries the user id here; no auth_user_id is put into the preferences.
    const QString token = jwt({{"UserId", "77"}});
    prefs().setString("auth_token", token);
    prefs().setString("auth_refresh_token", "legacy-refresh");
    prefs().setString("auth_role", "");  // empty: not copied
    prefs().setString("app_theme_mode", "dark");
    secure().data()["auth_refresh_token"] = "newer-refresh";  // already there: kept

    // The first read also performs the move, so no separate migration call is needed before it.
    const SessionRecord s = runSync(AuthStorage::read());
    EXPECT_EQ(s.token, token);
    EXPECT_EQ(s.userId, "77");  // from the token, as auth_user_id was not kept
    EXPECT_EQ(s.refreshToken, "newer-refresh");
    // The session keys leave the preferences even when their value was not copied: the role was
    // empty, and the refresh token lost to the newer one. The theme setting is not part of the
    // session and stays.
    for (const char* key : {"auth_token", "auth_refresh_token", "auth_user_id", "auth_role", "auth_expire_date",
                            "auth_refresh_expire_date"})
        EXPECT_FALSE(prefs().contains(key)) << key;
    EXPECT_EQ(secure().data().value("auth_token"), token);
    EXPECT_FALSE(secure().data().contains("auth_role"));
    EXPECT_EQ(prefs().getString("app_theme_mode"), "dark");
}

TEST_F(AuthStorageTest, LegacyValueThatIsNotTextLeavesTheKeysForTheNextStart)
{
    prefs().setString("auth_token", "t");
    // A number under a key that should hold text stops the move as a whole, so the readable
    // auth_token stays in the preferences too.
    prefs().setInt("auth_user_id", 12);
    runSync(AuthStorage::read());
    EXPECT_TRUE(prefs().contains("auth_token"));
    EXPECT_TRUE(prefs().contains("auth_user_id"));
    // Not tried again in this process, even after the value is mended...
    prefs().setString("auth_user_id", "12");
    // Forgets that the migration was already tried, which otherwise lasts as long as the process.
    AuthStorage::simulateRestartForTest();  // ...but at the next start
    runSync(AuthStorage::migrateLegacyIfNeeded());
    EXPECT_FALSE(prefs().contains("auth_user_id"));
    EXPECT_EQ(secure().data().value("auth_user_id"), "12");
}

TEST_F(AuthStorageTest, SaveIfEpochAfterAClearStoresNothing)
{
    runSync(AuthStorage::save("t1", "r1", "1"));
    // Stands for work that began before the logout, such as a token refresh, and wants to store
    // its result afterwards.
    const quint64 before = AuthStorage::epoch();
    runSync(AuthStorage::clear());
    // The clear raised the epoch, so the number taken earlier no longer fits and the late result
    // is refused with false. Without this check a slow refresh would bring back a session the user
    // had ended.
    EXPECT_FALSE(runSync(AuthStorage::saveIfEpoch(before, "t2", "r2", "1")));
    EXPECT_EQ(runSync(AuthStorage::read()), SessionRecord{});
    EXPECT_TRUE(secure().data().isEmpty());

    // Unchanged epoch: stored, and the epoch stays as it was.
    const quint64 now = AuthStorage::epoch();
    EXPECT_TRUE(runSync(AuthStorage::saveIfEpoch(now, "t3", "r3", "1")));
    EXPECT_EQ(AuthStorage::epoch(), now);
    EXPECT_EQ(runSync(AuthStorage::read()).token, "t3");
    AuthStorage::bumpEpoch();  // an account switch
    // The session t3 is still stored; a changed epoch alone is enough to refuse the save.
    EXPECT_FALSE(runSync(AuthStorage::saveIfEpoch(now, "t4", "r4", "1")));
}

TEST_F(AuthStorageTest, ClearRemovesSessionFromBothStores)
{
    runSync(AuthStorage::save("t", "r", "1", {.role = "x", .provider = "github", .providerToken = "p"}));
    secure().data()["saved_accounts"] = "[]";  // another part's item
    prefs().setString("auth_token", "stale legacy copy");
    const quint64 before = AuthStorage::epoch();
    runSync(AuthStorage::clear());
    EXPECT_GT(AuthStorage::epoch(), before);
    // Comparing the whole key list shows both that no session key is left and that the foreign
    // item survived.
    EXPECT_EQ(secure().data().keys(), QStringList{"saved_accounts"});
    EXPECT_FALSE(prefs().contains("auth_token"));
    EXPECT_EQ(runSync(AuthStorage::getUserId()), std::nullopt);
}

TEST_F(AuthStorageTest, StoreFailures)
{
    // A failing write keeps the session in memory.
    secure().setFailing(true);
    // The store refuses the write, yet save() does not throw.
    runSync(AuthStorage::save("t", "r", "9"));
    // The store still fails, so this answer can only come from the copy in memory.
    EXPECT_EQ(runSync(AuthStorage::read()).userId, "9");
    // A failing deletion reaches the caller, after the copy was dropped.
    EXPECT_THROW(runSync(AuthStorage::clear()), SecureStoreError);
    // A failing read answers the empty record and keeps no copy.
    EXPECT_EQ(runSync(AuthStorage::read()), SessionRecord{});
    // Unlike read(), getUserId() lets the store's error through, so a caller can tell "no user"
    // from "store not readable".
    EXPECT_THROW(runSync(AuthStorage::getUserId()), SecureStoreError);
    secure().setFailing(false);
    secure().data()["auth_user_id"] = "10";
    // Had the failed read kept its empty record as the copy, the id put straight into the store
    // would not be seen here.
    EXPECT_EQ(runSync(AuthStorage::read()).userId, "10");
}

TEST_F(AuthStorageTest, ReadThatWaitedNeverInstallsAnOlderRecord)
{
    // Store operations now finish later, so a read is suspended between asking the store and
    // getting its answer.
    secure().setAsync(true);
    secure().data()["auth_token"] = "old";
    secure().data()["auth_user_id"] = "1";
    std::optional<SessionRecord> waited;
    spawnGuarded([&]() -> QCoro::Task<> { waited = co_await AuthStorage::read(); });
    runSync(AuthStorage::save("new", "r", "2"));  // while that read waits on the store
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return waited.has_value(); }));
    // The waiting read asked while "old" was stored, but a save completed meanwhile. It has to
    // hand out the newer record and must not overwrite the copy in memory with the older one.
    EXPECT_EQ(waited->token, "new");
    EXPECT_EQ(runSync(AuthStorage::read()).token, "new");

    // Same with a clear: the session stays gone.
    AuthStorage::simulateRestartForTest();
    waited.reset();
    spawnGuarded([&]() -> QCoro::Task<> { waited = co_await AuthStorage::read(); });
    runSync(AuthStorage::clear());
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return waited.has_value(); }));
    EXPECT_EQ(*waited, SessionRecord{});
    EXPECT_EQ(runSync(AuthStorage::read()), SessionRecord{});
}

TEST_F(AuthStorageTest, RefreshLockIsHeldByOneCallerAtATime)
{
    // An empty result means the caller now holds the lock and has to call endRefresh(). A future
    // means another caller holds it, and finishes when that one is done.
    EXPECT_FALSE(AuthStorage::beginRefresh().has_value());
    std::optional<QFuture<void>> wait = AuthStorage::beginRefresh();
    ASSERT_TRUE(wait.has_value());
    bool released = false;
    spawnGuarded([&, f = *wait]() -> QCoro::Task<> {
        // The captured future is const inside the lambda, so a copy is awaited.
        QFuture<void> copy = f;
        co_await copy;
        released = true;
    });
    // Gives the waiter a chance to run, so that a future that had finished too early would show.
    QCoreApplication::processEvents();
    EXPECT_FALSE(released);
    AuthStorage::endRefresh();
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return released; }));
    // Waking a waiter does not hand it the lock; whoever calls beginRefresh() next gets it.
    EXPECT_FALSE(AuthStorage::beginRefresh().has_value());  // free again
    AuthStorage::endRefresh();
    AuthStorage::endRefresh();  // free: nothing happens
}

TEST_F(AuthStorageTest, RefreshUnrecoverableTable)
{
    casoru::testing::VirtualClock clock(QDateTime::fromString("2025-06-01T12:00:00Z", Qt::ISODate));
    // Without a refresh token nothing can be renewed, whatever the expiry says. With one, only a
    // readable expiry in the past counts: a missing or malformed date answers false. Offsets are
    // respected, so 13:30 at +02:00 is 11:30 UTC, before the clock's 12:00.
    struct Case {
        std::optional<QString> token;
        std::optional<QString> expiry;
        bool expected;
    } cases[] = {
        {std::nullopt, "2099-01-01T00:00:00Z", true},
        {QString(""), std::nullopt, true},
        {QString("t"), std::nullopt, false},
        {QString("t"), QString(""), false},
        {QString("t"), QString("not a date"), false},
        {QString("t"), QString("2025-06-01T11:59:59Z"), true},
        {QString("t"), QString("2025-06-01T12:00:01.000Z"), false},
        {QString("t"), QString("2025-06-01T13:30:00+02:00"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AuthStorage::isRefreshUnrecoverable(c.token, c.expiry), c.expected)
            << c.token.value_or("<none>").toStdString() << " " << c.expiry.value_or("<none>").toStdString();
    // The refresh token runs out ten seconds after the clock's start. The answer changes once the
    // clock has passed that moment, with nothing saved in between.
    runSync(AuthStorage::save("t", "r", "1", {.refreshExpireDateUtc = "2025-06-01T12:00:10.000Z"}));
    EXPECT_FALSE(runSync(AuthStorage::isSessionUnrecoverable()));
    clock.advance(11000);
    EXPECT_TRUE(runSync(AuthStorage::isSessionUnrecoverable()));
}

// ---- through the real Secret Service, in new processes ----

TEST(AuthStorage_Child, SaveSession)
{
    CASORU_CHILD_ONLY();
    runSync(AuthStorage::save(jwt({{"UserId", "12"}, {"exp", "1700000000"}}), "refresh-1", "",
                              {.role = "member",
                               .refreshExpireDateUtc = "2030-01-01T00:00:00.000Z",
                               .provider = "Google",
                               .providerToken = "g-token"}));
}

TEST(AuthStorage_Child, ReadSessionThenSaveFractionalExpiry)
{
    CASORU_CHILD_ONLY();
    const SessionRecord s = runSync(AuthStorage::read());
    // The token is built again from the same claims, so jwt() has to give the same text for the
    // same input in each process.
    EXPECT_EQ(s.token, jwt({{"UserId", "12"}, {"exp", "1700000000"}}));
    EXPECT_EQ(s.refreshToken, "refresh-1");
    EXPECT_EQ(s.userId, "12");
    EXPECT_EQ(s.role, "member");
    EXPECT_EQ(s.expireDate, "2023-11-14T22:13:20.000Z");
    EXPECT_EQ(s.refreshTokenExpireDate, "2030-01-01T00:00:00.000Z");
    EXPECT_EQ(s.provider, "google");
    EXPECT_EQ(s.providerToken, "g-token");
    // Makes sure the values came from the real service and not from another backend.
    EXPECT_EQ(SecureStore::instance().backendName(), "secret-service");
    // This save names no role, provider or refresh expiry and carries a fractional "exp", so the
    // next step can check that the older values are gone from the service as well.
    runSync(AuthStorage::save(jwt({{"UserId", "12"}, {"exp", 1700000000.25}}), "refresh-2", "12"));
}

TEST(AuthStorage_Child, ReadAfterFractionalExpiry)
{
    CASORU_CHILD_ONLY();
    const SessionRecord s = runSync(AuthStorage::read());
    EXPECT_EQ(s.refreshToken, "refresh-2");
    EXPECT_EQ(s.expireDate, std::nullopt);
    EXPECT_EQ(s.provider, std::nullopt);
    EXPECT_EQ(s.role, std::nullopt);
}

TEST(AuthStorageSecretService, SessionSurvivesANewProcess)
{
    casoru::testing::PrivateSecretService keyring;
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
    QTemporaryDir root;
    // All steps share this environment and app root, so what one process stores is there for the
    // next.
    QProcessEnvironment env = keyring.environment();
    env.insert("CASORU_TEST_APP_ROOT", root.path());
    for (const char* step : {"AuthStorage_Child.SaveSession", "AuthStorage_Child.ReadSessionThenSaveFractionalExpiry",
                             "AuthStorage_Child.ReadAfterFractionalExpiry"}) {
        const auto r = casoru::testing::runSelf(step, env);
        // Stops at the first failing step, as the later ones depend on what it should have stored.
        ASSERT_EQ(r.exitCode, 0) << step << "\n" << r.output.toStdString();
    }
    EXPECT_EQ(keyring.lookup({{"application", "casoru"}, {"key", "auth_refresh_token"}}), "refresh-2");
    // The lookup answers an empty string for the items the second save removed.
    EXPECT_EQ(keyring.lookup({{"application", "casoru"}, {"key", "auth_expire_date"}}), "");
    EXPECT_EQ(keyring.lookup({{"application", "casoru"}, {"key", "auth_provider"}}), "");
    // Nothing of the session landed in the preferences file.
    QFile prefsFile(QDir(root.path()).filePath("support/preferences.db"));
    // The file need not exist, in which case nothing was written to it. The prefix "refresh-"
    // covers both refresh tokens used by the steps.
    if (prefsFile.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(prefsFile.readAll().contains("refresh-"));
    }
}
