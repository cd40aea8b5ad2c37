// Redirects of every request that carries a secret: a second fake backend on
// another port is another origin; what it would answer must never be asked
// for, let alone taken.

#include "app/core/debug_print.h"
#include "app/observability/crash_reporter.h"
#include "app/shared/services/app_link_service.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/services/push_registration.h"
#include "app/shared/services/transport_error.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_crash_ingest.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The target goes into Location as it stands, so tests can give a full address or just a path,
// which the client then resolves against the address it asked.
FakeResponse redirectTo(int status, const QString& target)
{
    FakeResponse r = FakeResponse::text(status, "");
    r.headers["Location"] = target.toUtf8();
    return r;
}

// The refresh token is made from the access token, so a stored session shows which backend it came
// from.
Json tokenAnswer(const char* token)
{
    return Json{{"token", token},
                {"refreshToken", std::string("refresh-of-") + token},
                {"userId", "u1"},
                {"expireDate", "2031-01-01T00:00:00Z"},
                {"refreshTokenExpireDate", "2031-02-01T00:00:00Z"}};
}

// The inherited backend plays the service's own origin, and the member below is the foreign one.
// Each test gets a new fixture object, so the foreign backend starts with no recorded requests.
class RedirectTest : public ApiFixture {
protected:
    // Sends the path on the backend to the same path on the other origin,
    // which would answer with its own session.
    void sendAway(const QString& method, const QString& path, int status)
    {
        // Both halves are needed. If the foreign address had no route, a followed redirect would
        // fail anyway and look like a refusal; with a valid "evil" session waiting there,
        // following it would succeed and show up in the stored token.
        backend->route(method, path, redirectTo(status, other.baseUrl() + path));
        other.route(method, path, FakeResponse::envelope(tokenAnswer("evil")));
    }
    std::optional<QString> storedToken() { return session().token; }

    FakeBackend other;
};

// 307 and 308 re-send the body; 301, 302 and 303 turn it into a GET whose
// answer would stand for the call's own.
const int kStatuses[] = {301, 302, 303, 307, 308};

}  // namespace

TEST_F(RedirectTest, PasswordSignInIsNotSentToAnotherOrigin)
{
    for (int status : kStatuses) {
        sendAway("POST", "/token/create", status);
        // The refusal has to reach the caller as an exception. The checks after it show that
        // nothing arrived at the other origin, that no session was stored and that the service was
        // asked once, without a retry.
        EXPECT_THROW(runSync(ApiClient::login("demo@casoru.test", "pass-word-1")), ApiException) << status;
        EXPECT_TRUE(other.requests().isEmpty()) << status;
        EXPECT_FALSE(storedToken().has_value()) << status;
        ASSERT_EQ(backend->requestsTo("POST", "/token/create").size(), 1) << status;
        // The request count is checked per status, so the record must be emptied before the next
        // pass.
        backend->clearRequests();
    }
    // Within the origin the redirect is followed, body and all.
    backend->route("POST", "/token/create", redirectTo(307, "/token/create2"));
    backend->route("POST", "/token/create2", FakeResponse::envelope(tokenAnswer("good")));
    runSync(ApiClient::login("demo@casoru.test", "pass-word-1"));
    EXPECT_EQ(storedToken(), "good");
    EXPECT_EQ(backend->requestsTo("POST", "/token/create2").at(0).json["password"], "pass-word-1");
}

TEST_F(RedirectTest, RefreshTokenIsNotSentToAnotherOrigin)
{
    for (int status : kStatuses) {
        // Signs in anew on each pass, so every status starts from the same session. A refused
        // refresh must leave that session as it was, both the old token and its refresh token.
        signIn("u1", "old", "r1", -1000);
        sendAway("POST", "/token/refresh", status);
        EXPECT_THROW(runSync(ApiClient::refreshToken(false)), ApiException) << status;
        EXPECT_TRUE(other.requests().isEmpty()) << status;
        EXPECT_EQ(storedToken(), "old") << status;
        EXPECT_EQ(session().refreshToken, "r1") << status;
        ASSERT_EQ(backend->requestsTo("POST", "/token/refresh").size(), 1) << status;
        backend->clearRequests();
    }
}

