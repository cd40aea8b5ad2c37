/*
 * Checks how an incoming link is turned into an in-app route or refused, and how a link delivered
 * twice is recognised. The resolver is run over a table of raw inputs, each with the route it must
 * give or a null pointer for a refusal. The id rule and the tab-root test are also checked
 * directly, since a route can pass the resolver without being a tab root. The repeat guard is
 * given its times by the caller, so no clock is involved.
 */
#include <gtest/gtest.h>

#include "app/shared/services/deep_link_paths.h"
#include "app/shared/services/link_repeat_guard.h"

using casoru::resolveDeepLinkPath;

namespace {

struct PathCase {
    const char* input;
    const char* expected;  // nullptr: refused
};

// Decoding happens once and before the query is cut: "support%3Fx%3D1" becomes "support?x=1" and
// then "support". For the same reason "a%252Fb" ends as "a%2Fb", whose percent sign the id rule
// refuses. One trailing slash is removed, so "/terms/" passes while "/dashboard//" does not.
// Matching is case-sensitive.
const PathCase kPathCases[] = {
    // whitelisted, with the normalisation steps
    {"", "/dashboard"},
    {"  /  ", "/dashboard"},
    {"%2Fdashboard%2Fcameras%2F", "/dashboard/cameras"},
    {"dashboard/settings", "/dashboard/settings"},
    {"/dashboard/wallet?amount=3#top", "/dashboard/wallet"},
    {"/dashboard/support%3Fx%3D1", "/dashboard/support"},
    {"/privacy", "/privacy"},
    {"/terms/", "/terms"},
    // not whitelisted
    {"/dashboard/logout", nullptr},
    {"/login", nullptr},
    {"/dashboard/company", nullptr},
    {"/dashboard/camera", nullptr},
    {"/dashboard/wallet/detail", nullptr},
    {"/Dashboard", nullptr},
    {"/dashboard//", nullptr},
    {"/?next=/dashboard", nullptr},
    // the pattern's matches and misses
    {"/dashboard/camera/cam-01_A", "/dashboard/camera/cam-01_A"},
    {"/dashboard/extension/ext.7", "/dashboard/extension/ext.7"},
    {"/dashboard/ir/abc", "/dashboard/ir/abc"},
    {"/dashboard/products/p1", "/dashboard/products/p1"},
    {"/dashboard/invite/tok", "/dashboard/invite/tok"},
    {"/dashboard/wallet/usd", "/dashboard/wallet/usd"},
    {"/dashboard/wallet/EUR/", "/dashboard/wallet/EUR"},
    {"/dashboard/wallet/usdt", nullptr},
    {"/dashboard/wallet/us1", nullptr},
    {"/dashboard/camera/a%20b", nullptr},
    {"/dashboard/camera/a/b", nullptr},
    {"/dashboard/device/abc", nullptr},
    // ids stay safe after decoding
    {"/dashboard/camera/%2e%2e", nullptr},
    {"/dashboard/camera/..", nullptr},
    {"/dashboard/camera/.", nullptr},
    {"/dashboard/camera/a%2Fb", nullptr},
    {"/dashboard/camera/a%252Fb", nullptr},
    {"/dashboard/camera/a%25", nullptr},
    {"/dashboard/camera/%C3%A9", nullptr},
};

}  // namespace

TEST(ResolveDeepLinkPath, NormalisesAndFiltersTheTable)
{
    for (const PathCase& c : kPathCases) {
        const auto got = resolveDeepLinkPath(QString::fromUtf8(c.input));
        if (c.expected) {
            // ASSERT, because the next line reads the value.
            ASSERT_TRUE(got.has_value()) << c.input;
            EXPECT_EQ(got->toStdString(), c.expected) << c.input;
        } else {
            // The streamed text is evaluated only when the check fails, which is when there is a
            // value to read.
            EXPECT_FALSE(got.has_value()) << c.input << " -> " << got->toStdString();
        }
    }
}

TEST(TabRootRoute, ClearsTheStackOnlyForTheSixTabRoots)
{
    for (const char* p : {"/dashboard", "/dashboard/devices", "/dashboard/cameras", "/dashboard/messages",
                          "/dashboard/ai", "/dashboard/configuration"})
        EXPECT_TRUE(casoru::isTabRootRoute(p)) << p;
    // The comparison is exact: even "/dashboard/" is no tab root, so the path has to be normalised
    // beforehand.
    for (const char* p : {"/dashboard/settings", "/dashboard/cameras/addcamera", "/", "/dashboard/"})
        EXPECT_FALSE(casoru::isTabRootRoute(p)) << p;
}

TEST(SafeLinkId, AllowsPlainIdsOnly)
{
    EXPECT_TRUE(casoru::isSafeLinkId("a.b-c_9"));
    // 256 characters is the longest id allowed; 257 is refused.
    EXPECT_TRUE(casoru::isSafeLinkId(QString(256, 'x')));
    EXPECT_FALSE(casoru::isSafeLinkId(QString(257, 'x')));
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a b", "a%2F", "a?b", "a#b", "a&b"})
        EXPECT_FALSE(casoru::isSafeLinkId(bad)) << bad;
}

TEST(LinkRepeatGuard, DropsOnlyARepeatOfTheLastPathWithinThreeSeconds)
{
    casoru::LinkRepeatGuard guard;
    EXPECT_FALSE(guard.isRepeat("/dashboard", 1000));
    guard.record("/dashboard", 1000);
    EXPECT_TRUE(guard.isRepeat("/dashboard", 1000));
    // Recorded at 1000, the path is still a repeat 2999 later, but no longer at exactly 3000.
    EXPECT_TRUE(guard.isRepeat("/dashboard", 3999));
    EXPECT_FALSE(guard.isRepeat("/dashboard", 4000));
    EXPECT_FALSE(guard.isRepeat("/dashboard/ai", 2000));
    // This replaces "/dashboard", so asking for that one at 2500 is no repeat although only 1500
    // have passed.
    guard.record("/dashboard/ai", 2000);
    // Only the most recent path is remembered.
    EXPECT_FALSE(guard.isRepeat("/dashboard", 2500));
}
