/*
 * Holds the table of texts the settings screens show and the switch that turns a kind into an
 * engine object. The two are independent: a row marked unavailable does not stop its kind from
 * being built, so a caller that cares must look at the row first. Building prepares nothing; the
 * caller owns the engine and still has to get a yes from ensureReady.
 */
#include "app/voice_assist/stt_engines.h"

#include "app/voice_assist/backend_cloud_stt_engine.h"
#include "app/voice_assist/system_stt_engine.h"
#include "app/voice_assist/whisper_cli_stt_engine.h"

namespace casoru {
namespace {

// Shared by both Whisper rows and the cloud row, so the three always read alike.
const QString kAllLanguages = QStringLiteral("All languages (auto-detect)");

}  // namespace

QList<SttEngineDescriptor> describeAllEngines()
{
    // Read once, so that the cloud row's availability and its reason cannot disagree: signed in
    // gives true and no reason, signed out gives false and the sign-in sentence.
    const bool signedIn = BackendCloudSttEngine::cachedSignedIn();
    return {
        {SttEngineKind::system, QStringLiteral("System (built-in)"),
         QStringLiteral("Uses the recognizer built into the OS \u2014 iOS Speech, Android SpeechRecognizer, Windows "
                        "SAPI 5. Free, fast, no model download. Quality is good on iOS / Android, mediocre on "
                        "Windows."),
         true, std::nullopt,
         QStringLiteral("Languages installed on this device (e.g. English \u2014 add more in the OS speech settings)")},
        {SttEngineKind::whisper, QStringLiteral("Whisper (FFI, mobile + macOS)"),
         QStringLiteral("OpenAI Whisper running locally via whisper.cpp bound through FFI. Best accuracy on iOS / "
                        "Android / macOS. Single-shot \u2014 speak, release, get the transcript at the end. First "
                        "use downloads a ~140 MB model."),
         false, WhisperSttEngine::removedText(), kAllLanguages},
        {SttEngineKind::whisperCli, QStringLiteral("Whisper (CLI, Windows + Linux)"),
         QStringLiteral("Same Whisper accuracy as the FFI engine, but invoked through the `whisper-cli` executable "
                        "from the whisper.cpp release. Use this when the FFI path is not available \u2014 Windows "
                        "and Linux today. First use downloads whisper-cli + a ~140 MB model."),
         true, std::nullopt, kAllLanguages},
        {SttEngineKind::backendCloud, QStringLiteral("CaSORU Cloud (Azure)"),
         QStringLiteral("CaSORU cloud (Azure) \u2014 appears when signed in. Records on-device, transcribes on the "
                        "CaSORU backend (`/Speech/azure/stt`). No model download; needs internet and a signed-in "
                        "CaSORU account."),
         signedIn, signedIn ? std::nullopt : std::optional<QString>(BackendCloudSttEngine::signInText()),
         kAllLanguages},
        {SttEngineKind::windowsUwp, QStringLiteral("Windows UWP (modern)"),
         QStringLiteral("Windows.Media.SpeechRecognition \u2014 the modern neural recognizer Windows ships in "
                        "Settings \u25B8 Voice access. Better than SAPI 5 on the same hardware."),
         false,
         QStringLiteral("Not yet wired. It needs a custom native plugin for the Qt UI toolkit. Whisper covers "
                        "Windows with even better quality, so use that until the UWP plugin lands."),
         std::nullopt},
    };
}

// Each call makes a separate engine that the caller owns. The switch has no default, so a compiler
// that warns about unhandled enum values can point out a kind added later.
std::unique_ptr<SttEngine> buildEngine(SttEngineKind kind)
{
    switch (kind) {
    // Both kinds get the system engine, so an engine built for windowsUwp answers system from
    // kind().
    case SttEngineKind::system:
    case SttEngineKind::windowsUwp: return std::make_unique<SystemSttEngine>();
    case SttEngineKind::whisper: return std::make_unique<WhisperSttEngine>();
    case SttEngineKind::whisperCli: return std::make_unique<WhisperCliSttEngine>();
    case SttEngineKind::backendCloud: return std::make_unique<BackendCloudSttEngine>();
    }
    // Reached only by a value outside the enum. The caller still gets an object and not null, one
    // whose ensureReady answers no with a sentence for the user.
    return std::make_unique<WhisperSttEngine>();
}

}  // namespace casoru
