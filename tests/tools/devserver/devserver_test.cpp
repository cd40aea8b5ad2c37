// The local backend speaks what the application sends: sign-up, verification,
// sign-in, refresh, logout, reset, profile and settings, two-step
// verification, sessions, account deletion and data export, over real HTTPS
// on loopback; and it keeps its data in its file across runs.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <csignal>

#include "app/platform/app_config.h"
#include "app/platform/tls_trust.h"
#include "app/shared/services/signalr_hub_client.h"
#include "app/shared/utils/json_read.h"
#include "tests/support/async_test.h"
#include "tests/support/test_ca.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_clock.h"
#include "tools/devserver/dev_server.h"
#include "tools/devserver/device_simulator.h"

using namespace casoru;
using namespace casoru::devserver;

namespace {

// Runs DevServer inside the test or as a separate program and talks to it as the application does:
// HTTPS requests through send(), hub links through SignalRHubClient, with looks into
// server.store() to confirm the outcome. Codes that would be mailed or texted are caught in the
// fixture's codes list, which the tests read back to finish a flow. Account tests create the demo
// account, sign in and pass the access token on as the bearer. Tests of saved data and of the
// program keep their files in a temporary directory.
struct Answer {
    // Stays 0 when no HTTP answer came at all, for example when the connection was refused.
    int status = 0;
    // Holds a discarded JSON value when the answer's body is empty or not JSON.
    Json body;
};

// GoogleTest builds a new fixture for each test, so the server, its accounts and the caught codes
// are never shared between tests.
class DevServerTest : public ::testing::Test {
protected:
    DevServer server;
    QNetworkAccessManager http;
    // Codes in the order they were sent; codes[0] is the oldest since the list was last cleared.
    QStringList codes;

    void SetUp() override
    {
        server.log = [](const QString&) {};
        // Keeps the code and drops the other two arguments, so a test that asks for an email code
        // and then an SMS code tells them apart by position: codes[0], then codes[1].
        server.store().onCodeSent = [this](const QString&, const QString&, const QString& code) { codes << code; };
    }

    // Sends one request and waits for its answer, whatever the status, so a test can check
    // refusals as easily as successes. Leaving out the bearer sends the request without an
    // Authorization header.
    Answer send(const QByteArray& method, const QString& path, const Json& body = nullptr, const QUrlQuery& query = {},
                const QString& bearer = {})
    {
        QUrl url(server.baseUrl() + path);
        // Replaces the whole query of the URL, even with an empty one, so parameters have to come
        // in through query; a "?" written into path would be lost.
        url.setQuery(query);
        QNetworkRequest req(url);
        // Uses the application's own trust settings, since the server's certificate comes from its
        // own CA and not from a public one.
        TlsTrust::apply(req);
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!bearer.isEmpty())
            req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        // A null body is sent as no bytes at all; dumping it would send the text "null".
        QNetworkReply* reply =
            http.sendCustomRequest(req, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        // The reply arrives through this thread's event loop, so the wait has to keep events
        // running and must not simply block.
        EXPECT_TRUE(casoru::testing::waitUntil([&] { return reply->isFinished(); }));
        Answer a;
        // Without an HTTP answer the attribute is an invalid QVariant, which toInt turns into 0.
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray raw = reply->readAll();
        // The last argument turns parse exceptions off, so a body that is not JSON still lets the
        // test check the status.
        a.body = Json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
        reply->deleteLater();
        return a;
    }

