/*
 * Checks that UrlBuilder percent-encodes whatever could break out of its segment or query value,
 * and refuses segments that would move the path.
 */
#include <gtest/gtest.h>

#include "app/shared/utils/url_builder.h"

using namespace casoru;

TEST(UrlBuilderTest, SegmentsAndQueryAreEncoded)
{
    struct Case {
        QString segment;
        QString expectedPath;
    } cases[] = {
        {"cam1", "/Camera/cam1"},       {"a/b", "/Camera/a%2Fb"}, {"..x", "/Camera/..x"},
        {"x?y#z", "/Camera/x%3Fy%23z"}, {"%2F", "/Camera/%252F"}, {"caf\u00e9 1", "/Camera/caf%C3%A9%201"},
    };
    for (const auto& c : cases) {
        // The slashes where base and path meet become one. A percent sign is encoded too, so `%2F`
        // gives `%252F` and cannot turn into a separator.
        const QUrl u = UrlBuilder("https://api.example/v1/").path("/Camera").segment(c.segment).build();
        ASSERT_TRUE(u.isValid()) << c.segment.toStdString();
        EXPECT_EQ(u.host(), "api.example");
        EXPECT_EQ(u.path(QUrl::FullyEncoded), "/v1" + c.expectedPath) << c.segment.toStdString();
        EXPECT_FALSE(u.hasQuery());
    }
}

TEST(UrlBuilderTest, SegmentsThatWouldChangeThePathMakeTheAddressInvalid)
{
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        UrlBuilder b("https://api.example");
        // The valid path added after the bad segment must not make the address valid again.
        b.path("/Camera").segment(bad).path("/delete");
        EXPECT_FALSE(b.isValid());
        EXPECT_FALSE(b.build().isValid()) << bad.toStdString();
    }
}

TEST(UrlBuilderTest, QueryKeepsOrderAndEncodesValues)
{
    // With `&` and `=` encoded, `12&admin=1` stays a single value of `userId`.
    const QUrl u = UrlBuilder("https://api.example")
                       .path("/extension/getByUserId")
                       .query({{"userId", "12&admin=1"}, {"q", "a b+c"}, {"empty", ""}})
                       .build();
    EXPECT_EQ(u.toString(QUrl::FullyEncoded),
              "https://api.example/extension/getByUserId?userId=12%26admin%3D1&q=a%20b%2Bc&empty=");
    // The base keeps its port and loses its old query.
    EXPECT_EQ(UrlBuilder("https://h:8443/base?old=1").path("token/logout").toString(),
              "https://h:8443/base/token/logout");
}
