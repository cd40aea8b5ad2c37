// The system's webcam list through Qt Multimedia, listed by a caller that
// waits while the backend loads on a thread of its own: the wait ends, and
// what it lists is what the system lists on the UI thread, for a source made
// after the backend is there as for the first.
#include <gtest/gtest.h>

#include "app/platform/webcam_source.h"
#include "tests/support/async_test.h"

namespace casoru {
namespace {

void expectSameWebcams(const QList<VideoInput>& listed, const QList<VideoInput>& system)
{
    ASSERT_EQ(listed.size(), system.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].id, system[i].id) << i;
        EXPECT_EQ(listed[i].label, system[i].label) << i;
    }
}

TEST(QtWebcamSourceListing, AWaitedListingEndsAndAgreesWithTheSystemsListEveryTime)
{
    for (int source = 0; source < 2; ++source) {
        QtWebcamSource webcams;
        const QList<VideoInput> listed = casoru::testing::runSync(webcams.listWebcams(), 15000);
        expectSameWebcams(listed, webcams.webcams());
    }
}

}  // namespace
}  // namespace casoru
