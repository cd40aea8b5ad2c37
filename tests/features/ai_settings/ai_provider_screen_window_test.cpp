// The AI settings screen in the real root window, reached from the home's
// AI card: the explainer, the health card of a provider cooling down, the
// provider's settings place, collapsible cards that keep their state, the
// fallback order card that opens its own screen and comes back after a
// save, and the explainer dismissed for good.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <algorithm>

#include "app/core/clock.h"
#include "app/features/ai_settings/presentation/ai_provider_screen_state.h"
#include "app/platform/preferences_store.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Opens the app's root window against a fake backend and walks through the AI settings as a user
// would. SetUp fills the routes first; openFromHome then signs in, follows the home card's set-up
// link and returns the settings page once its form and health card are laid out. The tests work on
// that page through find, click and waitFor, and compare the visible items with the screen's state
// object. A later route for the same path replaces the earlier one, so a test that needs another
// answer must set it before the page loads.
class AiSettingsInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        // The backend member belongs to the base fixture, so the base SetUp runs before the first
        // route is added.
        WindowTest::SetUp();
        // Requests without a route of their own get an empty object, so the other endpoints that
        // the home asks for need no entry here.
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        backend->route(
            "GET", "/AiProvider/catalog",
            FakeResponse::envelope(Json::array(
                {Json{{"id", "casoru"}, {"displayName", "CaSORU AI"}, {"managed", true}, {"requiresApiKey", false}},
                 Json{{"id", "openai"}, {"displayName", "OpenAI"}, {"defaultModel", "gpt-4o-mini"}}})));
        // No key yet: the home's AI card offers the set-up.
        backend->route("GET", "/AiProvider/config",
                       FakeResponse::envelope(Json{{"provider", "openai"}, {"model", "gpt-4o-mini"}}));
        backend->route("GET", "/AiProvider/hf-token", FakeResponse::envelope(Json{{"source", "none"}}));
        backend->route("GET", "/AiProvider/hosts", FakeResponse::envelope(Json::array()));
        backend->route("GET", "/AiProvider/shared", FakeResponse::envelope(Json::array()));
        backend->route("GET", "/AiProvider/shares/mine", FakeResponse::envelope(Json::array()));
        backend->route("GET", "/AiProvider/voice", FakeResponse::envelope(Json{{"sttProvider", "managed"}}));
        // Counted from the app's Clock, so the cool-down still runs when the page loads: at
        // 12:00:00 openUntil becomes 12:01:30. A fixed date would sooner or later lie in the past.
        const QString until = Clock::instance().now().addSecs(90).toString(Qt::ISODate);
        backend->route("GET", "/AiProvider/health",
                       FakeResponse::envelope(Json{{"providers",
                                                    {Json{{"provider", "openai"},
                                                          {"healthy", false},
                                                          {"consecutiveFailures", 3},
                                                          {"openUntil", until.toStdString()}}}}}));
        // One hop is enough: it becomes the "hopCard:0" that the first test waits for before it
        // saves the order.
        backend->route("GET", "/AiProvider/chain",
                       FakeResponse::envelope(Json{{"chain", {Json{{"provider", "openai"}, {"model", "gpt-4o-mini"}}}},
                                                   {"disableManagedFallback", false}}));
        backend->route("PUT", "/AiProvider/chain", FakeResponse::envelope(Json{{"saved", true}}));
        backend->route("GET", "/extension/getByUserId", FakeResponse::envelope(Json{{"extensions", Json::array()}}));
    }

    // Visible alone is not enough, because an item can be visible with no height. An absent item
    // gives false, so this can be polled while a page is still being built.
    bool shown(QQuickItem* root, const char* name)
    {
        QQuickItem* item = find(root, QString::fromLatin1(name));
        return item && item->isVisible() && item->height() > 0;
    }

    // The home's AI card, its set-up link clicked, and the settings form shown.
    QQuickItem* openFromHome()
    {
        if (!openSignedIn())
            return nullptr;
        QQuickItem* card = nullptr;
        if (!window().waitFor(
                [&] {
                    // Looked up again on each poll, because the top screen can still change after
                    // the sign-in; the pointer kept is the one from the poll that succeeded.
                    card = find(window().topScreen(), QStringLiteral("koDashboardAiChat"));
                    return card && shown(card, "aiChatConnect");
                },
                5000)) {
            // ADD_FAILURE and a null return stand in for ASSERT here, since the ASSERT macros work
            // only in functions that return void. The caller has to check for null before it goes
            // on.
            ADD_FAILURE() << "the home's AI card offers no set-up";
            return nullptr;
        }
        click(find(card, QStringLiteral("aiChatConnect")));
        if (!window().waitFor([&] { return topIs("AiProviderScreen"); }, 4000)) {
            ADD_FAILURE() << "the AI settings did not open";
            return nullptr;
        }
        QQuickItem* page = window().topScreen();
        // Health comes from an endpoint of its own, so a form that shows does not yet prove that
        // the card is there.
        if (!window().waitFor([&] { return shown(page, "aiSettingsForm") && shown(page, "healthCard"); }, 5000)) {
            ADD_FAILURE() << "the AI settings form did not show";
            return nullptr;
        }
        window().waitForPagesShown();
        return page;
    }
    // Scrolls the settings so that item stands near the top of the form.
    void bringIntoView(QQuickItem* page, QQuickItem* item)
    {
        QQuickItem* form = find(page, QStringLiteral("aiSettingsForm"));
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(form && item);
        QQuickItem* content = form->property("contentItem").value<QQuickItem*>();
        // Mapped to the content item, not to the window, so y does not depend on how far the form
        // is scrolled already.
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        // The furthest the form can scroll. With 2000 of content in a form 700 high this is 1300:
        // an item at 900 scrolls to 884, one at 1800 stops at 1300. The max keeps the upper bound
        // of the clamp from going below zero when the content is shorter than the form.
        const qreal most = std::max<qreal>(0, form->property("contentHeight").toReal() - form->height());
        form->setProperty("contentY", std::clamp<qreal>(y - 16, 0, most));
        // The condition never holds, so this is a plain pause of 100 ms that lets the scroll take
        // effect before the caller clicks.
        window().waitFor([] { return false; }, 100);
    }
    static AiProviderScreenState* stateOf(QQuickItem* page)
    {
        // A property that is absent or of another type converts to null, which the test checks
        // before using the state.
        return page->property("screenState").value<AiProviderScreenState*>();
    }
};

