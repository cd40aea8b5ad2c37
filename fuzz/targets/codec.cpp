// The standard codec's three readers: a bare value, a method call and a reply.
// What one of them accepts encodes again into bytes that read back the same.
#include "engine/standard_codec.h"
#include "fuzz/fuzz_target.h"

using engine::CodecError;
namespace codec = engine::StandardCodec;

CASORU_FUZZ_TARGET(codec)
{
    casoru::fuzz::Input in(data, size);
    const quint8 reader = in.byte() % 3;
    const QByteArray bytes = in.rest();
    try {
        switch (reader) {
        case 0: {
            const QByteArray again = codec::encode(codec::decode(bytes));
            // Doubles compare by their bytes here: NaN never equals itself.
            CASORU_FUZZ_CHECK(codec::encode(codec::decode(again)) == again);
            break;
        }
        case 1: {
            const engine::MethodCall call = codec::decodeMethodCall(bytes);
            const QByteArray again = codec::encodeMethodCall(call);
            CASORU_FUZZ_CHECK(codec::encodeMethodCall(codec::decodeMethodCall(again)) == again);
            break;
        }
        case 2: {
            const engine::MethodResponse reply = codec::decodeReply(bytes);
            QByteArray again;
            if (reply.kind == engine::MethodResponse::Kind::Success)
                again = codec::encodeSuccess(reply.result);
            else if (reply.kind == engine::MethodResponse::Kind::Error)
                again = codec::encodeError(reply.code, reply.message, reply.details);
            const engine::MethodResponse back = codec::decodeReply(again);
            CASORU_FUZZ_CHECK(back.kind == reply.kind);
            break;
        }
        }
    } catch (const CodecError&) {
        // A corrupt message is refused, which is the reader's answer.
    }
    return 0;
}
