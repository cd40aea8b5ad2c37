// The AI chat room in the real root window: reached from the AI tab's
// "Chat with AI", a typed turn replacing the hero with the room, a room
// opened from the history with its back arrow, voice and text bubbles with
// their captions, and a list that follows the conversation only while the
// user has not scrolled up.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include <QFile>

#include "app/core/service_registry.h"
#include "app/features/ai_chat/presentation/ai_chat_room_screen_state.h"
#include "app/services/voice_recorder_service.h"
#include "tests/support/fake_audio.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using Hub = FakeSignalRHub;

// Builds one message as the server would send it. The minute is padded to two digits, so 1 gives
// "2026-12-01T10:01:00Z"; keep it below 60 or the time stops being valid.
Json windowSaid(const QString& role, const QString& text, int minute)
{
    return Json{
        {"role", role.toStdString()},
        {"message", text.toStdString()},
        {"createdDate", QStringLiteral("2026-12-01T10:%1:00Z").arg(minute, 2, 10, QLatin1Char('0')).toStdString()}};
}

// The order of the messages matters: the tests find a bubble by its index, so the first entry here
// is looked up as "aiMessage:0".
Json windowRoom(const QString& id, const Json& messages)
{
    return Json{{"id", id.toStdString()}, {"server", "cloud"}, {"model", "m"}, {"messages", messages}};
}

// A microphone that hands over a few known bytes as its recording.
class WindowMicRecorder final : public SpeechRecorder {
public:
    bool hasPermission() override { return true; }
    // Only remembers the path. The file is not written until stop(), which therefore needs a
    // start() before it.
    void start(const QString& path) override { path_ = path; }
    std::optional<QString> stop() override
    {
        // Truncate drops whatever an earlier recording left at the same path, so the file holds
        // just these bytes.
        QFile out(path_);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write("RIFF....WAVE spoken");
        return path_;
    }

private:
    QString path_;
};

class AiChatRoomInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        backend->route("GET", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", "casoru"}}));
        players = FakeAudioPlayers::install();
    }
    // The order matters: the window closes while the hub is still there, and the hub, built on
    // *backend, goes before the base class cleans up. A test that never called withHub() has a
    // null hub, and reset() does nothing then.
    void TearDown() override
    {
        closeWindow();
        hub.reset();
        WindowTest::TearDown();
    }
    // Called before the window opens, so the hub and its handlers are in place when the screen
    // connects. The first test leaves it out and gets its answer from the POST route instead.
    void withHub()
    {
        hub = std::make_unique<Hub>(*backend, QStringLiteral("/ChatHub"));
        for (const char* m : {"SendMessage", "SetActiveChatRoom", "ClearActiveChatRoom"})
            hub->onInvoke(QString::fromLatin1(m), [](const Hub::Invocation&) { return Hub::Reply::none(); });
        // A spoken turn stays with the hub until the test answers it.
        hub->onInvoke(QStringLiteral("SendVoice"), [](const Hub::Invocation&) { return Hub::Reply::later(); });
    }
    // Gives nullptr for a null screen as well as for a screenState of another type, so callers
    // check the result before using it.
    static AiChatRoomScreenState* stateOf(QQuickItem* screen)
    {
        return screen ? qobject_cast<AiChatRoomScreenState*>(screen->property("screenState").value<QObject*>())
                      : nullptr;
    }
    // False both for an item that does not exist and for one that is hidden. isVisible() also
    // takes the parents into account, so an item inside a hidden parent counts as not shown.
    bool shown(QQuickItem* root, const char* name) const
    {
        QQuickItem* i = find(root, QString::fromLatin1(name));
        return i && i->isVisible();
    }
    QString title() { return textOf(window().topScreen(), "appBarTitle"); }

    std::unique_ptr<Hub> hub;
    std::shared_ptr<FakeAudioPlayers> players;
};

}  // namespace

