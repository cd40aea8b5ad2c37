// The voice control page and the on-device AI screen through their real
// views on the offscreen platform, with a fake recogniser and voice, the
// application's own voice command engine, the fake backend and its hub.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "app/core/screen_registry.h"
#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/features/edge_ai/presentation/edge_ai_screen_state.h"
#include "app/features/edge_ai/presentation/voice_iot_page_state.h"
#include "app/local_ai/local_ai_runtime.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/platform/preferences_store.h"
#include "app/shared/services/signalr_service.h"
#include "app/voice_assist/voice_stt_service.h"
#include "tests/features/edge_ai/voice_test_print.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_voice.h"
#include "tests/support/pcm_capture.h"
#include "tests/support/qml_harness.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Exact sentence the command engine is expected to answer with for the device that SetUp serves.
// It contains that device's name, so the route's "Desk lamp" and this text change together.
const QString kTurnedOn = QStringLiteral("Turned on Desk lamp.");

// Loads a registered screen into a Loader and drives it by mouse clicks and through its state
// object. The fakes record what comes out: the backend its requests, the hub its invocations, and
// the voice a log of calls in order. The window and its theme are built on first use, so a test
// can still change the fakes before the page exists.
class VoicePagesTest : public HubFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the lines below already register answers on its backend and
        // hub.
        HubFixture::SetUp();
        voice = std::make_unique<FakeVoice>();
        // Requests without a route of their own get an empty object, so other calls made by a page
        // still receive a well-formed answer.
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        // The answer is built anew for each request and reads hold at that moment, so a test may
        // set hold after SetUp, provided it does so before the page asks. The socket has an empty
        // name and the expected reply uses the device's name instead. Its status is false in each
        // answer, so a true seen later must come from a command.
        backend->route("GET", "/extension/getByUserId", [this](const RecordedRequest&) {
            Json rows =
                Json::array({Json{{"deviceId", "D1"},
                                  {"deviceName", "Desk lamp"},
                                  {"isAlive", true},
                                  {"sockets", Json::array({Json{{"id", "1"}, {"name", ""}, {"status", false}}})}}});
            FakeResponse answer = FakeResponse::envelope(Json{{"extensions", rows}});
            // With no hold set, the list is answered at once. Otherwise the answer waits until the
            // test calls release.
            return hold ? answer.heldBy(hold) : answer;
        });
        // By default the hub accepts a switch command straight away. A test that needs a pending
        // command registers its own handler for the same target.
        hub(SignalRService::kPath).onInvoke("ChangeSocketStatus", [](const FakeSignalRHub::Invocation&) {
            return FakeSignalRHub::Reply::value(true);
        });
    }

    void TearDown() override
    {
        // Lets go of any answer still held, also when a failed assertion left the test before its
        // own release.
        if (hold)
            hold->release();
        // The views go first, then the design they are drawn with, then the voice they talk to.
        // Another order would leave a live page with a part it uses already destroyed.
        harness_.reset();
        design_.reset();
        voice.reset();
        // The engine's hub client runs on this test's clock: it goes first.
        ServiceRegistry::current().replace<IotCommandService>(nullptr).reset();
        HubFixture::TearDown();
    }

    // Creates the design before the harness on the first call and returns the same harness
    // afterwards. TearDown takes them apart in the opposite order.
    casoru::testing::QmlHarness& harness()
    {
        if (!design_)
            design_ = std::make_unique<casoru::testing::DesignFixture>();
        if (!harness_)
            harness_ = std::make_unique<casoru::testing::QmlHarness>();
        return *harness_;
    }

    QQuickItem* open(const QString& screen, QSize size = {900, 760})
    {
        // Called for its effect: the design and the window exist before the screen's address is
        // looked up.
        harness();
        const QUrl url = ScreenRegistry::urlFor(screen);
        // Reports a screen that resolves to the placeholder by name here, before the lookups
        // inside the page fail with less to go on.
        EXPECT_NE(url, ScreenRegistry::placeholderUrl()) << screen.toStdString();
        // The Loader lets close() destroy the page while the window and the services live on.
        QQuickItem* loader =
            harness().show("import QtQuick\nLoader { source: \"" + url.toString().toUtf8() + "\" }", size);
        // The loaded page is the Loader's item, or null if loading failed. EXPECT is used because
        // a gtest ASSERT cannot return from a function with a result, so the caller may still
        // receive null.
        auto* page = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        EXPECT_NE(page, nullptr);
        if (page)
            page->setSize(size);
        harness().settle();
        loader_ = loader;
        return page;
    }
    // Clearing the source makes the Loader drop its page, and settling lets the deletion happen.
    // Needs an earlier open(). Page and state pointers taken before this call must not be used
    // after it.
    void close()
    {
        loader_->setProperty("source", QString());
        harness().settle();
    }

    // Gives null when the page has no screenState of this type, as with other screens.
    VoiceIotPageState* stateOf(QQuickItem* page) { return page->property("screenState").value<VoiceIotPageState*>(); }
    QQuickItem* find(QQuickItem* root, const char* name)
    {
        return casoru::testing::QmlHarness::find(root, QString::fromLatin1(name));
    }
    // An item that isn't found yields "<missing name>", so a comparison fails with the item's name
    // in its message and does not dereference null.
    QString textOf(QQuickItem* root, const char* name)
    {
        QQuickItem* item = find(root, name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // Sends a mouse click to the window at the item's centre in scene coordinates, so the view's
    // own input handling takes part. The null check returns from this helper alone; the calling
    // test runs on.
    void click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&harness().window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        harness().settle();
    }
    // Counts by target, so other invocations on the same hub don't disturb the number.
    int hubCommandsSent()
    {
        int n = 0;
        for (const auto& i : hub(SignalRService::kPath).invocations())
            n += i.target == QLatin1String("ChangeSocketStatus") ? 1 : 0;
        return n;
    }
    // The log holds one line per call, such as "stop", "listen" or "speak Turned on Desk lamp.".
    // The trailing space in the prefix keeps the match to lines that carry a text.
    int speaks() const
    {
        int n = 0;
        for (const QString& line : voice->log)
            n += line.startsWith(QLatin1String("speak ")) ? 1 : 0;
        return n;
    }

    // Saves one picture per design and brightness, for example "voice_page_idle_" plus
    // "tidal_light". The theme is not set back, so the test continues in horizon dark.
    void screenshots(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            casoru::testing::DesignFixture::use(d, p, mode);
            harness().settle();
            harness().saveScreenshot(prefix + name);
        }
    }

    std::unique_ptr<FakeVoice> voice;
    // Null unless a test wants the device list held back.
    std::shared_ptr<FakeHold> hold;