    // Signs in over the real route with a fixed device. The device name given here is the one the
    // session list shows later, and signing in twice makes two sessions even though the device id
    // is the same.
    Answer signIn(const QString& login, const QString& password)
    {
        QUrlQuery q;
        q.addQueryItem("useCookies", "false");
        return send("POST", "/token/create",
                    Json{{"userName", login.toStdString()},
                         {"password", password.toStdString()},
                         {"deviceId", "dev-1"},
                         {"deviceName", "CaSORU on Linux"}},
                    q);
    }
};

// A missing key or a value that is not text gives an empty string, so a wrong answer shows up as a
// failed comparison instead of an exception. The contains check must come first, since reading a
// missing key of a const JSON object is undefined.
std::string str(const Json& j, const char* key)
{
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// The demo account signed in from one more device.
struct SignedIn {
    DemoAccount demo;
    QString token;
    QString refreshToken;
};

class DevServerRoutesTest : public DevServerTest {
protected:
    // Goes through the sign-in route, unlike tokenFor, so the session carries the device name from
    // signIn. If signing in fails, both tokens are left empty and the check here reports it.
    SignedIn signInDemo()
    {
        SignedIn s;
        s.demo = server.createDemoAccount();
        const Json data = signIn(s.demo.email, s.demo.password).body["data"];
        s.token = QString::fromStdString(str(data, "token"));
        s.refreshToken = QString::fromStdString(str(data, "refreshToken"));
        EXPECT_FALSE(s.token.isEmpty());
        return s;
    }
    // Lists the account's sessions in the order the server gives them and marks the one that
    // belongs to the token with a star, for example "CaSORU on Linux*" next to "Pixel 8".
    QStringList sessionNames(const QString& token)
    {
        QStringList names;
        const Answer list = send("GET", "/token/sessions", nullptr, {}, token);
        for (const Json& e : list.body["data"]["sessions"])
            names << QString::fromStdString(str(e, "deviceName")) + (e["current"].get<bool>() ? "*" : "");
        return names;
    }
};

// Signs the demo account in on the store directly.
Json tokenFor(DevServer& server, const DemoAccount& demo)
{
    // Skips the sign-in route and its password. The result uses the same key names as the route's
    // data, so str() reads tokens from either.
    const IssuedTokens t = server.store().createSession(demo.userId, "dev-2", "Test");
    return Json{{"token", t.token.toStdString()}, {"refreshToken", t.refreshToken.toStdString()}};
}

}  // namespace

TEST_F(DevServerTest, DemoAccountSignsInAndReadsItsProfileAndSettings)
{
    const DemoAccount demo = server.createDemoAccount();
    EXPECT_GE(demo.password.size(), 12);
    // A second account gets a different password, so demo passwords are not one fixed value.
    EXPECT_NE(demo.password, server.createDemoAccount("other@casoru.test").password);

    const Answer wrong = signIn(demo.email, demo.password + "x");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_FALSE(wrong.body["success"].get<bool>());

    const Answer ok = signIn(" DEMO@casoru.test ", demo.password);
    ASSERT_EQ(ok.status, 200);
    const Json data = ok.body["data"];
    EXPECT_EQ(str(data, "userId"), demo.userId.toStdString());
    ASSERT_FALSE(str(data, "token").empty());
    EXPECT_TRUE(parseIsoTime(QString::fromStdString(str(data, "expireDate"))).has_value());

    const QString token = QString::fromStdString(str(data, "token"));
    QUrlQuery q;
    q.addQueryItem("userId", demo.userId);
    const Answer profile = send("GET", "/User/get", nullptr, q, token);
    ASSERT_EQ(profile.status, 200);
    EXPECT_EQ(str(profile.body["data"], "email"), "demo@casoru.test");
    // The user id is right but no token is sent: the id alone gives no access.
    EXPECT_EQ(send("GET", "/User/get", nullptr, q).status, 401);
    QUrlQuery someoneElse;
    // The opposite case: a valid token that asks for another user's profile gets the same 401.
    someoneElse.addQueryItem("userId", "1");
    EXPECT_EQ(send("GET", "/User/get", nullptr, someoneElse, token).status, 401);

    const Answer changed =
        send("PUT", "/Setting/update-track-user-location-option", Json{{"trackUserLocation", true}}, q, token);
    ASSERT_EQ(changed.status, 200);
    const Answer settings = send("GET", "/Setting/get", nullptr, q, token);
    // The setting is sent as trackUserLocation but read back as TrackUserLocation, so the two
    // spellings are not interchangeable here.
    EXPECT_TRUE(settings.body["data"]["TrackUserLocation"].get<bool>());
}

TEST_F(DevServerTest, SignUpNeedsTheMailedCodeBeforeSignIn)
{
    const Json body{{"firstName", "Anna"},     {"lastName", "X"},          {"email", "anna@x.com"},
                    {"phone", "+15551234567"}, {"userName", "anna@x.com"}, {"password", "long enough"},
                    {"language", "en"},        {"timezone", "UTC"}};
    const Answer added = send("POST", "/user/add", body);
    ASSERT_EQ(added.status, 200);
    ASSERT_TRUE(added.body["data"].is_string());
    const QString userId = QString::fromStdString(added.body["data"].get<std::string>());
    ASSERT_EQ(codes.size(), 1);
    // Signing up again with the same details answers 409. The account is not verified yet, so a
    // pending sign-up already holds the address.
    EXPECT_EQ(send("POST", "/user/add", body).status, 409);

    // The password is right, so this 403 means "not verified yet" and differs from the 401 that a
    // wrong password gets.
    EXPECT_EQ(signIn("anna@x.com", "long enough").status, 403);

    QUrlQuery bad;
    bad.addQueryItem("userId", userId);
    // Picks a value that is sure to differ from the real code: should that happen to be "000000",
    // "111111" is used instead.
    bad.addQueryItem("code", codes[0] == "000000" ? "111111" : "000000");
    EXPECT_EQ(send("POST", "/Verification/verify", nullptr, bad).status, 400);
    QUrlQuery good;
    good.addQueryItem("userId", userId);
    good.addQueryItem("code", codes[0]);
    // Succeeds after the failed attempt above, so one wrong guess does not use up the mailed code.
    EXPECT_EQ(send("POST", "/Verification/verify", nullptr, good).status, 200);
    // A code works once.
    EXPECT_EQ(send("POST", "/Verification/verify", nullptr, good).status, 400);
    EXPECT_EQ(signIn("anna@x.com", "long enough").status, 200);
}

TEST_F(DevServerTest, RefreshRotatesAndLogoutRevokes)
{
    const DemoAccount demo = server.createDemoAccount();
    const Json first = signIn(demo.email, demo.password).body["data"];
    // Needs no bearer: the refresh token in the body is enough to get a new pair.
    const Answer renewed = send("POST", "/token/refresh", Json{{"refreshToken", str(first, "refreshToken")}});
    ASSERT_EQ(renewed.status, 200);
    const std::string next = str(renewed.body["data"], "refreshToken");
    EXPECT_NE(next, str(first, "refreshToken"));
    // The old refresh token and access token are spent.
    EXPECT_EQ(send("POST", "/token/refresh", Json{{"refreshToken", str(first, "refreshToken")}}).status, 401);
    QUrlQuery q;
    q.addQueryItem("userId", demo.userId);
    EXPECT_EQ(send("GET", "/Setting/get", nullptr, q, QString::fromStdString(str(first, "token"))).status, 401);

    // Logs out with the newest refresh token. The first one was already spent by the refresh, so
    // its refusal would say nothing about logging out.
    EXPECT_EQ(send("POST", "/token/logout", Json{{"refreshToken", next}}).status, 200);
    EXPECT_EQ(send("POST", "/token/refresh", Json{{"refreshToken", next}}).status, 401);
}

TEST_F(DevServerTest, PasswordResetWithTheMailedCode)
{
    const DemoAccount demo = server.createDemoAccount();
    // Unknown addresses get the same answer and no code.
    EXPECT_EQ(send("POST", "/Password/ForgetPassword", Json{{"userName", "nobody@x.com"}, {"sendSms", false}}).status,
              200);
    // The status above was 200 for an unknown address too, so the missing code is the one visible
    // difference, and it shows on the server side alone.
    EXPECT_TRUE(codes.isEmpty());
    ASSERT_EQ(send("POST", "/Password/ForgetPassword", Json{{"userName", demo.email.toStdString()}, {"sendSms", false}})
                  .status,
              200);
    ASSERT_EQ(codes.size(), 1);
    // Tries one reset and returns just its status. The repeated password is spelled
    // confirmnewPassword here, while the password change route is sent confirmNewPassword.
    auto reset = [&](const QString& code, const char* pw, const char* confirm) {
        return send("POST", "/Password/ResetPassword",
                    Json{{"userName", demo.email.toStdString()},
                         {"code", code.toStdString()},
                         {"newPassword", pw},
                         {"confirmnewPassword", confirm}})
            .status;
    };
    // The two refusals come first on purpose: a mismatch and a password that is too short must
    // leave the code usable for the valid reset that follows.
    EXPECT_EQ(reset(codes[0], "new password 1", "new password 2"), 400);
    EXPECT_EQ(reset(codes[0], "short", "short"), 400);
    EXPECT_EQ(reset(codes[0], "new password 1", "new password 1"), 200);
    // The old password must stop working; a reset that merely added a second valid password would
    // pass the next line but not this one.
    EXPECT_EQ(signIn(demo.email, demo.password).status, 401);
    EXPECT_EQ(signIn(demo.email, "new password 1").status, 200);
}

TEST(DevServerConfig, TheApplicationReadsItsAddressesAndTrustsItsCa)
{
    DevServer server;
    server.log = [](const QString&) {};
    // Passes the server's configuration through text and the application's own parser, so a key
    // that the application would reject appears in problems.
    const QByteArray file = QByteArray::fromStdString(server.appConfig().dump());
    QStringList problems;
    const AppConfig config = AppConfig::fromJson(file, &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
    EXPECT_EQ(config.production.apiBaseUrl, server.baseUrl());
    EXPECT_EQ(config.staging.apiBaseUrl, server.baseUrl());
    EXPECT_EQ(config.trustedCaFile, DevServer::caCertificatePath());

    // Counted before the new configuration is installed, so the check below can show that one
    // certificate was added and none replaced: with 1 before, there must be 2 after.
    const int before = TlsTrust::extraCaCertificates().size();
    AppConfig other = config;
    casoru::testing::TestCa unrelated;
    other.trustedCaFile = unrelated.caCertificatePath();
    installAppConfig(other);
    EXPECT_EQ(apiBaseUrl(), server.baseUrl());
    EXPECT_TRUE(TlsTrust::extraCaCertificates().contains(unrelated.caCertificate()));
    EXPECT_EQ(TlsTrust::extraCaCertificates().size(), before + 1);
    // The installed configuration is global to the process, so the defaults are put back for tests
    // that run later in the same program.
    installAppConfig(AppConfig::builtInDefaults());
}

TEST_F(DevServerRoutesTest, PathsMatchWhateverTheirCase)
{
    const SignedIn s = signInDemo();
    for (const char* path : {"/user/get", "/User/get", "/USER/GET"}) {
        // No userId is sent here, and the route then answers for the user the token belongs to.
        const Answer profile = send("GET", path, nullptr, {}, s.token);
        ASSERT_EQ(profile.status, 200) << path;
        EXPECT_EQ(str(profile.body["data"], "email"), "demo@casoru.test") << path;
    }
    // The query name binds whatever its case, and still names only oneself.
    QUrlQuery other;
    other.addQueryItem("UserId", "1");
    EXPECT_EQ(send("GET", "/user/get", nullptr, other, s.token).status, 401);
    // The token is valid, so the 404 comes from the unknown path and not from a refused sign-in.
    EXPECT_EQ(send("GET", "/user/nothing-here", nullptr, {}, s.token).status, 404);
}

TEST_F(DevServerRoutesTest, SessionsListAndEnd)
{
    const SignedIn s = signInDemo();
    // The demo account comes with two sessions of its own; the sign-in makes the third, which is
    // starred because its token asks.
    EXPECT_EQ(sessionNames(s.token), (QStringList{"CaSORU on Linux*", "Pixel 8", "Firefox on Windows"}));

    const Json list = send("GET", "/token/sessions", nullptr, {}, s.token).body["data"]["sessions"];
    QUrlQuery one;
    // list[1] is "Pixel 8" by the order just checked, so the caller does not end its own session.
    one.addQueryItem("sessionId", QString::fromStdString(str(list[1], "sessionId")));
    const Answer revoked = send("POST", "/token/revokeSession", nullptr, one, s.token);
    ASSERT_EQ(revoked.status, 200);
    EXPECT_TRUE(revoked.body["data"]["revoked"].get<bool>());
    // Ending the same session again answers 404: a revoked session is gone, not just marked.
    EXPECT_EQ(send("POST", "/token/revokeSession", nullptr, one, s.token).status, 404);
    EXPECT_EQ(sessionNames(s.token), (QStringList{"CaSORU on Linux*", "Firefox on Windows"}));

    // Signing out the others keeps the one whose refresh token is sent.
    const Json second = signIn(s.demo.email, s.demo.password).body["data"];
    const QString secondToken = QString::fromStdString(str(second, "token"));
    // The bearer belongs to the second session but the refresh token to the first. The first is
    // kept, so the refresh token in the body decides, and the caller signs itself out.
    const Answer others = send("POST", "/token/revokeOtherSessions",
                               Json{{"refreshToken", s.refreshToken.toStdString()}}, {}, secondToken);
    ASSERT_EQ(others.status, 200);
    // Three sessions are alive at this point: the first sign-in, "Firefox on Windows" and the
    // second sign-in. Keeping one leaves 2 to revoke.
    EXPECT_EQ(others.body["data"]["revokedCount"], 2);
    EXPECT_EQ(sessionNames(s.token), (QStringList{"CaSORU on Linux*"}));
    EXPECT_EQ(send("GET", "/token/sessions", nullptr, {}, secondToken).status, 401);
    EXPECT_EQ(send("POST", "/token/refresh", Json{{"refreshToken", str(second, "refreshToken")}}).status, 401);
    // Has to come last, because a refresh also spends the access token in s that the checks above
    // use.
    EXPECT_EQ(send("POST", "/token/refresh", Json{{"refreshToken", s.refreshToken.toStdString()}}).status, 200);
}

TEST(DevStoreTotp, CodesFollowTheTimeBasedRule)
{
    // The published SHA-1 test key ("12345678901234567890"), last six digits.
    const QString key = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    // Times are in seconds since 1970. With the usual 30 second step, 59 falls into step 1 (59 /
    // 30, rounded down). Codes such as "081804" and "005924" also check that leading zeros are
    // kept, which is why the codes are text and not numbers.
    const struct {
        qint64 at;
        const char* code;
    } cases[] = {{59, "287082"}, {1111111109, "081804"}, {1234567890, "005924"}, {2000000000, "279037"}};
    for (const auto& c : cases)
        EXPECT_EQ(DevStore::totpCode(key, QDateTime::fromSecsSinceEpoch(c.at, Qt::UTC)), c.code) << c.at;
}

TEST_F(DevServerRoutesTest, TwoStepFactorsTurnOnOnlyWithTheirCode)
{
    const SignedIn s = signInDemo();
    // Asks the server afresh at each call, so every check sees the state after the request before
    // it.
    auto status = [&] { return send("GET", "/twofactor/status", nullptr, {}, s.token).body["data"]; };
    EXPECT_EQ(status(), (Json{{"totpEnabled", false}, {"emailEnabled", false}, {"smsEnabled", false}}));

    const Answer setup = send("POST", "/twofactor/totp/setup", nullptr, {}, s.token);
    ASSERT_EQ(setup.status, 200);
    const QString secret = QString::fromStdString(str(setup.body["data"], "secret"));
    EXPECT_TRUE(QString::fromStdString(str(setup.body["data"], "otpauthUri")).contains("secret=" + secret));
    // The test plays the part of the authenticator app: it works out the code from the secret it
    // was given and the current time.
    const QString code = DevStore::totpCode(secret, QDateTime::currentDateTimeUtc());
    const QString wrong = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(send("POST", "/twofactor/totp/enable", Json{{"code", wrong.toStdString()}}, {}, s.token).status, 400);
    // Setting up a secret and failing with a wrong code must both leave the factor off; the right
    // code is what turns it on.
    EXPECT_FALSE(status()["totpEnabled"].get<bool>());
    EXPECT_EQ(send("POST", "/twofactor/totp/enable", Json{{"code", code.toStdString()}}, {}, s.token).status, 200);
    EXPECT_TRUE(status()["totpEnabled"].get<bool>());

    codes.clear();
    ASSERT_EQ(send("POST", "/twofactor/email/send", nullptr, {}, s.token).status, 200);
    ASSERT_EQ(codes.size(), 1);
    // The refused attempt does not use up the mailed code, as the same code is accepted on the
    // next line.
    EXPECT_EQ(send("POST", "/twofactor/email/enable", Json{{"code", "12345"}}, {}, s.token).status, 400);
    EXPECT_EQ(send("POST", "/twofactor/email/enable", Json{{"code", codes[0].toStdString()}}, {}, s.token).status, 200);
    ASSERT_EQ(send("POST", "/twofactor/sms/send", nullptr, {}, s.token).status, 200);
    // The list was not cleared after the email code, so the SMS code is the second entry,
    // codes[1].
    ASSERT_EQ(codes.size(), 2);
    EXPECT_EQ(send("POST", "/twofactor/sms/enable", Json{{"code", codes[1].toStdString()}}, {}, s.token).status, 200);
    EXPECT_EQ(status(), (Json{{"totpEnabled", true}, {"emailEnabled", true}, {"smsEnabled", true}}));
    // Turning a factor off takes no code, just the signed-in session.
    EXPECT_EQ(send("POST", "/twofactor/email/disable", nullptr, {}, s.token).status, 200);
    EXPECT_FALSE(status()["emailEnabled"].get<bool>());
    EXPECT_EQ(send("GET", "/twofactor/status").status, 401);
}

TEST_F(DevServerRoutesTest, AccountDeletionNeedsTheMailedCodeAndRemovesEverything)
{
    const SignedIn s = signInDemo();
    codes.clear();
    const Answer asked = send("POST", "/Account/delete/request-code", nullptr, {}, s.token);
    ASSERT_EQ(asked.status, 200);
    // Compares the whole object, so an extra or missing field fails as well as a wrong value.
    EXPECT_EQ(asked.body["data"], (Json{{"codeRequired", true}, {"sentTo", "demo@casoru.test"}}));
    ASSERT_EQ(codes.size(), 1);
    const std::string code = codes[0].toStdString();
    // The code is right but the confirmation word is in small letters: the word must be exactly
    // "DELETE", and this refusal is a 400, not the 401 given for a wrong code.
    EXPECT_EQ(send("POST", "/Account/delete", Json{{"confirm", "delete"}, {"code", code}}, {}, s.token).status, 400);
    // Now the word is right and the code is wrong. The value "1" stands in when the real code
    // happens to be "000000".
    EXPECT_EQ(send("POST", "/Account/delete", Json{{"confirm", "DELETE"}, {"code", "000000" == code ? "1" : "000000"}},
                   {}, s.token)
                  .status,
              401);
    EXPECT_EQ(send("POST", "/Account/delete", Json{{"confirm", "DELETE"}, {"password", "wrong"}}, {}, s.token).status,
              401);
    // Still works after three refused deletions, which shows that none of them touched the
    // account. It has to run before the accepted one below.
    EXPECT_EQ(send("POST", "/Account/data-export", nullptr, {}, s.token).status, 200);
    ASSERT_EQ(send("POST", "/Account/delete", Json{{"confirm", "DELETE"}, {"code", code}}, {}, s.token).status, 200);

    EXPECT_EQ(send("GET", "/user/get", nullptr, {}, s.token).status, 401);
    EXPECT_EQ(send("POST", "/token/refresh", Json{{"refreshToken", s.refreshToken.toStdString()}}).status, 401);
    EXPECT_EQ(signIn(s.demo.email, s.demo.password).status, 401);
    // Counts the sessions of the whole store. This is the one account in it, so 0 means that the
    // demo account's two extra sessions went along with the one signed in here.
    EXPECT_EQ(server.store().sessionCount(), 0);
}

TEST_F(DevServerRoutesTest, ProfileEditsAndPasswordChange)
{
    const SignedIn s = signInDemo();
    EXPECT_EQ(
        send("PUT", "/user/update", Json{{"firstName", "Ada"}, {"lastName", ""}, {"phone", ""}}, {}, s.token).status,
        400);
    // Both names are filled in, so the phone number "0044" is what gets this update refused.
    EXPECT_EQ(send("PUT", "/user/update", Json{{"firstName", "Ada"}, {"lastName", "L"}, {"phone", "0044"}}, {}, s.token)
                  .status,
              400);
    ASSERT_EQ(send("PUT", "/user/update", Json{{"firstName", " Ada "}, {"lastName", "L"}, {"phone", "+15551234567"}},
                   {}, s.token)
                  .status,
              200);
    Json profile = send("GET", "/user/get", nullptr, {}, s.token).body["data"];
    // " Ada " was sent with spaces around it and must be stored without them.
    EXPECT_EQ(str(profile, "firstName"), "Ada");
    // A number set through the profile counts as unconfirmed until the code sent to it comes back.
    EXPECT_FALSE(profile["phoneNumberConfirmed"].get<bool>());

    codes.clear();
    ASSERT_EQ(send("POST", "/phone/verify/request", Json{{"phone", "+15551234567"}}, {}, s.token).status, 200);
    ASSERT_EQ(codes.size(), 1);
    // The code is right but belongs to another number. It is tied to the phone it was requested
    // for, and this refusal leaves it valid for the confirmation below.
    EXPECT_EQ(send("POST", "/phone/verify/confirm", Json{{"phone", "+15559999999"}, {"code", codes[0].toStdString()}},
                   {}, s.token)
                  .status,
              400);
    EXPECT_EQ(send("POST", "/phone/verify/confirm", Json{{"phone", "+15551234567"}, {"code", codes[0].toStdString()}},
                   {}, s.token)
                  .status,
              200);
    EXPECT_TRUE(send("GET", "/user/get", nullptr, {}, s.token).body["data"]["phoneNumberConfirmed"].get<bool>());

    QUrlQuery name;
    name.addQueryItem("accountName", "ada.l");
    EXPECT_TRUE(send("GET", "/User/CheckAccountName", nullptr, name, s.token).body["data"]["available"].get<bool>());
    // A name with a space in it is refused, and the account keeps its old name until the valid
    // request that follows.
    EXPECT_EQ(send("PUT", "/User/UpdateAccountName", Json{{"accountName", "a b"}}, {}, s.token).status, 400);
    ASSERT_EQ(send("PUT", "/User/UpdateAccountName", Json{{"accountName", "ada.l"}}, {}, s.token).status, 200);
    EXPECT_EQ(str(send("GET", "/user/get", nullptr, {}, s.token).body["data"], "accountName"), "ada.l");

    // Tries one password change and returns just its status, so the refusals and the success below
    // differ in nothing but their three values.
    auto change = [&](const std::string& current, const char* next, const char* confirm) {
        return send("PUT", "/password/changepassword",
                    Json{{"currentPassword", current}, {"newPassword", next}, {"confirmNewPassword", confirm}}, {},
                    s.token)
            .status;
    };
    // A wrong current password gives 401 and a repeated password that differs gives 400. Both come
    // before the success, since that makes the first password invalid.
    EXPECT_EQ(change("wrong", "long new password", "long new password"), 401);
    EXPECT_EQ(change(s.demo.password.toStdString(), "long new password", "other"), 400);
    ASSERT_EQ(change(s.demo.password.toStdString(), "long new password", "long new password"), 200);
    // This device stays signed in; the demo account's other devices are out.
    EXPECT_EQ(sessionNames(s.token), (QStringList{"CaSORU on Linux*"}));
    EXPECT_EQ(signIn(s.demo.email, "long new password").status, 200);
    // The store also remembers the demo account's password in the clear; it has to follow the
    // change, or the server would go on handing out one that no longer works.
    EXPECT_EQ(server.store().demoPassword, "long new password");
}

TEST(DevServerData, AccountsSessionsAndTwoStepOutliveTheServer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("data.json");
    DemoAccount demo;
    Json tokens;
    {
        // The inner block destroys the first server before the second one opens the same file.
        DevServer first;
        first.log = [](const QString&) {};
        // The file is attached before the demo account is created, so that an account already in
        // it is found instead of a new one being made.
        ASSERT_TRUE(first.useDataFile(file));
        demo = first.createDemoAccount();
        tokens = Json(tokenFor(first, demo));
        DevUser* u = first.store().editUser(demo.userId);
        ASSERT_TRUE(u);
        // Changes the stored user directly, without going through a route, so the explicit
        // saveData below is what the test relies on to write it.
        u->emailTwoFactor = true;
        ASSERT_TRUE(first.saveData());
    }
    // The file holds tokens and passwords, so neither the group nor others may have the read bit;
    // masking with both bits must leave 0.
    EXPECT_EQ(QFile(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    DevServer second;
    second.log = [](const QString&) {};
    ASSERT_TRUE(second.useDataFile(file));
    // Returns the account loaded from the file: the id and even the password match those of the
    // first run.
    const DemoAccount again = second.createDemoAccount();
    EXPECT_EQ(again.userId, demo.userId);
    EXPECT_EQ(again.password, demo.password);
    // An access token issued by the first server is accepted by the second, so users stay signed
    // in across a restart.
    EXPECT_EQ(second.store().userForAccessToken(QString::fromStdString(str(tokens, "token"))), demo.userId);
    EXPECT_TRUE(second.store().refresh(QString::fromStdString(str(tokens, "refreshToken"))).has_value());
    EXPECT_TRUE(second.store().findById(demo.userId)->emailTwoFactor);
    // Three sessions: the demo account's own two and the one from tokenFor. The refresh above
    // replaced a session instead of adding one, and the second createDemoAccount did not add its
    // two again.
    EXPECT_EQ(second.store().sessionsOf(demo.userId).size(), 3u);

    // A file that is not a store is refused and the store stays empty.
    QFile bad(dir.filePath("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // This is valid JSON of the wrong shape, with a number where the users belong, so the loader
    // has to check more than whether the text parses.
    bad.write("{\"users\": 5}");
    bad.close();
    DevServer third;
    third.log = [](const QString&) {};
    EXPECT_FALSE(third.useDataFile(bad.fileName()));
    EXPECT_EQ(third.store().findById(demo.userId), nullptr);
}

// The program as the run command starts it: a second start knows the demo
// account, --fresh forgets it, and an unreadable data file is kept aside.
TEST(DevServerProgram, KeepsItsDataUnlessToldToStartAfresh)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("data.json");
    // Runs the program once and returns what it wrote to its state file, or nothing if it did not
    // start or wrote no state within 10 seconds. All runs use the same data file, which is what
    // links one run to the next.
    auto start = [&](const QStringList& extra) -> std::optional<Json> {
        const QString state = dir.filePath("state.json");
        // A state file left by the run before would look like this run being ready, so it is
        // removed first.
        QFile::remove(state);
        QProcess server;
        server.start(
            casoru::testing::binPath("/devserver"),
            QStringList{"--state-file", state, "--app-config", dir.filePath("config.json"), "--data-file", data} +
                extra);
        if (!server.waitForStarted(5000))
            return std::nullopt;
        const bool ready = casoru::testing::waitUntil([&] { return QFile(state).size() > 0; }, 10000);
        std::optional<Json> out;
        if (ready) {
            QFile f(state);
            // Broken JSON gives a discarded value, not an empty optional, which is why the callers
            // also check is_object().
            if (f.open(QIODevice::ReadOnly))
                out = Json::parse(f.readAll().toStdString(), nullptr, false);
        }
        // Asks the program to end and waits until it has, so that its data file is settled before
        // the next run or the test touches it.
        server.terminate();
        EXPECT_TRUE(server.waitForFinished(5000));
        return out;
    };
    const std::optional<Json> first = start({});
    ASSERT_TRUE(first && first->is_object());
    const std::optional<Json> second = start({});
    ASSERT_TRUE(second && second->is_object());
    EXPECT_EQ(str(*second, "demoPassword"), str(*first, "demoPassword"));
    EXPECT_FALSE(str(*first, "demoUserId").empty());
    EXPECT_EQ(str(*second, "demoUserId"), str(*first, "demoUserId"));
    // Uses the same data file as before, so the new password comes from --fresh and not from a
    // missing file.
    const std::optional<Json> fresh = start({"--fresh"});
    ASSERT_TRUE(fresh && fresh->is_object());
    EXPECT_NE(str(*fresh, "demoPassword"), str(*first, "demoPassword"));

    QFile broken(data);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a data file");
    broken.close();
    const std::optional<Json> afterBroken = start({});
    ASSERT_TRUE(afterBroken && afterBroken->is_object());
    // The old content must survive unchanged beside the data file, so that nothing is lost when
    // the program starts again with an empty store.
    QFile aside(data + ".unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "not a data file");
}

TEST_F(DevServerTest, HubAdmitsOnlyLiveTokensAndKnowsTheirUser)
{
    const DemoAccount demo = server.createDemoAccount();
    const Answer ok = signIn(demo.email, demo.password);
    ASSERT_EQ(ok.status, 200);
    const QString token = QString::fromStdString(str(ok.body["data"], "token"));
    casoru::testing::FakeSignalRHub& hub = server.hub("/SignalRConnectionHub");
    // Asking for the same path twice gives the same hub object, so the reference above keeps
    // showing the connections that clients make.
    EXPECT_EQ(&hub, &server.hub("/SignalRConnectionHub"));

    // Builds a client that differs from the others in its token alone. The token is copied into
    // the callback because the client calls it after this function has returned.
    auto clientWith = [&](const QString& t) {
        SignalRHubClient::Options o;
        o.url = QUrl(server.baseUrl() + "/SignalRConnectionHub?userId=" + demo.userId);
        o.accessToken = [t]() -> QCoro::Task<QString> { co_return t; };
        return std::make_unique<SignalRHubClient>(std::move(o));
    };
    auto stranger = clientWith(QStringLiteral("not-a-token"));
    // The user id in the address is a real one, so it is the token that gets this connection
    // refused.
    EXPECT_THROW(casoru::testing::runSync(stranger->start()), SignalRError);

    auto client = clientWith(token);
    QStringList events;
    // Registered before start(), since events may arrive as soon as the connection is up.
    client->on("updateExtensionAliveStatusInfo",
               [&](const Json& args) { events << QString::fromStdString(args.dump()); });
    casoru::testing::runSync(client->start());
    // The client can finish connecting before the hub's list is looked at, so the test waits for
    // the entry before reading clients().at(0).
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return hub.clients().size() == 1; }));
    EXPECT_EQ(server.hubUser(hub.clients().at(0)), demo.userId);
    EXPECT_EQ(hub.clients().at(0).query.queryItemValue("userId"), demo.userId);
    hub.invokeClient("updateExtensionAliveStatusInfo", Json::array({"x"}), hub.clients().at(0).connectionId);
    // After the state of the demo plug, which every new connection hears first.
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return events.contains(R"(["x"])"); }));
}

