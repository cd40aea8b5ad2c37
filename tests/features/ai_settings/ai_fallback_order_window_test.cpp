// The fallback order screen in the real root window: a hop dragged by its
// handle to the top moves alone, even past a hop that looks the same; the
// add sheet appends what is picked; "Save order" sends the order shown,
// says so and closes the screen.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include "app/features/ai_settings/presentation/ai_fallback_order_screen_state.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Runs the screen against a staged chain of two equal local hops followed by Gemini. Tests open it
// with openScreen(), act through the mouse, and compare the cards with the state object behind the
// page, which stateOf() fetches and keys() reads.
class FallbackOrderInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        const Json twin{{"provider", "local"}, {"hostDeviceId", "h1"}, {"backend", "ollama"}, {"model", "llama3.2"}};
        backend->route("GET", "/AiProvider/chain",
                       FakeResponse::envelope(
                           Json{{"chain", {twin, twin, Json{{"provider", "gemini"}, {"model", "gemini-1.5-flash"}}}},
                                {"disableManagedFallback", false}}));
        backend->route("GET", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", "casoru"}}));
        // Together with the share below this leaves three options: the chain already uses llama3.2
        // on h1, so qwen3, mistral and Mia's GPT remain.
        backend->route(
            "GET", "/AiProvider/hosts",
            FakeResponse::envelope(Json::array(
                {Json{{"deviceId", "h1"},
                      {"name", "Desk"},
                      {"online", true},
                      {"backends", {Json{{"id", "ollama"}, {"kind", "engine"}, {"models", {"llama3.2", "qwen3"}}}}}},
                 Json{{"deviceId", "h2"},
                      {"name", "Attic"},
                      {"online", false},
                      {"backends", {Json{{"id", "vllm"}, {"kind", "engine"}, {"models", {"mistral"}}}}}}})));
        backend->route("GET", "/AiProvider/shared",
                       FakeResponse::envelope(
                           Json::array({Json{{"id", "s1"}, {"ownerName", "Mia"}, {"displayName", "Mia's GPT"}}})));
        backend->route("PUT", "/AiProvider/chain", FakeResponse::envelope(Json{{"saved", true}}));
    }

    // Returns null when the screen or its hops do not appear, so callers have to check before
    // going on. It can only succeed with at least three hops in the chain.
    QQuickItem* openScreen()
    {
        if (!openSignedIn())
            return nullptr;
        window().navigator()->pushScreen(QStringLiteral("AiFallbackOrderScreen"));
        if (!window().waitFor([&] { return topIs("AiFallbackOrderScreen"); }, 4000)) {
            ADD_FAILURE() << "the fallback order screen did not show";
            return nullptr;
        }
        QQuickItem* page = window().topScreen();
        // Card 2 is the last of the three staged hops. It is looked up before isVisible() is
        // called because there is nothing to ask until the card exists.
        if (!window().waitFor([&] { return find(page, "hopCard:2") && find(page, "hopCard:2")->isVisible(); }, 4000)) {
            ADD_FAILURE() << "the hops did not show";
            return nullptr;
        }
        window().waitForPagesShown();
        return page;
    }
    // The variant gives null when the property is missing or holds another type, so the result
    // needs a check too.
    static AiFallbackOrderScreenState* stateOf(QQuickItem* page)
    {
        return page->property("screenState").value<AiFallbackOrderScreenState*>();
    }
    // Reads the model's order, not the cards', so a test can compare what the user sees with what
    // would be saved.
    static QStringList keys(AiFallbackOrderScreenState* s)
    {
        QStringList out;
        for (const QVariantMap& row : s->hopModel()->rows())
            out << row.value("key").toString();
        return out;
    }
    // Presses the handle of row `from`, moves in small steps to the middle
    // of row `to`, and lets go.
    void drag(QQuickItem* page, int from, int to)
    {
        // Cards are named by their current position, so after a move the same name finds another
        // hop.
        QQuickItem* handle = find(find(page, QStringLiteral("hopCard:%1").arg(from)), "hopHandle");
        QQuickItem* target = find(page, QStringLiteral("hopCard:%1").arg(to));
        // A failure here leaves only this helper; the calling test carries on with its next line.
        ASSERT_TRUE(handle && target);
        const QPoint start = centreOf(handle);
        // Keeps the x of the handle, so the pointer travels straight up or down.
        const QPoint end(start.x(), centreOf(target).y());
        QQuickWindow* w = window().window();
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, start);
        for (int i = 1; i <= 10; ++i) {
            // Multiplying before dividing makes the last step land exactly on the end point. For a
            // distance of 95, 95 * 10 / 10 gives 95, while dividing first would round 9.5 to 10
            // and overshoot to 100.
            QTest::mouseMove(w, start + (end - start) * i / 10);
            // The condition is never true, so this is a 20 ms pause in which the window can handle
            // the move before the next one.
            window().waitFor([] { return false; }, 20);
        }
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, end);
        window().waitFor([] { return false; }, 200);
    }
};