private:
    std::unique_ptr<casoru::testing::DesignFixture> design_;
    std::unique_ptr<casoru::testing::QmlHarness> harness_;
    QQuickItem* loader_ = nullptr;
};

// Walks through one spoken command from tap to answer. With ttsAnswer at 0 the reply counts as not
// spoken, and the page must show the muted mark in front of it.
TEST_F(VoicePagesTest, ATapListensTheSentenceRunsAndAnUnspokenAnswerIsMarked)
{
    voice->ttsAnswer = 0;
    QQuickItem* page = open(QStringLiteral("VoiceIotPage"));
    ASSERT_NE(page, nullptr);
    VoiceIotPageState* st = stateOf(page);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(textOf(page, "voiceReply"), VoiceIotPageState::initialReply());
    EXPECT_EQ(textOf(page, "voiceHeard"), "\u2026");
    EXPECT_EQ(textOf(page, "voiceStatus"), "Click to speak");
    EXPECT_EQ(textOf(page, "appBarTitle"), "Voice Control");
    // Opening warms the cache and prepares the voice.
    ASSERT_TRUE(waitUntil([&] { return backend->requestsTo("GET", "/extension/getByUserId").size() == 1; }));
    EXPECT_TRUE(voice->log.contains("language fa-IR"));
    screenshots(QStringLiteral("voice_page_idle_"));

    // Empties the log so that the exact comparison below sees the calls of this tap and none from
    // opening the page.
    voice->log.clear();
    click(find(page, "voiceMic"));
    ASSERT_TRUE(waitUntil([&] { return st->listening(); }));
    // Speech is stopped before the recogniser starts.
    EXPECT_EQ(voice->log, (QStringList{"stop", "prepare", "listen"}));
    EXPECT_EQ(textOf(page, "voiceStatus"), "Listening\u2026");
    EXPECT_EQ(textOf(page, "voiceMicGlyph"), "stop");
    voice->recognizer->partial(QStringLiteral("turn on"));
    EXPECT_EQ(textOf(page, "voiceHeard"), "turn on");
    voice->recognizer->finish(QStringLiteral("turn on desk lamp"));
    // Listening ends within finish() itself, without a wait. The answer needs the device list and
    // the hub, so it is awaited.
    EXPECT_FALSE(st->listening());
    // Compares the end of the reply because the muted mark precedes it.
    ASSERT_TRUE(waitUntil([&] { return !st->busy() && st->reply().endsWith(kTurnedOn); }, 10000));
    harness().settle();
    EXPECT_EQ(textOf(page, "voiceReply"), VoiceIotPageState::mutedPrefix() + kTurnedOn);
    // Spells out the mark that the line above takes from mutedPrefix(), so a change to that
    // constant is noticed.
    EXPECT_EQ(st->reply(), QStringLiteral("\U0001F507 Turned on Desk lamp."));
    // The mark belongs to the display: the voice was given the bare sentence.
    EXPECT_TRUE(voice->log.contains("speak " + kTurnedOn));
    EXPECT_EQ(textOf(page, "voiceHeard"), "turn on desk lamp");
    screenshots(QStringLiteral("voice_page_answer_"));

    // A tap while listening stops the recogniser.
    click(find(page, "voiceMic"));
    ASSERT_TRUE(waitUntil([&] { return st->listening(); }));
    click(find(page, "voiceMic"));
    EXPECT_FALSE(st->listening());
    EXPECT_TRUE(voice->log.contains("stt stop"));
}

