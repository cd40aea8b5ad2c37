#pragma once
// The engine each text-to-speech kind is built as.

#include <memory>

#include "app/voice_assist/tts_engine.h"

namespace casoru {

// A new engine of that kind: the system engine over a platform instance of
// its own, the neural engine over the root's neural voices, the backend
// placeholder.
std::unique_ptr<TtsEngine> buildTtsEngine(TtsEngineKind kind);

}  // namespace casoru
