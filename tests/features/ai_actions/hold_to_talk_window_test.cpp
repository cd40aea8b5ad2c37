// Holding the AI item of the bottom bar in the real root window: the red
// dot and the assistant's glow while it listens, both gone once the answer
// has been spoken.
#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest/QTest>

#include "app/features/voice_ai/domain/vek_ai_activity.h"
#include "app/platform/preferences_store.h"
#include "app/shared/navigation/nav_prefs.h"
#include "tests/support/fake_voice.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class HoldToTalkInTheWindow : public WindowTest {
protected:
    void TearDown() override
    {
        VekAiActivityController::instance().setActivity(VekAiActivity::idle);
        WindowTest::TearDown();
    }
    FakeVoice voice;
};

TEST_F(HoldToTalkInTheWindow, HoldingTheAiItemListensAndTheAnswerIsSpoken)
{
    using Json = nlohmann::ordered_json;
    backend->route(
        "POST", "/ChatRoom/sendMessage",
        FakeResponse::envelope(
            Json{{"chatRoom",
                  {{"id", "r1"}, {"messages", Json::array({{{"role", "assistant"}, {"message", "All quiet."}}})}}}}));
    // The AI chat pinned to the bar.
    PreferencesStore::instance().setStringList(NavPrefs::kKey, {QStringLiteral("/dashboard/ai-room")});
    ASSERT_TRUE(openSignedIn());
    QQuickItem* item = nullptr;
    ASSERT_TRUE(
        window().waitFor([&] { return (item = findInScene(QStringLiteral("dest:/dashboard/ai-room"))) != nullptr; }));
    QQuickItem* dot = find(item, QStringLiteral("holdToTalkDot"));
    ASSERT_NE(dot, nullptr);
    EXPECT_FALSE(dot->isVisible());
    QQuickItem* glow = findInScene(QStringLiteral("vek-ai-glow-paint"));
    ASSERT_NE(glow, nullptr);

    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mousePress(window().window(), Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(window().waitFor([&] { return dot->isVisible(); }, 4000));
    EXPECT_TRUE(glow->isVisible());
    EXPECT_EQ(VekAiActivityController::instance().activity(), VekAiActivity::listening);
    // A hold is no tap: the page stays.
    EXPECT_EQ(window().navigator()->depth(), 1);
    ASSERT_TRUE(window().waitFor([&] { return qFuzzyCompare(glow->parentItem()->opacity(), 0.55); }, 2000));
    saveWindowShots(window(), QStringLiteral("hold_to_talk_listening_"));

    QTest::mouseRelease(window().window(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(window().waitFor([&] { return !dot->isVisible(); }, 2000));
    ASSERT_NE(voice.recognizer, nullptr);
    voice.recognizer->finish(QStringLiteral("what is new"));
    // The answer's way runs through the chat room and the backend: slow on a busy machine.
    EXPECT_TRUE(window().waitFor([&] { return voice.log.contains("speak All quiet."); }, 12000));
    EXPECT_TRUE(window().waitFor([&] { return !glow->isVisible(); }, 3000));
    EXPECT_FALSE(dot->isVisible());
    EXPECT_EQ(backend->requestsTo("POST", "/ChatRoom/sendMessage").size(), 1);
    EXPECT_EQ(window().navigator()->depth(), 1);
}

}  // namespace