TEST_F(FallbackOrderInTheWindow, ADraggedHopMovesAloneAndTheSavedOrderIsTheOneShown)
{
    QQuickItem* page = openScreen();
    ASSERT_NE(page, nullptr);
    AiFallbackOrderScreenState* s = stateOf(page);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(textOf(find(page, "hopCard:0"), "hopTitle"), "Desk");
    EXPECT_EQ(textOf(find(page, "hopCard:0"), "hopSubtitle"), "ollama · llama3.2");
    EXPECT_EQ(textOf(find(page, "hopCard:2"), "hopTitle"), "Gemini");
    EXPECT_TRUE(find(page, "alwaysLastCard")->isVisible());
    // Taken before the first drag; the indexes into it below refer to this starting order
    // throughout.
    const QStringList before = keys(s);
    // Held as a pointer because the card's name changes with its position. Finding this same item
    // as hopCard:0 later shows that the view moved the card and did not build a new one.
    QQuickItem* secondCard = find(page, "hopCard:1");

    drag(page, 1, 0);
    EXPECT_EQ(keys(s), (QStringList{before[1], before[0], before[2]}));
    // The card that was dragged is the one on top now.
    EXPECT_EQ(find(page, "hopCard:0"), secondCard);
    EXPECT_EQ(textOf(find(page, "hopCard:0"), "hopPosition"), "1");
    saveWindowShots(window(), "ai_fallback_order_");

    // Gemini to the top, past both.
    drag(page, 2, 0);
    // The first drag left the order 1, 0, 2 by starting index; moving the last row to the top
    // makes it 2, 1, 0.
    EXPECT_EQ(keys(s), (QStringList{before[2], before[1], before[0]}));

    // The add sheet lists what is not in the chain yet; a pick appends it.
    click(find(page, "addFallbackButton"));
    // Option 2 is the last of the three expected, so the whole list is there once it is found.
    ASSERT_TRUE(window().waitFor([&] { return findInScene("addOption:2") != nullptr; }, 3000));
    EXPECT_EQ(textOf(findInScene("addOption:0"), "addOptionTitle"), "qwen3");
    EXPECT_EQ(textOf(findInScene("addOption:1"), "addOptionSubtitle"), "Attic · vllm (offline)");
    EXPECT_EQ(textOf(findInScene("addOption:2"), "addOptionTitle"), "Mia's GPT");
    saveWindowShots(window(), "ai_fallback_add_sheet_");
    tapInSceneOnceLaidOut(QStringLiteral("addOption:2"));
    ASSERT_TRUE(window().waitFor([&] { return s->hopModel()->count() == 4; }, 3000));
    EXPECT_EQ(textOf(find(page, "hopCard:3"), "hopSubtitle"), "Shared by Mia");

    click(find(page, "saveOrderButton"));
    // The screen closes only after a successful save, so once it is gone the request has been
    // recorded and answered.
    ASSERT_TRUE(window().waitFor([&] { return !topIs("AiFallbackOrderScreen"); }, 4000));
    EXPECT_TRUE(notices.contains("AI fallback order saved."));
    const auto sent = backend->requestsTo("PUT", "/AiProvider/chain");
    ASSERT_EQ(sent.size(), 1);
    QStringList providers;
    // A hop without a provider would add an empty string and fail the comparison below, where
    // indexing would throw.
    for (const Json& hop : sent[0].json["chain"])
        providers << QString::fromStdString(hop.value("provider", std::string()));
    EXPECT_EQ(providers, (QStringList{"gemini", "local", "local", "shared"}));
}

TEST_F(FallbackOrderInTheWindow, EverythingUsedLeavesASentenceInTheSheet)
{
    // Replaced before openScreen() loads them. The chain keeps its three hops, so the cards still
    // appear, and the managed AI is not offered because its switch is on; that leaves the sheet
    // empty.
    backend->route("GET", "/AiProvider/hosts", FakeResponse::envelope(Json::array()));
    backend->route("GET", "/AiProvider/shared", FakeResponse::envelope(Json::array()));
    QQuickItem* page = openScreen();
    ASSERT_NE(page, nullptr);
    click(find(page, "addFallbackButton"));
    ASSERT_TRUE(window().waitFor(
        [&] { return findInScene("addFallbackEmpty") && findInScene("addFallbackEmpty")->isVisible(); }, 3000));
    EXPECT_EQ(findInScene("addFallbackEmpty")->property("text").toString(),
              "No more providers to add. Connect a computer or accept a shared provider first.");
}

}  // namespace