TEST_F(DevServerTest, TheDemoPlugLivesOnTheDeviceHubAndAnswersSocketCommands)
{
    const DemoAccount demo = server.createDemoAccount();
    const std::vector<DevDevice> devices = server.store().devicesOf(demo.userId, "Extension");
    ASSERT_EQ(devices.size(), 1u);
    // A copy taken before any command, so its sockets keep their first state; current values are
    // read through editDevice.
    const DevDevice plug = devices.front();
    EXPECT_EQ(plug.type, "Extension");
    ASSERT_EQ(plug.sockets.size(), 2u);
    // The fan starts off, so the command that turns it on below makes a change that can be seen.
    EXPECT_FALSE(plug.sockets[1].status);
    const QString token = QString::fromStdString(tokenFor(server, demo)["token"].get<std::string>());

    SignalRHubClient::Options o;
    o.url = QUrl(server.baseUrl() + "/SignalRConnectionHub?userId=" + demo.userId);
    o.accessToken = [token]() -> QCoro::Task<QString> { co_return token; };
    SignalRHubClient client(std::move(o));
    QStringList events;
    // Listens for temperature readings as well, although none may come: without a handler an
    // unwanted one would go unnoticed. The name e is copied into each handler because the loop
    // variable changes.
    for (const char* e : {"updateExtensionAliveStatusInfo", "updateSocketStatusInfo", "updateTemperatureReading"})
        client.on(e,
                  [&events, e](const Json& args) { events << QString(e) + " " + QString::fromStdString(args.dump()); });
    casoru::testing::runSync(client.start());

    // On connecting, the plug's state.
    const std::string id = plug.id.toStdString();
    // Events are compared as text, so these strings must match the key order and the lack of
    // spaces that dump() produces.
    const QString alive =
        QString::fromStdString(R"(updateExtensionAliveStatusInfo [{"deviceId":")" + id + R"(","status":true}])");
    const QString fanOff = QString::fromStdString(R"(updateSocketStatusInfo [{"deviceId":")" + id +
                                                  R"(","socketId":"2","status":false}])");
    // One event for the plug being alive and one for each of its two sockets: 1 + 2 = 3, with the
    // fan, socket "2", last.
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return events.size() == 3; })) << events.join("\n").toStdString();
    EXPECT_EQ(events.at(0), alive);
    EXPECT_EQ(events.at(2), fanOff);

    // A command is echoed as the socket's new state and kept.
    events.clear();
    // The hub method takes a single argument, a string that itself contains JSON, so the object is
    // dumped first and then put into the array.
    const std::string command = Json{{"deviceId", id}, {"socketId", "2"}, {"status", true}}.dump();
    casoru::testing::runSync(client.invoke("ChangeSocketStatus", Json::array({command})));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events.at(0),
              QString::fromStdString(R"(updateSocketStatusInfo [{"deviceId":")" + id +
                                     R"(","socketId":"2","status":true}])"));
    EXPECT_TRUE(server.store().editDevice(plug.id)->socket("2")->status);

    // Somebody else's device, or a socket it does not have, is refused.
    EXPECT_THROW(casoru::testing::runSync(client.invoke(
                     "ChangeSocketStatus", Json::array({R"({"deviceId":"other","socketId":"1","status":true})"}))),
                 SignalRHubError);
    // The refusal comes back as an error of this one call; the connection stays up, and the checks
    // below go on using it.
    EXPECT_THROW(
        casoru::testing::runSync(client.invoke(
            "ChangeSocketStatus", Json::array({Json{{"deviceId", id}, {"socketId", "9"}, {"status", true}}.dump()}))),
        SignalRHubError);

    // Every few seconds the plug reports that it is alive, and nothing that
    // would make it a temperature sensor as well: a second round shows that
    // the first sent nothing more.
    events.clear();
    DeviceSimulator* simulator = DeviceSimulator::of(server);
    ASSERT_NE(simulator, nullptr);
    // Calls the simulator's rounds directly, so the test does not have to wait for its timer.
    simulator->tick();
    simulator->tick();
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return events.size() >= 2; }));
    // Had the first round also sent a reading, it would stand between the two alive events and
    // fail this exact comparison.
    EXPECT_EQ(events, (QStringList{alive, alive}));
    casoru::testing::runSync(client.stop());
}