// One long walk on purpose: the voice card opened early has to be still open after the fallback
// order page has come and gone.
TEST_F(AiSettingsInTheWindow, TheHomeCardOpensTheSettingsWithTheExplainerHealthAndFallbackOrder)
{
    QQuickItem* page = openFromHome();
    ASSERT_NE(page, nullptr);
    AiProviderScreenState* s = stateOf(page);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(shown(page, "howItWorksCard"));
    EXPECT_EQ(textOf(find(page, "howItWorksCard"), "stepTitle"), "Pick your AI");
    EXPECT_EQ(textOf(page, "roleTitle"), "AI client");
    EXPECT_EQ(textOf(page, "providerSettingsTitle"), "OPENAI SETTINGS");
    QQuickItem* health = find(page, "healthCard");
    EXPECT_TRUE(health->isVisible());
    EXPECT_FALSE(shown(page, "aiSettingsSpinner"));
    saveWindowShots(window(), "ai_settings_");

    // The collapsible cards start closed and open on a tap; the state keeps it.
    QQuickItem* voice = find(page, "voiceCard");
    ASSERT_NE(voice, nullptr);
    // The body and the header are looked up from the voice card, as their names do not say which
    // card they belong to.
    EXPECT_FALSE(find(voice, "collapsibleBody")->isVisible());
    bringIntoView(page, voice);
    saveWindowShots(window(), "ai_settings_cards_");
    click(find(voice, "collapsibleHeader"));
    ASSERT_TRUE(window().waitFor([&] { return s->voiceCardOpen(); }, 2000));
    // The other two flags show that the tap opened its own card alone.
    EXPECT_FALSE(s->sharedCardOpen());
    EXPECT_FALSE(s->hubCardOpen());

    // The fallback order opens as its own page, and a saved order comes back here.
    bringIntoView(page, find(page, "fallbackOrderCard"));
    click(find(page, "fallbackOrderCard"));
    ASSERT_TRUE(window().waitFor([&] { return topIs("AiFallbackOrderScreen"); }, 4000));
    QQuickItem* order = window().topScreen();
    // The order page loads its chain itself, so the first hop has to be there before Save is
    // tapped.
    ASSERT_TRUE(window().waitFor([&] { return find(order, "hopCard:0") && find(order, "hopCard:0")->isVisible(); },
                                 4000));
    window().waitForPagesShown();
    click(find(order, "saveOrderButton"));
    ASSERT_TRUE(window().waitFor([&] { return topIs("AiProviderScreen"); }, 4000));
    EXPECT_TRUE(notices.contains("AI fallback order saved."));
    ASSERT_EQ(backend->requestsTo("PUT", "/AiProvider/chain").size(), 1);
    // Coming back reloads nothing.
    EXPECT_EQ(backend->requestsTo("GET", "/AiProvider/catalog").size(), 1);
    // s was taken before the other page was pushed, so this also shows that the settings page and
    // its state outlived it.
    EXPECT_TRUE(s->voiceCardOpen());

    // "Dismiss" hides the explainer at once and for the next opening.
    bringIntoView(page, find(page, "howItWorksCard"));
    click(find(page, "dismissExplainer"));
    ASSERT_TRUE(window().waitFor([&] { return !shown(page, "howItWorksCard"); }, 2000));
    // The stored flag stands for the next opening; the screen is not opened a second time here.
    EXPECT_EQ(PreferencesStore::instance().getBool(AiProviderScreenState::kExplainerDismissedKey), true);
}

TEST_F(AiSettingsInTheWindow, AFailedLoadShowsItsSentenceInPlaceOfTheForm)
{
    // One failing request is enough to replace the whole form, although the other routes still
    // answer.
    backend->route("GET", "/AiProvider/shares/mine", FakeResponse::json(500, Json{{"message", "boom"}}));
    ASSERT_TRUE(openSignedIn());
    // Pushed directly, because openFromHome waits for the form, which does not show in this case.
    window().navigator()->pushScreen(QStringLiteral("AiProviderScreen"));
    ASSERT_TRUE(window().waitFor([&] { return topIs("AiProviderScreen"); }, 4000));
    QQuickItem* page = window().topScreen();
    ASSERT_TRUE(window().waitFor([&] { return shown(page, "aiSettingsError"); }, 5000));
    // The screen's own sentence is expected, without the server's "boom".
    EXPECT_EQ(textOf(page, "aiSettingsError"), "Could not load AI settings.");
    EXPECT_FALSE(find(page, "aiSettingsForm")->isVisible());
    saveWindowShots(window(), "ai_settings_failed_");
}

}  // namespace
