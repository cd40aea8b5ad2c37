// The provider health card and the token usage card: the relative resume
// time and the labels, the card that takes no room until a provider is
// paused (also while the first read runs and after a failed one), the 30 s
// refresh only while shown, the short token counts, and the usage card's
// subtitle, spinner and rows.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <tuple>

#include "app/features/ai_settings/presentation/provider_health_view_state.h"
#include "app/features/ai_settings/presentation/token_usage_section_state.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The harness's window in both designs and both brightnesses, for a person to look at.
void saveLooks(QmlHarness& h, const QString& prefix)
{
    // Every turn sets the look, lets the window settle and only then takes the picture, so a
    // picture shows the design its name ends in. Nothing is compared: with the prefix
    // "token_usage_open_" the first name handed on is "token_usage_open_tidal_light".
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        DesignFixture::use(d, p, mode);
        h.settle();
        h.saveScreenshot(prefix + QLatin1String(name));
    }
    // The harness is left in tidal light whatever look it had before, so checks that follow the
    // pictures run in one known design.
    DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
}

TEST(ProviderHealthText, ResumeTimesCountWholeUnitsAhead)
{
    // The present moment is passed in as a fixed value, so the texts depend on neither the real
    // clock nor the test clock.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    struct Case {
        qint64 aheadMs;
        const char* text;
    };
    // The largest unit that fits is taken and the rest is dropped: 90'000 ms is one and a half
    // minutes and reads "in 1m", 150 minutes read "in 2h". Past moments, and those less than two
    // seconds ahead, read "soon", which is why 1900 and 2000 stand side by side.
    for (const Case& c :
         {Case{-5000, "soon"}, Case{0, "soon"}, Case{1900, "soon"}, Case{2000, "in 2s"}, Case{59'000, "in 59s"},
          Case{60'000, "in 1m"}, Case{90'000, "in 1m"}, Case{(59 * 60 + 59) * 1000, "in 59m"},
          Case{60 * 60'000, "in 1h"}, Case{150 * 60'000, "in 2h"}})
        EXPECT_EQ(ProviderHealthViewState::relTime(now.addMSecs(c.aheadMs), now), c.text) << c.aheadMs;
    // A moment in another zone is the same moment.
    EXPECT_EQ(ProviderHealthViewState::relTime(now.addSecs(90).toOffsetFromUtc(3600), now), "in 1m");

    // Known ids get a display name. An id without one, such as "mistral", is shown as it came, and
    // an empty id becomes "Provider" so that a row still has a name.
    for (const auto& [id, label] :
         {std::pair{"casoru", "CaSORU AI"}, std::pair{"openai", "OpenAI"}, std::pair{"anthropic", "Claude (Anthropic)"},
          std::pair{"gemini", "Google Gemini"}, std::pair{"deepseek", "DeepSeek"}, std::pair{"local", "My computer"},
          std::pair{"hub", "Hub"}, std::pair{"custom", "Custom endpoint"}, std::pair{"mistral", "mistral"},
          std::pair{"", "Provider"}})
        EXPECT_EQ(ProviderHealthViewState::label(QString::fromLatin1(id)), label) << id;
}

TEST(TokenUsageText, CountsAreShortenedAtAThousandAndAMillion)
{
    // The unit is chosen from the raw count before rounding to one decimal. 999999 is still below
    // a million, so it is divided by a thousand and rounds to "1000.0K"; one more makes it "1.0M".
    // Below a thousand the number stays whole, without a decimal.
    for (const auto& [n, text] :
         {std::pair{qint64(0), "0"}, std::pair{qint64(999), "999"}, std::pair{qint64(1000), "1.0K"},
          std::pair{qint64(15430), "15.4K"}, std::pair{qint64(999999), "1000.0K"}, std::pair{qint64(1000000), "1.0M"},
          std::pair{qint64(2500000), "2.5M"}})
        EXPECT_EQ(TokenUsageSectionState::fmt(n), text) << n;
}

class ProviderHealth : public AccountFixture {
protected:
    void healthAnswer(const Json& providers)
    {
        // A later call replaces the answer for the reads that follow, which lets a test change a
        // provider's health between two refreshes.
        backend->route("GET", "/AiProvider/health", FakeResponse::envelope(Json{{"providers", providers}}));
    }
    // In a column, as the screens place it: its height is its own.
    QQuickItem* showView()
    {
        QQuickItem* column = harness().show("import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\nRectangle { "
                                            "color: Ko.bg; Column { ProviderHealthView { width: 480 } } }",
                                            {480, 300});
        // Null when the QML did not load, so callers assert on the result before they use it.
        return column ? find(column, "ProviderHealthView") : nullptr;
    }
    // Counts requests as they arrive, answered or not: a read that is still held is already
    // included.
    int reads() const { return static_cast<int>(backend->requestsTo("GET", "/AiProvider/health").size()); }
    static QStringList lines(const ProviderHealthViewState& s)
    {
        // One string per row, with the failure part after the bar. A row without failures keeps
        // the bar and ends in a space, as in "mistral | ".
        QStringList out;
        for (const QVariantMap& row : s.providerModel()->rows())
            out << row.value("line").toString() + QStringLiteral(" | ") + row.value("fails").toString();
        return out;
    }
};

