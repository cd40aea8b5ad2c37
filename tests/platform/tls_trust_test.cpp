/*
 * Runs Qt's network classes against a FakeBackend over TLS on this machine, checking that routes
 * answer as scripted, that requests are recorded as they were sent, and that certificates are
 * still verified while an extra CA is trusted. Requests are asynchronous, so each test waits on
 * the event loop before it checks the outcome. Replies belong to the test, which deletes them
 * after the last check. The final test writes raw HTTP bytes to an encrypted socket to control
 * exactly how the requests are framed.
 */
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "app/platform/tls_trust.h"
#include "app/shared/utils/url_builder.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_ca.h"

using namespace casoru;
using namespace casoru::testing;

namespace {
QNetworkReply* post(QNetworkAccessManager& nam, const QUrl& url, const QByteArray& body,
                    const QSslConfiguration* tls = nullptr)
{
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    req.setRawHeader("Authorization", "Bearer abc");
    // Without tls the request keeps Qt's default configuration.
    if (tls)
        req.setSslConfiguration(*tls);
    return nam.post(req, body);
}
}  // namespace

TEST(FakeBackendTest, ScriptedRoutesAndRequestLog)
{
    FakeBackend backend;
    backend.route("POST", "/token/logout", FakeResponse::json(200, Json{{"success", true}}));
    // The wildcard also covers a path with a further slash once decoded, as the /Camera/a/b
    // request shows.
    backend.route("GET", "/Camera/*", [](const RecordedRequest& r) {
        return FakeResponse::envelope(Json{{"path", r.path.toStdString()}});
    });
    QNetworkAccessManager nam;
    QNetworkReply* a = post(nam, UrlBuilder(backend.baseUrl()).path("/token/logout").query("x", "1 2").build(),
                            R"({"userId":"12","platform":"linux"})");
    QNetworkReply* b = nam.get(QNetworkRequest(UrlBuilder(backend.baseUrl()).path("/Camera").segment("a/b").build()));
    QNetworkReply* c = nam.get(QNetworkRequest(QUrl(backend.baseUrl() + "/nowhere")));
    ASSERT_TRUE(waitUntil([&] { return a->isFinished() && b->isFinished() && c->isFinished(); }));
    EXPECT_EQ(a->error(), QNetworkReply::NoError) << a->errorString().toStdString();
    EXPECT_EQ(a->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(Json::parse(b->readAll().toStdString())["data"]["path"], "/Camera/a/b");
    EXPECT_EQ(c->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    // The request answered with 404 is logged too, which makes three.
    ASSERT_EQ(backend.requests().size(), 3);
    const RecordedRequest r = backend.requestsTo("POST", "/token/logout").at(0);
    EXPECT_EQ(r.query.queryItemValue("x", QUrl::FullyDecoded), "1 2");
    EXPECT_EQ(r.header("Authorization"), "Bearer abc");
    EXPECT_EQ(r.header("content-type"), "application/json");
    // The keys come back in the order they were sent, not sorted: platform would otherwise precede
    // userId.
    EXPECT_EQ(r.jsonKeys(), (QStringList{"userId", "platform"}));
    EXPECT_EQ(r.json["userId"], "12");
    // The slash inside the segment travels as %2F and survives in rawPath, while the lookup goes
    // by the decoded path.
    EXPECT_EQ(backend.requestsTo("GET", "/Camera/a/b").at(0).rawPath, "/Camera/a%2Fb");
    delete a;
    delete b;
    delete c;
}

TEST(FakeBackendTest, VerificationStaysOnWithoutTheExtraCa)
{
    FakeBackend backend;  // trusts the test CA in this process
    backend.route("POST", "/x", FakeResponse::json(200, Json::object()));
    QNetworkAccessManager nam;
    QNetworkAccessManager otherNam;  // no shared connection with the refused one
    QSslConfiguration systemOnly = QSslConfiguration::defaultConfiguration();
    // Replacing the list in this copy leaves out the test CA for this one request; the
    // process-wide default is untouched.
    systemOnly.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QNetworkReply* refused = post(nam, QUrl(backend.baseUrl() + "/x"), "{}", &systemOnly);
    QSslConfiguration trusted = TlsTrust::configuration();
    QNetworkReply* accepted = post(otherNam, QUrl(backend.baseUrl() + "/x"), "{}", &trusted);
    ASSERT_TRUE(waitUntil([&] { return refused->isFinished() && accepted->isFinished(); }));
    EXPECT_EQ(refused->error(), QNetworkReply::SslHandshakeFailedError);
    EXPECT_EQ(accepted->error(), QNetworkReply::NoError);
    EXPECT_TRUE(TlsTrust::extraCaCertificates().contains(TestCa::shared().caCertificate()));
    // The certificate names localhost: another name on the same address is refused.
    QNetworkReply* wrongName = post(nam, QUrl(QStringLiteral("https://127.0.0.2:%1/x").arg(backend.port())), "{}");
    ASSERT_TRUE(waitUntil([&] { return wrongName->isFinished(); }));
    EXPECT_NE(wrongName->error(), QNetworkReply::NoError);
    delete refused;
    delete accepted;
    delete wrongName;
}

TEST(FakeBackendTest, StoppedBackendRefusesConnections)
{
    FakeBackend backend;
    backend.stop();
    QNetworkAccessManager nam;
    // baseUrl() must still name the old port after stop(), so that the error comes from a closed
    // port and not from a malformed address.
    QNetworkReply* r = post(nam, QUrl(backend.baseUrl() + "/x"), "{}");
    ASSERT_TRUE(waitUntil([&] { return r->isFinished(); }));
    EXPECT_EQ(r->error(), QNetworkReply::ConnectionRefusedError);
    delete r;
}

TEST(FakeBackendTest, ChunkedBodyAndPipelinedRequestsAreParsed)
{
    FakeBackend backend;
    backend.route("POST", "/upload", FakeResponse::json(200, Json{{"ok", true}}));
    QSslSocket client;
    client.setSslConfiguration(TlsTrust::configuration());
    client.connectToHostEncrypted("localhost", backend.port());
    ASSERT_TRUE(waitUntil([&] { return client.isEncrypted(); }));
    // Two requests in one write: a chunked one (as curl or a browser may send) and a plain one.
    client.write("POST /upload?a=1 HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n"
                 "Content-Type: application/json\r\n\r\n"
                 "4\r\n{\"k\"\r\n6;ext=1\r\n:\"v\"}\n\r\n0\r\n\r\n"
                 "POST /upload HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\r\n{}");
    ASSERT_TRUE(waitUntil([&] { return backend.requests().size() == 2; }));
    // The chunk of size 4 holds {"k" and the chunk of size 6 holds :"v"} with its newline, ten
    // bytes in all. The ;ext=1 extension is not part of the body, and the chunk of size 0 ends it.
    EXPECT_EQ(backend.requests()[0].body, "{\"k\":\"v\"}\n");
    EXPECT_EQ(backend.requests()[0].json["k"], "v");
    EXPECT_EQ(backend.requests()[0].query.queryItemValue("a"), "1");
    // This request begins right after the first one's closing blank line, so bytes left over from
    // the first parse must be kept.
    EXPECT_EQ(backend.requests()[1].body, "{}");
    QByteArray answers;
    ASSERT_TRUE(waitUntil([&] {
        // readAll() empties the socket and the two answers may arrive apart, so they are gathered
        // across turns before counting.
        answers += client.readAll();
        return answers.count("HTTP/1.1 200 OK") == 2;
    }));
}
