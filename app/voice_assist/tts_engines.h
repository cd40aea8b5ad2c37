#pragma once
// The engine each text-to-speech kind is built as.

#include <memory>

#include "app/voice_assist/tts_engine.h"

namespace casoru {

// A new engine of that kind: the system engine over a platform instance of
// its own, the backend placeholder; none for the neural kind, whose runtime
// this build does not have yet (a chain skips a step without an engine).
std::unique_ptr<TtsEngine> buildTtsEngine(TtsEngineKind kind);

}  // namespace casoru