TEST_F(VoicePagesTest, BlankResultsAndTapsDuringACommandChangeNothing)
{
    QQuickItem* page = open(QStringLiteral("VoiceIotPage"));
    VoiceIotPageState* st = stateOf(page);
    ASSERT_TRUE(waitUntil([&] { return backend->requestsTo("GET", "/extension/getByUserId").size() == 1; }));
    click(find(page, "voiceMic"));
    ASSERT_TRUE(waitUntil([&] { return st->listening(); }));
    // Blank words never reach the page: it still listens until tapped.
    voice->recognizer->finish(QStringLiteral("  \t "));
    harness().settle();
    EXPECT_FALSE(st->busy());
    EXPECT_TRUE(st->listening());
    EXPECT_EQ(st->reply(), VoiceIotPageState::initialReply());
    EXPECT_EQ(speaks(), 0);
    click(find(page, "voiceMic"));
    ASSERT_TRUE(waitUntil([&] { return !st->listening(); }));

    // A command whose hub call is still out keeps the page busy.
    hub(SignalRService::kPath).onInvoke("ChangeSocketStatus", [](const FakeSignalRHub::Invocation&) {
        // Leaves the invocation unanswered until complete() is called with its id, which holds the
        // page in its busy state for as long as the checks need.
        return FakeSignalRHub::Reply::later();
    });
    click(find(page, "voiceMic"));
    ASSERT_TRUE(waitUntil([&] { return st->listening(); }));
    voice->recognizer->finish(QStringLiteral("turn on desk lamp"));
    ASSERT_TRUE(waitUntil([&] { return hubCommandsSent() == 1; }, 10000));
    EXPECT_TRUE(st->busy());
    EXPECT_EQ(textOf(page, "voiceStatus"), "Working\u2026");
    EXPECT_EQ(textOf(page, "voiceMicGlyph"), "hourglass_empty");
    voice->log.clear();
    // Tries both ways in, the button and the state's own method, so a button that ignores clicks
    // could not pass this check alone. An empty log shows that neither one stopped, prepared or
    // started anything.
    click(find(page, "voiceMic"));
    st->toggleListen();
    harness().settle();
    EXPECT_TRUE(voice->log.isEmpty()) << voice->log.join(", ").toStdString();
    EXPECT_FALSE(st->listening());
    const auto& call = hub(SignalRService::kPath).invocations().back();
    hub(SignalRService::kPath).complete(call.invocationId, true);
    ASSERT_TRUE(waitUntil([&] { return !st->busy(); }, 10000));
    // The voice speaks normally in this test, so the reply has no mark.
    EXPECT_EQ(st->reply(), kTurnedOn);
}

