/*
 * Checks the two steps that build a web address for the hand-off. The first turns any input into a
 * path on the own site, with extra pairs added to its query; the second puts that path behind the
 * site address, either directly or as the redirect of the hand-off page when there is a code.
 */
#include <gtest/gtest.h>

#include "app/shared/services/web_handoff.h"

using casoru::WebHandoff;

TEST(WebHandoffTarget, NormalisesThePath)
{
    EXPECT_EQ(WebHandoff::targetPath(" checkout "), "/checkout");
    EXPECT_EQ(WebHandoff::targetPath("///checkout"), "/checkout");
    EXPECT_EQ(WebHandoff::targetPath("/dashboard/plans"), "/dashboard/plans");
    EXPECT_EQ(WebHandoff::targetPath("https://web.example/a/b?x=1#frag"), "/a/b?x=1");
    EXPECT_EQ(WebHandoff::targetPath("https://web.example"), "/");
    // Left as it is, a path starting with two slashes would be read as another host. Reducing them
    // to one keeps evil.example a mere folder name.
    EXPECT_EQ(WebHandoff::targetPath("https://other.example//evil.example/x"), "/evil.example/x");
}

TEST(WebHandoffTarget, AppendsExtraPairsAfterTheExistingQuery)
{
    EXPECT_EQ(WebHandoff::targetPath("/checkout", {{"amount", "10"}, {"currency", "EUR"}}),
              "/checkout?amount=10&currency=EUR");
    // New pairs go before the fragment, since anything behind # would not reach the server.
    EXPECT_EQ(WebHandoff::targetPath("/checkout?plan=pro#pay", {{"amount", "10"}}), "/checkout?plan=pro&amount=10#pay");
    // A bare question mark must not leave an empty pair, as in ?&a=1.
    EXPECT_EQ(WebHandoff::targetPath("/checkout?", {{"a", "1"}}), "/checkout?a=1");
    // A blank or an ampersand cannot split the query.
    EXPECT_EQ(WebHandoff::targetPath("/checkout", {{"a b", "1&admin=1"}, {"n=", "x#y"}}),
              "/checkout?a%20b=1%26admin%3D1&n%3D=x%23y");
}

TEST(WebHandoffPage, CarriesOnlyTheCodeAndTheTarget)
{
    const QUrl web("https://web.example/");
    const QString target = WebHandoff::targetPath("/checkout", {{"amount", "10"}, {"currency", "EUR"}});
    EXPECT_EQ(WebHandoff::pageUrl(web, target, QStringLiteral("h1")).toString(QUrl::FullyEncoded),
              "https://web.example/auth/handoff?code=h1&redirect=%2Fcheckout%3Famount%3D10%26currency%3DEUR");
    EXPECT_EQ(WebHandoff::pageUrl(web, target, std::nullopt).toString(QUrl::FullyEncoded),
              "https://web.example/checkout?amount=10&currency=EUR");
    // A null code and an empty one mean the same: no hand-off, just the target itself.
    EXPECT_EQ(WebHandoff::pageUrl(web, target, QString()).toString(QUrl::FullyEncoded),
              "https://web.example/checkout?amount=10&currency=EUR");
    EXPECT_EQ(WebHandoff::pageUrl(web, "/x", QStringLiteral("a&b=c")).toString(QUrl::FullyEncoded),
              "https://web.example/auth/handoff?code=a%26b%3Dc&redirect=%2Fx");
}
