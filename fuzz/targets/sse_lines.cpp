// An engine's streamed answer, cut at any point: lines stay within their
// bound however the bytes arrive, and each line is a piece, the end or
// nothing to relay.
#include "app/features/ai_host/data/host_chat_readers.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(sse_lines)
{
    casoru::fuzz::Input in(data, size);
    // The first byte sets how many bytes each read brings, as a network does.
    const qsizetype step = 1 + in.byte() % 64;
    const QByteArray body = in.rest();
    casoru::SseLineSplitter lines;
    for (qsizetype at = 0; at < body.size(); at += step)
        lines.feed(body.mid(at, step));
    lines.finish();
    int count = 0;
    while (std::optional<QByteArray> line = lines.next()) {
        CASORU_FUZZ_CHECK(line->size() <= casoru::SseLineSplitter::kMaxLineBytes);
        CASORU_FUZZ_CHECK(!line->contains('\n'));
        const casoru::SseEvent event = casoru::readSseLine(*line);
        CASORU_FUZZ_CHECK(event.kind != casoru::SseEvent::Kind::piece || !event.piece.isEmpty());
        ++count;
    }
    CASORU_FUZZ_CHECK(count <= body.count('\n') + 1);
    return 0;
}
