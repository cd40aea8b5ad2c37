// The backend's answer to a spoken turn of the hands-free conversation. The
// first byte picks the status (204, 200 or another); then come the
// transcript header's line, the reply header's line and the body. Whatever
// arrives, the reader answers none only for a refusal, keeps audio only
// when it is a WAV file it was given, and never gives replacement
// characters for bytes that are not UTF-8.
#include "app/features/voice_ai/data/voice_turn_answer.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(voice_turn_answer)
{
    casoru::fuzz::Input in(data, size);
    const quint8 pick = in.byte() % 3;
    const int status = pick == 0 ? 204 : pick == 1 ? 200 : 401;
    const QByteArray transcript = in.line();
    const QByteArray reply = in.line();
    const QByteArray body = in.rest();
    const std::optional<casoru::VoiceTurnAnswer> answer = casoru::readVoiceTurnAnswer(status, transcript, reply, body);
    CASORU_FUZZ_CHECK(answer.has_value() == (status != 401));
    if (!answer)
        return 0;
    CASORU_FUZZ_CHECK(answer->empty == (status == 204));
    CASORU_FUZZ_CHECK(answer->audio.isEmpty() || (answer->audio == body && casoru::looksLikeWav(body)));
    // A replacement character only where the server wrote one itself.
    const auto written = [](const QByteArray& value) {
        return QString::fromUtf8(value).contains(QChar::ReplacementCharacter) ||
            QString::fromUtf8(QByteArray::fromPercentEncoding(value)).contains(QChar::ReplacementCharacter);
    };
    CASORU_FUZZ_CHECK(!answer->transcript.contains(QChar::ReplacementCharacter) || written(transcript));
    CASORU_FUZZ_CHECK(!answer->reply.contains(QChar::ReplacementCharacter) || written(reply));
    return 0;
}