TEST_F(DevServerTest, TheMessagingHubsAdmitTheSignedInDemoAccountOnly)
{
    const DemoAccount demo = server.createDemoAccount();
    const QString token = QString::fromStdString(tokenFor(server, demo)["token"].get<std::string>());
    for (const char* path : {"/ConnectionsChatHub", "/ChatHub"}) {
        SCOPED_TRACE(path);
        // Both tokens are tried on each hub with the same user id, so the different outcome can
        // come from nothing but the token.
        for (const QString& t : {QStringLiteral("forged"), token}) {
            SignalRHubClient::Options o;
            o.url = QUrl(server.baseUrl() + path + "?userId=" + demo.userId);
            o.accessToken = [t]() -> QCoro::Task<QString> { co_return t; };
            SignalRHubClient client(std::move(o));
            if (t == token) {
                casoru::testing::runSync(client.start());
                EXPECT_TRUE(client.isConnected());
                casoru::testing::runSync(client.stop());
            } else {
                EXPECT_THROW(casoru::testing::runSync(client.start()), SignalRError);
            }
        }
    }
}

// A chat hub has nothing to say while nobody writes; its pings keep the
// application's link (which counts 30 s of silence as lost) up.
TEST(DevServerHubs, AQuietHubPingsItsConnectionsSoTheyStayUp)
{
    // Declared before the server and the client so that it is already in place when they start
    // their timers, and is removed after both.
    casoru::testing::VirtualClock clock;
    DevServer server;
    server.log = [](const QString&) {};
    const DemoAccount demo = server.createDemoAccount();
    const QString token = QString::fromStdString(tokenFor(server, demo)["token"].get<std::string>());
    SignalRHubClient::Options o;
    o.url = QUrl(server.baseUrl() + "/ConnectionsChatHub?userId=" + demo.userId);
    o.accessToken = [token]() -> QCoro::Task<QString> { co_return token; };
    SignalRHubClient client(std::move(o));
    int lost = 0;
    // A link that dropped and came back would still read as connected at the end, so the test also
    // counts every time it was lost.
    QObject::connect(&client, &SignalRHubClient::reconnecting, [&](const QString&) { ++lost; });
    casoru::testing::runSync(client.start());
    ASSERT_TRUE(client.isConnected());
    // Looks at the raw socket inside the client, because pings belong to the protocol and are not
    // events a handler can be registered for.
    auto* socket = client.findChild<QWebSocket*>();
    ASSERT_NE(socket, nullptr);
    int pings = 0;
    QObject::connect(socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        // In the SignalR protocol, message type 6 is a ping.
        if (text.contains(QLatin1String("\"type\":6")))
            ++pings;
    });
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        // The clock is virtual but the socket is real: moving the time makes the ping due, and the
        // wait below gives it time to travel.
        clock.advance(DevServer::kHubPingIntervalMs);
        ASSERT_TRUE(casoru::testing::waitUntil([&] { return pings >= round; }));
    }
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(lost, 0);
    casoru::testing::runSync(client.stop());
}

