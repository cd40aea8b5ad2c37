// The voice control page in the real root window, as a signed-in user
// reaches it by its route: with no recogniser on this computer the page
// says so, offers its typed line, and a typed command is answered there.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QQuickItem>
#include <QtTest/QTest>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/platform/preferences_store.h"
#include "app/shared/services/signalr_service.h"
#include "app/voice_assist/voice_stt_service.h"
#include "app/voice_assist/whisper_cli_setup.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/fake_voice.h"
#include "tests/support/pcm_capture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_shots.h"
#include "tests/support/zip_maker.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::QmlHarness;

// Runs the page inside the application window with a saved sign-in. A test that needs the hub
// creates it; the others leave it null.
class VoiceInTheWindow : public casoru::testing::AuthFixture {
protected:
    void TearDown() override
    {
        // The command service leaves the registry before the hub it talks to. The hub in turn was
        // built on the backend, so it goes before the base's teardown.
        ServiceRegistry::current().replace<IotCommandService>(nullptr).reset();
        hub.reset();
        AuthFixture::TearDown();
    }
    // Accepts a null root, because it is called inside polling conditions.
    static QQuickItem* find(QQuickItem* root, const char* name)
    {
        return root ? QmlHarness::find(root, QString::fromLatin1(name)) : nullptr;
    }
    // Gives an empty string for an item that isn't found, so a polled comparison stays false and
    // the wait goes on.
    static QString textOf(QQuickItem* root, const char* name)
    {
        QQuickItem* item = find(root, name);
        return item ? item->property("text").toString() : QString();
    }
    std::unique_ptr<casoru::testing::FakeSignalRHub> hub;
};

// Covers the whole way by real input: navigation, a click on the microphone, the failure message,
// then keys typed into the field that appears.
TEST_F(VoiceInTheWindow, ATypedCommandIsAnsweredOnThePage)
{
    // Declared before the window, so it is destroyed after it and outlives the pages that use it.
    casoru::testing::FakeVoice voice;
    voice.withRecognizer = false;
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(casoru::testing::Json::object());
    });
    // The socket starts switched on, which gives the "turn off" command something to change.
    backend->route("GET", "/extension/getByUserId",
                   casoru::testing::FakeResponse::envelope(casoru::testing::Json{
                       {"extensions",
                        casoru::testing::Json::array(
                            {{{"deviceId", "D1"},
                              {"deviceName", "Desk lamp"},
                              {"isAlive", true},
                              {"sockets", casoru::testing::Json::array({{{"id", "1"}, {"status", true}}})}}})}}));
    // Uses the application's own path constant, so the client and the fake meet at the same
    // address.
    hub = std::make_unique<casoru::testing::FakeSignalRHub>(*backend, QString::fromLatin1(SignalRService::kPath));
    hub->onInvoke("ChangeSocketStatus", [](const casoru::testing::FakeSignalRHub::Invocation&) {
        return casoru::testing::FakeSignalRHub::Reply::value(true);
    });
    // The session must be stored before the window starts, since the application reads it from
    // there. Both expiry times lie far ahead, so neither token counts as expired during the test.
    casoru::testing::runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"),
                                               QStringLiteral("u1"),
                                               {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                                .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    // Clears the stack down to the dashboard first, so the voice page has a screen beneath it, as
    // after ordinary use.
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    w.navigator()->pushNamed(QStringLiteral("/dashboard/voice-control"));
    // Polls for the screen by object name; topScreen() is checked for null on each try.
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "VoiceIotPage"; }, 4000));
    // Clicks are aimed at scene positions, so the page has to be in place before they are worked
    // out.
    w.waitForPagesShown();
    QQuickItem* page = w.topScreen();
    EXPECT_EQ(textOf(page, "appBarTitle"), "Voice Control");
    EXPECT_TRUE(find(page, "mainBottomNav")->isVisible());

    QQuickItem* mic = find(page, "voiceMic");
    ASSERT_NE(mic, nullptr);
    const QPointF centre = mic->mapToScene(QPointF(mic->width() / 2, mic->height() / 2));
    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QQuickItem* typed = nullptr;
    // The assignment inside the condition keeps the field for the steps below. Finding it is not
    // enough, as it is there but hidden before the failure.
    ASSERT_TRUE(w.waitFor([&] { return (typed = find(page, "voiceTyped")) && typed->isVisible(); }));
    // No microphone here: the last engine tried (the cloud one, signed in) says so.
    EXPECT_EQ(textOf(page, "voiceReply"),
              "Microphone permission was denied. Open OS settings and allow microphone access for this app, then "
              "try again.");

    // Clicking the field gives it the focus; key events sent to the window go to the focused item.
    const QPointF field = typed->mapToScene(QPointF(typed->width() / 2, typed->height() / 2));
    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, field.toPoint());
    // toLatin1 gives 0 for characters outside Latin-1, so this loop suits plain sentences like
    // this one. The text also has an article and lower case, neither of which is in the device
    // name "Desk lamp".
    for (const QChar c : QStringLiteral("turn off the desk lamp"))
        QTest::keyClick(w.window(), c.toLatin1());
    QTest::keyClick(w.window(), Qt::Key_Return);
    ASSERT_TRUE(w.waitFor([&] { return textOf(page, "voiceReply") == "Turned off Desk lamp."; }, 10000))
        << textOf(page, "voiceReply").toStdString();
    EXPECT_EQ(textOf(page, "voiceHeard"), "turn off the desk lamp");
    // Counts all invocations, so a command sent twice would fail here.
    EXPECT_EQ(hub->invocations().size(), 1);
}

