// What a device (or anyone on the hub or the channel) sends this computer as
// an AI host on the direct path: the hub's signals and the channel's chat
// requests. Only what the readers keep is acted on.
#include "app/features/ai_host/data/ai_host_direct_messages.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(ai_host_answers)
{
    using casoru::ai_host_direct::ClientSignal;
    casoru::fuzz::Input in(data, size);
    const quint8 first = in.byte();
    const quint8 what = first % 2;
    const bool binary = (first & 2) != 0;
    const QByteArray rest = in.rest();
    if (what == 0) {
        const nlohmann::ordered_json arguments = nlohmann::ordered_json::parse(rest.toStdString(), nullptr, false);
        if (const auto signal = casoru::ai_host_direct::readClientSignal(arguments)) {
            CASORU_FUZZ_CHECK(arguments.is_array() && arguments.size() >= 3);
            CASORU_FUZZ_CHECK(!signal->clientId.isEmpty());
            CASORU_FUZZ_CHECK(signal->kind != ClientSignal::Kind::ice || !signal->candidate.sdpMLineIndex ||
                              *signal->candidate.sdpMLineIndex >= 0);
        }
    } else {
        const auto request = casoru::ai_host_direct::readClientRequest({rest, binary});
        CASORU_FUZZ_CHECK(!request || (!binary && rest.size() <= casoru::ai_host_direct::kMaxRequestBytes));
    }
    return 0;
}
