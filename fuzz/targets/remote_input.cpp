// A remote-control event as it arrives over the channel (codec bytes), turned
// into the input steps the runner would perform.
#include "engine/standard_codec.h"
#include "fuzz/fuzz_target.h"
#include "runner/remote_input_rules.h"

using runner::InputStep;

CASORU_FUZZ_TARGET(remote_input)
{
    engine::Value event;
    try {
        event = engine::StandardCodec::decode(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const engine::CodecError&) {
        return 0;
    }
    for (const InputStep& step : runner::planInjection(event)) {
        if (step.kind == InputStep::Kind::MoveAbsolute) {
            CASORU_FUZZ_CHECK(step.x >= 0 && step.x <= 65535);
            CASORU_FUZZ_CHECK(step.y >= 0 && step.y <= 65535);
        }
    }
    return 0;
}
