#pragma once
// What the settings screens show about each kind of speech-to-text engine,
// and the engine each kind is built as.

#include <QList>

#include <memory>

#include "app/voice_assist/stt_engine.h"

namespace casoru {

// The five kinds in their order, with the cloud engine offered only while
// the cached signed-in flag says so (it is not refreshed here).
QList<SttEngineDescriptor> describeAllEngines();

// A new, unprepared engine of that kind.
std::unique_ptr<SttEngine> buildEngine(SttEngineKind kind);

}  // namespace casoru
