/*
 * Checks the two builders of sign-in addresses and the function that separates a cancelled sign-in
 * from a real error. Addresses are compared in fully encoded form, so the order of parameters and
 * their escaping count as well as their values.
 */
#include <gtest/gtest.h>

#include <QUrlQuery>

#include "app/shared/services/social_login_url.h"

using namespace casoru;

TEST(SocialLoginUrl, ServiceStartEndpointCarriesStateAndChallengeInOrder)
{
    // The base has a path, a query and a fragment so that their loss shows: host and port 8443
    // stay, while /base, x=1 and f are gone from the result.
    const QUrl api("https://api.example:8443/base?x=1#f");
    EXPECT_EQ(serviceSignInUrl(api, "Google", "st", "ch", "S256").toString(QUrl::FullyEncoded),
              "https://api.example:8443/Token/Google?useCookies=false&mode=app&returnUrl=casoru%3A%2F%2Fauth"
              "&state=st&code_challenge=ch&code_challenge_method=S256");
    // The provider is matched in any case but written in one fixed spelling. An unknown one such
    // as yahoo ends up at Google instead of giving an error.
    EXPECT_EQ(serviceSignInUrl(api, "MICROSOFT", "st", "ch", "S256").path(), "/Token/Microsoft");
    EXPECT_EQ(serviceSignInUrl(api, "yahoo", "st", "ch", "S256").path(), "/Token/Google");
    // Values are encoded, so a value cannot add parameters.
    const QUrl odd = serviceSignInUrl(api, "google", "a&code_challenge=evil", "ch", "S256");
    EXPECT_EQ(QUrlQuery(odd).allQueryItemValues("code_challenge"), QStringList{"ch"});
    EXPECT_EQ(QUrlQuery(odd).queryItemValue("state", QUrl::FullyDecoded), "a&code_challenge=evil");
}

TEST(SocialLoginUrl, GithubGoesStraightToItsAuthorisationPage)
{
    EXPECT_EQ(githubSignInUrl(QUrl("https://github.example"), "cid 1", "st").toString(QUrl::FullyEncoded),
              "https://github.example/login/oauth/authorize?client_id=cid%201&redirect_uri=casoru%3A%2F%2Fauth"
              "&scope=read%3Auser%20user%3Aemail&state=st");
}

TEST(SocialLoginCancel, TellsACancellationFromAFailure)
{
    EXPECT_TRUE(isSocialLoginCancel("", "canceled"));
    EXPECT_TRUE(isSocialLoginCancel("", "CANCELLED"));
    EXPECT_TRUE(isSocialLoginCancel("The user canceled the sign-in"));
    EXPECT_TRUE(isSocialLoginCancel("error: user_canceled"));
    // The number decides here, not the name of the session: 1 and 3 are cancellations, 2 is a
    // failure.
    EXPECT_TRUE(isSocialLoginCancel("WebAuthenticationSession error 1"));
    EXPECT_TRUE(isSocialLoginCancel("WebAuthenticationSession error 3"));
    EXPECT_FALSE(isSocialLoginCancel("WebAuthenticationSession error 2"));
    EXPECT_FALSE(isSocialLoginCancel("network unreachable", "E_NET"));
    EXPECT_FALSE(isSocialLoginCancel(""));
}