// Gives the SHA-256 digest as lower-case hex, 64 characters long. The test takes the expected
// checksums from the very bytes it serves, so the two agree.
QString voiceHex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Follows a first use of the whisper engine: one tap downloads the program and the model and then
// begins to listen, and a second tap turns the recording into text.
TEST_F(VoiceInTheWindow, TheFirstListenWithWhisperChosenInstallsItThenHearsTheRecording)
{
    casoru::testing::FakeVoice voice;
    voice.withRecognizer = false;
    // Supplies a ready recording in place of a microphone.
    casoru::testing::PcmCapture::install(QByteArray(16000, '\x02'), casoru::testing::PcmCapture::AtOnce);
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(casoru::testing::Json::object());
    });
    QFile standin(casoru::testing::sourcePath("/tests/helpers/whisper_cli_standin.py"));
    ASSERT_TRUE(standin.open(QIODevice::ReadOnly));
    // Packs a helper script as the program. Mode 0755 carries the execute permission that it needs
    // in order to be started after unpacking.
    const QByteArray zip = casoru::testing::makeZip({{"release/whisper-cli", standin.readAll(), 0755}});
    const QByteArray model(4096, 'm');
    // Holds the model alone. The program's archive is answered at once, so the setup comes to rest
    // at a known step.
    auto hold = std::make_shared<casoru::testing::FakeHold>();
    backend->route("GET", "/whisper/release.zip", casoru::testing::FakeResponse::text(200, zip, "application/zip"));
    backend->route("GET", "/whisper/model.bin",
                   casoru::testing::FakeResponse::text(200, model, "application/octet-stream").heldBy(hold));
    // Starts from the defaults and replaces the addresses and checksums, so both downloads go to
    // the fake backend. The source is entered under this machine's platform key, the entry that
    // the setup looks up here.
    WhisperCliSettings settings = WhisperCliSettings::builtInDefaults();
    settings.sources[WhisperCliSetup::platformKey()] = {backend->baseUrl() + "/whisper/release.zip",
                                                        QStringLiteral("whisper-cli"), voiceHex(zip)};
    settings.modelUrl = backend->baseUrl() + "/whisper/model.bin";
    settings.modelSha256 = voiceHex(model);
    WhisperCliSettings::install(settings);
    // Chooses whisper and also puts it first in the order of engines. The system engine behind it
    // has no recogniser in this test.
    PreferencesStore::instance().setString(QString::fromLatin1(VoiceSttService::kEngineKey),
                                           QStringLiteral("whisperCli"));
    PreferencesStore::instance().setStringList(QString::fromLatin1(VoiceSttService::kPriorityKey),
                                               {QStringLiteral("whisperCli"), QStringLiteral("system")});
    casoru::testing::runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"),
                                               QStringLiteral("u1"),
                                               {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                                .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    w.navigator()->pushNamed(QStringLiteral("/dashboard/voice-control"));
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "VoiceIotPage"; }, 4000));
    w.waitForPagesShown();
    QQuickItem* page = w.topScreen();
    QQuickItem* mic = find(page, "voiceMic");
    ASSERT_NE(mic, nullptr);
    // Kept for the second tap as well, so the button has to stay in place while the status text
    // changes.
    const QPoint centre = mic->mapToScene(QPointF(mic->width() / 2, mic->height() / 2)).toPoint();
    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, centre);

    // The program is in place; the model's answer is held back.
    ASSERT_TRUE(w.waitFor([&] { return hold->waiting() == 1; }, 8000));
    // The size in this label is fixed wording, since the model served here has 4096 bytes.
    // Matching the start leaves room for progress after it.
    ASSERT_TRUE(w.waitFor([&] { return textOf(page, "voiceStatus").startsWith("Downloading model (~140 MB)\u2026"); }))
        << textOf(page, "voiceStatus").toStdString();
    EXPECT_EQ(textOf(page, "voiceMicGlyph"), "hourglass_empty");
    // Taken before the release, while the held download keeps this state on screen.
    saveWindowShots(w, "voice_whisper_setup_");
    hold->release();
    // Listening follows the finished setup by itself; the user does not tap again.
    ASSERT_TRUE(w.waitFor([&] { return textOf(page, "voiceStatus") == "Listening\u2026"; }, 8000))
        << textOf(page, "voiceStatus").toStdString() << " / " << textOf(page, "voiceReply").toStdString();

    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, centre);
    // The failure text includes the reply, because that is where the page puts an engine's error
    // message.
    ASSERT_TRUE(w.waitFor([&] { return textOf(page, "voiceHeard") == "Demo transcript"; }, 10000))
        << textOf(page, "voiceHeard").toStdString() << " / " << textOf(page, "voiceReply").toStdString();
    const std::optional<QString> program =
        PreferencesStore::instance().getString(QString::fromLatin1(WhisperCliSetup::kBinPathKey));
    // Stops here if no path was stored, as the next line dereferences it.
    ASSERT_TRUE(program);
    // The archive held the program under "release/", yet the stored path has it directly in
    // "extracted", so the archive's folder is not part of the result.
    EXPECT_TRUE(program->endsWith("/whisper_cli/extracted/whisper-cli")) << program->toStdString();
}

}  // namespace
}  // namespace casoru
