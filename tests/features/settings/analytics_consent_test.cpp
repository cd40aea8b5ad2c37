// The analytics consent on this computer: the flag handed to the cloud
// platform, and the first-run invitation card offscreen (shown once per
// computer, closed or followed through "Learn more").
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include "app/features/privacy/data/analytics_consent_gate.h"
#include "app/features/privacy/presentation/analytics_first_run_notice_state.h"
#include "app/platform/cloud_platform.h"
#include "app/platform/preferences_store.h"
#include "tests/support/async_test.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Drives the consent gate and the invitation card against a preferences file that DesignFixture
// sets up, then reads the outcome back from the PreferencesStore and CloudPlatform singletons. The
// first test calls the gate directly, with no QML. The FirstRunNotice tests load the card in a
// QmlHarness, tap its parts by object name and compare what is on screen with what was stored. The
// singletons are shared by the tests of a process, so the fixture has to exist before a test uses
// the store, and changed platform or theme state is put back at the end.
constexpr const char* kAnalyticsNoticeQml = "import Casoru.Features\nAnalyticsFirstRunNotice { width: 460 }";

TEST(AnalyticsConsent, TurningItOnSwitchesThePlatformEvenWhenTheWriteFails)
{
    DesignFixture fixture;  // a preferences file of its own
    AnalyticsConsentGate& gate = AnalyticsConsentGate::instance();
    CloudPlatform::instance().resetForTest();
    runSync(gate.applyToFirebase());
    EXPECT_FALSE(CloudPlatform::instance().analyticsCollectionEnabled());

    {
        // A second connection holds the exclusive lock while setEnabled runs, so the store's write
        // cannot get through. The rollback and the end of the block free the file before the
        // checks below read it.
        SQLite::Database other(PreferencesStore::instance().filePath().toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        runSync(gate.setEnabled(true));
        other.exec("ROLLBACK");
    }
    EXPECT_TRUE(gate.enabled());
    EXPECT_TRUE(CloudPlatform::instance().analyticsCollectionEnabled());
    EXPECT_FALSE(PreferencesStore::instance().contains("analytics_consent_enabled"));
    // The next start reads what the file kept.
    AnalyticsConsentGate nextStart;
    // A missing key counts as off, so consent given during the lock lasts for this run only:
    // gate.enabled() is true while nextStart yields false.
    EXPECT_FALSE(runSync(nextStart.ensureLoaded()));

    // The gate is already on here, yet the call has to write again; returning early on an
    // unchanged flag would leave the key missing.
    runSync(gate.setEnabled(true));
    EXPECT_EQ(PreferencesStore::instance().getBool("analytics_consent_enabled"), std::optional<bool>(true));
    runSync(gate.setEnabled(false));
    EXPECT_FALSE(CloudPlatform::instance().analyticsCollectionEnabled());
    CloudPlatform::instance().resetForTest();
}

class FirstRunNotice : public ::testing::Test {
protected:
    // The notice as a fresh settings hub would make it.
    QQuickItem* show(QmlHarness& h)
    {
        QQuickItem* notice = h.show(kAnalyticsNoticeQml, {460, 140});
        // Settling lets the card decide whether to show before a test looks at isVisible().
        h.settle();
        return notice;
    }
    static AnalyticsFirstRunNoticeState* stateOf(QQuickItem* notice)
    {
        return qvariant_cast<AnalyticsFirstRunNoticeState*>(notice->property("noticeState"));
    }
    // Built before each test body, so it is in place before the body's harness and outlives it.
    DesignFixture fixture;
};

TEST_F(FirstRunNotice, ShownOnAFreshComputerUntilClosedThenNeverAgain)
{
    {
        // The block destroys the first card and its harness before the store is reset further
        // down.
        QmlHarness h;
        QQuickItem* notice = show(h);
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_GT(notice->implicitHeight(), 40);
        EXPECT_EQ(QmlHarness::find(notice, "analyticsNoticeTitle")->property("text").toString(),
                  "Help us improve CaSORU?");
        EXPECT_EQ(QmlHarness::find(notice, "analyticsNoticeText")->property("text").toString(),
                  QString::fromUtf8("Usage analytics are off by default. You can opt in to share anonymous stats — "
                                    "it really helps."));
        QSignalSpy privacy(notice, SIGNAL(openPrivacy()));
        h.tap(QmlHarness::find(notice, "analyticsNoticeClose"));
        EXPECT_FALSE(notice->isVisible());
        // Hiding an item does not by itself clear its implicit height, so this checks that a
        // layout gets the space back.
        EXPECT_EQ(notice->implicitHeight(), 0);
        EXPECT_EQ(privacy.count(), 0);
    }
    EXPECT_EQ(PreferencesStore::instance().getBool("analytics_notice_shown"), std::optional<bool>(true));
    // Listing by prefix would also catch an extra key, such as one with a user id appended.
    EXPECT_EQ(PreferencesStore::instance().keysWithPrefix("analytics_notice"), QStringList{"analytics_notice_shown"});

    // Whoever signs in next on this computer: the key holds no user id.
    PreferencesStore::resetInstance();
    QmlHarness again;
    QQuickItem* notice = show(again);
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(notice->implicitHeight(), 0);
}

TEST_F(FirstRunNotice, LearnMoreDismissesFirstThenAsksForThePrivacyPage)
{
    PreferencesStore::instance().setBool("analytics_consent_enabled", true);  // not looked at
    QmlHarness h;
    QQuickItem* notice = show(h);
    ASSERT_TRUE(notice);
    ASSERT_TRUE(notice->isVisible());
    std::optional<bool> storedWhenAsked;
    bool hiddenWhenAsked = false;
    // The values are taken inside the signal because after the tap the order can no longer be
    // seen. Had the request come first, storedWhenAsked would be empty and hiddenWhenAsked false,
    // which are also the starting values if the signal is missing.
    QObject::connect(stateOf(notice), &AnalyticsFirstRunNoticeState::privacyPageRequested, notice, [&] {
        storedWhenAsked = PreferencesStore::instance().getBool("analytics_notice_shown");
        hiddenWhenAsked = !notice->isVisible();
    });
    QSignalSpy privacy(notice, SIGNAL(openPrivacy()));
    h.tap(QmlHarness::find(notice, "analyticsNoticeLearnMore"));
    EXPECT_EQ(privacy.count(), 1);
    EXPECT_EQ(storedWhenAsked, std::optional<bool>(true));
    EXPECT_TRUE(hiddenWhenAsked);
}

TEST_F(FirstRunNotice, AValueOtherThanTrueStillShowsIt)
{
    // The text "true" is not the boolean true, so it does not count as dismissed.
    PreferencesStore::instance().setString("analytics_notice_shown", "true");
    QmlHarness h;
    QQuickItem* notice = show(h);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
}

TEST_F(FirstRunNotice, InBothDesignsAndBrightnesses)
{
    QmlHarness h;
    // The card's 460 plus a margin of 10 on either side fills the 480 width.
    QQuickItem* notice = h.show("import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\n"
                                "Rectangle { color: Ko.bg; width: 480; height: 150\n"
                                "  AnalyticsFirstRunNotice { x: 10; y: 10; width: 460 } }",
                                {480, 150});
    ASSERT_TRUE(notice);
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        DesignFixture::use(d, p, mode);
        // The same card is restyled in place on each pass, so it must settle before the
        // screenshot.
        h.settle();
        EXPECT_FALSE(h.saveScreenshot(QStringLiteral("analytics_notice_") + QLatin1String(name)).isEmpty());
    }
    // The last pass leaves horizon dark behind; later tests start from tidal light again.
    DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
}

}  // namespace