TEST(DevServerData, TheDemoPlugAndItsSocketsOutliveTheServer)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("data.json");
    QString plugId;
    {
        DevServer server;
        server.log = [](const QString&) {};
        ASSERT_TRUE(server.useDataFile(file));
        const DemoAccount demo = server.createDemoAccount();
        plugId = server.store().devicesOf(demo.userId, "Extension").at(0).id;
        // Nothing in this block calls saveData, yet both edits must be in the file once the server
        // is destroyed at the end of it.
        server.store().editDevice(plugId)->socket("1")->status = false;
        server.store().editDevice(plugId)->socket("1")->name = "Reading lamp";
    }
    DevServer again;
    again.log = [](const QString&) {};
    ASSERT_TRUE(again.useDataFile(file));
    const DemoAccount demo = again.createDemoAccount();
    const std::vector<DevDevice> devices = again.store().devicesOf(demo.userId, "Extension");
    // Still one plug: creating the demo account again must neither add a second one nor put the
    // first back to its original names.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].id, plugId);
    EXPECT_EQ(devices[0].sockets.at(0).name, "Reading lamp");
    EXPECT_FALSE(devices[0].sockets.at(0).status);
}

namespace {

// Whether a TCP connection to the server's port is taken.
bool devServerPortTakesConnections(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    // A refused connection goes back to the unconnected state, so waiting for either end state
    // avoids running into the time limit when the port is closed. If the limit is reached, the
    // check below still answers false.
    casoru::testing::waitUntil([&] {
        return probe.state() == QAbstractSocket::ConnectedState || probe.state() == QAbstractSocket::UnconnectedState;
    });
    return probe.state() == QAbstractSocket::ConnectedState;
}

}  // namespace