TEST_F(ProviderHealth, APausedProviderShowsWhenItResumesAndHowOftenItFailed)
{
    // Four entries, three of them paused, cover the gaps an answer may have. The healthy one gets
    // no row. "openai" has both a time and a count; 90 s ahead on the test clock gives "1m".
    // "mistral" has no time and a count of 0, so both parts are left out. The last has an empty
    // name, an empty time and its count as the string "2", which still reads as 2 fails.
    healthAnswer(
        Json::array({Json{{"provider", "gemini"}, {"healthy", true}},
                     Json{{"provider", "openai"},
                          {"healthy", false},
                          {"openUntil", toIsoUtc(clock.now().addSecs(90)).toStdString()},
                          {"consecutiveFailures", 3}},
                     Json{{"provider", "mistral"}, {"healthy", false}, {"consecutiveFailures", 0}},
                     Json{{"provider", ""}, {"healthy", false}, {"openUntil", ""}, {"consecutiveFailures", "2"}}}));
    ProviderHealthViewState s;
    // Creating the state reads nothing yet, so there is no card until loadNow has run to its end.
    EXPECT_FALSE(s.hasCard());
    runSync(s.loadNow());
    EXPECT_TRUE(s.hasCard());
    EXPECT_EQ(s.countText(), "3 cooling down");
    EXPECT_EQ(lines(s), (QStringList{"OpenAI · resumes in 1m | 3 fails", "mistral | ", "Provider | 2 fails"}));
}

TEST_F(ProviderHealth, NoCardWhileAllAreHealthyTheAnswerFailsOrHasAnotherShape)
{
    // In order: nobody paused, a server error, a list where an object belongs, and a string where
    // the provider list belongs. The last two arrive as successful answers, so the shape has to be
    // checked apart from the status.
    for (const FakeResponse& answer :
         {FakeResponse::envelope(Json{{"providers", Json::array({Json{{"provider", "openai"}, {"healthy", true}}})}}),
          FakeResponse::json(500, Json{{"message", "boom"}}), FakeResponse::envelope(Json::array({"openai"})),
          FakeResponse::envelope(Json{{"providers", "openai"}})}) {
        backend->route("GET", "/AiProvider/health", answer);
        ProviderHealthViewState s;
        runSync(s.loadNow());
        // A failed read counts as loaded too. Checking it shows that the missing card is the
        // outcome of the read and not the state before it.
        EXPECT_TRUE(s.loaded());
        EXPECT_FALSE(s.hasCard());
    }
}

TEST_F(ProviderHealth, TheCardReadsEveryThirtySecondsWhileShownOnly)
{
    const Json paused = Json::array({Json{{"provider", "openai"}, {"healthy", false}, {"consecutiveFailures", 3}}});
    healthAnswer(paused);
    QQuickItem* view = showView();
    ASSERT_NE(view, nullptr);
    // The first read needs no move of the clock. Waiting for it here keeps it from being mistaken
    // for the timed read below.
    ASSERT_TRUE(eventually([&] { return reads() == 1; }));
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return view->height() > 0;
    }));
    EXPECT_EQ(find(view, "healthCount")->property("text").toString(), "1 cooling down");
    saveLooks(harness(), QStringLiteral("provider_health_card_"));

    // The provider resumes: the next read hides the card.
    healthAnswer(Json::array({Json{{"provider", "openai"}, {"healthy", true}}}));
    // One millisecond short of the period must bring no read, and the single millisecond after it
    // must bring the second. Together the two steps pin the period exactly.
    clock.advance(ProviderHealthViewState::kRefreshMs - 1);
    harness().settle();
    EXPECT_EQ(reads(), 1);
    clock.advance(1);
    ASSERT_TRUE(eventually([&] { return reads() == 2; }));
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return view->height() == 0;
    }));

    // Hidden, it reads nothing; shown again, it reads at once.
    view->setVisible(false);
    // A timer still running while hidden would come due within these three periods; the count has
    // to stay at 2.
    clock.advance(3 * ProviderHealthViewState::kRefreshMs);
    harness().settle();
    EXPECT_EQ(reads(), 2);
    // The clock is not moved after this, so the third read can only come from the view being shown
    // again.
    view->setVisible(true);
    ASSERT_TRUE(eventually([&] { return reads() == 3; }));
}