TEST_F(AiChatRoomInTheWindow, ANewChatFromTheAiTabBecomesARoomWithTheFirstAnswer)
{
    // Keeps the answer back until release(), so the "thinking" state lasts long enough to be
    // checked and photographed.
    auto hold = std::make_shared<FakeHold>();
    backend->route(
        "POST", "/ChatRoom/sendMessage",
        FakeResponse::envelope(
            Json{
                {"chatRoom",
                 windowRoom("r7", {windowSaid("user", "hello", 1), windowSaid("assistant", "Hi! How can I help?", 2)})},
                {"resolvedProviderName", "OpenAI"},
                {"usedFallback", true}})
            .heldBy(hold));
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/ai")));
    QQuickItem* tile = nullptr;
    ASSERT_TRUE(window().waitFor([&] { return (tile = findInScene("aiHubChat")) && tile->isVisible(); }, 8000));
    tapInSceneOnceLaidOut(QStringLiteral("aiHubChat"));
    ASSERT_TRUE(window().waitFor([&] { return topIs("AiChatRoomScreen"); }, 4000));
    QQuickItem* screen = window().topScreen();
    AiChatRoomScreenState* st = stateOf(screen);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return !st->loading() && shown(screen, "aiRoomHero"); }));
    EXPECT_EQ(title(), "New AI Chat");
    for (const char* chip : {"aiRoomChip:0", "aiRoomChip:1", "aiRoomChip:2"})
        EXPECT_TRUE(shown(screen, chip)) << chip;
    EXPECT_TRUE(shown(screen, "aiRoomMic"));
    EXPECT_TRUE(findInScene("bottomNav") == nullptr || findInScene("bottomNav")->isVisible());
    saveWindowShots(window(), "ai_chat_room_new_");

    QQuickItem* field = find(find(screen, QStringLiteral("aiRoomInput")), QStringLiteral("fieldInput"));
    ASSERT_NE(field, nullptr);
    typeText(window().window(), field, QStringLiteral("hello"));
    // The send button appears once the typed text has reached the screen, so Return is not pressed
    // on an input that still counts as empty.
    ASSERT_TRUE(window().waitFor([&] { return shown(screen, "aiRoomSend"); }));
    QTest::keyClick(window().window(), Qt::Key_Return);
    // waiting() == 1 means that the request has arrived and is being held, not merely that the
    // screen looks busy.
    ASSERT_TRUE(window().waitFor([&] { return hold->waiting() == 1 && shown(screen, "aiRoomBusy"); }));
    EXPECT_EQ(textOf(screen, "aiRoomBusyText"), QString::fromUtf8("AI is thinking\u2026"));
    saveWindowShots(window(), "ai_chat_room_thinking_");
    hold->release();
    ASSERT_TRUE(window().waitFor([&] { return shown(screen, "aiRoomMessages"); }, 4000));
    EXPECT_FALSE(shown(screen, "aiRoomHero"));
    EXPECT_EQ(title(), "AI Chat Room");
    // An ASSERT, because the next line reads element 0. Exactly one request also shows that Return
    // sent the turn once.
    ASSERT_EQ(backend->requestsTo("POST", "/ChatRoom/sendMessage").size(), 1);
    // The whole body is compared: a first turn carries the text and no room id, and the room "r7"
    // comes from the answer.
    EXPECT_EQ(backend->requestsTo("POST", "/ChatRoom/sendMessage")[0].json, (Json{{"message", "hello"}}));
    // Made from resolvedProviderName and usedFallback in the answer above.
    EXPECT_TRUE(notices.contains("Answered by OpenAI (your default AI was unavailable)"));
    QQuickItem* answer = nullptr;
    ASSERT_TRUE(
        window().waitFor([&] { return (answer = find(screen, "aiMessage:1")) && shown(answer, "aiMessageVia"); }));
    EXPECT_EQ(textOf(answer, "aiMessageVia"), "via OpenAI");
    // The caption belongs to the answer alone; the user's own message at index 0 has none.
    EXPECT_FALSE(shown(find(screen, "aiMessage:0"), "aiMessageVia"));
    EXPECT_FALSE(shown(screen, "aiRoomBusy"));
    saveWindowShots(window(), "ai_chat_room_answered_");

    // "New chat" brings the hero back on the same screen.
    click(find(screen, QStringLiteral("newChatAction")));
    ASSERT_TRUE(window().waitFor([&] { return shown(screen, "aiRoomHero"); }));
    EXPECT_EQ(title(), "New AI Chat");
}