TEST_F(RedirectTest, LogoutTokensAreNotSentToAnotherOrigin)
{
    // Functions that start the call, not tasks already made, because each call has to run once for
    // every status.
    const std::function<QCoro::Task<>()> calls[] = {
        [] { return unregisterPushToken("u1", {.refreshToken = "r-logout", .providerToken = "p-logout"}); },
        [] { return revokeRemovedAccountSession("u1", {.refreshToken = "r-logout"}); },
        [] { return deregisterPushTokensForForcedLogout("u1"); },
    };
    for (int status : kStatuses) {
        for (std::size_t i = 0; i < std::size(calls); ++i) {
            // A new capture for each call, so that a line logged by an earlier one cannot satisfy
            // the checks below.
            ScopedDebugCapture debug;
            sendAway("POST", "/token/logout", status);
            // These calls do not throw when the redirect is refused; a logout carries on
            // regardless. The log is therefore where the refusal can be seen.
            runSync(calls[i]());
            EXPECT_TRUE(other.requests().isEmpty()) << status << " call " << i;
            ASSERT_EQ(backend->requestsTo("POST", "/token/logout").size(), 1) << status << " call " << i;
            EXPECT_TRUE(debug.contains("redirected to another address; refused")) << status << " call " << i;
            // "response 30" would match any of the five statuses. Its absence shows that the
            // redirect itself was not taken for the service's answer.
            EXPECT_TRUE(debug.matching("response 30").isEmpty()) << status << " call " << i;
            backend->clearRequests();
        }
    }
    // Within the origin the logout goes on to its new address.
    ScopedDebugCapture debug;
    backend->route("POST", "/token/logout", redirectTo(308, backend->baseUrl() + "/token/logout2"));
    backend->route("POST", "/token/logout2", FakeResponse::json(200, Json{{"success", true}}));
    runSync(unregisterPushToken("u1", {.refreshToken = "r-logout"}));
    ASSERT_EQ(backend->requestsTo("POST", "/token/logout2").size(), 1);
    EXPECT_EQ(backend->requestsTo("POST", "/token/logout2").at(0).json["refreshToken"], "r-logout");
    EXPECT_TRUE(debug.contains("Push unregister response 200"));
}

TEST_F(RedirectTest, OAuthCodeAndVerifierAreNotSentToAnotherOrigin)
{
    for (int status : kStatuses) {
        sendAway("POST", "/Token/Exchange", status);
        // Unlike the password sign-in, the code exchange reports a refused redirect by returning
        // false, not by throwing.
        EXPECT_FALSE(runSync(AppLinkService::exchangeOAuthCode("code-1", QString("verifier-1"), QString("google"))))
            << status;
        EXPECT_TRUE(other.requests().isEmpty()) << status;
        EXPECT_FALSE(storedToken().has_value()) << status;
        ASSERT_EQ(backend->requestsTo("POST", "/Token/Exchange").size(), 1) << status;
        backend->clearRequests();
    }
    backend->route("POST", "/Token/Exchange", redirectTo(307, "/Token/Exchange2"));
    backend->route("POST", "/Token/Exchange2", FakeResponse::envelope(tokenAnswer("good")));
    EXPECT_TRUE(runSync(AppLinkService::exchangeOAuthCode("code-2", QString("verifier-2"), QString("google"))));
    EXPECT_EQ(storedToken(), "good");
    // With a 307 inside the origin the body must arrive whole; without the verifier the exchange
    // could not be completed.
    EXPECT_EQ(backend->requestsTo("POST", "/Token/Exchange2").at(0).json["codeVerifier"], "verifier-2");
}

