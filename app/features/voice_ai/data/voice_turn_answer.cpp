/*
 * Turns the status, two headers and body of a spoken turn into one answer, keeping the texts even
 * when the body is unusable as audio.
 */
#include "app/features/voice_ai/data/voice_turn_answer.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace casoru {

namespace {

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily: storing its result in a QString does the work, so hasError() is
    // asked afterwards.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace

QString voiceTurnHeaderText(const QByteArray& value)
{
    const std::optional<QString> raw = strictUtf8(value);
    if (!raw)
        return {};
    static const QRegularExpression escape(QStringLiteral("%[0-9A-Fa-f]{2}"));
    if (!raw->contains(escape))
        return *raw;
    // "caf%C3%A9" becomes "café"; "%FF" does not decode to UTF-8 and stays as written.
    const std::optional<QString> decoded = strictUtf8(QByteArray::fromPercentEncoding(value));
    return decoded ? *decoded : *raw;
}

bool looksLikeWav(const QByteArray& bytes)
{
    // Bytes 4 to 7 hold the RIFF size and are not compared.
    return bytes.size() >= 44 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE";
}

std::optional<VoiceTurnAnswer> readVoiceTurnAnswer(int status, const QByteArray& transcriptHeader,
                                                   const QByteArray& replyHeader, const QByteArray& body)
{
    if (status == 204) {
        VoiceTurnAnswer none;
        none.empty = true;
        return none;
    }
    if (status != 200)
        return std::nullopt;
    VoiceTurnAnswer answer;
    answer.transcript = voiceTurnHeaderText(transcriptHeader);
    answer.reply = voiceTurnHeaderText(replyHeader);
    if (looksLikeWav(body))
        answer.audio = body;
    return answer;
}

}  // namespace casoru