TEST_F(DevServerTest, OutOfReachItRefusesAndCutsItsHubLinksThenAnswersAgainOnTheSamePort)
{
    const DemoAccount demo = server.createDemoAccount();
    const QString token = QString::fromStdString(str(signIn(demo.email, demo.password).body["data"], "token"));
    casoru::testing::FakeSignalRHub& hub = server.hub("/SignalRConnectionHub");
    SignalRHubClient::Options o;
    o.url = QUrl(server.baseUrl() + "/SignalRConnectionHub?userId=" + demo.userId);
    o.accessToken = [token]() -> QCoro::Task<QString> { co_return token; };
    // With no delays listed the client has no reconnect attempts to make, so it does not interfere
    // with the checks while the server is away.
    o.reconnectDelaysMs = {};
    SignalRHubClient client(std::move(o));
    casoru::testing::runSync(client.start());
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return hub.clients().size() == 1; }));
    // Kept from before the server goes away, to show that the address does not change and that the
    // same port closes and opens again.
    const QString base = server.baseUrl();
    const quint16 port = QUrl(base).port();

    server.setReachable(false);
    EXPECT_FALSE(server.reachable());
    EXPECT_EQ(server.baseUrl(), base);
    // Checked without waiting: setReachable must have dropped the hub's links by the time it
    // returns.
    EXPECT_TRUE(hub.clients().isEmpty());
    EXPECT_FALSE(devServerPortTakesConnections(port));
    // 0 means that no HTTP answer came; a server that was up but refusing would give a real
    // status.
    EXPECT_EQ(send("GET", "/User/get", nullptr, {}, token).status, 0);

    server.setReachable(true);
    EXPECT_TRUE(server.reachable());
    // The token from before the break still works, so going out of reach does not end any session
    // here.
    EXPECT_EQ(send("GET", "/User/get", nullptr, {}, token).status, 200);
}