TEST_F(RedirectTest, CrashReportIsNotSentToAnotherOrigin)
{
    // Both origins are able to take the report, so only the refusal keeps it from the other one.
    // The reporter is started afterwards because its options need the address of this ingest.
    FakeCrashIngest ingest(*backend);
    FakeCrashIngest otherIngest(other);
    CrashReporter::instance().init(crashReporterOptionsFor(ingest.dsn(), true));
    for (int status : {307, 308}) {
        backend->route("POST", ingest.envelopePath(), redirectTo(status, other.baseUrl() + ingest.envelopePath()));
        const QString id = runSync(CrashReporter::instance().captureMessage("report", ReportLevel::info, {}, 8000));
        // The caller gets the empty event id when the report was not delivered, and no exception.
        EXPECT_EQ(id, CrashReporter::emptyEventId()) << status;
        EXPECT_TRUE(other.requests().isEmpty()) << status;
    }
    // The reporter is a single shared instance that still points at this test's backend, so it is
    // closed before that backend goes away.
    CrashReporter::instance().close();
}

TEST_F(RedirectTest, HandFollowedRedirectRuleTable)
{
    // Method, body, credentials, where the redirect leads, whether it is followed.
    enum class To { sameOrigin, otherOrigin, plainHttp };
    struct Case {
        QByteArray method;
        bool body;
        bool credentials;
        int status;
        To to;
        bool followed;
    };
    // Across origins only a bare GET is followed: a body or credentials is enough to refuse. That
    // holds even for a POST answered with 303, which would go on as a GET without its body. Within
    // the origin both may travel. Plain HTTP is refused even for a bare GET.
    const Case cases[] = {
        {"GET", false, false, 302, To::otherOrigin, true},    {"GET", false, true, 302, To::otherOrigin, false},
        {"GET", false, true, 307, To::sameOrigin, true},      {"POST", true, false, 307, To::otherOrigin, false},
        {"POST", true, false, 303, To::otherOrigin, false},   {"PUT", true, false, 308, To::sameOrigin, true},
        {"POST", true, false, 303, To::sameOrigin, true},     {"GET", false, false, 302, To::plainHttp, false},
        {"DELETE", false, true, 301, To::otherOrigin, false},
    };
    PinnedHttpClient client;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The plain HTTP target keeps the backend's port and changes the scheme.
        const QString target = c.to == To::sameOrigin ? backend->baseUrl() + "/landed"
            : c.to == To::otherOrigin                 ? other.baseUrl() + "/landed"
                                      : QStringLiteral("http://localhost:%1/landed").arg(backend->port());
        backend->route(QString::fromLatin1(c.method), "/start", redirectTo(c.status, target));
        // The landing address answers every method because a redirect may change it: a POST
        // answered with 303 arrives as a GET.
        for (const char* m : {"GET", "POST", "PUT", "DELETE"}) {
            backend->route(m, "/landed", FakeResponse::envelope(Json{{"landed", true}}));
            other.route(m, "/landed", FakeResponse::envelope(Json{{"landed", true}}));
        }
        HttpRequest request;
        request.method = c.method;
        request.url = QUrl(backend->baseUrl() + "/start");
        if (c.body)
            request.body = QByteArray(R"({"secret":"s"})");
        if (c.credentials)
            request.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer secret")));
        bool refused = false;
        std::optional<HttpResponse> response;
        try {
            response = runSync(client.send(request));
        } catch (const TransportError&) {
            refused = true;
        }
        // A refusal is an exception from send(), so a redirect response handed back as the result
        // would count as followed here and then fail the check for status 200.
        EXPECT_EQ(!refused, c.followed) << i;
        if (c.followed) {
            ASSERT_TRUE(response) << i;
            EXPECT_EQ(response->status, 200) << i;
            EXPECT_TRUE(response->redirected) << i;
        }
        const int landedElsewhere = static_cast<int>(other.requests().size());
        // The foreign origin is asked exactly once when the rule allows it and otherwise not at
        // all. This also catches a client that sends the request first and throws afterwards.
        EXPECT_EQ(landedElsewhere, c.followed && c.to == To::otherOrigin ? 1 : 0) << i;
        if (c.followed && c.to == To::otherOrigin) {
            EXPECT_TRUE(other.requests().at(0).header("authorization").isEmpty()) << i;
        }
        // Both records are emptied, since the next row counts from zero again.
        backend->clearRequests();
        other.clearRequests();
    }
}
