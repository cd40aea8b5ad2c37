// The download rule for picture addresses, against the HTTPS fake backend:
// only HTTPS, only images, at most 5 MiB, and no redirect off HTTPS.
#include <gtest/gtest.h>

#include "app/shared/services/safe_image_fetch.h"
#include "app/shared/services/transport_error.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The inherited backend speaks HTTPS, so addresses built by at() pass the scheme rule, and a test
// that needs a forbidden address writes it out in full.
class SafeImageFetchTest : public ApiFixture {
protected:
    QUrl at(const QString& path) const { return QUrl(backend->baseUrl() + path); }
    // The failure's text, or empty when the fetch did not fail.
    std::string refusal(const QUrl& url)
    {
        // An HTTP error status is not a failure in this sense: fetch() returns it as a result, and
        // the text stays empty.
        try {
            runSync(SafeImageFetch::fetch(url));
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(SafeImageFetchTest, AnImageOverHttpsIsFetchedWithoutCredentials)
{
    // Signing in first gives the client a token it could send; without one, the check for a
    // missing header would prove nothing.
    signIn("u1", "secret-token", "r");
    backend->route("GET", "/media/a.png", FakeResponse::text(200, "PNGDATA", "image/png"));
    const FetchedImage image = runSync(SafeImageFetch::fetch(at("/media/a.png")));
    EXPECT_TRUE(image.ok());
    EXPECT_EQ(image.bytes, "PNGDATA");
    EXPECT_EQ(image.contentType, "image/png");
    const auto sent = backend->requestsTo("GET", "/media/a.png");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].header("authorization").isEmpty()) << "a plain GET carries no token";
}

TEST_F(SafeImageFetchTest, AnHttpStatusIsAnsweredWithoutABody)
{
    // The answer is HTML, yet the fetch does not fail as it does for HTML with status 200. The
    // caller gets the status, and the error page's body is dropped.
    backend->route("GET", "/media/gone.png", FakeResponse::text(404, "<html>no</html>", "text/html"));
    const FetchedImage image = runSync(SafeImageFetch::fetch(at("/media/gone.png")));
    EXPECT_EQ(image.status, 404);
    EXPECT_FALSE(image.ok());
    EXPECT_TRUE(image.bytes.isEmpty());
}

TEST_F(SafeImageFetchTest, WhatBreaksTheRuleFails)
{
    backend->route("GET", "/media/page", FakeResponse::text(200, "<html></html>", "text/html"));
    // One byte over the limit, the smallest size that has to be refused.
    backend->route("GET", "/media/big.png",
                   FakeResponse::text(200, QByteArray(SafeImageFetch::kMaxBytes + 1, 'x'), "image/png"));
    FakeResponse toHttp = FakeResponse::text(302, "");
    toHttp.headers["Location"] = "http://127.0.0.1:9/a.png";
    backend->route("GET", "/media/moved", toHttp);
    EXPECT_NE(refusal(QUrl("http://127.0.0.1:9/a.png")), "");
    EXPECT_NE(refusal(QUrl("file:///etc/passwd")), "");
    EXPECT_NE(refusal(QUrl("qrc:/a.png")), "");
    // The scheme is allowed here, but the address has no host.
    EXPECT_NE(refusal(QUrl("https:///nohost.png")), "");
    // Looking for words of the message shows that the intended rule refused the answer and not
    // some other error.
    EXPECT_NE(refusal(at("/media/page")).find("not an image"), std::string::npos);
    EXPECT_NE(refusal(at("/media/big.png")).find("5 MiB"), std::string::npos);
    EXPECT_NE(refusal(at("/media/moved")), "");
    EXPECT_TRUE(backend->requestsTo("GET", "/a.png").isEmpty());
}

TEST_F(SafeImageFetchTest, ARedirectOnwardToHttpsIsFollowed)
{
    FakeResponse moved = FakeResponse::text(302, "");
    moved.headers["Location"] = (backend->baseUrl() + "/media/there.jpg").toUtf8();
    backend->route("GET", "/media/here", moved);
    // The parameter after the semicolon must not keep the type from counting as an image.
    backend->route("GET", "/media/there.jpg", FakeResponse::text(200, "JPG", "image/jpeg; charset=binary"));
    const FetchedImage image = runSync(SafeImageFetch::fetch(at("/media/here")));
    EXPECT_EQ(image.bytes, "JPG");
}

TEST(SafeImageFetchRule, ImageTypes)
{
    EXPECT_TRUE(SafeImageFetch::isImageType("image/png"));
    // Case, surrounding spaces and parameters do not matter: this reads as "image/jpeg". The next
    // line shows that "image/" alone is too little, a subtype has to follow.
    EXPECT_TRUE(SafeImageFetch::isImageType(" Image/JPEG ; q=1"));
    EXPECT_FALSE(SafeImageFetch::isImageType("image/"));
    EXPECT_FALSE(SafeImageFetch::isImageType("text/html"));
    EXPECT_FALSE(SafeImageFetch::isImageType(""));
    EXPECT_FALSE(SafeImageFetch::isImageType("application/octet-stream"));
}

}  // namespace
