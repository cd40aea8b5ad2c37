// The speech pages of the local AI hub in the real root window, reached
// through the hub's cards: speech to text with the system engine on real
// pocketsphinx hearing a recorded command, text to speech with a scripted
// voice, and the audio scribe ending in the runtime's refusal.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <nlohmann/json.hpp>

#include <optional>

#include "app/core/clock.h"
#include "app/features/edge_ai/presentation/stt_page_state.h"
#include "app/features/edge_ai/presentation/tts_page_state.h"
#include "app/local_ai/hf_collection_discovery.h"
#include "app/local_ai/local_ai_prefs.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/observability/message_service.h"
#include "app/platform/preferences_store.h"
#include "app/voice_assist/voice_stt_service.h"
#include "tests/support/fake_voice.h"
#include "tests/support/pcm_capture.h"
#include "tests/support/qml_input.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

class SpeechPagesInTheWindow : public casoru::testing::WindowTest {
protected:
    // The bundled catalog (its system engines, voices and whisper) and an
    // empty remote one, with on-device AI on.
    QQuickItem* openSpeechHub()
    {
        using casoru::testing::FakeResponse;
        using Json = nlohmann::ordered_json;
        // Answers requests that have no route of their own with an empty envelope, so screens on
        // the way to the hub get a valid reply.
        backend->setFallback(
            [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        backend->route("GET", "/catalog.json", FakeResponse::json(200, Json::array()));
        // Both catalog sources are settled before the window opens: the remote one points at the
        // empty route above, and the discovery cache is empty and freshly stamped. What the pages
        // list then comes from the bundled catalog.
        prefs().setString(LocalAiPrefs::kRemoteCatalogKey, backend->baseUrl() + "/catalog.json");
        prefs().setString(HfCollectionDiscovery::kCacheKey, "[]");
        prefs().setInt(HfCollectionDiscovery::kCacheTimeKey, Clock::instance().nowMs());
        casoru::testing::runSync(OnDeviceAiGate::instance().setEnabled(true));
        if (!openSignedIn())
            return nullptr;
        QQuickItem* screen = push("/dashboard/edge-ai", {}, "EdgeAiScreen");
        QQuickItem* hub = nullptr;
        // The hub is looked up anew on each turn, since it may not exist yet when the screen has
        // just been pushed.
        if (!screen || !window().waitFor([&] { return (hub = find(screen, "LocalAiHomePage")) && hub->isVisible(); }))
            return nullptr;
        // The page can be visible before its cards are made, so one card is awaited as the sign
        // that a click has something to hit.
        if (!window().waitFor([&] { return find(hub, "UseCaseCard_objectDetection") != nullptr; }))
            return nullptr;
        window().waitForPagesShown();
        return hub;
    }
    // The task is the tail of the card's object name: "stt" clicks UseCaseCard_stt. The page
    // returned is the top screen after the move, or null if it never got there.
    QQuickItem* openCard(QQuickItem* hub, const char* task, const char* page)
    {
        click(find(hub, QStringLiteral("UseCaseCard_") + QLatin1String(task)));
        if (!window().waitFor([&] { return topIs(page); }))
            return nullptr;
        window().waitForPagesShown();
        return window().topScreen();
    }
    // The row's Use button of a model in a page's inline list, once listed.
    QQuickItem* useButton(QQuickItem* list, const char* id)
    {
        QQuickItem* use = nullptr;
        window().waitFor(
            [&] {
                // Searched inside the row of that id, because the button's own name is the same
                // for the rows of the list.
                use = find(find(list, QStringLiteral("ModelRow_") + QLatin1String(id)), "modelRowUse");
                return use && use->isVisible();
            },
            8000);
        return use;
    }
    bool backToHub()
    {
        window().navigator()->pop();
        return window().waitFor([&] { return topIs("EdgeAiScreen"); });
    }
    // A page left is deleted once the event loop runs its deferred
    // deletions, which the test's own turns of it leave out.
    bool pageGone(QQuickItem* page)
    {
        QPointer<QQuickItem> held = page;
        return window().waitFor([&] {
            // Sent for any receiver, as the page may delete helpers of its own this way. The
            // QPointer turns null when the page is really destroyed, which is what the wait looks
            // for.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return held.isNull();
        });
    }
    static QString notice()
    {
        MessageService* m = MessageService::instance();
        return m->isVisible() ? m->text() : QString();
    }
    // Outlives the window, whose pages speak to it until they go.
    std::optional<casoru::testing::FakeVoice> voice_;
};

TEST_F(SpeechPagesInTheWindow, SpeechToTextHearsTheMicrophoneThroughTheSystemEngine)
{
    // Installed before the window opens, so the recording is already in place of the microphone
    // when the engine starts to capture.
    casoru::testing::PcmCapture::install(casoru::testing::PcmCapture::wavSamples(casoru::testing::sourcePath(
                                             "/tests/platform/fixtures/turn_off_the_fan.wav")),
                                         casoru::testing::PcmCapture::Chunked);
    PreferencesStore::instance().setStringList(QString::fromLatin1(VoiceSttService::kPriorityKey), {"system"});
    QQuickItem* hub = openSpeechHub();
    ASSERT_NE(hub, nullptr);
    QQuickItem* page = openCard(hub, "stt", "SttPage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(textOf(page, "appBarTitle"), "Speech to Text");
    QQuickItem* list = find(page, "sttModels");
    QQuickItem* use = useButton(list, "system-stt");
    ASSERT_NE(use, nullptr);
    // Nothing can be cleared while the model list is showing; after the activation the button is
    // there but disabled until there is text.
    EXPECT_FALSE(find(page, "sttClear")->isVisible());

    click(use);
    // Fetched before the wait so that a failed activation prints the page's own error text. The
    // wait is long because the real recogniser is being prepared.
    auto* st = page->property("state").value<SttPageState*>();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return find(page, "sttActiveView")->isVisible(); }, 30000))
        << st->errorText().toStdString();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(textOf(find(page, "sttModelBar"), "activeModelTitle"), "System speech recognition");
    EXPECT_TRUE(find(page, "sttHint")->isVisible());
    EXPECT_EQ(textOf(page, "sttStatus"), "Tap to speak");
    EXPECT_FALSE(find(page, "sttClear")->isEnabled());
    EXPECT_FALSE(find(page, "sttCopy")->isVisible());
    QQuickItem* mic = find(page, "sttMic");
    EXPECT_EQ(mic->width(), 80);
    window().waitForPagesShown();
    casoru::testing::saveWindowShots(window(), "stt_page_idle_");

