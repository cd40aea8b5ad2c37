/*
 * Runs the push registration code against a fake backend on this machine and checks both what goes
 * out and what stays in the preferences. The fixture points the production API base at that
 * backend, so each logout call leaves a recorded request whose keys, values and count can be read
 * back. Debug lines are captured where the outcome shows nowhere else, such as a failed call. The
 * last test builds the logout payload directly, without the fixture or a network.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/platform/preferences_store.h"
#include "app/platform/push_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/push_registration.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/fake_backend.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

class PushRegistrationTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        backend_ = std::make_unique<FakeBackend>();
        backend_->route("POST", "/token/logout", FakeResponse::json(200, Json{{"success", true}}));
        useBase(backend_->baseUrl());
    }
    // The default configuration goes back in before the backend is destroyed, so the installed one
    // never names an address that nobody serves.
    void TearDown() override
    {
        installAppConfig(AppConfig::builtInDefaults());
        backend_.reset();
        CoreFixture::TearDown();
    }
    // Replaces the whole installed configuration: everything but the production API base returns
    // to the built-in defaults, so a second call keeps nothing of the first.
    void useBase(const QString& base)
    {
        AppConfig config = AppConfig::builtInDefaults();
        config.production.apiBaseUrl = base;
        installAppConfig(config);
    }
    // Asks the backend afresh on each call, so the count grows as a test goes on.
    QList<RecordedRequest> logouts() const { return backend_->requestsTo("POST", "/token/logout"); }
    std::unique_ptr<FakeBackend> backend_;
};

TEST_F(PushRegistrationTest, DeviceIdIsMadeOnceAndKept)
{
    const QString first = runSync(pushDeviceId());
    // The pattern is that of a random (version 4) UUID in lower case: the third group starts with
    // 4 and the fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    EXPECT_EQ(prefs().getString(kPushDeviceIdKey), first);
    EXPECT_EQ(runSync(pushDeviceId()), first);
    PreferencesStore::resetInstance();  // next start
    EXPECT_EQ(runSync(pushDeviceId()), first);
}

TEST_F(PushRegistrationTest, LogoutRequestCarriesTheSessionFieldsInOrder)
{
    ScopedDebugCapture debug;
    const QString deviceId = runSync(pushDeviceId());
    runSync(unregisterPushToken("12", {.refreshToken = "r-1", .provider = "google", .providerToken = "g-1"}));
    ASSERT_EQ(logouts().size(), 1);
    const RecordedRequest r = logouts().at(0);
    // List equality also compares the order. No push token was stored, so no pushToken key stands
    // between platform and deviceId.
    EXPECT_EQ(r.jsonKeys(),
              (QStringList{"userId", "platform", "deviceId", "refreshToken", "provider", "providerToken"}));
    EXPECT_EQ(r.json["userId"], "12");
    EXPECT_EQ(r.json["platform"], "linux");
    EXPECT_EQ(r.json["deviceId"], deviceId.toStdString());
    EXPECT_EQ(r.json["refreshToken"], "r-1");
    EXPECT_EQ(r.json["provider"], "google");
    EXPECT_EQ(r.json["providerToken"], "g-1");
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_TRUE(r.header("authorization").isEmpty());
    EXPECT_TRUE(debug.contains("Push unregister response 200"));
}

TEST_F(PushRegistrationTest, StoredPushTokenIsSentAndThenRemoved)
{
    prefs().setString(kPushTokenKey, "push-abc");
    // An empty refresh token and an absent provider must leave no key behind, not an empty value.
    runSync(unregisterPushToken("12", {.refreshToken = "", .provider = std::nullopt}));
    ASSERT_EQ(logouts().size(), 1);
    EXPECT_EQ(logouts()[0].jsonKeys(), (QStringList{"userId", "platform", "pushToken", "deviceId"}));
    EXPECT_EQ(logouts()[0].json["pushToken"], "push-abc");
    EXPECT_FALSE(prefs().contains(kPushTokenKey));
}

TEST_F(PushRegistrationTest, AnyStatusCountsAsDone)
{
    ScopedDebugCapture debug;
    // Takes the place of the 200 answer set up by the fixture.
    backend_->route("POST", "/token/logout", FakeResponse::json(500, Json{{"success", false}}));
    prefs().setString(kPushTokenKey, "push-abc");
    runSync(unregisterPushToken("12"));
    EXPECT_TRUE(debug.contains("Push unregister response 500"));
    EXPECT_FALSE(prefs().contains(kPushTokenKey));
}

TEST_F(PushRegistrationTest, ForcedLogoutNeverSendsSessionTokens)
{
    // A full session is in storage here, so the short key list below shows that the forced logout
    // leaves it out although it could be read.
    runSync(AuthStorage::save("t", "refresh-still-here", "12", {.provider = "github", .providerToken = "gh"}));
    prefs().setString(kPushTokenKey, "push-abc");
    runSync(deregisterPushTokensForForcedLogout("12"));
    ASSERT_EQ(logouts().size(), 1);
    EXPECT_EQ(logouts()[0].jsonKeys(), (QStringList{"userId", "platform", "pushToken", "deviceId"}));
    EXPECT_FALSE(logouts()[0].body.contains("refresh-still-here"));
    EXPECT_FALSE(prefs().contains(kPushTokenKey));

    runSync(deregisterPushTokensForForcedLogout(""));  // no user: nothing is sent
    EXPECT_EQ(logouts().size(), 1);
}

TEST_F(PushRegistrationTest, RefusedConnectionStillRemovesThePushToken)
{
    ScopedDebugCapture debug;
    // The configuration still holds the backend's address, so the connection goes to a port that
    // no longer listens.
    backend_->stop();
    prefs().setString(kPushTokenKey, "push-abc");
    runSync(unregisterPushToken("12", {.refreshToken = "r"}));
    EXPECT_FALSE(prefs().contains(kPushTokenKey));
    ASSERT_EQ(debug.matching("Push unregister failed: ").size(), 1);
    EXPECT_TRUE(debug.matching("Push unregister failed: ")[0].contains("refused", Qt::CaseInsensitive));

    // The first call removed the stored token, so the forced logout needs one of its own to
    // remove.
    prefs().setString(kPushTokenKey, "push-def");
    runSync(deregisterPushTokensForForcedLogout("12"));
    EXPECT_FALSE(prefs().contains(kPushTokenKey));
    EXPECT_EQ(debug.matching("Forced-logout push deregister failed: ").size(), 1);
    // Failure lines must not give away either push token.
    for (const QString& line : debug.lines())
        EXPECT_FALSE(line.contains("push-abc") || line.contains("push-def"));
}

TEST_F(PushRegistrationTest, StalledServerIsGivenUpOnAfterTheTimeout)
{
    ScopedDebugCapture debug;
    VirtualClock clock;
    FakeResponse hang;
    hang.hang = true;
    backend_->route("POST", "/token/logout", hang);
    prefs().setString(kPushTokenKey, "push-abc");
    bool done = false;
    // Started without waiting for its end, because the test itself has to move the virtual clock
    // while the request hangs.
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await unregisterPushToken("12");
        done = true;
    });
    // The request must have arrived before the clock moves, so that the time advanced below counts
    // against a call under way.
    ASSERT_TRUE(waitUntil([&] { return logouts().size() == 1; }));
    // Checks the exact limit: one millisecond short of it the call still waits, and the next
    // millisecond ends it.
    clock.advance(kLogoutTimeoutMs - 1);
    EXPECT_FALSE(done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(debug.contains("Push unregister failed: the logout request timed out"));
    EXPECT_FALSE(prefs().contains(kPushTokenKey));
}

TEST_F(PushRegistrationTest, PlainHttpBaseIsNeverSentTheRefreshToken)
{
    ScopedDebugCapture debug;
    // The port is the fake backend's own, so an attempt over plain HTTP would show up in the
    // connection count. Zero means the call gave up before connecting.
    useBase(QStringLiteral("http://localhost:%1").arg(backend_->port()));
    runSync(unregisterPushToken("12", {.refreshToken = "r-1"}));
    EXPECT_EQ(backend_->connectionCount(), 0);
    EXPECT_TRUE(debug.contains("Push unregister failed: the API base is not HTTPS"));
}

TEST_F(PushRegistrationTest, RegisteringOnTheDesktopOnlyWritesADebugLine)
{
    ScopedDebugCapture debug;
    runSync(registerPushToken("12"));
    EXPECT_TRUE(debug.contains("Push notifications are not supported on this platform."));
    EXPECT_FALSE(PushService::instance().isSupported());
    EXPECT_FALSE(prefs().contains(kPushTokenKey));
    // Looks at requests to every path, not only the logout route.
    EXPECT_TRUE(backend_->requests().isEmpty());
}

TEST(LogoutPayloadTest, OptionalFieldsOnlyWhenGivenAndNotEmpty)
{
    struct Case {
        std::optional<QString> deviceId, pushToken;
        LogoutTokens tokens;
        QStringList keys;
    } cases[] = {
        {std::nullopt, std::nullopt, {}, {"userId", "platform"}},
        {QString("d"), QString(""), {.refreshToken = ""}, {"userId", "platform", "deviceId"}},
        {QString("d"),
         QString("p"),
         {.refreshToken = "r", .provider = "g", .providerToken = "t"},
         {"userId", "platform", "pushToken", "deviceId", "refreshToken", "provider", "providerToken"}},
        {std::nullopt, std::nullopt, {.providerToken = "t"}, {"userId", "platform", "providerToken"}},
    };
    for (const auto& c : cases) {
        const Json p = buildLogoutPayload(c.deviceId, c.pushToken, "u", c.tokens);
        QStringList keys;
        // Keys are collected in the payload's own order, which must be the order of insertion:
        // sorted by name, platform would come before userId.
        for (auto it = p.begin(); it != p.end(); ++it)
            keys << QString::fromStdString(it.key());
        EXPECT_EQ(keys, c.keys);
    }
    // The user id is written even when empty, unlike the optional fields.
    EXPECT_EQ(buildLogoutPayload({}, {}, "").dump(), R"({"userId":"","platform":"linux"})");
}