TEST_F(AiChatRoomInTheWindow, ARoomFollowsItsEndOnlyWhileTheUserHasNotScrolledUp)
{
    withHub();
    Json messages = Json::array();
    // Indexes 0 to 39, even ones from the user and odd ones from the assistant: enough rows to
    // scroll. The voice message follows at index 40, which makes 41 in all.
    for (int i = 0; i < 40; ++i)
        messages.push_back(
            windowSaid(i % 2 ? "assistant" : "user", QStringLiteral("Message number %1 of a long talk").arg(i), i));
    Json voice = windowSaid("assistant", "The lamp is on.", 41);
    voice["receivedVoiceBase64"] = QByteArray("wav").toBase64().toStdString();
    voice["providerName"] = "Gemini";
    messages.push_back(voice);
    backend->route("GET", "/ChatRoom/r1", FakeResponse::envelope(windowRoom("r1", messages)));
    // Provided before the window opens, so the screen finds this maker when it needs a recorder.
    ServiceRegistry::current().provide(
        std::make_unique<SpeechRecorderMaker>([] { return std::unique_ptr<SpeechRecorder>(new WindowMicRecorder); }));
    ASSERT_TRUE(openSignedIn());
    QQuickItem* screen = push(QStringLiteral("/dashboard/ai-room"), QVariantMap{{"roomId", "r1"}}, "AiChatRoomScreen");
    ASSERT_NE(screen, nullptr);
    AiChatRoomScreenState* st = stateOf(screen);
    ASSERT_TRUE(window().waitFor([&] { return shown(screen, "aiRoomMessages"); }, 4000))
        << st->loading() << " " << st->messages()->count() << " " << notices.join(" | ").toStdString() << " "
        << backend->requestsTo("GET", "/ChatRoom/r1").size();
    // The hub has to be connected before invokeClient() below can reach the room.
    ASSERT_TRUE(window().waitFor([&] { return st->hubConnected(); }, 6000)) << notices.join(" | ").toStdString();
    EXPECT_EQ(title(), "AI Chat Room");
    EXPECT_TRUE(shown(window().topScreen(), "backButton"));
    EXPECT_EQ(findInScene("bottomNav"), nullptr);

    auto* list = qobject_cast<QQuickItem*>(find(screen, QStringLiteral("aiRoomMessages")));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return st->atBottom() && !list->property("moving").toBool(); }));
    QQuickItem* spoken = nullptr;
    ASSERT_TRUE(
        window().waitFor([&] { return (spoken = find(screen, "aiMessage:40")) && shown(spoken, "aiAudioBubble"); }));
    EXPECT_EQ(textOf(spoken, "aiMessageVia"), "via Gemini");
    EXPECT_TRUE(shown(spoken, "audioTranscript"));
    saveWindowShots(window(), "ai_chat_room_voice_");

    // Scrolled up by more than 100 px, an arriving answer leaves the list.
    // (Rows above are measured as they come into view, which moves both
    // the offset and the end: what stays is the distance between them.)
    const auto fromEnd = [list] {
        // The distance from the lower edge of the view to the end of the content. With origin 0,
        // content 3000, margin 0 and height 600, a contentY of 2400 gives 0 and 2000 gives 400.
        // originY is included because a ListView can move its origin while it measures rows.
        return list->property("originY").toReal() + list->property("contentHeight").toReal() +
            list->property("bottomMargin").toReal() - list->height() - list->property("contentY").toReal();
    };
    // Settled at the end: the follow animation has run out.
    ASSERT_TRUE(window().waitFor([&] { return fromEnd() < 1.0; }));
    // A condition that is never true makes this a plain 400 ms pause with events still running.
    // The distance is checked again afterwards, in case the list moved meanwhile.
    window().waitFor([] { return false; }, 400);
    ASSERT_LT(fromEnd(), 1.0);
    list->setProperty("contentY", list->property("contentY").toReal() - 400);
    // Checked without waiting: the state has to notice the new offset at once, before the message
    // arrives.
    ASSERT_FALSE(st->atBottom());
    // The hub method takes one argument, hence the array around the object. Its chatRoomId matches
    // the open room, and the count goes from 41 to 42.
    hub->invokeClient("ReceiveMessage", Json::array({Json{{"chatRoomId", "r1"}, {"message", "Anything else?"}}}));
    ASSERT_TRUE(window().waitFor([&] { return st->messages()->count() == 42; }));
    window().waitFor([] { return false; }, 400);
    // The list was moved 400 up from its end and the new row adds its own height below, so an
    // untouched view is now more than 400 away. Had the list followed, this would be near 0.
    EXPECT_GT(fromEnd(), 400);
    EXPECT_FALSE(st->atBottom());

    // Sending moves it to the end.
    st->setInput(QStringLiteral("No, thanks"));
    st->send();
    ASSERT_TRUE(window().waitFor([&] { return st->atBottom() && fromEnd() < 1.0; }, 4000)) << fromEnd();

    // Holding the microphone records; letting go sends the voice message,
    // which waits in the list until the hub has taken it.
    ASSERT_TRUE(window().waitFor([&] { return shown(screen, "aiRoomMic"); }));
    QQuickItem* mic = find(screen, QStringLiteral("aiRoomMic"));
    const QPoint centre = mic->mapToScene(QPointF(mic->width() / 2, mic->height() / 2)).toPoint();
    QTest::mousePress(window().window(), Qt::LeftButton, Qt::NoModifier, centre);
    // Recording must have begun before the button is released, or there would be nothing to send.
    ASSERT_TRUE(window().waitFor([&] { return st->recording(); }));
    EXPECT_EQ(st->hint(), "Recording...");
    QTest::mouseRelease(window().window(), Qt::LeftButton, Qt::NoModifier, centre);
    // isEmpty() guards last(). Since SendVoice is answered "later", processingVoice() stays true
    // for the checks that follow.
    ASSERT_TRUE(window().waitFor([&] {
        return !hub->invocations().isEmpty() && hub->invocations().last().target == "SendVoice" &&
            st->processingVoice();
    }));
    QQuickItem* pending = nullptr;
    // Counted after the voice message has joined the list, so this is its index.
    const int last = st->messages()->count() - 1;
    ASSERT_TRUE(window().waitFor(
        [&] {
            // Looked up again on each try, because the list may create the row only once it
            // scrolls into view.
            pending = find(screen, QStringLiteral("aiMessage:%1").arg(last));
            return pending && shown(pending, "audioProcessing");
        },
        4000));
    EXPECT_EQ(textOf(screen, "aiRoomBusyText"), QString::fromUtf8("Processing voice\u2026"));
    window().waitFor([] { return false; }, 400);
    saveWindowShots(window(), "ai_chat_room_voice_pending_");
}