TEST_F(VoicePagesTest, WithoutARecogniserTheMessageIsSaidAndTypingTakesItsPlace)
{
    // Neither the recogniser nor (signed in) the cloud engine's microphone:
    // the last engine tried says why.
    voice->withRecognizer = false;
    // Makes the capture fail with its own error text. The page is expected to show the wording in
    // why, not this string.
    PcmCapture::install({}, PcmCapture::AtOnce, QStringLiteral("No microphone"));
    const QString why = QStringLiteral(
        "Microphone permission was denied. Open OS settings and allow microphone access for this app, then try again.");
    QQuickItem* page = open(QStringLiteral("VoiceIotPage"));
    VoiceIotPageState* st = stateOf(page);
    // The typed line exists from the start but stays hidden until listening has failed.
    EXPECT_FALSE(find(page, "voiceTyped")->isVisible());
    click(find(page, "voiceMic"));
    ASSERT_TRUE(waitUntil([&] { return st->typingOffered(); }));
    EXPECT_EQ(st->reply(), why);
    EXPECT_TRUE(voice->log.contains("speak " + why));
    EXPECT_FALSE(st->listening());
    harness().settle();
    EXPECT_TRUE(find(page, "voiceTyped")->isVisible());
    screenshots(QStringLiteral("voice_page_typing_"));

    // Typed words take the same way as heard ones: they appear as heard and get the same answer.
    st->submitTyped(QStringLiteral("turn on desk lamp"));
    ASSERT_TRUE(waitUntil([&] { return st->reply() == kTurnedOn; }, 10000));
    EXPECT_EQ(st->heard(), "turn on desk lamp");
}

// Shows that a command outlives its page: the service finishes the work while the closed page
// stays silent.
TEST_F(VoicePagesTest, AnAnswerAfterThePageClosedIsNeitherShownNorSpoken)
{
    hold = std::make_shared<FakeHold>();
    QQuickItem* page = open(QStringLiteral("VoiceIotPage"));
    VoiceIotPageState* st = stateOf(page);
    st->submitTyped(QStringLiteral("turn on desk lamp"));
    // Opening the page asks for the device list once, and the typed command brings a second
    // request. Waiting for both ensures that the command is under way before the page closes.
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 2; }));
    close();
    voice->log.clear();
    hold->release();
    // The service belongs to the registry, not to the page, so it can be asked after the page is
    // gone.
    auto& commands = ServiceRegistry::current().get<IotCommandService>();
    // The command still completes.
    ASSERT_TRUE(waitUntil([&] { return hubCommandsSent() == 1; }, 10000));
    // Nothing can be awaited for speech that must not happen, so a late "speak" gets some time to
    // show up before the count.
    settle(200);
    EXPECT_EQ(speaks(), 0);
    EXPECT_EQ(commands.devices().size(), 1);
    // The backend lists this socket as off, so true here is the service's own record of the
    // accepted command.
    EXPECT_TRUE(commands.devices()[0].sockets[0].status);
}

// Follows the runtime's start count: 0 while the prompt shows, 1 after enabling, and still 1 after
// the screen was opened two more times.
TEST_F(VoicePagesTest, TheEdgeAiScreenStartsTheRuntimeOnceAndEnablesInPlace)
{
    auto& runtime = ServiceRegistry::current().get<LocalAiRuntime>();
    QQuickItem* screen = open(QStringLiteral("EdgeAiScreen"), {900, 760});
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(find(screen, "edgeAiPrompt")->isVisible());
    EXPECT_EQ(textOf(screen, "appBarTitle"), "Edge AI (on-device)");
    EXPECT_EQ(runtime.runCount(), 0);
    screenshots(QStringLiteral("edge_ai_prompt_"));

    click(find(screen, "edgeAiEnable"));
    ASSERT_TRUE(waitUntil([&] { return OnDeviceAiGate::instance().enabled(); }));
    harness().settle();
    EXPECT_EQ(PreferencesStore::instance().getBool(QString::fromLatin1(OnDeviceAiGate::kPreferenceKey)), true);
    EXPECT_FALSE(find(screen, "edgeAiPrompt")->isVisible());
    // The home page is found under the same screen item as the prompt, so enabling swaps the
    // content without navigation.
    ASSERT_NE(find(screen, "LocalAiHomePage"), nullptr);
    EXPECT_TRUE(find(screen, "LocalAiHomePage")->isVisible());
    EXPECT_EQ(runtime.runCount(), 1);
    EXPECT_TRUE(runtime.isInitialized());
    screenshots(QStringLiteral("edge_ai_home_"));

    // Opened again, and once more, with the switch on: no second start.
    close();
    screen = open(QStringLiteral("EdgeAiScreen"));
    close();
    screen = open(QStringLiteral("EdgeAiScreen"));
    EXPECT_TRUE(find(screen, "LocalAiHomePage")->isVisible());
    EXPECT_EQ(runtime.runCount(), 1);
    // Switched off elsewhere: the card comes back.
    runSync(OnDeviceAiGate::instance().setEnabled(false));
    harness().settle();
    // Uses the screen item opened above, so the view follows the setting while it is open.
    EXPECT_TRUE(find(screen, "edgeAiPrompt")->isVisible());
}

}  // namespace
