// What an AI host (or anyone on the hub or the channel) sends a device on
// the direct path: the hub's signals, the channel's replies and the ICE
// answer. Only what the reader keeps is acted on.
#include "app/features/ai_host/data/ai_host_direct_messages.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(ai_host_direct)
{
    using casoru::ai_host_direct::HostSignal;
    casoru::fuzz::Input in(data, size);
    const quint8 what = in.byte() % 3;
    const QByteArray rest = in.rest();
    if (what == 0) {
        const nlohmann::ordered_json arguments = nlohmann::ordered_json::parse(rest.toStdString(), nullptr, false);
        if (const auto signal = casoru::ai_host_direct::readHostSignal(arguments)) {
            CASORU_FUZZ_CHECK(arguments.is_array() && arguments.size() >= 2);
            CASORU_FUZZ_CHECK(signal->kind != HostSignal::Kind::ice || !signal->candidate.sdpMLineIndex ||
                              *signal->candidate.sdpMLineIndex >= 0);
        }
    } else if (what == 1) {
        const bool binary = !rest.isEmpty() && (rest[0] & 1);
        const auto reply = casoru::ai_host_direct::readReply({rest, binary});
        CASORU_FUZZ_CHECK(!reply || !binary);
    } else {
        if (const auto servers = casoru::ai_host_direct::readIceAnswer(rest))
            for (const auto& server : *servers)
                CASORU_FUZZ_CHECK(!server.urls.isEmpty());
    }
    return 0;
}