TEST_F(ProviderHealth, NothingShowsWhileTheFirstReadIsOnItsWay)
{
    auto hold = std::make_shared<FakeHold>();
    backend->route(
        "GET", "/AiProvider/health",
        FakeResponse::envelope(Json{{"providers", {Json{{"provider", "openai"}, {"healthy", false}}}}}).heldBy(hold));
    QQuickItem* view = showView();
    ASSERT_NE(view, nullptr);
    // The request has to have reached the backend before the height is checked, or the test would
    // only see a view that has not asked yet.
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    harness().settle();
    EXPECT_EQ(view->height(), 0);
    // A tick while the read still runs does not ask again.
    clock.advance(ProviderHealthViewState::kRefreshMs);
    harness().settle();
    EXPECT_EQ(reads(), 1);
    // The card now appears from the answer to that first request; no further read is needed.
    hold->release();
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return view->height() > 0;
    }));
}

class TokenUsage : public AccountFixture {};

TEST_F(TokenUsage, TheSubtitleCountsProvidersAndAFailureReadsAsNoUsage)
{
    // The name comes in mixed case and is kept in lower case, as the "openai" below shows. The
    // three counts are shortened one by one: 15430 gives 15.4K, 10300 gives 10.3K and 5130 gives
    // 5.1K.
    backend->route("GET", "/AiProvider/byo-usage",
                   FakeResponse::envelope(Json{{"providers",
                                                {Json{{"provider", "OpenAI"},
                                                      {"promptTokens", 10300},
                                                      {"completionTokens", 5130},
                                                      {"totalTokens", 15430},
                                                      {"chatRoomCount", 1}}}}}));
    TokenUsageSectionState s;
    // A new state is loading from the start, before loadNow is called, so a card never shows "no
    // usage" ahead of its first answer.
    EXPECT_TRUE(s.loading());
    EXPECT_EQ(s.subtitle(), "Loading…");
    runSync(s.loadNow());
    EXPECT_EQ(s.subtitle(), "1 provider(s)");
    ASSERT_EQ(s.itemModel()->count(), 1);
    EXPECT_EQ(s.itemModel()->get(0).value("provider").toString(), "openai");
    EXPECT_EQ(s.itemModel()->get(0).value("line").toString(), "15.4K tokens · 10.3K in / 5.1K out · 1 chats");

    // A server error, a wrong shape and an empty list all end in the same subtitle; the user is
    // not told them apart. Loading must end in each case, or the spinner would stay.
    for (const FakeResponse& answer :
         {FakeResponse::json(500, Json{{"message", "boom"}}), FakeResponse::envelope(Json::array({"openai"})),
          FakeResponse::envelope(Json{{"providers", Json::array()}})}) {
        backend->route("GET", "/AiProvider/byo-usage", answer);
        TokenUsageSectionState failed;
        runSync(failed.loadNow());
        EXPECT_FALSE(failed.loading());
        EXPECT_FALSE(failed.hasItems());
        EXPECT_EQ(failed.subtitle(), "No usage yet (your own provider keys)");
    }
}

TEST_F(TokenUsage, AnOpenCardTurnsItsSpinnerIntoTheRows)
{
    auto hold = std::make_shared<FakeHold>();
    backend->route(
        "GET", "/AiProvider/byo-usage",
        FakeResponse::envelope(Json{{"providers",
                                     {Json{{"provider", "gemini"}, {"totalTokens", 27370}, {"chatRoomCount", 4}},
                                      Json{{"provider", "openai"}, {"totalTokens", 2500000}}}}})
            .heldBy(hold));
    QQuickItem* card = harness().show("import Casoru.Features\nTokenUsageSection { width: 480 }", {480, 400});
    ASSERT_NE(card, nullptr);
    // The read starts while the card is still closed; opening it is not what triggers the request.
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    QQuickItem* content = find(card, "usageContent");
    EXPECT_FALSE(content->isVisible());
    harness().tap(find(card, "usageHeader"));
    EXPECT_TRUE(content->isVisible());
    // An item counts as visible only if its parents are, so the spinner can be checked only after
    // the tap has opened the content.
    EXPECT_TRUE(find(card, "usageSpinner")->isVisible());
    EXPECT_EQ(find(card, "usageSubtitle")->property("text").toString(), "Loading…");

    hold->release();
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        // Row names count from 0, so the presence of row 1 means that both providers have their
        // rows.
        return find(card, "usageRow:1") != nullptr;
    }));
    EXPECT_FALSE(find(card, "usageSpinner")->isVisible());
    EXPECT_FALSE(find(card, "usageEmpty")->isVisible());
    EXPECT_EQ(find(card, "usageSubtitle")->property("text").toString(), "2 provider(s)");
    // The search starts at the row because every row has a "usageLine" of its own. This provider
    // sent only a total, and the missing counts read as 0.
    EXPECT_EQ(find(find(card, "usageRow:1"), "usageLine")->property("text").toString(),
              "2.5M tokens · 0 in / 0 out · 0 chats");
    // The condition never holds, so this is a plain wait before the pictures, and its result does
    // not matter.
    waitUntil([] { return false; }, 250);  // the chevron's turn
    saveLooks(harness(), QStringLiteral("token_usage_open_"));
}

}  // namespace
