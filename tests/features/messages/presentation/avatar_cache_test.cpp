// Avatar pictures against fake servers over TLS on loopback: one fetch per
// address however often it is asked, failures kept as "nothing", the
// bearer only for the API's own origin, and plain http never fetched.

#include "app/features/messages/presentation/avatar_cache.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

// Draws a 4 by 4 red image and encodes it in memory. The tests call it again to get the expected
// bytes, so they rely on the same image encoding to the same PNG each time.
QByteArray png()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class AvatarCacheTest : public ApiFixture {
protected:
    // The base set-up runs first because the sign-in and the routes below work on it. "tok-1" is
    // the token the bearer test later looks for in the Authorization header.
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("U1"), QStringLiteral("tok-1"), QStringLiteral("refresh-1"));
        backend->route("GET", "/avatars/mia.png", FakeResponse::text(200, png(), "image/png"));
        backend->route("GET", "/avatars/gone.png", FakeResponse::text(404, "no"));
    }

    // What the cache answers for `url`, waiting for the fetch.
    std::optional<QByteArray> load(AvatarCache& cache, const QString& url)
    {
        // Stays unset until the callback runs, so "no answer yet" differs from the empty bytes
        // that stand for a failure.
        std::optional<QByteArray> got;
        QObject context;
        cache.request(url, &context, [&](const QByteArray& bytes) { got = bytes; });
        // A timeout is reported here but does not end the test. The caller then gets nullopt,
        // which equals no byte array, not even an empty one.
        EXPECT_TRUE(waitUntil([&] { return got.has_value(); }));
        return got;
    }
    QString at(const char* path) const { return backend->baseUrl() + QString::fromLatin1(path); }
};

TEST_F(AvatarCacheTest, EachAddressIsFetchedOnceAndAFailureIsNeverAskedAgain)
{
    AvatarCache cache;
    std::vector<QByteArray> answers;
    QObject context;
    // All three requests are made before the test waits, so the later ones cannot count on a
    // finished fetch.
    for (int i = 0; i < 3; ++i)
        cache.request(at("/avatars/mia.png"), &context, [&](const QByteArray& b) { answers.push_back(b); });
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers[0], png());
    EXPECT_EQ(answers[2], png());
    EXPECT_EQ(load(cache, at("/avatars/mia.png")), png());
    // One request covers four answers: three from the loop and one from load().
    EXPECT_EQ(backend->requestsTo("GET", "/avatars/mia.png").size(), 1);

    // The 404's body "no" is not passed on. The callback still runs, with empty bytes.
    EXPECT_EQ(load(cache, at("/avatars/gone.png")), QByteArray());
    EXPECT_EQ(load(cache, at("/avatars/gone.png")), QByteArray());
    EXPECT_EQ(backend->requestsTo("GET", "/avatars/gone.png").size(), 1);

    // A second screen has a cache of its own.
    AvatarCache other;
    EXPECT_EQ(load(other, at("/avatars/mia.png")), png());
    // One fetch by the first cache and one by the second.
    EXPECT_EQ(backend->requestsTo("GET", "/avatars/mia.png").size(), 2);
}

TEST_F(AvatarCacheTest, TheBearerGoesOnlyToTheApiOriginAndHttpIsNeverFetched)
{
    // A second server has another origin than the API, so its recorded headers show whether the
    // token leaks there.
    FakeBackend elsewhere;
    elsewhere.route("GET", "/pic.png", FakeResponse::text(200, png(), "image/png"));
    AvatarCache cache;
    EXPECT_EQ(load(cache, at("/avatars/mia.png")), png());
    EXPECT_EQ(load(cache, elsewhere.baseUrl() + "/pic.png"), png());
    EXPECT_EQ(backend->requestsTo("GET", "/avatars/mia.png")[0].header("Authorization"), "Bearer tok-1");
    ASSERT_EQ(elsewhere.requestsTo("GET", "/pic.png").size(), 1);
    EXPECT_EQ(elsewhere.requestsTo("GET", "/pic.png")[0].header("Authorization"), "");

    // Same host, port and path as the picture that just loaded; the scheme alone differs.
    const QString plain = QString(elsewhere.baseUrl()).replace("https://", "http://") + "/pic.png";
    for (const QString& refused : {plain, QStringLiteral("file:///etc/passwd"), QStringLiteral("not a url"),
                                   QStringLiteral("https://user:pw@localhost/x.png")})
        EXPECT_EQ(load(cache, refused), QByteArray()) << refused.toStdString();
    // Still the one request from the https load above.
    EXPECT_EQ(elsewhere.requestsTo("GET", "/pic.png").size(), 1);
}

TEST_F(AvatarCacheTest, ImageSourcesNameTheCacheAndCarryTheAddressWhole)
{
    AvatarCache cache;
    EXPECT_EQ(cache.imageSource("  "), "");
    const QString source = cache.imageSource(at("/avatars/mia.png?size=40&v=2"));
    EXPECT_TRUE(source.startsWith(QStringLiteral("image://casoru-avatar/%1/").arg(cache.id())));
    EXPECT_FALSE(source.mid(22).contains('?'));
    EXPECT_EQ(AvatarCache::byId(cache.id()), &cache);
}

}  // namespace
