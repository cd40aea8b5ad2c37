// The local backend speaks what the application sends: sign-up, verification,
// sign-in, refresh, logout, reset, profile and settings, over real HTTPS on
// loopback.
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "app/platform/app_config.h"
#include "app/platform/tls_trust.h"
#include "app/shared/utils/json_read.h"
#include "tests/support/async_test.h"
#include "tests/support/test_ca.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::devserver;

namespace {

struct Answer {
    int status = 0;
    Json body;
};

class DevServerTest : public ::testing::Test {
protected:
    DevServer server;
    QNetworkAccessManager http;
    QStringList codes;

    void SetUp() override
    {
        server.log = [](const QString&) {};
        server.store().onCodeSent = [this](const QString&, const QString&, const QString& code) { codes << code; };
    }

    Answer send(const QByteArray& method, const QString& path, const Json& body = nullptr,
                const QUrlQuery& query = {}, const QString& bearer = {})
    {
        QUrl url(server.baseUrl() + path);
        url.setQuery(query);
        QNetworkRequest req(url);
        TlsTrust::apply(req);
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!bearer.isEmpty())
            req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        QNetworkReply* reply = http.sendCustomRequest(
            req, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray raw = reply->readAll();
        a.body = Json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
        reply->deleteLater();
        return a;
    }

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

std::string str(const Json& j, const char* key)
{
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

}  // namespace

TEST_F(DevServerTest, DemoAccountSignsInAndReadsItsProfileAndSettings)
{
    const DemoAccount demo = server.createDemoAccount();
    EXPECT_GE(demo.password.size(), 12);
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
    EXPECT_EQ(send("GET", "/User/get", nullptr, q).status, 401);
    QUrlQuery someoneElse;
    someoneElse.addQueryItem("userId", "1");
    EXPECT_EQ(send("GET", "/User/get", nullptr, someoneElse, token).status, 401);

    const Answer changed =
        send("PUT", "/Setting/update-track-user-location-option", Json{{"trackUserLocation", true}}, q, token);
    ASSERT_EQ(changed.status, 200);
    const Answer settings = send("GET", "/Setting/get", nullptr, q, token);
    EXPECT_TRUE(settings.body["data"]["TrackUserLocation"].get<bool>());
}

TEST_F(DevServerTest, SignUpNeedsTheMailedCodeBeforeSignIn)
{
    const Json body{{"firstName", "Anna"}, {"lastName", "X"},          {"email", "anna@x.com"},
                    {"phone", "+15551234567"}, {"userName", "anna@x.com"}, {"password", "long enough"},
                    {"language", "en"},        {"timezone", "UTC"}};
    const Answer added = send("POST", "/user/add", body);
    ASSERT_EQ(added.status, 200);
    ASSERT_TRUE(added.body["data"].is_string());
    const QString userId = QString::fromStdString(added.body["data"].get<std::string>());
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(send("POST", "/user/add", body).status, 409);

    EXPECT_EQ(signIn("anna@x.com", "long enough").status, 403);

    QUrlQuery bad;
    bad.addQueryItem("userId", userId);
    bad.addQueryItem("code", codes[0] == "000000" ? "111111" : "000000");
    EXPECT_EQ(send("POST", "/Verification/verify", nullptr, bad).status, 400);
    QUrlQuery good;
    good.addQueryItem("userId", userId);
    good.addQueryItem("code", codes[0]);
    EXPECT_EQ(send("POST", "/Verification/verify", nullptr, good).status, 200);
    // A code works once.
    EXPECT_EQ(send("POST", "/Verification/verify", nullptr, good).status, 400);
    EXPECT_EQ(signIn("anna@x.com", "long enough").status, 200);
}

TEST_F(DevServerTest, RefreshRotatesAndLogoutRevokes)
{
    const DemoAccount demo = server.createDemoAccount();
    const Json first = signIn(demo.email, demo.password).body["data"];
    const Answer renewed = send("POST", "/token/refresh", Json{{"refreshToken", str(first, "refreshToken")}});
    ASSERT_EQ(renewed.status, 200);
    const std::string next = str(renewed.body["data"], "refreshToken");
    EXPECT_NE(next, str(first, "refreshToken"));
    // The old refresh token and access token are spent.
    EXPECT_EQ(send("POST", "/token/refresh", Json{{"refreshToken", str(first, "refreshToken")}}).status, 401);
    QUrlQuery q;
    q.addQueryItem("userId", demo.userId);
    EXPECT_EQ(send("GET", "/Setting/get", nullptr, q, QString::fromStdString(str(first, "token"))).status, 401);

    EXPECT_EQ(send("POST", "/token/logout", Json{{"refreshToken", next}}).status, 200);
    EXPECT_EQ(send("POST", "/token/refresh", Json{{"refreshToken", next}}).status, 401);
}

TEST_F(DevServerTest, PasswordResetWithTheMailedCode)
{
    const DemoAccount demo = server.createDemoAccount();
    // Unknown addresses get the same answer and no code.
    EXPECT_EQ(send("POST", "/Password/ForgetPassword", Json{{"userName", "nobody@x.com"}, {"sendSms", false}}).status,
              200);
    EXPECT_TRUE(codes.isEmpty());
    ASSERT_EQ(send("POST", "/Password/ForgetPassword", Json{{"userName", demo.email.toStdString()}, {"sendSms", false}})
                  .status,
              200);
    ASSERT_EQ(codes.size(), 1);
    auto reset = [&](const QString& code, const char* pw, const char* confirm) {
        return send("POST", "/Password/ResetPassword",
                    Json{{"userName", demo.email.toStdString()},
                         {"code", code.toStdString()},
                         {"newPassword", pw},
                         {"confirmnewPassword", confirm}})
            .status;
    };
    EXPECT_EQ(reset(codes[0], "new password 1", "new password 2"), 400);
    EXPECT_EQ(reset(codes[0], "short", "short"), 400);
    EXPECT_EQ(reset(codes[0], "new password 1", "new password 1"), 200);
    EXPECT_EQ(signIn(demo.email, demo.password).status, 401);
    EXPECT_EQ(signIn(demo.email, "new password 1").status, 200);
}

TEST(DevServerConfig, TheApplicationReadsItsAddressesAndTrustsItsCa)
{
    DevServer server;
    server.log = [](const QString&) {};
    const QByteArray file = QByteArray::fromStdString(server.appConfig().dump());
    QStringList problems;
    const AppConfig config = AppConfig::fromJson(file, &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
    EXPECT_EQ(config.production.apiBaseUrl, server.baseUrl());
    EXPECT_EQ(config.staging.apiBaseUrl, server.baseUrl());
    EXPECT_EQ(config.trustedCaFile, DevServer::caCertificatePath());

    const int before = TlsTrust::extraCaCertificates().size();
    AppConfig other = config;
    test::TestCa unrelated;
    other.trustedCaFile = unrelated.caCertificatePath();
    installAppConfig(other);
    EXPECT_EQ(apiBaseUrl(), server.baseUrl());
    EXPECT_TRUE(TlsTrust::extraCaCertificates().contains(unrelated.caCertificate()));
    EXPECT_EQ(TlsTrust::extraCaCertificates().size(), before + 1);
    installAppConfig(AppConfig::builtInDefaults());
}