    click(mic);
    ASSERT_TRUE(window().waitFor([&] { return textOf(page, "sttFinal") == "turn off the fan"; }, 20000))
        << textOf(page, "sttFinal").toStdString();
    // A final text does not end the listening, so going back below happens with the microphone
    // still on.
    EXPECT_EQ(textOf(page, "sttStatus"), "Listening\u2026 tap to stop");
    EXPECT_FALSE(find(page, "sttHint")->isVisible());
    EXPECT_TRUE(find(page, "sttCopy")->isVisible());
    EXPECT_TRUE(find(page, "sttClear")->isEnabled());
    window().waitForPagesShown();
    casoru::testing::saveWindowShots(window(), "stt_page_heard_");

    // Back while listening: the hub again, without the page.
    ASSERT_TRUE(backToHub());
    EXPECT_TRUE(hub->isVisible());
    // The hub being visible again does not show that the page was destroyed, and its destruction
    // is what ends the listening, so it is checked separately.
    EXPECT_TRUE(pageGone(page));
}

TEST_F(SpeechPagesInTheWindow, TextToSpeechSpeaksTheSentenceWithTheChosenVoiceAndStopsOnBack)
{
    // Created before the window opens, so the page finds the scripted voice from the start. The
    // microphone test leaves it empty and keeps the real recogniser.
    casoru::testing::FakeVoice& voice = voice_.emplace();
    voice.holdSpeech = true;
    // Given with the nameless voice last, yet it sorts first and becomes the selected one.
    voice.voices = {{{"name", "English (America)"}, {"locale", "en-US"}},
                    {{"name", "English (Great Britain)"}, {"locale", "en-GB"}},
                    {{"locale", "de-DE"}}};
    // As many as a speech service lists with every language's variants.
    for (int i = 0; i < 3000; ++i)
        voice.voices.push_back(
            {{"name", QStringLiteral("Variant %1").arg(i, 4, 10, QLatin1Char('0'))}, {"locale", "xx"}});
    QQuickItem* hub = openSpeechHub();
    ASSERT_NE(hub, nullptr);
    QQuickItem* page = openCard(hub, "tts", "TtsPage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(textOf(page, "appBarTitle"), "Text to Speech");
    QQuickItem* use = useButton(find(page, "ttsModels"), "system-tts");
    ASSERT_NE(use, nullptr);
    click(use);
    ASSERT_TRUE(window().waitFor([&] { return find(page, "ttsControls")->isVisible(); }));
    EXPECT_EQ(textOf(find(page, "ttsModelBar"), "activeModelTitle"), "System voices");
    EXPECT_EQ(textOf(page, "ttsVoiceValue"), "(no name) \u2014 de-DE");
    // The open list makes only the rows it shows; a row chosen is the voice.
    click(find(page, "ttsVoiceValue"));
    QQuickItem* second = nullptr;
    // Looked up in the whole scene and not under the page. Row 1 is "English (America)", after the
    // nameless voice in row 0.
    ASSERT_TRUE(window().waitFor([&] { return (second = findInScene("ttsVoiceRow1")) && second->isVisible(); }));
    EXPECT_EQ(findInScene("ttsVoiceList")->property("count").toInt(), 3003);
    // 3 named above plus 3000 variants make 3003 rows, so 3002 is the last. It is missing because
    // it is far outside the visible part.
    EXPECT_EQ(findInScene("ttsVoiceRow3002"), nullptr);
    window().waitForPagesShown();
    casoru::testing::saveWindowShots(window(), "tts_page_voices_");
    click(second);
    ASSERT_TRUE(window().waitFor([&] { return textOf(page, "ttsVoiceValue") == "English (America) \u2014 en-US"; }));
    // A closed list may be hidden or already destroyed, and both count as closed.
    ASSERT_TRUE(window().waitFor([&] {
        QQuickItem* list = findInScene("ttsVoiceList");
        return !list || !list->isVisible();
    }));
    EXPECT_EQ(textOf(find(page, "ttsRate"), "settingValue"), "0.50");
    EXPECT_EQ(textOf(find(page, "ttsPitch"), "settingValue"), "1.00");
    QQuickItem* speak = find(page, "ttsSpeak");
    EXPECT_EQ(speak->property("label").toString(), "Speak");

    click(speak);
    // The label stays at "Stop" because the utterance is held, which leaves time for the log check
    // and the picture.
    ASSERT_TRUE(window().waitFor([&] { return speak->property("label").toString() == "Stop"; }));
    EXPECT_EQ(
        voice.log.mid(voice.log.size() - 4),
        (QStringList{"voice English (America)/en-US", "rate 0", "pitch 0", "speak " + TtsPageState::defaultText()}));
    window().waitForPagesShown();
    casoru::testing::saveWindowShots(window(), "tts_page_speaking_");

    ASSERT_TRUE(backToHub());
    ASSERT_TRUE(pageGone(page));
    // The page is gone by now and the stop may still be on its way, so the last entry is waited
    // for; the log can be read because the voice outlives the page.
    ASSERT_TRUE(window().waitFor([&] { return voice.log.last() == "stop"; })) << voice.log.join(", ").toStdString();
}

TEST_F(SpeechPagesInTheWindow, AudioScribeShowsTheRefusalAndKeepsItsList)
{
    QQuickItem* hub = openSpeechHub();
    ASSERT_NE(hub, nullptr);
    QQuickItem* page = openCard(hub, "audioScribe", "AudioScribePage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(textOf(page, "appBarTitle"), "Audio Scribe");
    QQuickItem* list = find(page, "audioScribeModels");
    ASSERT_TRUE(window().waitFor([&] { return find(list, "ModelRow_whisper-cli") != nullptr; }, 8000));
    // Checked after the whisper row has appeared, as a list still empty would pass this for the
    // wrong reason.
    EXPECT_EQ(find(list, "ModelRow_system-stt"), nullptr);
    // Chosen as the row's Use does once the model is installed.
    QObject* listState = list->property("listState").value<QObject*>();
    bool chosen = false;
    // Called by name through the meta-object, so the test needs no C++ type for the list's state.
    // The two results are separate: the call was possible, and the choice was accepted.
    ASSERT_TRUE(QMetaObject::invokeMethod(listState, "choose", Q_RETURN_ARG(bool, chosen),
                                          Q_ARG(QString, QStringLiteral("whisper-cli"))));
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(window().waitFor([&] { return !notice().isEmpty(); }, 8000));
    // Compares the heading up to the line break and leaves the runtime's own reason after it open.
    EXPECT_TRUE(notice().startsWith("Could not load Whisper (command line)\n")) << notice().toStdString();
    EXPECT_TRUE(list->isVisible());
    // The failed load has to release the busy state too, or the page would stay blocked beneath
    // the list.
    EXPECT_FALSE(find(page, "audioScribeModelBar")->property("isBusy").toBool());
    window().waitForPagesShown();
    casoru::testing::saveWindowShots(window(), "audio_scribe_refused_");
    ASSERT_TRUE(backToHub());
}

}  // namespace
}  // namespace casoru
