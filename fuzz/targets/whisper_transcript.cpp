// What whisper-cli wrote as its JSON transcript, as the engine reads it:
// any content gives a trimmed text, and a document that is not a transcript
// gives back its own trimmed content.
#include <QString>

#include "app/voice_assist/whisper_cli_setup.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(whisper_transcript)
{
    const QString content = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = casoru::WhisperCliSetup::parseWhisperJson(content);
    CASORU_FUZZ_CHECK(text == text.trimmed());
    CASORU_FUZZ_CHECK(text.size() <= content.size());
    return 0;
}
