// The cloud chat's answer to a question of the hands-free voice sheet, as
// the sheet reads it once the REST client has parsed the body. Whatever
// arrives, a reply is never blank and comes only from an object.
#include "app/features/voice_ai/data/voice_chat_answer.h"
#include "app/core/json_depth.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(voice_chat_answer)
{
    casoru::fuzz::Input in(data, size);
    const nlohmann::ordered_json value = casoru::parseJsonBounded(in.rest());
    if (value.is_discarded())
        return 0;
    const casoru::VoiceChatAnswer answer = casoru::readVoiceChatAnswer(value);
    CASORU_FUZZ_CHECK(!answer.reply || !answer.reply->trimmed().isEmpty());
    CASORU_FUZZ_CHECK(value.is_object() || (!answer.reply && !answer.roomId));
    return 0;
}
