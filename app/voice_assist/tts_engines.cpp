/*
 * Maps an engine kind to a newly made engine, taking what the system and neural engines depend on
 * from the current service registry.
 */
#include "app/voice_assist/tts_engines.h"

#include "app/core/service_registry.h"
#include "app/platform/text_to_speech.h"
#include "app/voice_assist/neural_tts_engine.h"
#include "app/voice_assist/sherpa_tts.h"
#include "app/voice_assist/system_tts_engine.h"

namespace casoru {

std::unique_ptr<TtsEngine> buildTtsEngine(TtsEngineKind kind)
{
    switch (kind) {
    case TtsEngineKind::system:
        return std::make_unique<SystemTtsEngine>(ServiceRegistry::current().get<TextToSpeechMaker>().make());
    case TtsEngineKind::backend: return std::make_unique<BackendTtsEngine>();
    case TtsEngineKind::neural: return std::make_unique<NeuralTtsEngine>(ServiceRegistry::current().get<SherpaTts>());
    }
    // Reached just for a value outside the enum, so callers check for null.
    return nullptr;
}

}  // namespace casoru
