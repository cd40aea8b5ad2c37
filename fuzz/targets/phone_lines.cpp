// What a platform telephony service sends (codec bytes): the answer to
// "listLines" and one event map, read as the phone lines' native gateway
// reads them.
#include "app/features/phone_lines/data/native_phone_line_gateway.h"
#include "engine/standard_codec.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(phone_lines)
{
    engine::Value value;
    try {
        value = engine::StandardCodec::decode(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const engine::CodecError&) {
        return 0;
    }
    for (const casoru::PhoneLine& line : casoru::NativePhoneLineGateway::parseLines(value))
        CASORU_FUZZ_CHECK(!line.id.isEmpty());
    const std::optional<casoru::PhoneLineEvent> event = casoru::NativePhoneLineGateway::parseEvent(value);
    if (event)
        CASORU_FUZZ_CHECK(!event->line.id.isEmpty());
    return 0;
}
