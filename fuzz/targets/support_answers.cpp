// The support service's answers as a turn reads them. The first byte picks
// the answer (0: a typed turn's start, 1: one of its polls, 2: a voice
// turn's); the rest is the body. A reader either refuses the body or
// answers only what it promises: an error poll has a sentence for the
// user, and a voice answer's conversation id is never empty.
#include "app/features/support/data/support_ai_service.h"
#include "app/features/support/data/support_voice_service.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(support_answers)
{
    using casoru::SupportAiService;
    casoru::fuzz::Input in(data, size);
    const quint8 kind = in.byte() % 3;
    const QByteArray body = in.rest();
    try {
        if (kind == 0) {
            SupportAiService::readStartAnswer(body);
            return 0;
        }
        if (kind == 1) {
            const casoru::SupportPollAnswer a = SupportAiService::readPollAnswer(body, QStringLiteral("c0"));
            if (a.state == casoru::SupportPollAnswer::State::error)
                CASORU_FUZZ_CHECK(!a.errorMessage.isEmpty());
            return 0;
        }
        const casoru::SupportVoiceAnswer a = casoru::SupportVoiceService::readTurnAnswer(body);
        CASORU_FUZZ_CHECK(!a.conversationId || !a.conversationId->isEmpty());
    } catch (const casoru::SupportAnswerError&) {
    }
    return 0;
}