TEST(DevServerProgram, Usr1TakesItOutOfReachAndUsr2BringsItBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString state = dir.filePath("state.json");
    QProcess program;
    program.start(casoru::testing::binPath("/devserver"),
                  {"--state-file", state, "--app-config", dir.filePath("config.json")});
    ASSERT_TRUE(program.waitForStarted(5000));
    // The state file getting its content is the sign that the program is ready, and it also
    // carries the address read below.
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return QFile(state).size() > 0; }, 10000));
    QFile f(state);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json ready = Json::parse(f.readAll().toStdString(), nullptr, false);
    const quint16 port = QUrl(QString::fromStdString(str(ready, "baseUrl"))).port();
    ASSERT_TRUE(devServerPortTakesConnections(port));

    ::kill(static_cast<pid_t>(program.processId()), SIGUSR1);
    // The program handles the signal in its own time, so the port is polled until it closes.
    EXPECT_TRUE(casoru::testing::waitUntil([&] { return !devServerPortTakesConnections(port); }, 10000));
    // By default SIGUSR1 ends a process, which would close the port just as well. This check tells
    // being out of reach from having died.
    EXPECT_EQ(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), SIGUSR2);
    EXPECT_TRUE(casoru::testing::waitUntil([&] { return devServerPortTakesConnections(port); }, 10000));
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(5000));
    // Ending on request must be a normal exit with code 0, not a death by signal.
    EXPECT_EQ(program.exitCode(), 0);
}
